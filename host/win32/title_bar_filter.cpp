/*
 * Looks at native messages before Qt does and themes the title bar of the window concerned,
 * consuming none.
 */
#ifdef _WIN32

#include "title_bar_filter.h"

#include "title_bar_theme.h"

#include <QByteArray>

namespace win32host {

bool TitleBarFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG& msg = *static_cast<const MSG*>(message);
    // A child window's root is another window, so messages to children change nothing.
    const bool topLevel = GetAncestor(msg.hwnd, GA_ROOT) == msg.hwnd;
    if (topLevel && ((msg.message == WM_SHOWWINDOW && msg.wParam) || isColourisationChange(msg.message)))
        applyTitleBarTheme(msg.hwnd);
    return false; // Qt handles every message as usual
}

} // namespace win32host

#endif

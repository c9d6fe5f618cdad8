/*
 * Recognises a show or hide from two window messages and their parameters alone, never asking the
 * window itself.
 */
#ifdef _WIN32

#include "native_visibility.h"

namespace win32host {

std::optional<bool> shownByMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SHOWWINDOW)
        return lParam == 0 ? std::optional<bool>(wParam != FALSE) : std::nullopt; // 0: ShowWindow
    if (message == WM_WINDOWPOSCHANGED && lParam) {
        // Moves and resizes send this message too, with neither flag set.
        const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        if (flags & SWP_SHOWWINDOW)
            return true;
        if (flags & SWP_HIDEWINDOW)
            return false;
    }
    return std::nullopt;
}

} // namespace win32host

#endif

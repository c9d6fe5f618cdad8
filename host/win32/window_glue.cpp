#ifdef _WIN32

#include "window_glue.h"

#include "native_visibility.h"
#include "program_icon.h"
#include "startup/window_placement.h"
#include "startup/window_visibility.h"
#include "window_frame.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWindow>

namespace win32host {

bool ShownOnScreenFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG& msg = *static_cast<const MSG*>(message);
    const std::optional<bool> shown = shownByMessage(msg.message, msg.wParam, msg.lParam);
    if (!shown)
        return false;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Qt sets its own flag before it shows or hides a window, so only a change made
        // outside Qt differs here. It is applied once this message is through, from the
        // state the screen is in by then.
        if (!window->handle() || HWND(window->winId()) != msg.hwnd || window->isVisible() == *shown)
            continue;
        const QPointer<QWindow> target(window);
        const HWND handle = msg.hwnd;
        QMetaObject::invokeMethod(
            window,
            [target, handle] {
                if (target)
                    matchShownOnScreen(*target, IsWindowVisible(handle) != FALSE);
            },
            Qt::QueuedConnection);
    }
    return false; // Qt handles every message as usual
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : { 16, 20, 24, 32, 40, 48, 64, 256 }) {
        if (HICON handle = loadProgramIcon(size)) {
            icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
            DestroyIcon(handle);
        }
    }
    return icon;
}

void placeMainWindow(QWindow& window)
{
    window.create();
    placeWindowFrame(HWND(window.winId()),
        { kWindowFrame.x(), kWindowFrame.y(), kWindowFrame.width(), kWindowFrame.height() });
}

} // namespace win32host

#endif

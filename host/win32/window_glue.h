#pragma once

// The Qt side of the host's window glue on Windows: visibility kept in line with the
// screen, the program's own icon, the outer frame's place.
#ifdef _WIN32

#include <QAbstractNativeEventFilter>
#include <QIcon>

class QWindow;

namespace win32host {

// Keeps Qt's idea of each top-level window's visibility in line with the screen when
// something outside Qt shows or hides it (the guard of a second start raising the window).
class ShownOnScreenFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

// The program icon (icon group 101) in the sizes the title bar and the taskbar ask for.
QIcon programIcon();

// Puts the main window's outer frame at its logical place, scaled for its monitor.
void placeMainWindow(QWindow& window);

} // namespace win32host

#endif

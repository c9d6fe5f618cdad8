#pragma once

// The main window's place on the screen: its outer frame at a logical rectangle, scaled by
// the DPI of the monitor it lands on. Plain Win32.
#ifdef _WIN32

#include <windows.h>

namespace win32host {

struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowBox&) const = default;
};

// Each value multiplied by dpi / 96, fractions cut off.
WindowBox scaleToDpi(const WindowBox& logical, UINT dpi);

// The DPI of the monitor nearest to the point (in logical pixels of the primary monitor);
// 96 when it cannot be told.
UINT dpiNearest(POINT point);

// Moves and sizes the window so that its outer frame, title bar and borders included,
// covers the logical rectangle on the monitor nearest to its origin. The window keeps its
// Z order and is not activated.
bool placeWindowFrame(HWND window, const WindowBox& logical);

} // namespace win32host

#endif

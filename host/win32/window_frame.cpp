/*
 * Places a window by its logical rectangle: the origin picks the monitor, its DPI scales all four
 * values, and the result becomes the outer frame.
 */
#ifdef _WIN32

#include "window_frame.h"

#include <shellscalingapi.h>

namespace win32host {

WindowBox scaleToDpi(const WindowBox& logical, UINT dpi)
{
    // At 120 dpi, 33 becomes 33 * 120 / 96 = 41. The product is taken in long long so that it
    // cannot overflow int.
    const auto scale
        = [dpi](int value) { return int(static_cast<long long>(value) * dpi / USER_DEFAULT_SCREEN_DPI); };
    return { scale(logical.x), scale(logical.y), scale(logical.width), scale(logical.height) };
}

UINT dpiNearest(POINT point)
{
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    // A DPI of 0 would scale the window to nothing.
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return USER_DEFAULT_SCREEN_DPI;
    return dpiX;
}

bool placeWindowFrame(HWND window, const WindowBox& logical)
{
    const WindowBox frame = scaleToDpi(logical, dpiNearest(POINT { logical.x, logical.y }));
    // SetWindowPos takes the outer rectangle: the title bar and borders are inside it.
    return SetWindowPos(window, nullptr, frame.x, frame.y, frame.width, frame.height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER)
        != FALSE;
}

} // namespace win32host

#endif

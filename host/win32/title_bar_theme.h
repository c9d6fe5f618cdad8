#pragma once

// The dark title bar follows the user's app theme, read from the registry. Plain Win32.
#ifdef _WIN32

#include <windows.h>

#include <optional>

namespace win32host {

// The "AppsUseLightTheme" value of the current user; nothing when it cannot be read.
std::optional<DWORD> appsUseLightTheme();

// Sets the immersive dark-mode attribute: dark when the value is 0, light otherwise;
// leaves the title bar alone when the value cannot be read.
void applyTitleBarTheme(HWND window);

// The message after which the theme is applied again.
bool isColourisationChange(UINT message);

} // namespace win32host

#endif

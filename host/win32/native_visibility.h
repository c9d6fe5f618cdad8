#pragma once

// Telling from a window message that the window was shown or hidden. Plain Win32.
#ifdef _WIN32

#include <windows.h>

#include <optional>

namespace win32host {

// True: the message shows the window; false: it hides it; nothing: it says neither (a
// parent's minimising or restoring only covers or uncovers it).
std::optional<bool> shownByMessage(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win32host

#endif

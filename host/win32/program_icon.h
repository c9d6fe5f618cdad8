#pragma once

// The program's icon from its own resources (icon group 101), not the one Qt's window class
// looks for under another name. Plain Win32.
#ifdef _WIN32

#include <windows.h>

namespace win32host {

inline constexpr WORD kProgramIconGroup = 101;

// The image of the icon group closest to size × size pixels; the caller destroys it.
// Nothing when the executable carries no such group.
HICON loadProgramIcon(int size);

} // namespace win32host

#endif

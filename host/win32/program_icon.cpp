/*
 * Loads one size of the program's icon from the running executable's own resources.
 */
#ifdef _WIN32

#include "program_icon.h"

namespace win32host {

HICON loadProgramIcon(int size)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconGroup),
        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

} // namespace win32host

#endif

#pragma once

// Process-level set-up of the host on Windows: console, arguments, COM. Plain Win32.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace win32host {

// Attaches to the parent's console so that output shows in the terminal that started us;
// under a debugger without one, opens a console of its own.
void attachConsole();

// At most this many UTF-16 units of an argument are converted.
inline constexpr size_t kArgumentUnitLimit = 32767;

// UTF-8 of the UTF-16 text (cut to the unit limit); the empty text when it is not valid
// UTF-16 (an unpaired surrogate).
std::string utf16ToUtf8(std::wstring_view text);

// The command-line arguments after the program's own name, as the system splits them,
// each in UTF-8.
std::vector<std::string> commandLineArgumentsUtf8();

// Apartment-threaded COM for the lifetime of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised = false;
};

} // namespace win32host

#endif

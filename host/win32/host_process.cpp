/*
 * Prepares the process for the application: a console for its output, its arguments as UTF-8 and
 * COM. commandLineArgumentsUtf8 asks the system for the command line itself and passes each
 * argument through utf16ToUtf8.
 */
#ifdef _WIN32

#include "host_process.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <ios>

namespace win32host {

void attachConsole()
{
    // The order matters: a parent's console wins, and a new one is tried only under a debugger.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent() || !AllocConsole())
        return;
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios_base::sync_with_stdio();
}

std::string utf16ToUtf8(std::wstring_view text)
{
    const int units = int(text.size() < kArgumentUnitLimit ? text.size() : kArgumentUnitLimit);
    if (units == 0)
        return {};
    // This first call only measures; the explicit length keeps a terminating null out of the
    // count.
    const int bytes = WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> commandLineArgumentsUtf8()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    // An argument that cannot be converted stays in the list as an empty string.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf16ToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

ComApartment::ComApartment()
    : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    // Only a successful CoInitializeEx may be balanced by CoUninitialize.
    if (m_initialised)
        CoUninitialize();
}

} // namespace win32host

#endif

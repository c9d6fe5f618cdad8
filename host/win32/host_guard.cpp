#ifdef _WIN32

#include "host_guard.h"

#include <array>
#include <string>

namespace win32host {
namespace {

std::wstring executablePathOf(DWORD processId)
{
    std::wstring path;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return path;
    std::array<wchar_t, 32768> buffer {};
    DWORD size = DWORD(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        path.assign(buffer.data(), size);
    CloseHandle(process);
    return path;
}

std::wstring ownExecutablePath()
{
    return executablePathOf(GetCurrentProcessId());
}

struct WindowSearch {
    std::wstring executable;
    HWND found = nullptr;
};

// The window class of a Qt window is Qt's own, not ours to fix, so the running copy's
// window is the top-level window with the exact title that belongs to a process of this
// same executable.
BOOL CALLBACK matchWindow(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    std::array<wchar_t, 64> title {};
    const int length = GetWindowTextW(window, title.data(), int(title.size()));
    if (std::wstring_view(title.data(), size_t(length)) != kWindowTitle)
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == GetCurrentProcessId()
        || CompareStringOrdinal(executablePathOf(processId).c_str(), -1, search.executable.c_str(), -1, TRUE)
            != CSTR_EQUAL)
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND findRunningWindow()
{
    WindowSearch search { ownExecutablePath() };
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool raiseRunningWindow()
{
    HWND found = findRunningWindow();
    if (!found)
        return false;
    ShowWindow(found, SW_RESTORE);
    SetForegroundWindow(found);
    return true;
}

} // namespace

void letRunningCopyComeForward()
{
    HWND found = findRunningWindow();
    if (!found)
        return;
    DWORD processId = 0;
    GetWindowThreadProcessId(found, &processId);
    if (processId)
        AllowSetForegroundWindow(processId);
}

bool commandLineCarriesLink(std::wstring_view commandLine)
{
    return commandLine.find(L"dovedur:") != std::wstring_view::npos;
}

bool mustLookForRunningWindow(DWORD waitResult)
{
    // WAIT_TIMEOUT: the first copy still runs. WAIT_ABANDONED: a copy ended without letting
    // go. WAIT_FAILED: nothing known. Only WAIT_OBJECT_0 hands this copy the mutex.
    return waitResult != WAIT_OBJECT_0;
}

GuardOutcome runSingleInstanceGuard(const wchar_t* commandLine)
{
    // Never closed: held for the life of the process.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!mutex || commandLineCarriesLink(commandLine ? commandLine : L""))
        return GuardOutcome::Start;
    if (!existed)
        return GuardOutcome::Start;
    if (mustLookForRunningWindow(WaitForSingleObject(mutex, kGuardWaitMs)) && raiseRunningWindow())
        return GuardOutcome::RaisedRunningCopy;
    return GuardOutcome::Start;
}

} // namespace win32host

#endif

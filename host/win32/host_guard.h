#pragma once

// The host's first guard against a second copy, before any Qt object exists. Plain Win32.
#ifdef _WIN32

#include <windows.h>

#include <string_view>

namespace win32host {

inline constexpr wchar_t kMutexName[] = L"TARN_VPN_SINGLE_INSTANCE";
inline constexpr wchar_t kWindowTitle[] = L"TARN VPN";
inline constexpr DWORD kGuardWaitMs = 5000;

// A start whose command line carries a deep link always goes on: the application code
// hands the link to the running copy.
bool commandLineCarriesLink(std::wstring_view commandLine);

// After the wait on a mutex that already existed: only a wait that made this copy the
// owner lets it start without looking for the running copy's window.
bool mustLookForRunningWindow(DWORD waitResult);

enum class GuardOutcome { Start, RaisedRunningCopy };

// Creates the named mutex (kept until the process ends) and, unless the command line
// carries a link, waits up to 5 s for a copy that already holds it; then raises that copy's
// window when one is found.
GuardOutcome runSingleInstanceGuard(const wchar_t* commandLine);

// A start the user just made may bring a window to the front; the running copy, in the
// background, may not. Handed this right before the link goes over, it can come forward
// when it shows its window for the link. Nothing happens when no running copy is found.
void letRunningCopyComeForward();

} // namespace win32host

#endif

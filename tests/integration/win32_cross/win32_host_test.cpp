// The host's pure Win32 decisions, as a plain Windows program (no test framework is
// available for MinGW here). Exit code 0 when every check holds.
#include "win32/host_guard.h"
#include "win32/host_process.h"
#include "win32/title_bar_theme.h"

#include <cstdio>
#include <string>

namespace {
int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}
} // namespace

int wmain()
{
    using namespace win32host;

    check(utf16ToUtf8(L"dovedur:?url=x") == "dovedur:?url=x", "ASCII passes through");
    check(utf16ToUtf8(L"\u041f\u0440\u0438\u0432\u0435\u0442")
            == "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "Cyrillic becomes UTF-8");
    check(utf16ToUtf8(L"\U0001F680") == "\xF0\x9F\x9A\x80", "a surrogate pair becomes one code point");
    check(utf16ToUtf8(std::wstring(L"a\xD800"
                                   L"b"))
              .empty(),
        "an unpaired surrogate gives the empty text");
    check(utf16ToUtf8(std::wstring(40000, L'x')).size() == kArgumentUnitLimit, "cut at 32767 units");

    check(commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\" \"dovedur:?url=x\""),
        "a link anywhere skips the guard");
    check(!commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\""), "no link, guard runs");
    check(!commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\" DOVEDUR:x"), "the marker is matched as written");

    check(!mustLookForRunningWindow(WAIT_OBJECT_0), "owning the mutex: start");
    check(mustLookForRunningWindow(WAIT_TIMEOUT), "first copy still runs: look for it");
    check(mustLookForRunningWindow(WAIT_ABANDONED), "abandoned: look for it");
    check(mustLookForRunningWindow(WAIT_FAILED), "wait failed: look for it");
    check(isColourisationChange(WM_DWMCOLORIZATIONCOLORCHANGED) && !isColourisationChange(WM_SIZE),
        "theme reapplied on colourisation change only");

    // The resources linked into this program: the icon group and the version block.
    check(FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_GROUP_ICON) != nullptr, "icon group 101");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    check(size > 0, "version resource present");

    std::printf("%s\n", failures ? "win32 host checks failed" : "win32 host checks passed");
    return failures ? 1 : 0;
}

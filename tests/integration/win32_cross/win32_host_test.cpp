// The host's pure Win32 decisions, as a plain Windows program (no test framework is
// available for MinGW here). Exit code 0 when every check holds.
#include "win32/host_guard.h"
#include "win32/host_process.h"
#include "win32/native_visibility.h"
#include "win32/program_icon.h"
#include "win32/title_bar_theme.h"
#include "win32/window_frame.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {
// Read at the end of wmain for the exit code. Counting instead of stopping lets one run report
// each check that fails.
int failures = 0;

// Reports a false condition and goes on, so code that depends on the condition has to test it
// again itself, as the block after the probe window does.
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
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the b would join D800 and there would be no lone surrogate to test.
    check(utf16ToUtf8(std::wstring(L"a\xD800"
                                   L"b"))
              .empty(),
        "an unpaired surrogate gives the empty text");
    // Each x is one UTF-16 unit and one UTF-8 byte, so the byte count of the result equals the
    // number of units kept out of 40000.
    check(utf16ToUtf8(std::wstring(40000, L'x')).size() == kArgumentUnitLimit, "cut at 32767 units");

    check(commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\" \"dovedur:?url=x\""),
        "a link anywhere skips the guard");
    check(!commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\""), "no link, guard runs");
    check(!commandLineCarriesLink(L"\"C:\\tarn_vpn.exe\" DOVEDUR:x"), "the marker is matched as written");

    // Only WAIT_OBJECT_0 lets this copy start straight away. WAIT_ABANDONED also hands over the
    // mutex in Win32, yet here it counts with the failures.
    check(!mustLookForRunningWindow(WAIT_OBJECT_0), "owning the mutex: start");
    check(mustLookForRunningWindow(WAIT_TIMEOUT), "first copy still runs: look for it");
    check(mustLookForRunningWindow(WAIT_ABANDONED), "abandoned: look for it");
    check(mustLookForRunningWindow(WAIT_FAILED), "wait failed: look for it");
    check(isColourisationChange(WM_DWMCOLORIZATIONCOLORCHANGED) && !isColourisationChange(WM_SIZE),
        "theme reapplied on colourisation change only");

    // The outer frame at (40, 20) 480 x 880 logical pixels, scaled with fractions cut off.
    const WindowBox logical { 40, 20, 480, 880 };
    // Each field is multiplied by dpi / 96: at 120, 40 becomes 50 and 880 becomes 1100. All these
    // products are whole numbers, so the table says nothing about rounding; the check after the
    // loop does.
    const struct {
        UINT dpi;
        WindowBox physical;
        const char* what;
    } scales[] = {
        { 96, { 40, 20, 480, 880 }, "100 %" },
        { 120, { 50, 25, 600, 1100 }, "125 %" },
        { 144, { 60, 30, 720, 1320 }, "150 %" },
        { 168, { 70, 35, 840, 1540 }, "175 %" },
        { 192, { 80, 40, 960, 1760 }, "200 %" },
    };
    for (const auto& scale : scales)
        check(scaleToDpi(logical, scale.dpi) == scale.physical, scale.what);
    // 3 * 144 / 96 is 4.5 in position and size alike; rounding half up would give 5.
    check(scaleToDpi({ 3, 3, 3, 3 }, 144) == WindowBox { 4, 4, 4, 4 }, "4.5 is cut to 4");

    // Shown or hidden by a message: ShowWindow's own, or a position change that shows.
    WINDOWPOS shows {};
    // The extra SWP_NOMOVE makes sure that the show flag is picked out of a combination, not
    // compared with the whole value.
    shows.flags = SWP_SHOWWINDOW | SWP_NOMOVE;
    WINDOWPOS hides {};
    hides.flags = SWP_HIDEWINDOW;
    WINDOWPOS moves {};
    moves.flags = SWP_NOSIZE;
    // The answer has three values: shown, hidden or nothing said. Comparing with a filled optional
    // keeps hidden apart from nothing said, while the negated checks below pass only for an empty
    // optional, since one holding false still converts to true.
    check(shownByMessage(WM_SHOWWINDOW, TRUE, 0) == std::optional<bool>(true), "ShowWindow shows");
    check(shownByMessage(WM_SHOWWINDOW, FALSE, 0) == std::optional<bool>(false), "ShowWindow hides");
    // Differs from the check above only in lParam, which is 0 when the message comes from a
    // ShowWindow call.
    check(!shownByMessage(WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING), "a parent minimising is not a hide");
    // For this message lParam is a pointer to a WINDOWPOS, so the structure has to stay alive
    // during the call.
    check(shownByMessage(WM_WINDOWPOSCHANGED, 0, LPARAM(&shows)) == std::optional<bool>(true), "pos shows");
    check(shownByMessage(WM_WINDOWPOSCHANGED, 0, LPARAM(&hides)) == std::optional<bool>(false), "pos hides");
    check(!shownByMessage(WM_WINDOWPOSCHANGED, 0, LPARAM(&moves)), "a move says nothing");
    check(!shownByMessage(WM_SIZE, 0, 0), "other messages say nothing");

    // Placing a real (hidden) window: its outer rectangle is the scaled one.
    HWND probe = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    check(probe != nullptr, "a window to place");
    if (probe) {
        check(placeWindowFrame(probe, logical), "placed");
        RECT outer {};
        GetWindowRect(probe, &outer);
        // The DPI is taken from the monitor nearest to the logical corner, so the check holds at
        // any display scale: at 144 DPI the expected box is 60, 30, 720, 1320.
        const WindowBox expected = scaleToDpi(logical, dpiNearest(POINT { 40, 20 }));
        // RECT holds right and bottom edges but WindowBox holds width and height, hence the
        // subtractions.
        check(WindowBox { outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top }
                == expected,
            "the outer frame, not the client area, is at the place");
        DestroyWindow(probe);
    }

    // The resources linked into this program: the icon group and the version block.
    check(FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_GROUP_ICON) != nullptr, "icon group 101");
    for (const int size : { 16, 32, 48 }) {
        HICON icon = loadProgramIcon(size);
        // Zeroed so that both bitmap handles are null when the icon did not load, which the
        // clean-up below relies on.
        ICONINFO info {};
        BITMAP bitmap {};
        const bool read
            = icon && GetIconInfo(icon, &info) && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        check(read && bitmap.bmWidth == size, "the program icon from group 101 in the asked size");
        // GetIconInfo creates new copies of the colour and mask bitmaps, and the caller has to
        // delete them apart from the icon itself.
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (icon)
            DestroyIcon(icon);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // GetFileVersionInfoSizeW requires this output argument but only sets it to zero.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    check(size > 0, "version resource present");

    std::printf("%s\n", failures ? "win32 host checks failed" : "win32 host checks passed");
    return failures ? 1 : 0;
}

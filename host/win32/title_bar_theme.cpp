/*
 * Turns the user's registry setting for apps into the dark-mode attribute of one window's title
 * bar. The registry is read anew at each call, so a changed theme is picked up.
 */
#ifdef _WIN32

#include "title_bar_theme.h"

#include <dwmapi.h>

namespace win32host {
namespace {
// Older SDK headers lack the name; the number is the documented attribute.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
} // namespace

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A value of a type other than DWORD also ends here, because of RRF_RT_REG_DWORD.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void applyTitleBarTheme(HWND window)
{
    const auto light = appsUseLightTheme();
    if (!light)
        return;
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool isColourisationChange(UINT message)
{
    return message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace win32host

#endif

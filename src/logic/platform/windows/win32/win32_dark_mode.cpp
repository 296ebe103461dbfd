/*
 * Reads one registry number afresh on each call and answers dark only when the read succeeds and
 * gives zero.
 */
#include "logic/platform/windows/win32/win32_dark_mode.h"

#include "logic/platform/windows/win32/windows_api.h"

namespace win32 {

bool appsUseDarkTheme()
{
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return read == ERROR_SUCCESS && value == 0;
}

} // namespace win32

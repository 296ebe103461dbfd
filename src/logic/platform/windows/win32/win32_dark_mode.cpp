#include "logic/platform/windows/win32/win32_dark_mode.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

/*
 * Switches off the manual proxy in two stores, WinINet's connection options and the registry
 * values, and then announces the change. The steps share one list of problems, and a failed step
 * does not stop the next, so a caller can get a partial clean-up together with the reasons. The
 * announcements come last because a program that reloads on them has to find the new settings
 * already written.
 */
#include "logic/platform/windows/win32/win32_system_proxy.h"

#include "logic/platform/windows/win32/windows_api.h"
#include <wininet.h>

namespace win32 {

namespace {

constexpr wchar_t internetSettingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// `what` is a plain pointer, so no string is built before the caller's GetLastError() argument is
// read and the code cannot be overwritten. A code of 5 ends the text with "(error 5)".
std::string failure(const char *what, unsigned long code)
{
    return std::string(what) + " (error " + std::to_string(code) + ")";
}

// The default connection's settings, which WinINet prefers over the plain registry
// values. Only the manual proxy's flag and address are touched.
void clearConnectionProxy(std::vector<std::string> &problems)
{
    INTERNET_PER_CONN_OPTIONW flags{};
    flags.dwOption = INTERNET_PER_CONN_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr; // the LAN connection
    list.dwOptionCount = 1;
    list.pOptions = &flags;
    DWORD size = sizeof(list);
    // The present flags are needed to keep the automatic bits; without them nothing is written.
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        problems.push_back(failure("reading the connection settings failed", GetLastError()));
        return;
    }

    wchar_t noServer[] = L"";
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = withoutManualProxy(flags.Value.dwValue);
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = noServer;
    // Count and pointer change together: a count of 2 with the single `flags` would read past it.
    list.dwOptionCount = 2;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)))
        problems.push_back(failure("writing the connection settings failed", GetLastError()));
}

// The values older programs read directly.
void clearRegistryValues(std::vector<std::string> &problems)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, internetSettingsKey, 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return; // nothing was ever set
    if (opened != ERROR_SUCCESS) {
        problems.push_back(failure("opening Internet Settings failed", static_cast<unsigned long>(opened)));
        return;
    }
    const DWORD disabled = 0;
    const LSTATUS written = RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD,
                                           reinterpret_cast<const BYTE *>(&disabled), sizeof(disabled));
    if (written != ERROR_SUCCESS)
        problems.push_back(failure("writing ProxyEnable failed", static_cast<unsigned long>(written)));
    // Tried even when ProxyEnable failed. An absent value counts as done, so a repeated call
    // reports nothing here.
    const LSTATUS deleted = RegDeleteValueW(key, L"ProxyServer");
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
        problems.push_back(failure("removing ProxyServer failed", static_cast<unsigned long>(deleted)));
    RegCloseKey(key);
}

} // namespace

unsigned long withoutManualProxy(unsigned long connectionFlags)
{
    // With direct 1, manual 2 and detection 8, flags of 11 become 9; flags of 2 become 1.
    return (connectionFlags & ~static_cast<unsigned long>(PROXY_TYPE_PROXY)) | PROXY_TYPE_DIRECT;
}

std::vector<std::string> clearUserProxy()
{
    std::vector<std::string> problems;
    clearConnectionProxy(problems);
    clearRegistryValues(problems);
    // Running programs (browsers among them) reload their proxy on these two.
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0))
        problems.push_back(failure("announcing the changed settings failed", GetLastError()));
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0))
        problems.push_back(failure("refreshing the settings failed", GetLastError()));
    return problems;
}

} // namespace win32

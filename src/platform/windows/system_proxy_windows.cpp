// Windows keeps the per-user proxy in the WinINet settings. Only the manual proxy
// is switched off; automatic detection and a configuration script the user set
// stay as they were. Running programs learn of the change through WinINet.
#include "platform/system_proxy.h"

#include "utils/logger.h"

#include <windows.h>
#include <wininet.h>

namespace {

class WindowsSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;

    QCoro::Task<void> clear() override
    {
        clearConnectionFlags();
        clearRegistryFlag();
        InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
        InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
        co_return;
    }

private:
    // The LAN connection's flags, which WinINet prefers over the plain registry values.
    static void clearConnectionFlags()
    {
        INTERNET_PER_CONN_OPTIONW option{};
        option.dwOption = INTERNET_PER_CONN_FLAGS;
        INTERNET_PER_CONN_OPTION_LISTW list{};
        list.dwSize = sizeof(list);
        list.pszConnection = nullptr;
        list.dwOptionCount = 1;
        list.pOptions = &option;
        DWORD size = sizeof(list);
        if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
            logger.warning(QStringLiteral("system proxy: reading the connection settings failed (%1)")
                               .arg(GetLastError()));
            return;
        }
        option.Value.dwValue = (option.Value.dwValue & ~DWORD(PROXY_TYPE_PROXY)) | PROXY_TYPE_DIRECT;
        if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) {
            logger.warning(QStringLiteral("system proxy: writing the connection settings failed (%1)")
                               .arg(GetLastError()));
        }
    }

    static void clearRegistryFlag()
    {
        HKEY key = nullptr;
        const LSTATUS opened =
            RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                          KEY_SET_VALUE, &key);
        if (opened != ERROR_SUCCESS) {
            logger.warning(QStringLiteral("system proxy: opening Internet Settings failed (%1)").arg(opened));
            return;
        }
        const DWORD disabled = 0;
        const LSTATUS written = RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD,
                                               reinterpret_cast<const BYTE *>(&disabled), sizeof(disabled));
        if (written != ERROR_SUCCESS)
            logger.warning(QStringLiteral("system proxy: writing ProxyEnable failed (%1)").arg(written));
        RegCloseKey(key);
    }
};

} // namespace

SystemProxy *SystemProxy::create(QObject *parent) { return new WindowsSystemProxy(parent); }

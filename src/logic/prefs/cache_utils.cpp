#include "logic/prefs/cache_utils.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/account/session_secrets.h"

QCoro::Task<void> CacheUtils::setCurrentProxy(QString entry)
{
    auto storingCurrentProxy = SpUtil::setData(PrefKeys::currentProxy, entry);
    co_await storingCurrentProxy;
}

QCoro::Task<void> CacheUtils::setCurrentProxyName(QString tag)
{
    auto storingCurrentProxyName = SpUtil::setData(PrefKeys::currentProxyName, tag);
    co_await storingCurrentProxyName;
}

QString CacheUtils::getCurrentProxyName()
{
    return SpUtil::getData<QString>(PrefKeys::currentProxyName, QStringLiteral("auto"));
}

QCoro::Task<bool> CacheUtils::setCurrentConfig(QString json)
{
    auto storingCurrentConfig = SpUtil::setData(PrefKeys::currentConfig, json);
    co_return co_await storingCurrentConfig;
}

void CacheUtils::clean()
{
    // Started without waiting; each finishes before returning since the store is open.
    for (const QString *key : {&PrefKeys::currentProxyName, &PrefKeys::currentProxy, &PrefKeys::isLogin,
                               &PrefKeys::tokenInfo, &PrefKeys::currentConfig})
        SpUtil::remove(*key);
    SpUtil::clear();
    // The token and the device identifier rest in the secret store, not in the file.
    SessionSecrets::eraseAll();
}

#include "logic/prefs/cache_utils.h"

#include "logic/prefs/sp_util.h"
#include "logic/account/session_secrets.h"

QCoro::Task<void> CacheUtils::setCurrentProxy(QString entry)
{
    co_await SpUtil::setData(QStringLiteral("currentProxy"), entry);
}

QCoro::Task<void> CacheUtils::setCurrentProxyName(QString tag)
{
    co_await SpUtil::setData(QStringLiteral("currentProxyName"), tag);
}

QString CacheUtils::getCurrentProxyName()
{
    return SpUtil::getData<QString>(QStringLiteral("currentProxyName"), QStringLiteral("auto"));
}

QCoro::Task<bool> CacheUtils::setCurrentConfig(QString json)
{
    co_return co_await SpUtil::setData(QStringLiteral("current_config"), json);
}

void CacheUtils::clean()
{
    // Started without waiting; each finishes before returning since the store is open.
    for (const char *key : {"currentProxyName", "currentProxy", "isLogin", "token_info", "current_config"})
        SpUtil::remove(QString::fromLatin1(key));
    SpUtil::clear();
    // The token and the device identifier rest in the secret store, not in the file.
    SessionSecrets::eraseAll();
}

/*
 * Reads and writes the two start-up switches without keeping a copy of either. The login switch
 * goes to the platform facility and answers at once; the connect switch goes to the preferences,
 * whose write has to be awaited.
 */
#include "logic/connection/startup_options.h"

#include "logic/model/toasts.h"
#include "logic/platform/platform_facility.h"
#include "logic/platform/session_autostart.h"
#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"

namespace StartupOptions {

bool startsAtLogin() { return platformFacility<SessionAutostart>()->isEnabled(); }

bool setStartsAtLogin(bool enabled)
{
    if (platformFacility<SessionAutostart>()->setEnabled(enabled))
        return true;
    Toasts::toast(QStringLiteral("无法更改开机启动设置"));
    return false;
}

// Off until the preference has been stored.
bool connectsWhenStarted() { return SpUtil::getData<bool>(PrefKeys::connectOnStart, false); }

QCoro::Task<void> setConnectsWhenStarted(bool enabled)
{
    auto storing = SpUtil::setData(PrefKeys::connectOnStart, enabled);
    co_await storing;
}

} // namespace StartupOptions

/*
 * Runs the connect and disconnect sequences behind one button press, and a network reset that
 * reuses the disconnect. handlerConnect reads the session and connectionStatus, then picks
 * startVpn or stopVpn; startVpn refreshes the account, lets startCore bring the core up and then
 * applies the stored node choice. The status they share lives in GlobalService, which the
 * sequences hold through QPointer because it may be destroyed while a coroutine is suspended.
 * Errors thrown in startCore reach startVpn, which sets the status back to "Stopped" and shows the
 * message.
 */
#include "logic/connection/connection_control.h"

#include "logic/prefs/pref_keys.h"
#include "logic/model/event.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/connection/review_service.h"
#include "logic/account/user_controller.h"
#include "logic/base/app_events.h"
#include "logic/prefs/cache_utils.h"
#include "logic/prefs/sp_util.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/shared_task.h"
#include "logic/base/timeouts.h"
#include "logic/translation/all_translations.h"
#include "logic/model/toasts.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace Toasts;

namespace {

// GlobalService matches "Stopped", "Starting" and "Started" by the same spelling, so a change here
// has to be made there too.
const QString stopped = QStringLiteral("Stopped");
const QString starting = QStringLiteral("Starting");
const QString started = QStringLiteral("Started");
const QString stopping = QStringLiteral("Stopping");


// The start did not end within its time limit.
class StartTimedOut : public std::runtime_error {
public:
    // A type of its own lets startVpn recognise the time limit with dynamic_cast, whatever the
    // text says.
    StartTimedOut() : std::runtime_error("the core did not start in time") {}
};

// Waits, a poll at a time, for connectionStatus to read `status`; false when it has
// not after `polls` polls (or the service is gone).
QCoro::Task<bool> statusReached(QPointer<GlobalService> global, QString status, int polls)
{
    // The status is read before the limit is tested: 50 polls mean at most 50 sleeps and 51 reads,
    // and a status already reached costs no sleep.
    for (int i = 0; global && global->connectionStatus() != status; ++i) {
        if (i == polls)
            co_return false;
        co_await QCoro::sleepFor(Timeouts::current().statusPoll);
    }
    // The loop also ends when the service is gone, which counts as not reached.
    co_return bool(global);
}

} // namespace

ConnectionControl::ConnectionControl(QObject *parent) : QObject(parent) {}

bool ConnectionControl::isOperationInProgress()
{
    const GlobalService *global = ServiceRegistry::find<GlobalService>();
    return global && (global->connectionStatus() == starting || global->connectionStatus() == stopping);
}

QString ConnectionControl::startFailureMessage(const QString &text, bool timedOut)
{
    // Tested first, so the error's text plays no part after a timeout.
    if (timedOut)
        return QStringLiteral("连接超时，请检查网络后重试");
    // A text that fits both rules, such as "no permission to read config", gets this message
    // because the permission rule comes before the configuration one.
    if (text.contains(QStringLiteral("权限")) || text.contains(QStringLiteral("permission")))
        return QStringLiteral("请在系统设置中允许VPN权限");
    if (text.contains(QStringLiteral("配置")) || text.contains(QStringLiteral("config")))
        return QStringLiteral("VPN配置错误，请重新设置");
    return QStringLiteral("启动VPN失败");
}

QCoro::Task<void> ConnectionControl::handlerConnect()
{
    GlobalService *global = ServiceRegistry::find<GlobalService>();
    UserController *user = ServiceRegistry::find<UserController>();
    if (!global)
        co_return;
    if (user && user->sessionBeingRead()) {
        // The secret store has not said yet whether there is a session: not signed out.
        toast(QStringLiteral("正在登录，请稍候..."));
        co_return;
    }
    if (!user || !user->isLogin()) {
        toast(QStringLiteral("请先登录"));
        Q_EMIT loginRequested();
        co_return;
    }
    // The account refresh before "Starting" counts as connecting: a second press then
    // would start a second sequence.
    if (_refreshing || global->connectionStatus() == starting) {
        toast(QStringLiteral("正在连接中，请稍候..."));
        co_return;
    }
    if (global->connectionStatus() == stopping) {
        toast(QStringLiteral("正在断开连接，请稍候..."));
        co_return;
    }
    const QString status = global->connectionStatus();
    logger.debug(QStringLiteral("当前连接状态: ") + status);
    // A stop that outlived its limit still holds the core: a start now would wait behind it.
    if (status == stopped && global->coreService() && global->coreService()->stopUnderWay()) {
        logger.warning(QStringLiteral("connect refused: the core's last stop has not returned yet"));
        toast(QStringLiteral("上次断开连接尚未完成，请稍后再试"));
        co_return;
    }
    // No co_await lies between reading the status and this choice, so the value is still the one
    // the checks above have seen.
    if (status == stopped)
        co_await startVpn();
    else if (status == started)
        co_await stopVpn();
    else
        logger.warning(QStringLiteral("未知连接状态: ") + status);
}

QCoro::Task<void> ConnectionControl::startVpn()
{
    QPointer<GlobalService> global = ServiceRegistry::find<GlobalService>();
    if (!global)
        co_return;
    // The control may be destroyed during an await. The locals live on in the coroutine frame, but
    // a member may be written only after self has been tested.
    QPointer<ConnectionControl> self(this);
    try {
        showSpinner();
        // Has to be set before the first suspension: connectionStatus still reads "Stopped" during
        // the refresh, and this flag alone turns a second press away.
        _refreshing = true;
        if (UserController *user = ServiceRegistry::find<UserController>())
            co_await user->getUserInfo(true);
        if (self)
            _refreshing = false;
        dismissSpinner();
        if (!global)
            co_return;
        co_await startCore(global);
    } catch (const std::exception &e) {
        // An exception from getUserInfo skips the reset above. Left set, the flag would make
        // handlerConnect refuse each later press on this object.
        if (self)
            _refreshing = false;
        const bool timedOut = dynamic_cast<const StartTimedOut *>(&e) != nullptr;
        logger.error(QStringLiteral("启动VPN失败: ") + QString::fromUtf8(e.what()));
        dismissSpinner();
        // The failure may come after "Starting" was set. Without this line the status could stay
        // there, and handlerConnect would go on answering that a connection is under way.
        if (global)
            global->setConnectionStatus(stopped);
        toast(startFailureMessage(QString::fromUtf8(e.what()), timedOut));
        co_return;
    }
    // startCore also returns normally after failures it has reported itself, so the status, not
    // the return, tells whether the connection is up.
    if (global && global->connectionStatus() == started)
        co_await selectStoredChoice(global);
}

QCoro::Task<void> ConnectionControl::startCore(GlobalService *globalService)
{
    QPointer<GlobalService> global(globalService);
    // Set before the catalogue is fetched, so isOperationInProgress already answers true during
    // that wait.
    global->setConnectionStatus(starting);

    if (auto *nodes = ServiceRegistry::find<ProxyNodeController>())
        co_await nodes->fetchProxyByQueryType(); // an empty catalogue keeps the stored configuration
    logger.debug(QStringLiteral("load config complete"));
    if (!global)
        co_return;

    CoreService *core = global->coreService();
    if (!core)
        throw std::runtime_error("the proxy core is not available");
    // The start is not cancelled at the limit: when it ends later, the core service
    // still reports "Started" and the button follows.
    const QFuture<bool> starting = SharedTask::start(core->start());
    if (!co_await SharedTask::finishedWithin(starting, Timeouts::current().coreStartLimit))
        throw StartTimedOut();
    // Here `starting` is the local future, which hides the status text of the same name. It is
    // read only after finishedWithin has answered true.
    const bool ok = starting.result(); // raises the core's error, for the message rules
    if (!global)
        co_return;
    // A plain false raises nothing, so the spinner, the status and the message are dealt with here
    // instead of in startVpn's catch.
    if (!ok) {
        dismissSpinner();
        global->setConnectionStatus(stopped);
        toast(QStringLiteral("连接失败，请重试"));
        co_return;
    }
    // A successful start() is not enough: "Started" is written when the core's report reaches
    // GlobalService, so wait up to 100 polls for it.
    if (!co_await statusReached(global, started, 100)) {
        dismissSpinner();
        // A false from statusReached can also mean that the service has gone.
        if (global)
            global->setConnectionStatus(stopped);
        toast(QStringLiteral("连接超时，请重试"));
    }
}

QCoro::Task<void> ConnectionControl::selectStoredChoice(GlobalService *globalService)
{
    QPointer<GlobalService> global(globalService);
    try {
        CoreService *core = global->coreService();
        if (!core)
            co_return;
        // When the choice is not taken, neither recordVpnStarted nor the delay refresh runs.
        if (!co_await core->selectOutbound(QStringLiteral("select"), CacheUtils::getCurrentProxyName()))
            co_return;
        co_await ReviewService::recordVpnStarted();
        if (global)
            global->refreshNodeDelays(); // started, not awaited
    } catch (const std::exception &e) {
        // The connection stays up without the choice.
        logger.warning(QStringLiteral("select after start: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> ConnectionControl::stopVpn()
{
    QPointer<GlobalService> global = ServiceRegistry::find<GlobalService>();
    if (!global)
        co_return;
    try {
        showSpinner();
        // Must come before the stop: setConnectionStatus reads this mark when "Stopped" arrives.
        // "Stopping" does not clear the wish to be connected, so without the mark a requested stop
        // would raise connectionDropped.
        global->noteUserStop();
        global->setConnectionStatus(stopping);
        CoreService *core = global->coreService();
        // Thrown after "Stopping" was set; the catch below brings the status back to "Stopped".
        if (!core)
            throw std::runtime_error("the proxy core is not available");
        co_await core->stop();
        co_await core->clearSystemProxy();
        // After 50 polls without the report, "Stopped" is set by hand, so the button does not stay
        // blocked. The second test of global is needed because the service may vanish during the
        // polling.
        if (global && !co_await statusReached(global, stopped, 50) && global)
            global->setConnectionStatus(stopped);
        dismissSpinner();
    } catch (const std::exception &e) {
        logger.error(QStringLiteral("停止VPN失败: ") + QString::fromUtf8(e.what()));
        dismissSpinner();
        if (global)
            global->setConnectionStatus(stopped);
        toast(QStringLiteral("断开连接失败"));
    }
}

QCoro::Task<void> ConnectionControl::resetNetwork()
{
    QPointer<GlobalService> global = ServiceRegistry::find<GlobalService>();
    if (global && global->connectionStatus() == QLatin1String("Started")) {
        // stopVpn uses no state of the control, so a local one will do. It lives in this
        // coroutine's frame until the await below ends.
        ConnectionControl control;
        co_await control.stopVpn();
    }
    if (global) {
        // Runs whether or not a connection was up: stopVpn may have been passed over, or may have
        // ended in its catch before it reached its own clearSystemProxy.
        if (CoreService *core = global->coreService())
            co_await core->clearSystemProxy();
    }
    auto removingCachedGeoInfo = SpUtil::remove(PrefKeys::cachedGeoInfo);
    co_await removingCachedGeoInfo;
    auto removingCurrentConfig = SpUtil::remove(PrefKeys::currentConfig);
    co_await removingCurrentConfig;
    // Both removals have been awaited by now, so the message does not run ahead of them.
    toast(QStringLiteral("网络设置已重置"));
}

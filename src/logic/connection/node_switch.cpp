#include "logic/connection/node_switch.h"

#include "logic/prefs/pref_keys.h"
#include "logic/account/user_controller.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/connection/connection_control.h"
#include "logic/connection/global.h"
#include "logic/core/core_service.h"
#include "logic/prefs/sp_util.h"
#include "logic/model/toasts.h"

#include <QPointer>
#include <exception>
#include <qcoro/qcorotimer.h>

using namespace Toasts;

namespace {

// The spinner comes down and the person hears that nothing changed.
void switchFailed()
{
    dismissSpinner();
    toast(QStringLiteral("连接失败，请重试"));
}

} // namespace

NodeSwitch::NodeSwitch(QObject *parent) : QObject(parent) {}

QCoro::Task<bool> NodeSwitch::switchTo(QString displayName, QString tag, int delay)
{
    logger.debug(QStringLiteral("changeProxy: ") + tag);
    auto *user = ServiceRegistry::find<UserController>();
    if (user && user->sessionBeingRead()) {
        // The secret store has not said yet whether there is a session: not signed out.
        toast(QStringLiteral("正在登录，请稍候..."));
        co_return false;
    }
    if (!user || !user->isLogin()) {
        toast(QStringLiteral("请先登录"));
        Q_EMIT loginRequested();
        co_return false;
    }
    showSpinner();
    QPointer<GlobalService> global = ServiceRegistry::find<GlobalService>();
    // The running connect or disconnect sequence takes the spinner down when it ends.
    if (ConnectionControl::isOperationInProgress())
        co_return false;

    QPointer<NodeSwitch> self(this);
    QPointer<ProxyNodeController> nodes = ServiceRegistry::find<ProxyNodeController>();
    QPointer<CoreService> core = global ? global->coreService() : nullptr;
    if (!core) {
        switchFailed();
        co_return false;
    }
    try {
        if (!global->proxyActive()) {
            // The core is started here directly: the status goes from "Stopped" to
            // "Started" without "Starting".
            NodeListResult fetched;
            if (nodes)
                fetched = co_await nodes->fetchProxyByQueryType();
            if (!self || !core) {
                dismissSpinner();
                co_return false;
            }
            if (fetched.nodes.isEmpty() || !fetched.ok()) {
                switchFailed();
                co_return false;
            }
            const bool started = co_await core->start();
            if (!self || !core) {
                dismissSpinner();
                co_return false;
            }
            if (!started) {
                switchFailed();
                co_return false;
            }
            co_await QCoro::sleepFor(Timeouts::current().coreStartSettle);
            if (!self || !core) {
                dismissSpinner();
                co_return false;
            }
        }

        const bool selected = co_await core->selectOutbound(QStringLiteral("select"), tag);
        if (!self) {
            dismissSpinner();
            co_return false;
        }
        if (!selected) {
            // Refused after all its attempts: the core routes as before, so nothing is stored.
            switchFailed();
            co_return false;
        }
    } catch (const std::exception &e) {
        logger.warning(QStringLiteral("changeProxy %1 failed: %2").arg(tag, QString::fromUtf8(e.what())));
        switchFailed();
        co_return false;
    }

    auto storingCurrentProxy = SpUtil::setData(
        PrefKeys::currentProxy, displayName + QLatin1Char(',') + tag + QLatin1Char(',') + QString::number(delay));
    co_await storingCurrentProxy;
    auto storingCurrentProxyName = SpUtil::setData(PrefKeys::currentProxyName, tag);
    co_await storingCurrentProxyName;
    dismissSpinner();
    if (global)
        global->refreshNodeDelays(); // started, not awaited
    toast(QStringLiteral("切换成功"));
    co_return true;
}

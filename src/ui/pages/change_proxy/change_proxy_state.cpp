#include "ui/pages/change_proxy/change_proxy_state.h"

#include "logic/prefs/sp_util.h"
#include "logic/model/event.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/base/timeouts.h"

#include <exception>
#include <qcoro/qcorotimer.h>

using namespace DelayDisplay;

namespace {

void toast(const QString &key) { AppEvents::publish(ToastRequest{ToastRequest::Kind::Plain, translate(key)}); }
void showSpinner() { AppEvents::publish(ToastRequest{ToastRequest::Kind::Loading, {}}); }
void dismissSpinner() { AppEvents::publish(ToastRequest{ToastRequest::Kind::Dismiss, {}}); }

// The spinner comes down and the person hears that nothing changed.
void switchFailed()
{
    dismissSpinner();
    toast(QStringLiteral("连接失败，请重试"));
}

} // namespace

ChangeProxyState::ChangeProxyState(QObject *parent)
    : QObject(parent), _global(ServiceRegistry::find<GlobalService>()),
      _nodes(ServiceRegistry::find<ProxyNodeController>()), _user(ServiceRegistry::find<UserController>()),
      _random(QRandomGenerator::global()->generate())
{
    if (_global) {
        connect(_global, &GlobalService::nodeDelaysChanged, this, &ChangeProxyState::rebuildHeader);
        connect(_global, &GlobalService::connectionStatusChanged, this,
                &ChangeProxyState::operationInProgressChanged);
    }
    // The screen is built again with the theme, the region figures with it.
    if (auto *theme = ServiceRegistry::find<ThemeManager>())
        connect(theme, &ThemeManager::themeChanged, this, &ChangeProxyState::rebuild);
    rebuildHeader();
}

ChangeProxyState::~ChangeProxyState() = default;

void ChangeProxyState::componentComplete() { loadData(); }

bool ChangeProxyState::isOperationInProgress() const
{
    if (!_global)
        return false;
    const QString status = _global->connectionStatus();
    return status == QLatin1String("Starting") || status == QLatin1String("Stopping");
}

QColor ChangeProxyState::signalColor() const { return QColor::fromRgba(toneArgb(Tone::Green)); }

QColor ChangeProxyState::unlitSignalColor() { return QColor::fromRgba(0x33000000); }

QCoro::Task<void> ChangeProxyState::loadData()
{
    QPointer<ChangeProxyState> self(this);
    QList<ProxyNode> nodes;
    if (_nodes) {
        co_await _nodes->fetchProxyInfo(false);
        if (!self || !_nodes)
            co_return;
        _nodes->sortBySource(); // the controller's own list, as the screen shows it
        nodes = _nodes->nodes();
    }
    if (!self)
        co_return;

    _currentTag = SpUtil::getData<QString>(QStringLiteral("currentProxyName"), _currentTag);
    addRegions(_regions, std::move(nodes));
    rebuildHeader();
    rebuild();
    if (!_loaded) {
        _loaded = true;
        Q_EMIT loadedChanged();
    }
    if (_global)
        _global->refreshNodeDelays(); // started, not awaited
}

void ChangeProxyState::refresh()
{
    loadData(); // started, not awaited
    toast(QStringLiteral("节点刷新完成"));
}

void ChangeProxyState::choose(const QString &groupKey)
{
    QVariantMap chosen;
    if (groupKey == autoTag) {
        chosen = _header;
    } else {
        for (const QVariant &r : std::as_const(_rows)) {
            const QVariantMap candidate = r.toMap();
            if (candidate.value(QStringLiteral("groupKey")).toString() == groupKey) {
                chosen = candidate;
                break;
            }
        }
    }
    if (chosen.isEmpty())
        return;
    changeProxy(chosen.value(QStringLiteral("displayName")).toString(), chosen.value(QStringLiteral("tag")).toString(),
                chosen.value(QStringLiteral("delay")).toInt()); // started, not awaited
}

QCoro::Task<void> ChangeProxyState::changeProxy(QString displayName, QString tag, int delay)
{
    logger.debug(QStringLiteral("changeProxy: ") + tag);
    if (_user && _user->sessionBeingRead()) {
        // The secret store has not said yet whether there is a session: not signed out.
        toast(QStringLiteral("正在登录，请稍候..."));
        co_return;
    }
    if (!_user || !_user->isLogin()) {
        toast(QStringLiteral("请先登录"));
        Q_EMIT loginRequested();
        co_return;
    }
    showSpinner();
    // The running connect or disconnect sequence takes the spinner down when it ends.
    if (isOperationInProgress())
        co_return;

    QPointer<ChangeProxyState> self(this);
    QPointer<GlobalService> global = _global;
    QPointer<CoreService> core = global ? global->coreService() : nullptr;
    if (!core) {
        switchFailed();
        co_return;
    }
    try {
        if (!global->proxyActive()) {
            // The core is started here directly: the status goes from "Stopped" to
            // "Started" without "Starting".
            NodeListResult fetched;
            if (_nodes)
                fetched = co_await _nodes->fetchProxyByQueryType();
            if (!self || !core) {
                dismissSpinner();
                co_return;
            }
            if (fetched.nodes.isEmpty() || !fetched.ok()) {
                switchFailed();
                co_return;
            }
            const bool started = co_await core->start();
            if (!self || !core) {
                dismissSpinner();
                co_return;
            }
            if (!started) {
                switchFailed();
                co_return;
            }
            co_await QCoro::sleepFor(Timeouts::current().coreStartSettle);
            if (!self || !core) {
                dismissSpinner();
                co_return;
            }
        }

        const bool selected = co_await core->selectOutbound(QStringLiteral("select"), tag);
        if (!self) {
            dismissSpinner();
            co_return;
        }
        if (!selected) {
            // Refused after all its attempts: the core routes as before, so nothing is stored.
            switchFailed();
            co_return;
        }
    } catch (const std::exception &e) {
        logger.warning(QStringLiteral("changeProxy %1 failed: %2").arg(tag, QString::fromUtf8(e.what())));
        switchFailed();
        co_return;
    }

    co_await SpUtil::setData(QStringLiteral("currentProxy"),
                             displayName + QLatin1Char(',') + tag + QLatin1Char(',') + QString::number(delay));
    co_await SpUtil::setData(QStringLiteral("currentProxyName"), tag);
    dismissSpinner();
    // The switch is done and stored: it is reported even when the screen has closed.
    if (self) {
        _currentTag = tag;
        rebuildHeader();
        rebuild();
    }
    if (global)
        global->refreshNodeDelays(); // started, not awaited
    toast(QStringLiteral("切换成功"));
}

QVariantMap ChangeProxyState::row(const QString &groupKey, const QString &tag, const QString &displayName,
                                 int delay) const
{
    const Tone tone = delayTone(delay);
    return {
        {QStringLiteral("groupKey"), groupKey},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("delay"), delay},
        {QStringLiteral("delayTitle"), delayTitle(delay)},
        {QStringLiteral("delayTone"), int(tone)},
        {QStringLiteral("delayColor"), QColor::fromRgba(toneArgb(tone))},
        {QStringLiteral("level"), signalLevel(delay)},
        {QStringLiteral("selected"), isRowSelected(_currentTag, groupKey)},
    };
}

void ChangeProxyState::rebuildHeader()
{
    const QMap<QString, int> delays = _global ? _global->nodeDelays() : QMap<QString, int>{};
    _header = row(autoTag, autoTag, translate(QStringLiteral("智能链接")), delays.value(autoTag, headerFallbackDelay));
    Q_EMIT headerChanged();
}

void ChangeProxyState::rebuild()
{
    const QMap<QString, int> delays = _global ? _global->nodeDelays() : QMap<QString, int>{};
    QVariantList rows;
    rows.reserve(qsizetype(_regions.size()));
    for (const Region &region : _regions) {
        const QString tag = regionTag(region.source);
        const auto measured = delays.constFind(tag);
        const int delay = measured != delays.cend() ? *measured : randomDelay(_random);
        rows.append(row(region.source, tag, regionDisplayName(region.title, region.source), delay));
    }
    _rows = std::move(rows);
    Q_EMIT rowsChanged();
}

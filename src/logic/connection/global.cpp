/*
 * Holds the connection's state and turns reports from the core and the network into property
 * changes and bus events. init first wires the core, then schedules listenNet. The core reports by
 * two ways: proxyStateReported writes the active flag and the status by force, while the status
 * stream goes through onCoreStatus, which publishes StartVpnEvent only when the flag flips.
 * setConnectionStatus also serves the connect button's sequences and decides whether an end counts
 * as a drop.
 */
#include "logic/connection/global.h"

#include "logic/model/event.h"
#include "logic/platform/connectivity.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/core_service.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/timeouts.h"

#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <limits>

GlobalService::GlobalService(QObject *parent, CoreServiceFactory coreFactory, Connectivity *connectivity)
    : QObject(parent), eventBus(appBusOr(this)), _coreFactory(coreFactory ? std::move(coreFactory) : &CoreService::create),
      _connectivity(connectivity ? connectivity : Connectivity::create(this))
{
    _loginEventTimer.setSingleShot(true);
    connect(&_loginEventTimer, &QTimer::timeout, this, [this] {
        // The count is read when the timer fires: a last report with two live kinds gives two
        // events.
        for (int i = 0; i < _liveConnections; ++i)
            eventBus.publish(LoginEvent{});
    });
}

EventBus &GlobalService::appBusOr(GlobalService *owner)
{
    // Chosen once, at construction: eventBus is a reference, so a bus registered later is not
    // picked up.
    if (EventBus *bus = AppEvents::bus())
        return *bus;
    return *new EventBus(owner);
}

QCoro::Task<GlobalService *> GlobalService::init()
{
    co_await listenCoreConnection();
    // With this object as the receiver, the call lapses if the service is destroyed during the
    // delay.
    QTimer::singleShot(Timeouts::current().netListenDelay, this, &GlobalService::listenNet);
    co_return this;
}

QCoro::Task<void> GlobalService::listenCoreConnection()
{
    _coreService = _coreFactory(this);
    // Connected before the first wait, so a report that arrives during initialisation is not lost.
    connect(_coreService, &CoreService::proxyStateReported, this, [this](bool active, const QString &status) {
        // Forced, so both signals go out even when the values are unchanged. The flag comes first,
        // so a slot on connectionStatusChanged already reads the new one.
        setProxyActive(active, true);
        setConnectionStatus(status, true);
    });
    co_await QCoro::sleepFor(Timeouts::current().coreInitSettle);
    co_await _coreService->waitForInit();
    ConnectionStatusStream *stream = _coreService->watchConnectionStatus();
    if (!stream)
        co_return; // initialisation failed before the status port existed
    connect(stream, &ConnectionStatusStream::status, this, &GlobalService::onCoreStatus);
}

void GlobalService::onCoreStatus(const QString &status)
{
    if (status.isEmpty())
        return;
    // Written before any event is published, so handlers read the new status.
    setConnectionStatus(status);
    // The flag keeps a repeated "Started" from publishing twice. If proxyStateReported has already
    // set it, no event follows from here.
    if (status == QLatin1String("Started") && !_proxyActive) {
        setProxyActive(true);
        eventBus.publish(StartVpnEvent{QStringLiteral("1")});
    } else if (status == QLatin1String("Stopped") && _proxyActive) {
        setProxyActive(false);
        eventBus.publish(StartVpnEvent{QStringLiteral("2")});
    }
}

QCoro::Task<DelayAnswer> GlobalService::refreshNodeDelays()
{
    if (!_proxyActive)
        co_return DelayAnswer{};
    QPointer<GlobalService> self(this);
    DelayAnswer answer = co_await ClashApiService::urlTest();
    if (!self)
        co_return answer;
    // Starts from the earlier delays, so a region missing from this answer keeps its last value.
    QMap<QString, int> delays = _nodeDelays;
    // For example 1239 is kept as 123, and -1 as 0. The clamp comes before the cast, so a quotient
    // outside int's range ends at its limit.
    for (auto it = answer.delays.cbegin(); it != answer.delays.cend(); ++it) {
        // One tenth, truncated toward zero.
        delays.insert(it.key(), static_cast<int>(std::clamp<qint64>(it.value() / 10, std::numeric_limits<int>::min(),
                                                                     std::numeric_limits<int>::max())));
    }
    setNodeDelays(delays);
    // An answer that is not ok() still updates the map above, but publishes no event.
    if (answer.ok())
        eventBus.publish(UpdateDelayEvent{_nodeDelays});
    co_return answer;
}

void GlobalService::listenNet()
{
    // Connected before start(), so the first report is not missed.
    connect(_connectivity, &Connectivity::changed, this, [this](const QList<Connectivity::Kind> &kinds) {
        QStringList names;
        for (auto kind : kinds)
            names << Connectivity::kindName(kind);
        logger.info(QStringLiteral("connectivity: [%1]").arg(names.join(QStringLiteral(", "))));
        // One round of events per settled change: a later report within the delay
        // replaces the round still waiting.
        _liveConnections = int(kinds.size() - kinds.count(Connectivity::Kind::None));
        // A report that holds only one None gives 1 - 1 = 0, and then a round still waiting is
        // cancelled too.
        if (_liveConnections > 0)
            _loginEventTimer.start(Timeouts::current().netLoginEventDelay);
        else
            _loginEventTimer.stop();
    });
    _connectivity->start();
}

void GlobalService::setProxyActive(bool active, bool force)
{
    if (active == _proxyActive && !force)
        return;
    _proxyActive = active;
    Q_EMIT proxyActiveChanged();
}

void GlobalService::setConnectionStatus(const QString &status, bool force)
{
    if (status == _connectionStatus && !force)
        return;
    // Has to be worked out before the new status is stored. A forced repeat of "Stopped" is not an
    // end, so it cannot count as a second drop.
    const bool ended = status == QLatin1String("Stopped") && _connectionStatus != status;
    _connectionStatus = status;
    bool dropped = false;
    if (status == QLatin1String("Starting") || status == QLatin1String("Started")) {
        _connectionWanted = true;
    } else if (ended) {
        // "Started" followed by "Stopped" is a drop; with noteUserStop() in between it is not.
        // Both marks are then cleared, so the next connection is judged afresh.
        dropped = _connectionWanted && !_userStopping;
        _connectionWanted = false;
        _userStopping = false;
    }
    // Emitted after the marks are settled, so a slot that sets a new status does not have its
    // marks overwritten here.
    Q_EMIT connectionStatusChanged();
    if (dropped) {
        logger.warning(QStringLiteral("the connection ended without the user"));
        Q_EMIT connectionDropped();
    }
}

void GlobalService::setNodeDelays(const QMap<QString, int> &delays, bool force)
{
    if (delays == _nodeDelays && !force)
        return;
    _nodeDelays = delays;
    Q_EMIT nodeDelaysChanged();
}

QVariantMap GlobalService::nodeDelaysForView() const
{
    QVariantMap out;
    for (auto it = _nodeDelays.cbegin(); it != _nodeDelays.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QCoro::Task<void> GlobalService::stopCoreQuietly()
{
    // Null until listenCoreConnection has created the core.
    QPointer<CoreService> core = _coreService;
    if (!core)
        co_return;
    // Noted before the stop, so the "Stopped" that follows a log-out is not reported as a drop.
    noteUserStop();
    try {
        co_await core->stop();
    } catch (const std::exception &e) {
        logger.error(QStringLiteral("stop on log-out: ") + QString::fromUtf8(e.what()));
    }
}

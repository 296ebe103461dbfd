#pragma once

#include "logic/base/event_bus.h"
#include "logic/core/delay_answer.h"

#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <qcoro/qcorotask.h>

class CoreService;
class Connectivity;

// The connection's observable state (active, status, region delays), the event bus, the
// core service and the connectivity follow-up. One instance, found through
// ServiceRegistry.
class GlobalService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool proxyActive READ proxyActive NOTIFY proxyActiveChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QVariantMap nodeDelays READ nodeDelaysForView NOTIFY nodeDelaysChanged)

public:
    using CoreServiceFactory = std::function<CoreService *(QObject *parent)>;

    // `coreFactory` and `connectivity` are for tests; the defaults are the real ones.
    // The event bus is the app's (see AppEvents) or, where none is registered, one of
    // this service's own.
    explicit GlobalService(QObject *parent = nullptr, CoreServiceFactory coreFactory = {},
                           Connectivity *connectivity = nullptr);

    EventBus &eventBus;

    QCoro::Task<GlobalService *> init();
    QCoro::Task<void> listenCoreConnection();
    void listenNet();

    CoreService *coreService() const { return _coreService; }
    // Stops the core after a log-out: a core that never loaded has nothing to stop,
    // and a failure is logged, not raised.
    QCoro::Task<void> stopCoreQuietly();

    // Runs the core's delay test while the proxy is active and keeps one tenth of each
    // delay (truncated) in nodeDelays; publishes UpdateDelayEvent when the whole answer
    // was taken. Without a request, an empty answer while the proxy is inactive.
    QCoro::Task<DelayAnswer> refreshNodeDelays();
    // True while the LoginEvents of a connectivity report wait for their delay.
    bool connectivityRoundPending() const { return _loginEventTimer.isActive(); }

    bool proxyActive() const { return _proxyActive; }
    void setProxyActive(bool active, bool force = false);
    QString connectionStatus() const { return _connectionStatus; }
    void setConnectionStatus(const QString &status, bool force = false);
    // The person ends the connection (the connect button, the tray, a log-out, quitting):
    // the "Stopped" that follows is theirs, not a drop.
    void noteUserStop() { _userStopping = true; }
    QMap<QString, int> nodeDelays() const { return _nodeDelays; }
    void setNodeDelays(const QMap<QString, int> &delays, bool force = false);

Q_SIGNALS:
    void proxyActiveChanged();
    void connectionStatusChanged();
    void nodeDelaysChanged();
    // The connection ended without the person: "Stopped" came while they had connected
    // or were connecting (the core failed, its controller went away, the start was
    // abandoned at its limit), with no stop of theirs under way. Once per drop.
    void connectionDropped();

private:
    static EventBus &appBusOr(GlobalService *owner);
    void onCoreStatus(const QString &status);
    QVariantMap nodeDelaysForView() const;

    CoreServiceFactory _coreFactory;
    Connectivity *_connectivity;
    CoreService *_coreService = nullptr;
    bool _proxyActive = false;
    QString _connectionStatus = QStringLiteral("Stopped");
    bool _connectionWanted = false; // since "Starting" or "Started", until "Stopped"
    bool _userStopping = false;
    QMap<QString, int> _nodeDelays;
    QTimer _loginEventTimer; // LoginEvents of the last connectivity report, once it has settled
    int _liveConnections = 0;
};

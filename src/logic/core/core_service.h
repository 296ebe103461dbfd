#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The status texts the core reports, already decoded: "" when a message was not a
// JSON object with a text "status". Several listeners may connect to one stream.
class ConnectionStatusStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void status(const QString &value);
};

// The client's one owner of the native proxy core. The rest of the client sees only
// this interface; create() returns the desktop implementation.
//
// Errors: when the core library is absent, or lacks an export, start, setConfig,
// stop and stopCore raise CoreError (service/core_error.h) to whoever awaits them.
// Everything else the core answers is a result: start answers false when the core
// refused the configuration, setConfig false when changeConfigOptions objected,
// stopCore false when the core's stop answered an error. stop ends with
// connectionStatus "Stopped" and proxyActive false in every case, and raises the
// error afterwards when there was one; a core's stop that has not returned within
// its limit (Timeouts::coreStopLimit) is such an error. While that call still runs,
// start raises CoreError instead of queueing behind it.
class CoreService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Returns at once; initialisation goes on in the background.
    static CoreService *create(QObject *parent);

    // Completes when initialisation has ended, successfully or not.
    virtual QCoro::Task<void> waitForInit() = 0;
    // The stream of status texts; null when initialisation failed before the status
    // port existed. Every call returns the same stream.
    virtual ConnectionStatusStream *watchConnectionStatus() = 0;

    // Starts the core with the stored configuration; true when the core runs.
    virtual QCoro::Task<bool> start() = 0;
    // Hands the configuration to changeConfigOptions; true when the core accepted it.
    virtual QCoro::Task<bool> setConfig(QString config) = 0;
    // Stops the core, clears the system proxy and lets it settle.
    virtual QCoro::Task<void> stop() = 0;
    // The core's stop; true when it answered no error.
    virtual QCoro::Task<bool> stopCore() = 0;
    // Reports that the proxy is active (forced: listeners hear it even unchanged).
    virtual QCoro::Task<void> setSystemProxy() = 0;
    // Clears the operating system's proxy settings and reports that the proxy is inactive.
    virtual QCoro::Task<void> clearSystemProxy() = 0;
    // Makes `name` the choice of the manual selector; `group` only reaches the log.
    virtual QCoro::Task<bool> selectOutbound(QString group, QString name) = 0;
    // True while a call of the core's stop has not returned (one that outlived its limit).
    virtual bool stopUnderWay() const { return false; }

Q_SIGNALS:
    // Whether the proxy is active and the status text that goes with it, each time the
    // service sets or clears it, changed or not. GlobalService follows these.
    void proxyStateReported(bool active, const QString &status);
};

#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class GlobalService;

// What the connect button does: a press starts or stops the proxy according to
// connectionStatus, and every failure ends in "Stopped" with one short message. The
// statuses "Starting" and "Stopping" guard against a second sequence; so does the
// account refresh that comes before "Starting".
class ConnectionControl : public QObject {
    Q_OBJECT
public:
    // Finds the services in the registry.
    explicit ConnectionControl(QObject *parent = nullptr);

    // The press: asks for a log-in, answers a press during a sequence (or while the
    // core's last stop has not returned) with a message, or runs startVpn / stopVpn.
    QCoro::Task<void> handlerConnect();
    QCoro::Task<void> startVpn();
    QCoro::Task<void> stopVpn();

    // "Starting" or "Stopping": a connect or disconnect sequence runs.
    static bool isOperationInProgress();

    // The advanced settings' network reset: stops a running connection the way the
    // connect button does (ending "Stopped" whatever the core answers), clears the
    // system proxy, forgets the detected region and the generated configuration, then
    // says so. The theme, the session and the node choice stay.
    static QCoro::Task<void> resetNetwork();

    // The message for a start that failed with `text` (the first matching rule).
    static QString startFailureMessage(const QString &text, bool timedOut);

Q_SIGNALS:
    // The person is not signed in: open the log-in page.
    void loginRequested();

private:
    // The sequence's steps up to "Started" (raises on failure).
    QCoro::Task<void> startCore(GlobalService *global);
    QCoro::Task<void> selectStoredChoice(GlobalService *global);

    bool _refreshing = false; // the account refresh before "Starting" is under way
};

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
class CoreService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Returns at once; initialisation goes on in the background.
    static CoreService *create(QObject *parent);

    // Completes when initialisation has ended, successfully or not.
    virtual QCoro::Task<void> waitForInit() = 0;
    // The stream of status texts; null when initialisation failed before the status
    // port existed.
    virtual ConnectionStatusStream *watchConnectionStatus() = 0;
};

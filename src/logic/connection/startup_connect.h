#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class UserController;

// "Connect when started": with the switch on, runs the connect button's sequence once
// per run, as soon as someone is signed in: at once when the stored session was read
// at start, else when the session arrives (a secret store that answered late, the
// device log-in). Never while the stored session is still being read.
class StartupConnect : public QObject {
    Q_OBJECT
public:
    explicit StartupConnect(UserController *user, QObject *parent = nullptr);

    // Nothing when the switch is off.
    void start();

Q_SIGNALS:
    // The sequence ran (whatever its end).
    void finished();

private:
    QCoro::Task<void> connectOnce();

    UserController *_user;
    bool _ran = false;
};

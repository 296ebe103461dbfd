/*
 * Runs the connect sequence at most once per object when the preference asks for it. start()
 * either calls connectOnce() at once or leaves it to the user controller's isLoginChanged signal.
 */
#include "logic/connection/startup_connect.h"

#include "logic/account/user_controller.h"
#include "logic/base/logger.h"
#include "logic/connection/connection_control.h"
#include "logic/connection/startup_options.h"

#include <QPointer>

StartupConnect::StartupConnect(UserController *user, QObject *parent) : QObject(parent), _user(user) {}

void StartupConnect::start()
{
    if (!StartupOptions::connectsWhenStarted())
        return;
    if (_user->isLogin() && !_user->sessionBeingRead()) {
        connectOnce(); // started, not awaited
        return;
    }
    logger.info(QStringLiteral("connect when started: waiting for the session"));
    // The signal reports a change, not its direction, so the login state is asked again.
    connect(_user, &UserController::isLoginChanged, this, [this] {
        if (_user->isLogin())
            connectOnce(); // started, not awaited
    });
}

QCoro::Task<void> StartupConnect::connectOnce()
{
    if (_ran)
        co_return;
    // Set before the first suspension, so a login change during the connect cannot start a second
    // sequence.
    _ran = true;
    disconnect(_user, &UserController::isLoginChanged, this, nullptr);
    logger.info(QStringLiteral("connect when started"));
    QPointer<StartupConnect> self(this);
    // Lives in the coroutine's frame, so it lasts until the sequence ends even if this object is
    // destroyed meanwhile.
    ConnectionControl control;
    co_await control.handlerConnect();
    if (self)
        Q_EMIT finished();
}

/*
 * Holds the log-in page's choices and derives what the page shows from them. The mode is the input
 * of the labels and field switches: LoginModes works each one out from _mode on every read, with
 * nothing cached, so a single modeChanged refreshes them all. The buttons that change the mode go
 * through setMode as well, so its check covers them too.
 */
#include "ui/pages/login/login_page_state.h"

#include "logic/model/login_backdrop.h"
#include "logic/model/login_modes.h"
#include "logic/account/account_steps.h"
#include "logic/base/timeouts.h"

#include <QVariantMap>

void LoginPageState::setAgreed(bool agreed)
{
    // Signalling real changes only keeps a view that writes back what it reads from going round in
    // a loop.
    if (agreed == _agreed)
        return;
    _agreed = agreed;
    Q_EMIT agreedChanged();
}

void LoginPageState::setEmailMethod(bool email)
{
    if (email == _emailMethod)
        return;
    _emailMethod = email;
    Q_EMIT emailMethodChanged();
}

void LoginPageState::setMode(const QString &mode)
{
    // An unknown mode is dropped without a signal, so the lookups below keep working from the last
    // valid one.
    if (mode == _mode || !LoginModes::isMode(mode))
        return;
    _mode = mode;
    Q_EMIT modeChanged();
}

QString LoginPageState::emailTabKey() const { return LoginModes::tabKey(_mode, true); }
QString LoginPageState::phoneTabKey() const { return LoginModes::tabKey(_mode, false); }
QString LoginPageState::mainButtonKey() const { return LoginModes::mainButtonKey(_mode); }
QString LoginPageState::switchButtonKey() const { return LoginModes::switchButtonKey(_mode); }
bool LoginPageState::hasCodeFields() const { return LoginModes::hasCodeFields(_mode); }
bool LoginPageState::showsForgotLink() const { return LoginModes::showsForgotLink(_mode); }

QVariantList LoginPageState::backdropDots() const
{
    QVariantList out;
    for (const LoginBackdrop::Dot &dot : LoginBackdrop::dots()) {
        // Each dot becomes a map so that QML can read its fields by name, as in dot.x.
        out << QVariantMap{{QStringLiteral("x"), dot.x},
                           {QStringLiteral("y"), dot.y},
                           {QStringLiteral("size"), dot.size},
                           {QStringLiteral("opacity"), dot.opacity}};
    }
    return out;
}

int LoginPageState::entranceDuration() const { return int(Timeouts::current().loginEntrance.count()); }

void LoginPageState::switchMode() { setMode(LoginModes::switchTarget(_mode)); }

void LoginPageState::forgotPassword() { setMode(LoginModes::reset); }

void LoginPageState::loginByApple() { AccountSteps::loginByApple(); } // started, not awaited

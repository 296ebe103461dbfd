/*
 * Shows and copies the account name and turns the card's button into a log-in or log-out request.
 * The name goes through three steps: recordName reads the user record, getUserName replaces an
 * empty name with a default, and shownName masks the result. Nothing is cached: the controller's
 * signals are passed on and the view reads again. Logging out takes two calls, handleButtonPress
 * to ask and logoutAnswered to act on the answer.
 */
#include "ui/pages/mine/header_view.h"

#include "logic/model/event.h"
#include "logic/model/user_name.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/service_registry.h"
#include "logic/model/toasts.h"

#include <QClipboard>
#include <QGuiApplication>

HeaderViewState::HeaderViewState(QObject *parent) : QObject(parent), _user(ServiceRegistry::find<UserController>())
{
    if (_user) {
        connect(_user, &UserController::userInfoChanged, this, &HeaderViewState::userChanged);
        connect(_user, &UserController::isLoginChanged, this, &HeaderViewState::sessionChanged);
    }
}

QString HeaderViewState::recordName() const
{
    // The name is optional and must be tested before it is dereferenced. Callers see an absent
    // name and an empty one alike, as an empty string.
    if (!_user || !_user->userInfo().username)
        return {};
    return *_user->userInfo().username;
}

QString HeaderViewState::getUserName() const
{
    const QString name = recordName();
    return name.isEmpty() ? QStringLiteral("Rovan") : name;
}

QString HeaderViewState::shownName() const { return UserName::masked(getUserName()); }

bool HeaderViewState::signedIn() const { return _user && _user->isLogin() && !_user->loginInfo().isLoginUid; }

void HeaderViewState::copyUserName()
{
    // Taken from recordName, not getUserName, so the default name never reaches the clipboard.
    const QString name = recordName();
    if (name.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(name);
    Toasts::toast(QStringLiteral("操作成功"));
}

void HeaderViewState::handleButtonPress()
{
    if (signedIn())
        Q_EMIT logoutConfirmationRequested();
    else
        Q_EMIT loginPageRequested();
}

void HeaderViewState::logoutAnswered(const QString &answer)
{
    if (answer == QLatin1String("1"))
        if (UserController *user = ServiceRegistry::find<UserController>())
            user->logOut(); // started; runs to its end even when the card goes
}

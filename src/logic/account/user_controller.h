#pragma once

#include "logic/backend/backend_session.h"
#include "logic/model/login_info.h"
#include "logic/model/user.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <qcoro/qcorotask.h>

// The account session: the token sent with every backend request, the login record,
// the user record (fetched at start, after each login and every ten minutes), log-out
// and the forced log-out the backend orders when too many devices share an account.
class UserController : public QObject, public BackendSession {
    Q_OBJECT
    Q_PROPERTY(bool isLogin READ isLogin NOTIFY isLoginChanged)
    Q_PROPERTY(QVariantMap userInfo READ userInfoForView NOTIFY userInfoChanged)
    Q_PROPERTY(bool isLoginUid READ isLoginUid NOTIFY isLoginChanged)

public:
    explicit UserController(QObject *parent = nullptr);
    ~UserController() override;

    // The backend client's view: the token of the request headers (registered before
    // init(), which sends requests already) and the forced log-out.
    QString authorization() const override { return _authorization; }
    void forcedOffline(const QString &text) override { limitLogin(text); } // started, not awaited

    // Restores the stored session (or starts a device login), then starts the periodic
    // account refresh. A session or identifier that the secret store has not given yet
    // is asked for again later; no device login replaces it meanwhile.
    QCoro::Task<void> init();
    QCoro::Task<void> loadTokenInfo();
    // Stores `info` as the session and fetches the user record.
    QCoro::Task<void> setLogin(LoginInfo info);
    // Drops the session and everything stored; a device login follows shortly.
    QCoro::Task<void> resetLogin();
    // The person's log-out, behind the loading overlay: tells the backend (its answer
    // is not looked at; the backend client closes the overlay when it comes), then
    // resetLogin, which stops the core once. Runs to its end whoever started it.
    QCoro::Task<void> logOut();
    // The account deletion: the log-out, then "注销成功". The backend offers no
    // deletion of its own: nothing of the account stays on this machine.
    QCoro::Task<void> deleteAccount();
    QCoro::Task<UserInfo> getUserInfo(bool forceUpdate = false);
    bool hasUserInfo() const { return _userInfo.isHeld(); }
    QCoro::Task<UserInfo> _fetchUserInfo();
    QCoro::Task<bool> startDeviceLogin();
    // The forced log-out; runs once per process, later calls do nothing.
    QCoro::Task<void> limitLogin(QString text);

    bool isLogin() const { return _isLogin; }
    bool isLoginUid() const { return _isLogin && _loginInfo.isLoginUid; }
    const LoginInfo &loginInfo() const { return _loginInfo; }
    const UserInfo &userInfo() const { return _userInfo; }
    bool limitLoginDone() const { return _limitLoginDone; }
    // True while a stored session waits for the secret store to answer.
    bool sessionPending() const { return _sessionPending; }
    // True while it is not known yet whether there is a session: the stored one is
    // being restored, or the secret store has not answered a read (a keyring prompt
    // still open). A press that needs a session is told to wait then, not sent to log in.
    bool sessionBeingRead() const;

    // Stops the proxy core after a log-out, before the next device login. Wired at
    // start-up to the core service; unset, nothing is stopped.
    std::function<QCoro::Task<void>()> stopCoreHook;

Q_SIGNALS:
    void isLoginChanged();
    void userInfoChanged();

private:
    QVariantMap userInfoForView() const { return _userInfo.toVariantMap(); }
    void setSession(const LoginInfo &info, bool isLogin);
    void setUserInfo(UserInfo info);
    void publishLoginEvents();
    QCoro::Task<void> refreshTick();
    QCoro::Task<void> restoreSession();
    // Restores again as soon as the reads still waiting for the store are answered.
    QCoro::Task<void> restoreWhenAnswered();
    QCoro::Task<void> afterReset();

    UserInfo _userInfo;
    bool _isLogin = false;
    quint64 _sessionChanges = 0; // sign-ins and sign-outs begun: a device log-in answered later yields
    QString _authorization;
    LoginInfo _loginInfo;
    bool _limitLoginDone = false;
    bool _sessionPending = false;
    int _restoring = 0;            // restorations under way
    bool _awaitingAnswer = false;  // restoreWhenAnswered() is waiting
    QTimer _refreshTimer;
    QTimer _secretRetry;
};

#include "logic/account/user_controller.h"

#include "logic/prefs/pref_keys.h"
#include "logic/backend/api.h"
#include "logic/prefs/sp_util.h"
#include "logic/model/event.h"
#include "logic/connection/global.h"
#include "logic/prefs/cache_utils.h"
#include "logic/account/device_utils.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"
#include "logic/base/service_registry.h"
#include "logic/account/session_secrets.h"
#include "logic/translation/all_translations.h"
#include "logic/base/timeouts.h"
#include "logic/model/toasts.h"

#include <QPointer>
#include <QScopeGuard>

#include <qcoro/qcorotimer.h>

namespace {

// A record for a log line: without its token, secrets masked. The login name of a
// device session is the device identifier, so it is masked too.
QString forLog(nlohmann::ordered_json record)
{
    if (!record.is_object())
        return Redact::jsonText(record);
    record.erase("token");
    const auto uid = record.find("is_login_uid");
    const auto account = record.find("account");
    if (uid != record.end() && uid->is_boolean() && uid->get<bool>() && account != record.end() &&
        account->is_string())
        Redact::addSecret(QString::fromStdString(account->get<std::string>()));
    return Redact::jsonText(record);
}

// The secret store took the token after all: the stored record keeps everything but
// its copy of that token.
QCoro::Task<void> dropTokenCopyNow(QString token)
{
    const auto decoded = co_await SpUtil::getMap(nlohmann::ordered_json::object());
    nlohmann::ordered_json record = decoded.value;
    if (!decoded.ok() || !record.is_object())
        co_return;
    const auto copy = record.find("token");
    if (copy == record.end() || !copy->is_string() || copy->get<std::string>() != token.toStdString())
        co_return;
    record.erase("token");
    auto storingRecord = SpUtil::setMapData(std::move(record));
    co_await storingRecord;
}

void dropTokenCopy(QString token) { dropTokenCopyNow(std::move(token)); } // started, not awaited

} // namespace

UserController::UserController(QObject *parent) : QObject(parent)
{
    connect(&_refreshTimer, &QTimer::timeout, this, [this] { refreshTick(); });
    _secretRetry.setSingleShot(true);
    connect(&_secretRetry, &QTimer::timeout, this, [this] {
        if (!_isLogin)
            restoreSession();
    });
}

UserController::~UserController()
{
    // A registration must not outlive the controller: requests still under way read it.
    if (ServiceRegistry::find<BackendSession>() == this)
        ServiceRegistry::put<BackendSession>(nullptr);
    if (ServiceRegistry::find<UserController>() == this)
        ServiceRegistry::put<UserController>(nullptr);
}

QCoro::Task<void> UserController::init()
{
    QPointer<UserController> self(this);
    co_await restoreSession();
    if (!self)
        co_return;
    QTimer::singleShot(0, this, [this] { _refreshTimer.start(Timeouts::current().accountRefresh); });
}

QCoro::Task<void> UserController::restoreSession()
{
    QPointer<UserController> self(this);
    ++_restoring;
    const auto restored = qScopeGuard([self] {
        if (self)
            --self->_restoring;
    });
    co_await DeviceUtil::restore();
    if (!self)
        co_return;
    co_await loadTokenInfo();
    if (!self)
        co_return;
    // A secret store that has not answered holds back the stored session or the device
    // identifier: ask again later rather than start a device login over them, and at
    // once when a read still waiting is answered after all.
    if (!_isLogin && (_sessionPending || !DeviceUtil::isKnown())) {
        _secretRetry.start(Timeouts::current().secretStoreRetry);
        if (SessionSecrets::readUnderWay())
            restoreWhenAnswered(); // started, not awaited
    }
}

QCoro::Task<void> UserController::restoreWhenAnswered()
{
    if (_awaitingAnswer)
        co_return;
    _awaitingAnswer = true;
    QPointer<UserController> self(this);
    co_await SessionSecrets::readsAnswered();
    if (!self)
        co_return;
    _awaitingAnswer = false;
    if (_isLogin || _restoring > 0 || !_secretRetry.isActive())
        co_return; // signed in meanwhile, or a restoration under way takes the answer
    _secretRetry.stop();
    restoreSession(); // started, not awaited
}

bool UserController::sessionBeingRead() const
{
    return !_isLogin && (_restoring > 0 || SessionSecrets::readUnderWay());
}

QCoro::Task<void> UserController::loadTokenInfo()
{
    QPointer<UserController> self(this);
    const auto decoded = co_await SpUtil::getMap(nlohmann::ordered_json::object());
    if (!self)
        co_return;
    nlohmann::ordered_json stored = decoded.value;
    if (!decoded.ok())
        logger.warning(QStringLiteral("token_info is not readable JSON; starting without a session"));
    if (!stored.is_object())
        stored = nlohmann::ordered_json::object();
    logger.debug(QStringLiteral("token_info: ") + forLog(stored));

    LoginInfo info = LoginInfo::fromJson(stored);
    _sessionPending = false;
    if (info.token.isEmpty() && !stored.empty()) {
        // Where a secret store answers, the token rests there and not in the record.
        const SessionSecrets::Loaded token = co_await SessionSecrets::load(SessionSecrets::tokenKey);
        if (!self)
            co_return;
        if (token.answer == SessionSecrets::Answer::Found)
            info.token = token.value;
        _sessionPending = token.answer == SessionSecrets::Answer::Unknown;
    }
    if (_sessionPending) {
        // The stored account waits for the store; a device login now would replace it.
        logger.warning(QStringLiteral("the secret store has not answered; the stored session waits for it"));
        co_return;
    }
    setSession(info, !info.token.isEmpty());
    if (_isLogin) {
        co_await _fetchUserInfo();
        if (!self)
            co_return;
    }
    startDeviceLogin(); // started, not awaited; does nothing with a session
}

QCoro::Task<void> UserController::setLogin(LoginInfo info)
{
    QPointer<UserController> self(this);
    ++_sessionChanges;
    logger.debug(QStringLiteral("setLogin: ") + forLog(info.toJson()));
    // Each write is in the store at once and on disk when its task ends: the session is
    // in use at once, and told about once on disk.
    auto storingIsLogin = SpUtil::setData(PrefKeys::isLogin, true);

    nlohmann::ordered_json stored = info.toJson();
    if (!info.token.isEmpty()) {
        Redact::addSecret(info.token);
        if (co_await SessionSecrets::store(SessionSecrets::tokenKey, info.token, dropTokenCopy))
            stored.erase("token"); // the preferences file keeps no copy
    }
    auto storingRecord = SpUtil::setMapData(stored);
    if (!self)
        co_return;

    _sessionPending = false;
    _secretRetry.stop();
    setSession(info, !info.token.isEmpty());
    co_await storingIsLogin;
    co_await storingRecord;
    if (!self)
        co_return;
    co_await _fetchUserInfo();
    if (!self)
        co_return;
    publishLoginEvents();
}

QCoro::Task<void> UserController::resetLogin()
{
    logger.debug(QStringLiteral("resetLogin >>>>>>>>>>>> "));
    ++_sessionChanges;
    LoginInfo kept = _loginInfo; // the record stays; only the session goes
    kept.token.clear();
    setSession(kept, false);
    CacheUtils::clean(); // preferences, token and device identifier
    setUserInfo(UserInfo::empty());
    afterReset(); // started, not awaited
    co_return;
}

QCoro::Task<void> UserController::logOut()
{
    QPointer<UserController> self(this);
    Toasts::showSpinner();
    co_await UserRequest::logout();
    if (self)
        co_await resetLogin();
}

QCoro::Task<void> UserController::deleteAccount()
{
    co_await logOut();
    Toasts::toast(QStringLiteral("注销成功"));
}

QCoro::Task<void> UserController::afterReset()
{
    QPointer<UserController> self(this);
    co_await QCoro::sleepFor(Timeouts::current().logoutSettle);
    if (!self)
        co_return;
    // The one place a log-out stops the proxy core.
    if (stopCoreHook) {
        co_await stopCoreHook();
        if (!self)
            co_return;
    }
    startDeviceLogin();
}

QCoro::Task<UserInfo> UserController::getUserInfo(bool forceUpdate)
{
    if (!hasUserInfo() || forceUpdate)
        co_return co_await _fetchUserInfo();
    co_return UserInfo(_userInfo); // a copy: QCoro moves from a co_returned lvalue
}

QCoro::Task<UserInfo> UserController::_fetchUserInfo()
{
    QPointer<UserController> self(this);
    const BaseResponse answer = co_await UserRequest::getUserInfo();
    if (!self)
        co_return UserInfo::fromJson(answer.data);
    if (answer.code == BaseResponse::success)
        setUserInfo(UserInfo::fromJson(answer.data));
    else if (answer.code == BaseResponse::sessionInvalid)
        setUserInfo(UserInfo::empty());
    co_return UserInfo(_userInfo); // a copy: QCoro moves from a co_returned lvalue
}

QCoro::Task<bool> UserController::startDeviceLogin()
{
    if (_isLogin)
        co_return false;
    QPointer<UserController> self(this);
    const quint64 changesBefore = _sessionChanges;
    LoginInfo record = co_await DeviceUtil::deviceLogin();
    if (!self || !record.isLoginUid)
        co_return false;
    if (_isLogin || _sessionChanges != changesBefore) {
        // The person signed in (or out) while the device log-in was under way: theirs
        // stays. Their sign-in is already under way before its session is in use.
        logger.debug(QStringLiteral("device log-in answered after a sign-in: not used"));
        co_return false;
    }
    logger.debug(QStringLiteral("loginByUID success >>>>>>>>>"));
    setLogin(record); // started, not awaited
    co_return true;
}

QCoro::Task<void> UserController::limitLogin(QString text)
{
    if (_limitLoginDone)
        co_return;
    _limitLoginDone = true;
    QPointer<UserController> self(this);
    co_await UserRequest::logout(); // its answer is not looked at
    if (!self)
        co_return;
    co_await resetLogin();
    if (!self)
        co_return;
    if (auto *global = ServiceRegistry::find<GlobalService>())
        global->eventBus.publish(TipsInfoEvent{text});
}

QCoro::Task<void> UserController::refreshTick()
{
    QPointer<UserController> self(this);
    co_await _fetchUserInfo();
    if (self)
        publishLoginEvents();
}

void UserController::publishLoginEvents()
{
    auto *global = ServiceRegistry::find<GlobalService>();
    if (!global)
        return;
    global->eventBus.publish(LoginEvent{});
    global->eventBus.publish(UpdateUserInfoEvent{});
}

void UserController::setSession(const LoginInfo &info, bool isLogin)
{
    const bool wasLogin = _isLogin;
    const bool wasLoginUid = isLoginUid();
    _loginInfo = info;
    _authorization = info.token;
    if (!info.token.isEmpty())
        Redact::addSecret(info.token);
    _isLogin = isLogin;
    if (wasLogin != _isLogin || wasLoginUid != isLoginUid())
        Q_EMIT isLoginChanged();
}

void UserController::setUserInfo(UserInfo info)
{
    _userInfo = std::move(info);
    Q_EMIT userInfoChanged();
}

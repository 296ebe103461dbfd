// The account endpoints of the backend against every way of failing: the device log-in
// of a first start, the code requests of the e-mail and phone forms and of the binding
// page, the e-mail binding, the password reset, the log-out and the remote
// configuration. In every row the person sees what the program means them to see (and
// no success that did not happen), the event loop keeps beating, the session and the
// preferences survive unless the action itself replaces them, and the same action
// succeeds once the fault is lifted.
#include "fault_matrix.h"

#include "account_store.h"
#include "logic/catalogue/region_question.h"
#include "logic/backend/api.h"
#include "log_recorder.h"
#include "logic/model/login_rules.h"
#include "ui/pages/home/home_page_state.h"
#include "logic/connection/periodic_checks.h"
#include "ui/pages/mine/mine_page_state.h"
#include "logic/account/bind_form.h"
#include "logic/connection/connection_control.h"
#include "logic/account/login_form.h"
#include "logic/translation/all_translations.h"
#include "logic/account/session_secrets.h"

#include <QSignalSpy>

using namespace faultmatrix;
using devservice::LoginKind;

namespace {

// What one row's action found, for its checks.
struct Outcome {
    bool closed = false;        // a form asked for its page to close
    bool deviceLoginTried = false;
    bool codeIssued = false;    // the service holds a code for the row's address
    bool countdownRunning = false;
    QString codeLabel;
    bool downloadLinkShown = false;
    QStringList notices;        // maintenance notices asked for
    QString storedVersion;
};

// The row's inputs, made by its road's preparation.
struct Row {
    DevWorld &w;
    QObject *owner;
    QString address;
    QString code;
    QString password;
    QString endedToken; // the session a log-out ends
};

// Whose session the row begins with, and what the action does to it.
enum class Session {
    None,     // a first start: no session before
    Kept,     // the action must leave the session as it was unless it succeeds
    Replaced, // the action drops the session whatever the backend answers (log-out)
};

struct Road {
    const char *name;
    const char *path;
    const char *method;
    Session session;
    bool changesSessionOnSuccess;
    bool saysNetworkError; // every failure shows the network error (else only a time-out)
    void (*prepare)(Row &);
    bool prepareAgain; // the retry after the fault is lifted needs fresh inputs
    QCoro::Task<Outcome> (*run)(Row &);
    void (*failed)(Row &, const Outcome &, Failure);
    void (*succeeded)(Row &, const Outcome &);
    // Where the backend did the work but its answer was cut short: what a retry finds.
    void (*afterCut)(Row &);
};

const QString kResetEmail = QStringLiteral("reset@example.com");
const QString kLogoutEmail = QStringLiteral("logout@example.com");
const QString kLogoutPassword = QStringLiteral("Logout-pass-1");
const QString kBindPassword = QStringLiteral("Bind-pass-1");
const QString kMaintenance = QStringLiteral("Maintenance tonight");

int &serial()
{
    static int n = 0;
    return n;
}

// The password the reset account has now (each successful reset gives a new one).
QString &resetPasswordNow()
{
    static QString password = QStringLiteral("Reset-pass-0");
    return password;
}

void createEmailAccount(DevWorld &w, const QString &email, const QString &password)
{
    auto &accounts = w.service->accounts();
    const std::string device = "device-of-" + email.toStdString();
    const auto grant = accounts.login(LoginKind::deviceUid, device, device, device);
    QVERIFY(grant.ok());
    const std::string code = accounts.issueCode(LoginKind::email, email.toStdString());
    const std::string digest = LoginRules::passwordDigest(password).toStdString();
    QVERIFY(accounts.bind(grant.value().token, LoginKind::email, email.toStdString(), digest, code).ok());
}

void registerController(DevWorld &w, UserController *controller)
{
    w.user = controller;
    ServiceRegistry::put(controller);
    ServiceRegistry::put<BackendSession>(controller);
}

QCoro::Task<bool> emailLogin(QString email, QString password)
{
    LoginForm form;
    form.setEmailForm(true);
    form.setAgreed(true);
    co_return co_await form.login(email, password);
}

void namedSessionOf(DevWorld &w, const QString &email)
{
    QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin() && !w.user->isLoginUid(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.user->userInfo().username.value_or(QString()), email, 10000);
}

void deviceSession(DevWorld &w)
{
    QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin() && w.user->isLoginUid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.user->userInfo().username.value_or(QString()).startsWith(QLatin1String("guest_")),
                             10000);
}

// A press on the connect button without a session asks for a log-in and starts nothing.
void connectAsksForLogin(DevWorld &w)
{
    ConnectionControl control;
    QSignalSpy asked(&control, &ConnectionControl::loginRequested);
    QCoro::waitFor(control.handlerConnect());
    QCOMPARE(asked.count(), 1);
    QVERIFY(w.events->messages().contains(translate(QStringLiteral("请先登录"))));
    QCOMPARE(w.global->connectionStatus(), QStringLiteral("Stopped"));
}

// --- device log-in at a first start ---

// Nothing stored, no session: the installation has just been made.
void freshInstall(Row &r)
{
    delete r.w.user;
    r.w.user = nullptr;
    QCoro::waitFor(SpUtil::clear());
    SessionSecrets::eraseAll(); // the identifier held in memory goes too
}

// A start: a new account controller restores what is stored, or logs the device in.
// An earlier controller (of a start before) is gone first.
QCoro::Task<Outcome> startUp(Row &r)
{
    delete r.w.user;
    LogRecorder::clear();
    auto *controller = new UserController(r.owner);
    registerController(r.w, controller);
    co_await controller->init();
    Outcome outcome;
    outcome.deviceLoginTried =
        co_await until([] { return LogRecorder::containsPrefix(QStringLiteral("debug: loginByUID: ")); },
                       std::chrono::milliseconds(10000));
    co_return outcome;
}

void noDeviceSession(Row &r, const Outcome &o, Failure)
{
    QVERIFY(o.deviceLoginTried);
    QVERIFY(!r.w.user->isLogin());
    connectAsksForLogin(r.w);
}

// A device session: from the device log-in, or, at a later start, restored.
void deviceSessionStarted(Row &r, const Outcome &) { deviceSession(r.w); }

// --- verification codes ---

void freshEmail(Row &r) { r.address = QStringLiteral("code-%1@example.com").arg(++serial()); }
void freshPhone(Row &r) { r.address = QStringLiteral("1390000%1").arg(++serial(), 4, 10, QLatin1Char('0')); }

QCoro::Task<Outcome> requestCode(Row &r, bool email)
{
    LoginForm form;
    form.setEmailForm(email);
    form.sendCode(r.address);
    co_await backendQuiet();
    Outcome outcome;
    outcome.codeIssued = !r.w.lastCode(r.address).isEmpty();
    outcome.countdownRunning = form.countdown().running();
    outcome.codeLabel = form.codeLabel();
    co_return outcome;
}

QCoro::Task<Outcome> requestEmailCode(Row &r) { return requestCode(r, true); }
QCoro::Task<Outcome> requestPhoneCode(Row &r) { return requestCode(r, false); }

// The binding page's send-code button.
QCoro::Task<Outcome> requestBindingCode(Row &r)
{
    BindForm form;
    form.sendCode(r.address);
    co_await backendQuiet();
    Outcome outcome;
    outcome.codeIssued = !r.w.lastCode(r.address).isEmpty();
    outcome.countdownRunning = form.countdown().running();
    outcome.codeLabel = form.codeLabel();
    co_return outcome;
}

// No code went out as far as the client knows: the button is free for another try at
// once, rather than counting down for a code that is not coming.
void codeNotSent(Row &, const Outcome &o, Failure f)
{
    if (f != Failure::Truncated) // a cut answer may follow a code the service did send
        QVERIFY(!o.codeIssued);
    QVERIFY2(!o.countdownRunning, qPrintable(o.codeLabel));
    QCOMPARE(o.codeLabel, translate(QStringLiteral("验证码")));
}

void codeSent(Row &r, const Outcome &o)
{
    QVERIFY2(r.w.events->messages().isEmpty(), qPrintable(r.w.events->messages().join(QLatin1Char('|'))));
    QVERIFY(o.codeIssued);
    QVERIFY(o.countdownRunning);
    bool number = false;
    const int seconds = o.codeLabel.toInt(&number);
    QVERIFY2(number && seconds > 0 && seconds <= 60, qPrintable(o.codeLabel));
}

// --- e-mail binding of a device account ---

void deviceAccountAndCode(Row &r)
{
    if (!r.w.user->isLoginUid()) {
        QCoro::waitFor(r.w.user->resetLogin());
        deviceSession(r.w);
    }
    r.address = QStringLiteral("bind-%1@example.com").arg(++serial());
    r.password = kBindPassword;
    r.code = QString::fromStdString(r.w.service->accounts().issueCode(LoginKind::email, r.address.toStdString()));
}

QCoro::Task<Outcome> bindEmail(Row &r)
{
    BindForm form;
    Outcome outcome;
    outcome.closed = co_await form.bind(r.address, r.code, r.password, r.password);
    co_return outcome;
}

void stillDeviceAccount(Row &r, const Outcome &o, Failure)
{
    QVERIFY(!o.closed);
    QVERIFY(r.w.user->isLoginUid());
    QVERIFY(!r.w.events->spinnerUp());
}

void bound(Row &r, const Outcome &o)
{
    QVERIFY2(r.w.events->messages().isEmpty(), qPrintable(r.w.events->messages().join(QLatin1Char('|'))));
    QVERIFY(o.closed);
    namedSessionOf(r.w, r.address);
}

// The backend bound the address but the answer was lost. The code is spent: a retry is
// refused with the backend's words, and the address logs in with its password.
void boundBehindTheCut(Row &r)
{
    r.w.events->forgetToasts();
    QVERIFY(!QCoro::waitFor(bindEmail(r)).closed);
    QVERIFY2(r.w.events->messages().contains(QStringLiteral("wrong or expired verification code")),
             qPrintable(r.w.events->messages().join(QLatin1Char('|'))));
    QVERIFY(QCoro::waitFor(emailLogin(r.address, r.password)));
    namedSessionOf(r.w, r.address);
}

// --- password reset ---

void resetCode(Row &r)
{
    r.address = kResetEmail;
    r.password = QStringLiteral("Reset-pass-%1").arg(++serial());
    r.code = QString::fromStdString(r.w.service->accounts().issueCode(LoginKind::email, r.address.toStdString()));
}

QCoro::Task<Outcome> resetPassword(Row &r)
{
    LoginForm form;
    form.setEmailForm(true);
    form.setAgreed(true);
    Outcome outcome;
    outcome.closed = co_await form.resetPassword(r.address, r.code, r.password, r.password);
    co_return outcome;
}

void passwordKept(Row &r, const Outcome &o, Failure f)
{
    QVERIFY(!o.closed);
    QVERIFY(!r.w.events->messages().contains(translate(QStringLiteral("已登录"))));
    QVERIFY(!r.w.events->spinnerUp());
    if (f == Failure::Truncated)
        return; // the backend may have taken the new password before the answer was cut
    const std::string digest = LoginRules::passwordDigest(resetPasswordNow()).toStdString();
    QVERIFY(r.w.service->accounts().login(LoginKind::email, kResetEmail.toStdString(), digest, "check").ok());
}

void passwordChangedAndSignedIn(Row &r, const Outcome &o)
{
    QVERIFY(o.closed);
    resetPasswordNow() = r.password;
    QVERIFY(r.w.events->messages().contains(translate(QStringLiteral("已登录"))));
    namedSessionOf(r.w, kResetEmail);
}

void resetBehindTheCut(Row &r)
{
    resetPasswordNow() = r.password;
    r.w.events->forgetToasts();
    QVERIFY(!QCoro::waitFor(resetPassword(r)).closed);
    QCOMPARE(r.w.events->lastToast().kind, ToastRequest::Kind::Error);
    QCOMPARE(r.w.events->lastToast().text, QStringLiteral("wrong or expired verification code"));
    QVERIFY(QCoro::waitFor(emailLogin(r.address, r.password)));
    namedSessionOf(r.w, kResetEmail);
}

// --- log-out ---

void signedInByEmail(Row &r)
{
    r.address = kLogoutEmail;
    QVERIFY(QCoro::waitFor(emailLogin(kLogoutEmail, kLogoutPassword)));
    namedSessionOf(r.w, kLogoutEmail);
    r.endedToken = r.w.user->authorization();
}

QCoro::Task<Outcome> logOut(Row &r)
{
    LogRecorder::clear();
    co_await r.w.user->logOut();
    co_return Outcome{};
}

// The person asked to leave: the session and everything stored go whatever the backend
// said, and a device session follows when the backend can be reached at all.
void loggedOut(Row &r, const Outcome &, Failure f)
{
    QVERIFY(r.w.user->authorization() != r.endedToken);
    QVERIFY(!SpUtil::getData<QString>(QStringLiteral("token_info")).contains(kLogoutEmail));
    QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode"), 0), 0);
    QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), QString());
    if (f == Failure::Refused) {
        QTRY_VERIFY_WITH_TIMEOUT(LogRecorder::containsPrefix(QStringLiteral("debug: loginByUID: ")), 10000);
        QVERIFY(!r.w.user->isLogin());
        connectAsksForLogin(r.w);
        return;
    }
    deviceSession(r.w);
}

void loggedOutEverywhere(Row &r, const Outcome &o)
{
    loggedOut(r, o, Failure::Slow);
    using devservice::SessionState;
    QVERIFY(r.w.service->accounts().session(r.endedToken.toStdString()).state != SessionState::valid);
}

// --- remote configuration ---

void newerClientAndNotice(Row &r)
{
    auto values = r.w.service->settings().current();
    values.remoteConfig = nlohmann::ordered_json::array(
        {{{"name", "show_client_version"}, {"val", "99.0.0"}}, {{"name", "show_server_msg"}, {"val", kMaintenance.toStdString()}}});
    r.w.service->settings().set(values);
    QCoro::waitFor(SpUtil::remove(QStringLiteral("version")));
}

// The home page and the main window read the configuration when they start.
QCoro::Task<Outcome> readConfig(Row &)
{
    HomePageState home;
    PeriodicChecks checks;
    QSignalSpy notices(&checks, &PeriodicChecks::maintenanceNotices);
    auto homeReading = home.loadConfig();
    auto checking = checks.checkMaintenance();
    co_await homeReading;
    co_await checking;
    Outcome outcome;
    outcome.downloadLinkShown = !home.hideDownloadLink();
    for (const QList<QVariant> &notice : notices)
        outcome.notices << notice.first().toStringList();
    outcome.storedVersion = SpUtil::getData<QString>(QStringLiteral("version"));
    co_return outcome;
}

void configIgnored(Row &, const Outcome &o, Failure)
{
    QVERIFY(!o.downloadLinkShown);
    QVERIFY(o.notices.isEmpty());
    QCOMPARE(o.storedVersion, QString());
}

void configRead(Row &, const Outcome &o)
{
    QVERIFY(o.downloadLinkShown);
    QCOMPARE(o.notices, QStringList{kMaintenance});
    QCOMPARE(o.storedVersion, QStringLiteral("1.0.3"));
}

const Road kRoads[] = {
    {"device log-in at first start", "/api/v1/login", "POST", Session::None, true, false, freshInstall, false, startUp,
     noDeviceSession, deviceSessionStarted, nullptr},
    {"e-mail code request", "/api/v1/device_code", "POST", Session::Kept, false, true, freshEmail, true,
     requestEmailCode, codeNotSent, codeSent, nullptr},
    {"phone code request", "/api/v1/device_code", "POST", Session::Kept, false, false, freshPhone, true,
     requestPhoneCode, codeNotSent, codeSent, nullptr},
    {"binding page code request", "/api/v1/device_code", "POST", Session::Kept, false, false, freshEmail, true,
     requestBindingCode, codeNotSent, codeSent, nullptr},
    {"e-mail binding", "/api/v1/auth/user/bind", "POST", Session::Kept, false, true, deviceAccountAndCode, true,
     bindEmail, stillDeviceAccount, bound, boundBehindTheCut},
    {"password reset", "/api/v1/forget", "POST", Session::Kept, true, true, resetCode, true, resetPassword,
     passwordKept, passwordChangedAndSignedIn, resetBehindTheCut},
    {"log-out", "/api/v1/auth/logout/1", "POST", Session::Replaced, true, false, signedInByEmail, true, logOut,
     loggedOut, loggedOutEverywhere, nullptr},
    {"remote configuration", "/api/v2/config", "GET", Session::Kept, false, false, newerClientAndNotice, true,
     readConfig, configIgnored, configRead, nullptr},
};

} // namespace

class FaultMatrixAccountTest : public QObject {
    Q_OBJECT

    DevWorld _w;
    FaultInjector _faults{_w};
    LogRecorder _log;

    // The one message a failure may show: the network error. The backend client says it
    // whenever nothing moved for the time limit (on a loaded machine a big answer may
    // take that long too); some forms say it for every failure. Nothing else, a success
    // least of all.
    static void onlyTheNetworkError(const QStringList &shown, bool required)
    {
        const QString networkError = translate(QStringLiteral("Network error, please try again"));
        for (const QString &message : shown)
            QVERIFY2(message == networkError, qPrintable(shown.join(QLatin1Char('|'))));
        if (required)
            QVERIFY2(shown.contains(networkError), qPrintable(shown.join(QLatin1Char('|'))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_w.tmp.isValid());
        _log.start();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
        Timeouts &t = Timeouts::current();
        t.backendTransfer = kLimit;
        t.toastDuration = std::chrono::milliseconds(60);
        t.serverMessageDelay = std::chrono::milliseconds(0);
        t.coreInitSettle = std::chrono::milliseconds(1);
        t.coreStopSettle = std::chrono::milliseconds(20);
        RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
        QVERIFY(_w.start(this, {false}));
        _w.service->accounts().setDeviceLimit(0); // many log-ins from one device in a row
        createEmailAccount(_w, kResetEmail, resetPasswordNow());
        createEmailAccount(_w, kLogoutEmail, kLogoutPassword);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(_faults.deadPort() > 0);
    }

    void cleanupTestCase() { _w.stop(); }

    // Whatever a row left behind, the next one begins with the service reachable and a
    // session held.
    void cleanup()
    {
        _faults.lift();
        if (!_w.user || !_w.user->isLogin()) {
            Row row{_w, this, {}, {}, {}, {}};
            QCoro::waitFor(startUp(row));
            QTRY_VERIFY_WITH_TIMEOUT(_w.user->isLogin(), 10000);
        }
        QVERIFY(QCoro::waitFor(backendQuiet()));
    }

    // A sign-in right after a log-out, while the device log-in that follows the log-out
    // still waits for its answer: the person's session stays when the device log-in is
    // answered late (it used to replace it).
    void lateDeviceLoginYieldsToASignIn()
    {
        Row row{_w, this, {}, {}, {}, {}};
        signedInByEmail(row);
        FaultSpec held;
        held.listener = "backend";
        held.path = "/api/v1/login";
        held.method = "POST";
        held.times = 1; // the device log-in only
        held.gated = true;
        _w.service->faults().add(held);
        LogRecorder::clear();
        QCoro::waitFor(_w.user->logOut());
        QTRY_COMPARE_WITH_TIMEOUT(_w.service->faults().waitingAtGate(), 1, 10000);

        QVERIFY(QCoro::waitFor(emailLogin(kLogoutEmail, kLogoutPassword)));
        namedSessionOf(_w, kLogoutEmail);
        const QString token = _w.user->authorization();
        _w.service->faults().openGate();
        QTRY_VERIFY_WITH_TIMEOUT(LogRecorder::containsPrefix(QStringLiteral("debug: loginByUID: ")), 10000);
        QTRY_VERIFY(LogRecorder::contains(QStringLiteral("debug: device log-in answered after a sign-in: not used")));
        QCOMPARE(_w.user->authorization(), token);
        QVERIFY(_w.user->isLogin() && !_w.user->isLoginUid());
        QVERIFY(!LogRecorder::contains(QStringLiteral("debug: loginByUID success >>>>>>>>>")));
    }

    void accountRoadSurvivesFault_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("failure");
        for (int r = 0; r < int(std::size(kRoads)); ++r) {
            for (Failure f : kFailures)
                QTest::addRow("%s, %s", kRoads[r].name, failureName(f)) << r << int(f);
        }
    }

    void accountRoadSurvivesFault()
    {
        QFETCH(int, road);
        QFETCH(int, failure);
        const Road &r = kRoads[road];
        const auto kind = Failure(failure);
        Row row{_w, this, {}, {}, {}, {}};

        r.prepare(row);
        QVERIFY2(!QTest::currentTestFailed(), "while preparing");
        // What must survive: the session, the stored choice, the theme.
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("US-auto")));
        QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), 2));
        const QString token = _w.user ? _w.user->authorization() : QString();
        QCOMPARE(token.isEmpty(), r.session == Session::None);
        QCoreApplication::processEvents(); // messages of the preparation are delivered, then forgotten
        _w.events->forgetToasts();

        _faults.inject("backend", r.path, r.method, HttpUtils::maxReplyBytes, kind);
        Outcome outcome;
        {
            const auto witness = _faults.witness(kind);
            outcome = witness->run(r.run(row));
            FAULT_MATRIX_VERIFY_REACHED(_faults, kind);
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        if (kind == Failure::Slow) {
            r.succeeded(row, outcome);
        } else {
            onlyTheNetworkError(_w.events->messages(), kind == Failure::Silent || r.saysNetworkError);
            r.failed(row, outcome, kind);
        }
        QVERIFY2(!QTest::currentTestFailed(), "while the fault was on");

        const bool replaced = r.session == Session::Replaced || (kind == Failure::Slow && r.changesSessionOnSuccess);
        if (r.session == Session::Kept && !replaced) {
            QCOMPARE(_w.user->authorization(), token);
            QVERIFY(_w.user->isLogin());
        }
        if (r.session != Session::Replaced) {
            QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), QStringLiteral("US-auto"));
            QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);
        }

        // Lifted: the same action succeeds.
        _faults.lift();
        QVERIFY(QCoro::waitFor(backendQuiet()));
        if (kind == Failure::Truncated && r.afterCut) {
            r.afterCut(row);
            return;
        }
        if (r.prepareAgain)
            r.prepare(row);
        _w.events->forgetToasts();
        r.succeeded(row, QCoro::waitFor(r.run(row)));
    }
};

QTEST_GUILESS_MAIN(FaultMatrixAccountTest)
#include "test_fault_matrix_account.moc"

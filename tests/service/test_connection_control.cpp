// The connect button's sequences over a scripted core: the log-in gate, the guards
// against a second sequence, the start's failures and their one message each, the
// time limit with the late start that still shows "Started", and the stop.
#include "client_world.h"
#include "fake_backend.h"

#include "logic/connection/connection_control.h"
#include "logic/core/core_error.h"
#include "logic/core/core_service.h"
#include "logic/translation/all_translations.h"
#include "logic/prefs/cache_utils.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

namespace {

// A core whose answers the test sets. It reports its state to GlobalService the way
// the real service does.
class ScriptedCore : public CoreService {
    Q_OBJECT
public:
    using CoreService::CoreService;

    // The value start returns when startError is empty. A false answer also keeps "Started" from
    // being reported, whatever reportsStarted says.
    bool startAnswer = true;
    QString startError;          // raised by start when set
    bool reportsStarted = true;  // whether a true start is followed by "Started"
    bool holdStart = false;      // start waits for release()
    bool selectAnswer = true;
    QStringList selected;
    int starts = 0;
    int stops = 0;

    // The signal is not remembered: a release before start has begun to wait is lost, and that
    // start then stays held.
    void release() { Q_EMIT released(); }

    QCoro::Task<void> waitForInit() override { co_return; }
    ConnectionStatusStream *watchConnectionStatus() override { return nullptr; }
    QCoro::Task<bool> start() override
    {
        // Counted before the hold, so a test can check the number of starts while one is still
        // suspended.
        ++starts;
        if (holdStart)
            co_await qCoro(this, &ScriptedCore::released);
        // The error comes first: with startError set, start throws even though startAnswer is
        // true, and nothing is reported.
        if (!startError.isEmpty())
            throw CoreError(startError);
        if (startAnswer && reportsStarted)
            Q_EMIT proxyStateReported(true, QStringLiteral("Started"));
        co_return startAnswer;
    }
    QCoro::Task<bool> setConfig(QString) override { co_return true; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        Q_EMIT proxyStateReported(false, QStringLiteral("Stopped"));
        co_return;
    }
    QCoro::Task<bool> stopCore() override { co_return true; }
    QCoro::Task<void> setSystemProxy() override { co_return; }
    QCoro::Task<void> clearSystemProxy() override
    {
        // Reports "Stopped" as stop does but leaves the counter alone, so stops counts calls to
        // stop only.
        Q_EMIT proxyStateReported(false, QStringLiteral("Stopped"));
        co_return;
    }
    QCoro::Task<bool> selectOutbound(QString, QString name) override
    {
        // Recorded before the answer is given, so a refused selection shows up here too.
        selected << name;
        co_return selectAnswer;
    }

Q_SIGNALS:
    void released();
};

// A signed-in device account, a GlobalService over the scripted core, the button's logic.
struct World {
    FreshStore store;
    AppBus events;
    FakeBackend backend;
    // Borrowed: the core is given the parent handed to the factory. The pointer stays null until
    // the factory in the constructor has run.
    ScriptedCore *core = nullptr;
    std::unique_ptr<GlobalService> global;
    std::unique_ptr<UserController> user;
    // Built before the constructor body runs, so at that moment neither global nor user exists. As
    // the last member it is also destroyed first.
    ConnectionControl control;

    explicit World(bool signIn = true)
    {
        useShortTimeouts();
        // These two assignments follow useShortTimeouts so that their values are the ones that
        // hold: a 5 ms poll and a 300 ms limit on the start.
        Timeouts::current().statusPoll = std::chrono::milliseconds(5);
        Timeouts::current().coreStartLimit = std::chrono::milliseconds(300);
        // The storage instance is shared by all worlds, so it is reset before this one uses it.
        FakeSecureStorage::instance().reset(false);
        ServiceRegistry::put<SecureStorage>(&FakeSecureStorage::instance());
        HttpUtils::getInstance()->setBaseUrl(backend.apiBase());
        global = std::make_unique<GlobalService>(nullptr, [this](QObject *parent) { return core = new ScriptedCore(parent); });
        QCoro::waitFor(global->listenCoreConnection());
        ServiceRegistry::put(global.get());
        // A signed-out world has no UserController: user stays null, and a test built on
        // World(false) must not dereference it.
        if (!signIn)
            return;
        user = std::make_unique<UserController>();
        ServiceRegistry::put(user.get());
        ServiceRegistry::put<BackendSession>(user.get());
        // The end of init is not taken as proof of a log-in; tests that need the account wait for
        // isLogin themselves.
        QCoro::waitFor(user->init());
    }
    ~World()
    {
        // Runs while user, global and control still exist. The user then goes first, ahead of the
        // control and the GlobalService, which are destroyed with the other members.
        SETTLE();
        user.reset();
    }
    QString status() const { return global->connectionStatus(); }
    // Returns only when the whole sequence has ended. A test that must act in the middle of one
    // calls handlerConnect itself and keeps the task.
    void press() { QCoro::waitFor(control.handlerConnect()); }
};

} // namespace

class ConnectionControlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // World(false) has no account, so the press must end at the gate: one request to log in, one
    // message, and no call to the core's start.
    void loggedOutPressAsksForALogIn()
    {
        World w(false);
        QSignalSpy login(&w.control, &ConnectionControl::loginRequested);
        w.press();
        QCOMPARE(login.size(), 1);
        QCOMPARE(w.status(), QStringLiteral("Stopped"));
        QCOMPARE(w.core->starts, 0);
        QCOMPARE(w.events.messages(), QStringList{translate(QStringLiteral("请先登录"))});
    }

    void startSelectsTheStoredChoice()
    {
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        // Stored before the press, because the sequence reads the choice once the core is up. The
        // core is expected to receive the translated name.
        QCoro::waitFor(CacheUtils::setCurrentProxyName(QStringLiteral("JP-auto")));
        w.press();
        QCOMPARE(w.status(), QStringLiteral("Started"));
        QCOMPARE(w.core->selected, QStringList{translate(QStringLiteral("JP-auto"))});
        QVERIFY(w.events.messages().isEmpty());
        QCOMPARE(w.events.lastToast().kind, ToastRequest::Kind::Dismiss); // the spinner is gone

        w.press(); // connected: a press stops
        QCOMPARE(w.status(), QStringLiteral("Stopped"));
        QCOMPARE(w.core->stops, 1);
        QVERIFY(w.events.messages().isEmpty());
    }

    void pressesDuringASequenceStartNothing()
    {
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        w.core->holdStart = true;
        // The 300 ms limit set by World would end the held sequence before the second press is
        // checked, so it is raised to 10 s.
        Timeouts::current().coreStartLimit = std::chrono::milliseconds(10000);
        // The task is kept, not awaited: the coroutine runs up to its first suspension and control
        // comes back here, which lets a second press overlap it.
        auto first = w.control.handlerConnect();
        QTRY_COMPARE(w.status(), QStringLiteral("Starting"));
        w.press();
        QCOMPARE(w.events.messages(), QStringList{translate(QStringLiteral("正在连接中，请稍候..."))});
        QCOMPARE(w.core->starts, 1);
        w.core->release();
        // The first sequence must finish before the World it uses is destroyed.
        QCoro::waitFor(std::move(first));
        QCOMPARE(w.status(), QStringLiteral("Started"));
    }

    void pressDuringTheAccountRefreshStartsNothing()
    {
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        CannedReply held;
        held.hold = true;
        held.body = R"({"code":0,"data":{}})";
        // Put in place after the log-in is complete, so the held reply delays the refresh made by
        // the press and not the sign-in.
        w.backend.setReply("GET", "/v1/auth/user", held);
        auto first = w.control.handlerConnect();
        // The status is unchanged at this point, so the second press cannot be turned away by the
        // status alone; the guard has to cover the refresh as well.
        QCOMPARE(w.status(), QStringLiteral("Stopped")); // still refreshing the account
        w.press();
        QCOMPARE(w.events.messages(), QStringList{translate(QStringLiteral("正在连接中，请稍候..."))});
        w.backend.releaseHeld();
        QCoro::waitFor(std::move(first));
        QCOMPARE(w.core->starts, 1);
    }

    void startFailuresEndStoppedWithOneMessage_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reportsStarted");
        QTest::addColumn<QString>("message");
        // No error is raised here: start simply returns false, which has a message of its own.
        QTest::newRow("core rejects the configuration") << false << QString() << true << "连接失败，请重试";
        // The text holds both keywords, and the permission message wins, so permission has to be
        // tested before config.
        QTest::newRow("permission and config") << true << "permission denied: bad config" << true << "请在系统设置中允许VPN权限";
        QTest::newRow("权限") << true << "没有权限" << true << "请在系统设置中允许VPN权限";
        QTest::newRow("config") << true << "config rejected" << true << "VPN配置错误，请重新设置";
        QTest::newRow("配置") << true << "配置错误" << true << "VPN配置错误，请重新设置";
        QTest::newRow("anything else") << true << "core library missing" << true << "启动VPN失败";
        // Start returns true but no report follows, so the wait for "Started" runs out. Its
        // message differs from the one for a start that itself never returns.
        QTest::newRow("never reports Started") << true << QString() << false << "连接超时，请重试";
    }

    void startFailuresEndStoppedWithOneMessage()
    {
        QFETCH(bool, answer);
        QFETCH(QString, error);
        QFETCH(bool, reportsStarted);
        QFETCH(QString, message);
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        w.core->startAnswer = answer;
        w.core->startError = error;
        w.core->reportsStarted = reportsStarted;
        QSignalSpy statuses(w.global.get(), &GlobalService::connectionStatusChanged);
        w.press();
        QCOMPARE(w.status(), QStringLiteral("Stopped"));
        QCOMPARE(w.events.messages(), QStringList{translate(message)});
        // Selection comes after a successful start, so no failed row may reach it.
        QVERIFY(w.core->selected.isEmpty());
    }

    // A held start outlasts the 300 ms limit, yet the press returns. The start is abandoned, not
    // cancelled: its coroutine stays suspended, and release lets it go on to report "Started".
    void timeLimitEndsTheSequenceAndALateStartIsShown()
    {
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        w.core->holdStart = true;
        w.press(); // the limit (shortened) passes while the core is still starting
        QCOMPARE(w.status(), QStringLiteral("Stopped"));
        QCOMPARE(w.events.messages(), QStringList{translate(QStringLiteral("连接超时，请检查网络后重试"))});

        w.core->release(); // the abandoned start ends after all
        QTRY_COMPARE(w.status(), QStringLiteral("Started"));
        QVERIFY(w.global->proxyActive());
        w.press(); // and a press stops it cleanly
        QCOMPARE(w.status(), QStringLiteral("Stopped"));
        // One call in total: it belongs to this last press, so reaching the time limit did not
        // call stop.
        QCOMPARE(w.core->stops, 1);
    }

    // The selection is refused after the core has reported "Started"; the refusal neither undoes
    // the connection nor shows a message.
    void failingSelectKeepsTheConnectionQuietly()
    {
        World w;
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        w.core->selectAnswer = false;
        w.press();
        QCOMPARE(w.status(), QStringLiteral("Started"));
        QVERIFY(w.events.messages().isEmpty());
        QVERIFY(!SpUtil::getData<bool>(QStringLiteral("hasStartedVpn"), false)); // not counted for the review prompt
    }
};

// The moc include that follows is needed because the Q_OBJECT classes are defined in this .cpp and
// not in a header.
QTEST_MAIN(ConnectionControlTest)
#include "test_connection_control.moc"

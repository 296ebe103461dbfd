// The core service driving the real development core: start, stop, the status
// relay into GlobalService, selector switches and the knobs that make the core fail.
#include "core_fixtures.h"
#include "test_support.h"

#include "logic/prefs/sp_util.h"
#include "logic/model/event.h"
#include "logic/platform/system_proxy.h"
#include "logic/connection/global.h"
#include "logic/core/singbox_service_pc.h"
#include "logic/connection/tray_menu.h"
#include "logic/translation/all_translations.h"
#include "logic/prefs/cache_utils.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace coretest;

namespace {

// Stands in for the real system proxy and counts clear() calls. The override does not call the
// base, so a test that stops the service runs none of the base's clearing, while the number of
// requests can still be checked.
class CountingSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;
    // Not reset between tests, because one instance serves the whole run. Tests copy the value
    // first and compare the difference afterwards.
    int clears = 0;
    QCoro::Task<void> clear() override
    {
        ++clears;
        co_return;
    }
};

// Environment switches that tests set with qputenv(). cleanup() walks this list to unset them, so
// a new knob has to be added here or it leaks into the tests that follow.
const char *const knobs[] = {"ORVANE_DEVCORE_START_ERROR", "ORVANE_DEVCORE_START_DELAY_MS",
                             "ORVANE_DEVCORE_NO_STARTED", "ORVANE_DEVCORE_REJECT_OPTIONS"};

} // namespace

// One service and one core are shared by the whole run. initTestCase() builds them, init() stores
// a good configuration and empties the recorders, and cleanup() brings the core back to stopped. A
// test may therefore assume a stopped core, but has to start it itself when it needs one running.
class TestCoreService : public QObject {
    Q_OBJECT

private:
    LogRecorder _log;
    QTemporaryDir _tmp;
    AppBus _events;
    GlobalService *_global = nullptr;
    // Filled by the factory lambda in initTestCase(), so it is null until GlobalService has called
    // that factory.
    SingBoxServicePc *_service = nullptr;
    CountingSystemProxy *_systemProxy = nullptr;
    QStringList _statuses;
    QStringList _phases;

    // Asks for a loopback port on each call, so two calls need not give the same text. Tests that
    // need a variant change the returned copy.
    static json config()
    {
        json c = fixture();
        setInboundPort(c, closedLoopbackPort());
        return c;
    }

    // QVERIFY returns only from this helper. On a failed write the test is marked as failed, but
    // the calling function still runs on.
    void storeConfig(const QString &text) { QVERIFY(QCoro::waitFor(CacheUtils::setCurrentConfig(text))); }

private Q_SLOTS:
    void initTestCase()
    {
        // A refused switch is retried; keep the pauses between attempts short.
        Timeouts::current().selectRetry = std::chrono::milliseconds(20);
        // Recording starts before the service is created, so that the check on isLoaded() below
        // can print what was logged while the library was being loaded.
        _log.start();
        QVERIFY(_tmp.isValid());
        // The path is set before the store is first requested, so that the preferences written by
        // the tests go to the temporary directory.
        SpUtil::setStorePath(_tmp.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(SpUtil::getInstance());

        SingBoxServicePc::Options options;
        options.appSupportDir = _tmp.filePath(QStringLiteral("support"));
        options.libraryPath = devcorePath();
        // The same object goes into the options and into _systemProxy, which lets the tests read
        // the counter of the proxy the service really uses.
        options.systemProxy = _systemProxy = new CountingSystemProxy;
        // The options are captured by value because they are local to this function, and the copy
        // stays valid whenever the factory is called.
        _global = new GlobalService(this, [this, options](QObject *parent) {
            _service = SingBoxServicePc::create(parent, options);
            return _service;
        });
        ServiceRegistry::put(_global);
        // The relay has to be listening before the first test, because the expected status lists
        // include the core's own reports and not just the service's sets.
        QCoro::waitFor(_global->listenCoreConnection());
        QVERIFY2(_service->isLoaded(), qPrintable(_log.lines().join(QLatin1Char('\n'))));

        // Adds one entry for each notification, not for each change. A forced set of an unchanged
        // status therefore shows up as a repeated word.
        connect(_global, &GlobalService::connectionStatusChanged, this,
                [this] { _statuses << _global->connectionStatus(); });
        // The tests expect phase "1" once the proxy becomes active and "2" once it stops.
        _global->eventBus.subscribe<StartVpnEvent>(this, [this](const StartVpnEvent &e) { _phases << e.phase; });
    }

    void init()
    {
        // Stored before the recorders are emptied, so that nothing logged by this write counts
        // towards the test.
        storeConfig(text(config()));
        _statuses.clear();
        _phases.clear();
        _log.clear();
    }

    void cleanup()
    {
        // QtTest runs cleanup() after a failed test too, so a knob cannot outlive a test that
        // returned early.
        for (const char *knob : knobs)
            qunsetenv(knob);
        // Leave the core stopped for the next test; the statuses it posts are delivered here.
        QCoro::waitFor(_service->stopCore());
        // These unforced sets notify only where a value differs. What they add to the recorders is
        // dropped by the next init().
        _global->setProxyActive(false);
        _global->setConnectionStatus(QStringLiteral("Stopped"));
        QCoreApplication::processEvents();
    }

    void startRelaysStartingThenStarted()
    {
        // Three entries are expected: two from the relay and one from the forced set, which
        // repeats "Started".
        QVERIFY(QCoro::waitFor(_service->start()));
        // The core's reports come first (the relay), then the service's forced set.
        QCOMPARE(_statuses, QStringList({QStringLiteral("Starting"), QStringLiteral("Started"),
                                         QStringLiteral("Started")}));
        QVERIFY(_global->proxyActive());
        QTRY_COMPARE(_phases, QStringList{QStringLiteral("1")});
        // One more pass of the event loop would deliver a second event if the forced "Started" had
        // published one. The list must still hold a single "1".
        QCoreApplication::processEvents();
        QCOMPARE(_phases, QStringList{QStringLiteral("1")});
    }

    void optionsRejectedButStartAccepted()
    {
        qputenv("ORVANE_DEVCORE_REJECT_OPTIONS", "1");
        // Refused options make setConfig() answer false, yet start() on the next line succeeds
        // with the same knob set. The refusal shows up only as a warning in the log.
        QVERIFY(!QCoro::waitFor(_service->setConfig(text(config()))));
        QVERIFY(QCoro::waitFor(_service->start()));
        QVERIFY(_global->proxyActive());
        QCOMPARE(_global->connectionStatus(), QStringLiteral("Started"));
        QVERIFY(_log.containsPrefix(QStringLiteral("warning: changeConfigOptions: config options refused")));
    }

    void startFailureAnswersFalse_data()
    {
        QTest::addColumn<QByteArray>("startError");
        QTest::addColumn<QString>("configText");
        QTest::addColumn<QString>("logLine");
        json noSelector = config();
        // Has to be a reference: erasing from a copy would leave the selector in noSelector, and
        // the row would start normally.
        auto &outbounds = noSelector["outbounds"];
        outbounds.erase(outbounds.begin());
        // The configuration is valid here and the knob alone causes the failure. In the two rows
        // below the knob stays unset and the stored text is at fault.
        QTest::newRow("core error") << QByteArray("tun device busy") << text(config())
                                    << QStringLiteral("error: startWithContent: tun device busy");
        QTest::newRow("no selector") << QByteArray() << text(noSelector)
                                     << QStringLiteral("error: startWithContent: config has no selector outbound \"select\"");
        // "[1]" is well-formed JSON, so this row reaches the check for an object and does not stop
        // at a parse error.
        QTest::newRow("not an object") << QByteArray() << QStringLiteral("[1]")
                                       << QStringLiteral("error: startWithContent: config is not a JSON object");
    }

    void startFailureAnswersFalse()
    {
        QFETCH(QByteArray, startError);
        QFETCH(QString, configText);
        QFETCH(QString, logLine);
        if (!startError.isEmpty())
            qputenv("ORVANE_DEVCORE_START_ERROR", startError);
        storeConfig(configText);

        QVERIFY(!QCoro::waitFor(_service->start()));
        QVERIFY2(_log.contains(logLine), qPrintable(_log.lines().join(QLatin1Char('\n'))));
        QVERIFY(!_global->proxyActive());
        // The core reports "Starting" before it fails and "Stopped" after it. As "Started" is
        // missing in between, the proxy does not become active and no phase is published.
        QCOMPARE(_statuses, QStringList({QStringLiteral("Starting"), QStringLiteral("Stopped")}));
        QVERIFY(_phases.isEmpty());
    }

    // The tray menu over the real core service.
    void trayMenuFollowsTheProxy()
    {
        TrayMenu menu(_global, {}, {});
        // Both lambdas fetch the items anew on each call, so a check made after a state change
        // does not read an old item. Index 0 is the status line and index 2 the start item.
        const auto state = [&menu] { return menu.items().at(0); };
        const auto start = [&menu] { return menu.items().at(2); };
        QCOMPARE(state().label, QStringLiteral("Stopped"));
        QVERIFY(!state().enabled);
        QVERIFY(start().checkable && !start().checked);
        QCOMPARE(menu.items().size(), 6);

        // Connected by the button: the menu follows proxyActive.
        QSignalSpy rebuilt(&menu, &TrayMenu::rebuilt);
        QVERIFY(QCoro::waitFor(_service->start()));
        // Only a lower bound, because one start notifies several times through the relay and the
        // forced sets.
        QVERIFY(rebuilt.size() >= 1);
        QCOMPARE(state().label, QStringLiteral("Started"));
        QVERIFY(start().checked);

        // The ticked item stops the core.
        QCoro::waitFor(menu.press(TrayMenu::Id::Start));
        QVERIFY(!_global->proxyActive());
        QCOMPARE(state().label, QStringLiteral("Stopped"));
        QVERIFY(!start().checked);
    }

    void trayStartWithoutConfigurationStaysStopped()
    {
        // Replaces the good configuration that init() has just stored.
        storeConfig(QString());
        TrayMenu menu(_global, {}, {});
        QCoro::waitFor(menu.press(TrayMenu::Id::Start));
        const ToastRequest toast = _events.lastToast();
        QCOMPARE(toast.kind, ToastRequest::Kind::Info);
        QCOMPARE(toast.text, translate(QStringLiteral("节点加载出错，请联系客服")));
        QVERIFY(!menu.items().at(2).checked);
    }

    void trayQuitLeavesNoSystemProxy()
    {
        int shown = 0;
        int ended = 0;
        TrayMenu menu(_global, [&shown] { ++shown; }, [&ended] { ++ended; });
        QVERIFY(QCoro::waitFor(_service->start()));
        const int clearsBefore = _systemProxy->clears;
        QCoro::waitFor(menu.press(TrayMenu::Id::Open));
        QCOMPARE(shown, 1);
        QCoro::waitFor(menu.press(TrayMenu::Id::Quit));
        QVERIFY(!_global->proxyActive());
        // Quitting may clear the proxy more than once, so only the minimum is checked. The
        // callback that ends the program has to run exactly once.
        QVERIFY(_systemProxy->clears >= clearsBefore + 1);
        QCOMPARE(ended, 1);
    }

    void emptyConfigShowsInfoWithoutCallingCore()
    {
        storeConfig(QString());
        QVERIFY(!QCoro::waitFor(_service->start()));
        const ToastRequest toast = _events.lastToast();
        QCOMPARE(toast.kind, ToastRequest::Kind::Info);
        QCOMPARE(toast.text, translate(QStringLiteral("节点加载出错，请联系客服")));
        // Delivers whatever the core might have queued, so that the empty list below is real
        // evidence and not just a matter of timing.
        QCoreApplication::processEvents();
        QVERIFY(_statuses.isEmpty()); // the core posted nothing: it was not called
    }

    void stopSettlesAndEndsStopped_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("running core") << true;
        QTest::newRow("core already stopped") << false;
    }

    void stopSettlesAndEndsStopped()
    {
        QFETCH(bool, running);
        if (running)
            QVERIFY(QCoro::waitFor(_service->start()));
        const int clearsBefore = _systemProxy->clears;
        // Drops the statuses of the start above. _phases is kept, which is why the running case
        // later expects both "1" and "2".
        _statuses.clear();

        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(_service->stop());
        // Only the lower bound matters: stop() has to include the settling pause, also when no
        // core was running.
        QVERIFY(clock.elapsed() >= Timeouts::current().coreStopSettle.count());

        QCOMPARE(_global->connectionStatus(), QStringLiteral("Stopped"));
        QVERIFY(!_global->proxyActive());
        QCOMPARE(_systemProxy->clears, clearsBefore + 1);
        if (running) {
            // Looks at the first two entries only, since the forced set adds a further "Stopped"
            // after the relayed ones.
            QCOMPARE(_statuses.mid(0, 2), QStringList({QStringLiteral("Stopping"), QStringLiteral("Stopped")}));
            QVERIFY(_log.contains(QStringLiteral("debug: stop: ")));
            QTRY_COMPARE(_phases, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        } else {
            QVERIFY(_log.contains(QStringLiteral("debug: stop: core is not running")));
            QCOMPARE(_statuses, QStringList{QStringLiteral("Stopped")}); // the forced set alone
        }
    }

    void coreThatNeverReportsStartedStillStarts()
    {
        qputenv("ORVANE_DEVCORE_NO_STARTED", "1");
        QVERIFY(QCoro::waitFor(_service->start()));
        // Two entries instead of the three of a normal start: the relayed "Started" is missing,
        // and the single one comes from the forced set.
        QCOMPARE(_statuses, QStringList({QStringLiteral("Starting"), QStringLiteral("Started")}));
        QVERIFY(_global->proxyActive());
        QCoreApplication::processEvents();
        QVERIFY(_phases.isEmpty()); // only the relay publishes StartVpnEvent
    }

    void loopRunsWhileSlowStartIsAwaited()
    {
        qputenv("ORVANE_DEVCORE_START_DELAY_MS", "600");
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QCoro::waitFor(_service->start()));
        QVERIFY(clock.elapsed() >= 600);
        // A frozen loop would tick once at most after the call returned.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    void selectOutboundSwitchesMembersOnly()
    {
        QVERIFY(QCoro::waitFor(_service->start()));
        QVERIFY(QCoro::waitFor(_service->selectOutbound(QStringLiteral("select"), QStringLiteral("HK-auto"))));
        QVERIFY(_log.contains(QStringLiteral("debug: selectOutbound select HK-auto -> response val: true")));
        QVERIFY(!QCoro::waitFor(_service->selectOutbound(QStringLiteral("select"), QStringLiteral("Nowhere 99"))));
        QVERIFY(_log.contains(QStringLiteral("debug: selectOutbound select Nowhere 99 -> response val: false")));
        // Another group's name changes nothing of what is switched, and the line says so.
        _log.clear();
        QVERIFY(QCoro::waitFor(_service->selectOutbound(QStringLiteral("auto"), QStringLiteral("HK-auto"))));
        QVERIFY(_log.contains(QStringLiteral("debug: selectOutbound select HK-auto -> response val: true")));
        QVERIFY(_log.containsPrefix(QStringLiteral("warning: selectOutbound: only the selector")));
    }

    void selectOutboundWithoutCoreAnswersFalse()
    {
        // No start comes first, so the request meets the stopped core left by cleanup().
        QVERIFY(!QCoro::waitFor(_service->selectOutbound(QStringLiteral("select"), QStringLiteral("auto"))));
        QVERIFY(_log.containsPrefix(QStringLiteral("warning: Attempt select auto failed: ")));
    }

    void forcedSetsNotifyAgain()
    {
        QSignalSpy active(_global, &GlobalService::proxyActiveChanged);
        QSignalSpy status(_global, &GlobalService::connectionStatusChanged);
        QCoro::waitFor(_service->setSystemProxy());
        QCoro::waitFor(_service->setSystemProxy());
        // The spies keep adding up: two sets give 2 notifications on each signal, and the two
        // clears below bring both to 4, although every second call changes no value.
        QCOMPARE(active.count(), 2);
        QCOMPARE(status.count(), 2);
        QVERIFY(_global->proxyActive());
        QCoro::waitFor(_service->clearSystemProxy());
        QCoro::waitFor(_service->clearSystemProxy());
        QCOMPARE(active.count(), 4);
        QCOMPARE(status.count(), 4);
        QVERIFY(!_global->proxyActive());
        QCOMPARE(_global->connectionStatus(), QStringLiteral("Stopped"));
    }
};

// Gives the tests a QCoreApplication without a GUI, which is enough for timers and queued events.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCoreService)
#include "test_core_service.moc"

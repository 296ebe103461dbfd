// The proxy core's side of the fault matrix: a disconnect press while the core's stop
// refuses or takes its time, and the core's controller refusing, hanging or answering
// late to the traffic stream and the delay test. In every row the press or the screen
// ends in a clear state, the event loop keeps beating, and the next connect, stream or
// test works once the fault is lifted.
#include "fault_matrix.h"

#include "logic/catalogue/region_question.h"
#include "logic/prefs/sp_util.h"
#include "logic/model/delay_display.h"
#include "ui/pages/home/home_page_state.h"
#include "logic/core/clash_api_service.h"
#include "logic/connection/connection_control.h"
#include "logic/core/core_error.h"
#include "logic/translation/all_translations.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace faultmatrix;

namespace {

const QString kChoice = QStringLiteral("US-auto");

// A fault of the core's stop, through the development core's knobs.
struct StopFault {
    const char *name;
    const char *knob;
    const char *value;
    bool pressDuringStop; // the stop lasts long enough for a second press to meet it
};

// The stop sequence waits for "Stopped" 50 polls at most (here 500 ms) after the core's
// stop has returned, and it has no other limit.
const StopFault kStopFaults[] = {
    {"stop refused", "ORVANE_DEVCORE_STOP_ERROR", "device or resource busy", false},
    {"stop slow within the poll limit", "ORVANE_DEVCORE_STOP_DELAY_MS", "300", false},
    {"stop slow past the poll and start limits", "ORVANE_DEVCORE_STOP_DELAY_MS", "2500", true},
};

// How the core's controller fails the client.
enum class ControllerFault {
    Refused,     // nothing listens where the client asks
    Silent,      // a listener takes the connection and never answers
    SlowWithin,  // delay answers come 300 ms late (the test's limit is 1500 ms)
    SlowPast,    // delay answers come 2500 ms late
};

struct ControllerRow {
    const char *name;
    ControllerFault fault;
};

const ControllerRow kTrafficRows[] = {
    {"refused", ControllerFault::Refused},
    {"silent", ControllerFault::Silent},
};

const ControllerRow kDelayRows[] = {
    {"refused", ControllerFault::Refused},
    {"silent", ControllerFault::Silent},
    {"slow within the limit", ControllerFault::SlowWithin},
    {"slow past the limit", ControllerFault::SlowPast},
};

// Presses and marks when the press has ended.
QCoro::Task<void> pressAndMark(ConnectionControl &control, bool &ended)
{
    co_await control.handlerConnect();
    ended = true;
}

// The text of the error the core service's start raised ("" when none).
QCoro::Task<QString> startError(CoreService *core)
{
    try {
        co_await core->start();
    } catch (const CoreError &e) {
        co_return e.text();
    }
    co_return QString();
}

} // namespace

class FaultMatrixCoreTest : public QObject {
    Q_OBJECT

    DevWorld _w;
    FaultInjector _faults{_w};
    std::unique_ptr<SilentListener> _silent;

    QString status() const { return _w.global->connectionStatus(); }

    // Presses the connect button's action and waits until the status stays put.
    void press(ConnectionControl &control)
    {
        QCoro::waitFor(control.handlerConnect());
        QTRY_VERIFY_WITH_TIMEOUT(!control.isOperationInProgress(), 10000);
    }

    void connected(ConnectionControl &control)
    {
        if (status() != QLatin1String("Started"))
            press(control);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Started"), 10000);
        QVERIFY(_w.global->proxyActive());
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(devworld::selectorNow()), kChoice, 5000);
    }

    void stopped(ConnectionControl &control)
    {
        if (status() == QLatin1String("Started"))
            press(control);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
    }

    // Starts the core as the node screen does, without the button's delay test, so a
    // row's own test is the only one running.
    void coreRunning()
    {
        if (status() == QLatin1String("Started"))
            return;
        QVERIFY(QCoro::waitFor(_w.global->coreService()->start()));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Started"), 10000);
    }

    void coreStopped()
    {
        if (status() != QLatin1String("Stopped"))
            QCoro::waitFor(_w.global->coreService()->stop());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
    }

    // Points the controller client where the fault says; the core itself runs on.
    void injectController(ControllerFault fault)
    {
        if (fault == ControllerFault::Refused) {
            ClashApiService::setControllerOrigin(devworld::origin(_faults.deadPort()));
        } else if (fault == ControllerFault::Silent) {
            _silent = std::make_unique<SilentListener>();
            ClashApiService::setControllerOrigin(_silent->origin());
        }
    }

    // A silent controller holds the connection the client opened until the client gives
    // up: a turn of the loop must see it held. The others hold nothing the test can see.
    std::unique_ptr<LoopWitness> controllerWitness(ControllerFault fault)
    {
        if (fault == ControllerFault::Silent)
            return std::make_unique<LoopWitness>([this] { return _silent->connections() > 0; });
        return std::make_unique<LoopWitness>();
    }

    static const char *slowKnob() { return "ORVANE_DEVCORE_DELAY_SLOW_MS"; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_w.tmp.isValid());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
        Timeouts &t = Timeouts::current();
        t.backendTransfer = kLimit;
        t.mirrorRequest = kLimit;
        t.geoProbe = kLimit;
        t.toastDuration = std::chrono::milliseconds(60);
        t.coreStartLimit = kLimit;
        t.statusPoll = std::chrono::milliseconds(10);
        t.selectRetry = std::chrono::milliseconds(20);
        t.coreStopSettle = std::chrono::milliseconds(20);
        t.coreInitSettle = std::chrono::milliseconds(1);
        t.delayTestRequest = kLimit;
        t.trafficStreamStart = kLimit;
        RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
        QVERIFY(_w.start(this, {true}));
        QVERIFY(_faults.deadPort() > 0);
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), kChoice));
        QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), 2));

        // A first connection leaves the configuration and the first delay figures.
        ConnectionControl control;
        connected(control);
        QTRY_VERIFY_WITH_TIMEOUT(_w.global->nodeDelays().contains(QStringLiteral("auto")), 10000);
        stopped(control);
    }

    void cleanupTestCase() { _w.stop(); }

    void cleanup()
    {
        for (const StopFault &f : kStopFaults)
            qunsetenv(f.knob);
        qunsetenv("ORVANE_DEVCORE_STOP_HOLD_FILE");
        qunsetenv(slowKnob());
        ClashApiService::setControllerOrigin({});
        _silent.reset();
        _faults.lift();
    }

    void disconnectSurvivesStopFault_data()
    {
        QTest::addColumn<int>("fault");
        for (int f = 0; f < int(std::size(kStopFaults)); ++f)
            QTest::addRow("%s", kStopFaults[f].name) << f;
    }

    // The press ends in "Stopped" with the system proxy cleared and no message: a stop
    // the core refuses is the core's to regret, the person asked to disconnect. Presses
    // meanwhile are told to wait. The next press connects again.
    void disconnectSurvivesStopFault()
    {
        QFETCH(int, fault);
        const StopFault &f = kStopFaults[fault];
        ConnectionControl control;
        connected(control);
        const QString token = _w.user->authorization();

        qputenv(f.knob, f.value);
        QStringList statuses;
        QObject watcher;
        connect(_w.global, &GlobalService::connectionStatusChanged, &watcher,
                [this, &statuses] { statuses << status(); });
        const int clearsBefore = _w.systemProxy->clears;
        _w.events->forgetToasts();
        {
            // The core's stop is held until the checks made while it stops are done, and
            // then until a turn of the loop sees it held.
            CoreHold hold(_w.tmp.filePath(QStringLiteral("core-hold")));
            auto pressing = control.handlerConnect();
            QCOMPARE(status(), QStringLiteral("Stopping"));
            if (f.pressDuringStop) {
                ConnectionControl again; // the tray, a second window: any other press
                QCoro::waitFor(again.handlerConnect());
                QCOMPARE(status(), QStringLiteral("Stopping"));
                QCOMPARE(_w.events->messages(), QStringList{translate(QStringLiteral("正在断开连接，请稍候..."))});
            }
            QTRY_VERIFY(hold.held());
            const auto witness = hold.witness();
            witness->run(std::move(pressing));
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!_w.global->proxyActive());
        QVERIFY(_w.systemProxy->clears > clearsBefore);
        QVERIFY2(!statuses.contains(QStringLiteral("Started")), qPrintable(statuses.join(QLatin1Char(','))));
        QCOMPARE(statuses.last(), QStringLiteral("Stopped"));
        QCOMPARE(_w.events->lastToast().kind, ToastRequest::Kind::Dismiss); // the spinner is gone
        if (!f.pressDuringStop)
            QVERIFY2(_w.events->messages().isEmpty(), qPrintable(_w.events->messages().join(QLatin1Char('|'))));
        QCOMPARE(_w.user->authorization(), token);
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), kChoice);
        QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);

        // Lifted: the next press connects with the choice, and a stop is a stop again.
        qunsetenv(f.knob);
        connected(control);
        stopped(control);
        QVERIFY(!_w.global->proxyActive());
    }

    // The core's stop never returns (until the test lets it go): past the stop's limit
    // the press ends in "Stopped" with the system proxy cleared and "断开连接失败". While
    // the core still holds that call, a press says why it cannot connect yet and starts
    // nothing; once the call has returned, a press connects again.
    void disconnectEndsWhenTheStopHangs()
    {
        ConnectionControl control;
        connected(control);
        const QString token = _w.user->authorization();
        QTemporaryDir holdDir; // its removal lets a stop still held go, whatever happens
        QVERIFY(holdDir.isValid());
        const QString hold = holdDir.filePath(QStringLiteral("hold"));
        QFile holdFile(hold);
        QVERIFY(holdFile.open(QIODevice::WriteOnly));
        holdFile.close();
        qputenv("ORVANE_DEVCORE_STOP_HOLD_FILE", hold.toLocal8Bit());
        Timeouts::current().coreStopLimit = std::chrono::milliseconds(300);
        const auto restoreLimit = qScopeGuard([] { Timeouts::current().coreStopLimit = Timeouts().coreStopLimit; });

        QStringList statuses;
        QObject watcher;
        connect(_w.global, &GlobalService::connectionStatusChanged, &watcher,
                [this, &statuses] { statuses << status(); });
        const int clearsBefore = _w.systemProxy->clears;
        _w.events->forgetToasts();
        bool pressEnded = false;
        {
            // The press can end only through the stop's limit, a timer of the event loop:
            // a stop that held the loop while the core holds the call never ends here.
            auto pressing = pressAndMark(control, pressEnded);
            QCOMPARE(status(), QStringLiteral("Stopping"));
            QTRY_VERIFY_WITH_TIMEOUT(pressEnded, 10000);
            QVERIFY(QFile::exists(hold));
        }
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!_w.global->proxyActive());
        QVERIFY(_w.systemProxy->clears > clearsBefore);
        QCOMPARE(statuses.last(), QStringLiteral("Stopped"));
        QCOMPARE(_w.events->messages(), QStringList{translate(QStringLiteral("断开连接失败"))});
        QCOMPARE(_w.events->lastToast().kind, ToastRequest::Kind::Plain);
        CoreService *core = _w.global->coreService();
        QVERIFY(core->stopUnderWay()); // the core still holds the call

        // A press now cannot start the core behind that call: it says so and starts nothing.
        statuses.clear();
        _w.events->forgetToasts();
        QCoro::waitFor(control.handlerConnect());
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(statuses.isEmpty());
        QCOMPARE(_w.events->messages(), QStringList{translate(QStringLiteral("上次断开连接尚未完成，请稍后再试"))});
        // Nor does a start from elsewhere (the node screen, the tray) queue behind it.
        QCOMPARE(QCoro::waitFor(startError(core)), QStringLiteral("the core's last stop has not returned yet"));
        QCOMPARE(status(), QStringLiteral("Stopped"));

        // The core lets the call go: the next press connects with the choice again.
        QVERIFY(QFile::remove(hold));
        QTRY_VERIFY_WITH_TIMEOUT(!core->stopUnderWay(), 10000);
        QTRY_COMPARE(status(), QStringLiteral("Stopped")); // the late stop's own reports have passed
        connected(control);
        QCOMPARE(_w.user->authorization(), token);
        qunsetenv("ORVANE_DEVCORE_STOP_HOLD_FILE");
        stopped(control);
        QVERIFY(!_w.global->proxyActive());
    }

    void trafficSurvivesControllerFault_data()
    {
        QTest::addColumn<int>("row");
        for (int r = 0; r < int(std::size(kTrafficRows)); ++r)
            QTest::addRow("%s", kTrafficRows[r].name) << r;
    }

    // The home screen's rates keep the last figures they showed when the stream cannot
    // be opened, and come back once it can be opened again.
    void trafficSurvivesControllerFault()
    {
        QFETCH(int, row);
        const ControllerFault fault = kTrafficRows[row].fault;
        coreRunning();
        HomePageState home;
        QSignalSpy rates(&home, &HomePageState::ratesChanged);
        QCoro::waitFor(home.listenTraffic());
        QTRY_VERIFY_WITH_TIMEOUT(rates.count() > 0, 5000); // one figure a second
        const QString up = home.uploadText();
        const QString down = home.downloadText();
        QVERIFY(up != QStringLiteral("0.00 kb/s")); // a figure of the stream, not the start text

        injectController(fault);
        _w.events->forgetToasts();
        rates.clear();
        {
            const auto witness = controllerWitness(fault);
            witness->run(home.listenTraffic()); // what the page does at the next "Started"
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        // The old stream was closed and no new one opened: the texts stay as they were.
        QCoreApplication::processEvents();
        QCOMPARE(rates.count(), 0);
        QCOMPARE(home.uploadText(), up);
        QCOMPARE(home.downloadText(), down);
        QVERIFY2(_w.events->messages().isEmpty(), qPrintable(_w.events->messages().join(QLatin1Char('|'))));
        QCOMPARE(status(), QStringLiteral("Started"));
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), kChoice);

        // Lifted: the controller answers again and new figures arrive.
        ClashApiService::setControllerOrigin({});
        QCoro::waitFor(home.listenTraffic());
        QTRY_VERIFY_WITH_TIMEOUT(rates.count() > 0, 5000);
        coreStopped();
    }

    void delayTestSurvivesControllerFault_data()
    {
        QTest::addColumn<int>("row");
        for (int r = 0; r < int(std::size(kDelayRows)); ++r)
            QTest::addRow("%s", kDelayRows[r].name) << r;
    }

    // A delay test that fails or runs past its limit ends with an error: the figures of
    // the last test stay, nothing announces new ones, and the node screen goes on
    // showing what it showed. One that is late within the limit is taken.
    void delayTestSurvivesControllerFault()
    {
        QFETCH(int, row);
        const ControllerFault fault = kDelayRows[row].fault;
        const bool slow = fault == ControllerFault::SlowWithin || fault == ControllerFault::SlowPast;
        if (slow) {
            qputenv(slowKnob(), fault == ControllerFault::SlowWithin ? "300" : "2500"); // read at the core's start
            coreStopped();
        }
        coreRunning();
        const QMap<QString, int> before = _w.global->nodeDelays();
        QVERIFY(before.contains(QStringLiteral("auto")));
        const QString headerBefore = DelayDisplay::delayTitle(before.value(QStringLiteral("auto")));
        QSignalSpy changed(_w.global, &GlobalService::nodeDelaysChanged);
        int announced = 0;
        QObject context;
        _w.global->eventBus.subscribe<UpdateDelayEvent>(&context, [&announced](const UpdateDelayEvent &) { ++announced; });

        injectController(fault);
        _w.events->forgetToasts();
        DelayAnswer answer;
        {
            const auto witness = controllerWitness(fault);
            answer = witness->run(_w.global->refreshNodeDelays());
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        QCoreApplication::processEvents(); // the bus delivers queued
        if (fault == ControllerFault::SlowWithin) {
            QVERIFY2(answer.ok(), qPrintable(answer.error));
            QVERIFY(answer.delays.contains(QStringLiteral("auto")));
            QCOMPARE(announced, 1);
        } else {
            QVERIFY(!answer.ok());
            QVERIFY(answer.delays.isEmpty());
            QCOMPARE(changed.count(), 0);
            QCOMPARE(_w.global->nodeDelays(), before);
            QCOMPARE(DelayDisplay::delayTitle(_w.global->nodeDelays().value(QStringLiteral("auto"))), headerBefore);
            QCOMPARE(announced, 0);
        }
        QVERIFY2(_w.events->messages().isEmpty(), qPrintable(_w.events->messages().join(QLatin1Char('|'))));
        QCOMPARE(status(), QStringLiteral("Started"));
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), kChoice);

        // Lifted: a test answers in time and is announced.
        ClashApiService::setControllerOrigin({});
        if (slow) {
            qunsetenv(slowKnob());
            coreStopped();
            coreRunning();
        }
        announced = 0;
        QVERIFY(QCoro::waitFor(_w.global->refreshNodeDelays()).ok());
        QTRY_COMPARE(announced, 1);
        coreStopped();
    }
};

QTEST_GUILESS_MAIN(FaultMatrixCoreTest)
#include "test_fault_matrix_core.moc"

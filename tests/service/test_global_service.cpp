/*
 * Checks the shared connection state and its events against a fake core and a fake connectivity
 * source, with no real core or network involved. A status emitted on the fake stream runs through
 * GlobalService, which updates its text and active flag and publishes start and stop phases on its
 * event bus. Connectivity reports take a slower path: they are observed only once the follow-up
 * has started, and then lead to login events after a delay. The fixture subscribes before it
 * initialises the service, so the counters cover the whole life of the object. Page selection is
 * tested here as well, on its own.
 */
#include "test_support.h"

#include "logic/model/page_selection.h"
#include "logic/model/event.h"
#include "logic/platform/connectivity.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The commands answer at once and do nothing. What matters is the stream, on which tests emit
// statuses in the core's place.
class FakeCore : public CoreService {
public:
    using CoreService::CoreService;
    // Has to be changed before the service asks for the stream, because watchConnectionStatus()
    // reads it at the time of the call.
    bool withPort = true;
    ConnectionStatusStream stream;
    QCoro::Task<void> waitForInit() override { co_return; }
    // Hands out the address of a member, so the pointer is valid only as long as this fake lives.
    ConnectionStatusStream *watchConnectionStatus() override { return withPort ? &stream : nullptr; }
    QCoro::Task<bool> start() override { co_return false; }
    QCoro::Task<bool> setConfig(QString) override { co_return false; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<bool> stopCore() override { co_return false; }
    QCoro::Task<void> setSystemProxy() override { co_return; }
    QCoro::Task<void> clearSystemProxy() override { co_return; }
    QCoro::Task<bool> selectOutbound(QString, QString) override { co_return false; }
};

class FakeConnectivity : public Connectivity {
public:
    using Connectivity::Connectivity;
    // Shows when the service begins to follow connectivity. Reports are emitted by the tests
    // themselves, on the inherited changed signal.
    bool started = false;
    void start() override { started = true; }
};

struct Fixture {
    FakeCore *core = nullptr;
    FakeConnectivity connectivity;
    // The order of the members matters. The factory writes core, so core has to be declared
    // earlier: otherwise its own nullptr initialiser would run later and wipe the pointer.
    // connectivity also comes first, which means it outlives global on destruction.
    GlobalService global{nullptr, [this](QObject *parent) { return core = new FakeCore(parent); }, &connectivity};
    QList<QString> phases;
    int logins = 0;
    QObject context;

    Fixture()
    {
        global.eventBus.subscribe<StartVpnEvent>(&context, [this](const StartVpnEvent &e) { phases << e.phase; });
        global.eventBus.subscribe<LoginEvent>(&context, [this](const LoginEvent &) { ++logins; });
        QCoro::waitFor(global.init());
    }
    // Tests read the new state on the very next line, so the relay has to act on this emit without
    // a pass of the event loop.
    void post(const QString &s) { Q_EMIT core->stream.status(s); }
};

} // namespace

class GlobalServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useShortTimeouts(); }
    void initialValues();
    void unforcedSetsNotifyOnlyOnChange();
    void forcedSetsAlwaysNotify();
    void pageSelectionSwitchesOnlyOnAnotherPage();
    void coreStatusIsRelayed();
    void repeatedStatusNotifiesNobody();
    void noStatusPortMeansNoRelay();
    void eachLiveConnectionKindPublishesALogin();
    void reportsWithinTheDelayPublishOneRound();
};

void GlobalServiceTest::initialValues()
{
    Fixture f;
    QCOMPARE(f.global.proxyActive(), false);
    QCOMPARE(f.global.connectionStatus(), QStringLiteral("Stopped"));
    QVERIFY(f.global.nodeDelays().isEmpty());
    QVERIFY(f.global.coreService());
}

void GlobalServiceTest::unforcedSetsNotifyOnlyOnChange()
{
    Fixture f;
    QSignalSpy status(&f.global, &GlobalService::connectionStatusChanged);
    QSignalSpy active(&f.global, &GlobalService::proxyActiveChanged);
    QSignalSpy delays(&f.global, &GlobalService::nodeDelaysChanged);
    // These three repeat the initial values, an empty delay map included, so none of the spies may
    // count anything.
    f.global.setConnectionStatus("Stopped");
    f.global.setProxyActive(false);
    f.global.setNodeDelays({});
    QCOMPARE(status.count() + active.count() + delays.count(), 0);
    f.global.setConnectionStatus("Starting");
    f.global.setProxyActive(true);
    f.global.setNodeDelays({{"auto", 5}});
    QCOMPARE(status.count(), 1);
    QCOMPARE(active.count(), 1);
    QCOMPARE(delays.count(), 1);
    QCOMPARE(f.global.nodeDelays().value("auto"), 5);
}

void GlobalServiceTest::forcedSetsAlwaysNotify()
{
    Fixture f;
    QSignalSpy status(&f.global, &GlobalService::connectionStatusChanged);
    QSignalSpy active(&f.global, &GlobalService::proxyActiveChanged);
    // The same values as at the start, but with the force flag set, so each call notifies once.
    f.global.setConnectionStatus("Stopped", true);
    f.global.setProxyActive(false, true);
    QCOMPARE(status.count(), 1);
    QCOMPARE(active.count(), 1);
}

void GlobalServiceTest::pageSelectionSwitchesOnlyOnAnotherPage()
{
    // A press always notifies (the navigation marks it); only another page switches
    // (the main page closes what was pushed over it).
    PageSelection pages;
    QSignalSpy selected(&pages, &PageSelection::selectedChanged);
    QSignalSpy switched(&pages, &PageSelection::switched);
    // setSelected() on the current page is silent, while select() on the same page notifies. With
    // another page both calls raise both signals, so selected counts 0, 1, 2, 3 and switched 0, 0,
    // 1, 2.
    pages.setSelected(PageSelection::home);
    QCOMPARE(selected.count() + switched.count(), 0);
    pages.select(PageSelection::home);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(switched.count(), 0);
    pages.select(PageSelection::account);
    QCOMPARE(pages.selected(), int(PageSelection::account));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(switched.count(), 1);
    pages.setSelected(PageSelection::home);
    QCOMPARE(selected.count(), 3);
    QCOMPARE(switched.count(), 2);
}

void GlobalServiceTest::coreStatusIsRelayed()
{
    Fixture f;
    f.post("Starting");
    QCOMPARE(f.global.connectionStatus(), QStringLiteral("Starting"));
    QCOMPARE(f.global.proxyActive(), false);
    f.post("Started");
    QCOMPARE(f.global.proxyActive(), true);
    // Already active: only the text changes, no second event.
    f.global.setConnectionStatus("Starting");
    f.post("Started");
    f.post("");
    QCOMPARE(f.global.connectionStatus(), QStringLiteral("Started"));
    f.post("Stopping");
    f.post("Stopped");
    QCOMPARE(f.global.proxyActive(), false);
    // A second "Stopped" finds the proxy inactive already, so it may not publish another "2".
    f.post("Stopped");
    QTRY_COMPARE(f.phases, (QList<QString>{"1", "2"}));
    QCoreApplication::processEvents();
    QCOMPARE(f.phases.size(), 2);
}

void GlobalServiceTest::repeatedStatusNotifiesNobody()
{
    Fixture f;
    f.post("Starting");
    // Attached after the first report, so that only the repeated and the empty one are counted.
    QSignalSpy status(&f.global, &GlobalService::connectionStatusChanged);
    QSignalSpy active(&f.global, &GlobalService::proxyActiveChanged);
    f.post("Starting");
    f.post("");
    QCOMPARE(status.count(), 0);
    QCOMPARE(active.count(), 0);
}

void GlobalServiceTest::noStatusPortMeansNoRelay()
{
    FakeConnectivity connectivity;
    FakeCore *core = nullptr;
    GlobalService global(nullptr, [&](QObject *parent) {
        core = new FakeCore(parent);
        // Set inside the factory, before the service gets hold of the core and can ask for its
        // stream.
        core->withPort = false;
        return core;
    }, &connectivity);
    // Without a stream init() must still finish and return the service itself, not wait for a
    // status that cannot come.
    QCOMPARE(QCoro::waitFor(global.init()), &global);
    Q_EMIT core->stream.status("Started");
    QCOMPARE(global.connectionStatus(), QStringLiteral("Stopped"));
}

void GlobalServiceTest::eachLiveConnectionKindPublishesALogin()
{
    Fixture f;
    // Reports before the follow-up starts are not observed.
    Q_EMIT f.connectivity.changed({Connectivity::Kind::Wifi});
    QVERIFY(!f.connectivity.started);
    QTRY_VERIFY(f.connectivity.started);
    QCoreApplication::processEvents();
    QCOMPARE(f.logins, 0);

    QElapsedTimer clock;
    clock.start();
    Q_EMIT f.connectivity.changed({Connectivity::Kind::Wifi, Connectivity::Kind::Vpn});
    // One pass of the loop is enough to deliver queued calls but does not outlast the delay. The
    // two events, one for Wifi and one for Vpn, come only after it.
    QCoreApplication::processEvents();
    QCOMPARE(f.logins, 0);
    QTRY_COMPARE(f.logins, 2);
    QVERIFY(clock.elapsed() >= Timeouts::current().netLoginEventDelay.count());

    // "none" only logs: a report with it and one live kind publishes one event. Both
    // timers would start together, so their events arrive together.
    Q_EMIT f.connectivity.changed({Connectivity::Kind::None, Connectivity::Kind::Ethernet});
    // Waits for at least 3, so that a surplus event does not turn the wait into a timeout. After a
    // few more passes the exact count is checked.
    QTRY_VERIFY(f.logins >= 3);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f.logins, 3);
}

void GlobalServiceTest::reportsWithinTheDelayPublishOneRound()
{
    Fixture f;
    QTRY_VERIFY(f.connectivity.started);

    // Coming on-line in two steps: the round of the last report replaces the first.
    Q_EMIT f.connectivity.changed({Connectivity::Kind::Other});
    Q_EMIT f.connectivity.changed({Connectivity::Kind::Wifi, Connectivity::Kind::Vpn});
    QTRY_COMPARE(f.logins, 2);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f.logins, 2);
    QVERIFY(!f.global.connectivityRoundPending());

    // Going off-line before the round is due cancels it.
    Q_EMIT f.connectivity.changed({Connectivity::Kind::Ethernet});
    QVERIFY(f.global.connectivityRoundPending());
    // The pending flag has to fall at once, without waiting for the delay to run out.
    Q_EMIT f.connectivity.changed({Connectivity::Kind::None});
    QVERIFY(!f.global.connectivityRoundPending());
}

QTEST_GUILESS_MAIN(GlobalServiceTest)
#include "test_global_service.moc"

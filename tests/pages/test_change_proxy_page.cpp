// The node selection screen driven with the mouse: the rows a catalogue gives, the
// header's figure and bars, the switch a tap runs (connected, disconnected, refused,
// during a connect, logged out), the refresh toast, a page closed mid-switch, and both
// themes' screenshots.
#include "catalogue_fixtures.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "client_world.h"
#include "fake_backend.h"
#include "loopback.h"
#include "page_world.h"
#include "test_support.h"

#include "logic/model/delay_display.h"
#include "ui/pages/change_proxy/change_proxy_state.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/account/session_secrets.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QDir>
#include <QAccessible>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <qcoro/qcorosignal.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using nlohmann::ordered_json;

namespace {

// Serves whatever `catalogue` holds at the moment of the call, so a test changes the next fetch by
// editing that member, before load() or between two fetches.
struct FakeCatalogueBackend : CatalogueBackend {
    ordered_json catalogue;
    QCoro::Task<CatalogueReply> getConfigPath() override { co_return CatalogueReply{}; }
    QCoro::Task<CatalogueReply> fetchNodeList() override
    {
        co_return CatalogueReply{0, fixtures::envelopeOf(catalogue)};
    }
};

// A core that answers as the test says and records what it was asked, and when.
class FakeCore : public CoreService {
    Q_OBJECT
public:
    // The clock starts with the core, and both times below are milliseconds on it, so their
    // difference is the wait between start and switch.
    explicit FakeCore(QObject *parent) : CoreService(parent) { clock.start(); }

    bool startAnswer = true;
    bool selectAnswer = true;
    bool holdSelect = false; // the answer waits for release()
    // Holds "start" and "group:name" entries such as "select:US-auto" in the order asked, so one
    // comparison covers which calls were made, how many and in what order.
    QStringList calls;
    // -1 means the core has not been asked yet.
    qint64 startedAt = -1;
    qint64 selectedAt = -1;
    QElapsedTimer clock;

    // Wakes the switches that are waiting at this moment. A signal sent before the wait has begun
    // is lost, so a test first waits until the call appears in `calls`.
    void release() { Q_EMIT released(); }

    QCoro::Task<void> waitForInit() override { co_return; }
    ConnectionStatusStream *watchConnectionStatus() override { return &_stream; }
    // Reports "Started" before it returns true, so listeners learn of the new state ahead of the
    // caller. A refused start reports nothing.
    QCoro::Task<bool> start() override
    {
        calls << QStringLiteral("start");
        startedAt = clock.elapsed();
        if (startAnswer)
            Q_EMIT proxyStateReported(true, QStringLiteral("Started"));
        co_return startAnswer;
    }
    QCoro::Task<bool> setConfig(QString) override { co_return true; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<bool> stopCore() override { co_return true; }
    QCoro::Task<void> setSystemProxy() override { co_return; }
    QCoro::Task<void> clearSystemProxy() override { co_return; }
    // The call is noted before any waiting, which lets a test see that the switch is under way
    // while its answer is held.
    QCoro::Task<bool> selectOutbound(QString group, QString name) override
    {
        calls << group + QLatin1Char(':') + name;
        selectedAt = clock.elapsed();
        // The answer is read after the wait, so it is the value of selectAnswer at the time of
        // release.
        if (holdSelect)
            co_await qCoro(this, &FakeCore::released);
        co_return selectAnswer;
    }

Q_SIGNALS:
    void released();

private:
    ConnectionStatusStream _stream;
};

// US, JP, US, HK: three regions, the first US node naming its row.
ordered_json fourNodeCatalogue()
{
    // The US comes first here but its row is expected last, so the rows' order cannot be mistaken
    // for that of the catalogue. A row takes the part of the node name before the hyphen: "美国-洛杉矶"
    // gives 美国.
    return ordered_json::array({fixtures::node(1, "美国-洛杉矶", "US"), fixtures::node(2, "日本-东京", "JP"),
                                fixtures::node(3, "美国-纽约", "US"), fixtures::node(4, "香港-1", "HK")});
}

void saveScreenshot(QQuickView &view, const QString &name)
{
    // The pictures go to a folder beside the binary directory, which is created when it is
    // missing.
    const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    view.grabWindow().save(dir + QLatin1Char('/') + name);
}

} // namespace

// init() registers a fake user source and catalogue, then builds the controllers on them; load()
// shows the page. Tests set stored values, login and core answers first, then tap rows with the
// mouse and compare the core's calls, the stored choice and the toasts. Most of the page is
// reached by object name, its ChangeProxyState by type.
class ChangeProxyPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageWorld> _world;
    std::unique_ptr<fixtures::FakeUsers> _users;
    std::unique_ptr<FakeCatalogueBackend> _catalogue;
    std::unique_ptr<ProxyNodeController> _nodes;
    std::unique_ptr<UserController> _user;
    std::unique_ptr<QQuickView> _view;
    // Not owned here: the core is created with a parent by the factory in init(). The pointer is
    // cleared once the world has gone.
    FakeCore *_core = nullptr;

    QQuickItem *item(const QString &name) { return findItem(_view->contentItem(), name); }
    // The key is the region code, such as "US", or "auto" for the header row.
    QQuickItem *row(const QString &groupKey) { return item(QStringLiteral("proxyRow_") + groupKey); }
    // Null until the page exists, which load() allows for while it waits.
    ChangeProxyState *state() { return _view->rootObject()->findChild<ChangeProxyState *>(); }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centreOf(target));
    }
    QString stored(const char *key) { return SpUtil::getData<QString>(QLatin1String(key)); }
    // The texts of the rows below the header, top to bottom.
    QStringList regionRows()
    {
        // Entries read like "HK=香港". They come from the page's model and not from the drawn items,
        // whose positions are checked separately.
        QStringList out;
        for (const RegionRow &r : state()->regions()->rows())
            out << r.groupKey + QLatin1Char('=') + r.displayName;
        return out;
    }
    // Counts among the five bars signalBar0 to signalBar4; a bar that is not there counts as
    // unlit.
    int litBars(QQuickItem *rowItem)
    {
        int lit = 0;
        for (int i = 0; i < 5; ++i) {
            QQuickItem *bar = findItem(rowItem, QStringLiteral("signalBar%1").arg(i));
            if (bar && bar->property("lit").toBool())
                ++lit;
        }
        return lit;
    }

    // Waits for the login to finish, since a tap on a row without one leads to the login page and
    // not to a switch.
    void logIn()
    {
        LoginInfo info;
        info.token = QStringLiteral("token-page-test-0001");
        QCoro::waitFor(_user->setLogin(info));
        QVERIFY(_user->isLogin());
    }

    // Sets the connected state directly and leaves the core alone, so `calls` stays empty and a
    // tap is expected to ask for the switch without a start.
    void goOnline()
    {
        _world->global->setProxyActive(true);
        _world->global->setConnectionStatus(QStringLiteral("Started"));
    }

    // The screen on its page stack, its rows loaded and faded in.
    void load()
    {
        _view = std::make_unique<QQuickView>();
        // The engine has to be prepared before setSource(), which loads the QML at once.
        WindowSetup::prepareEngine(_view->engine());
        _view->setSource(QUrl::fromLocalFile(qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/tests/pages/change_proxy_host.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().value(0).toString()));
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        // The state object appears with the page and its rows later still, so both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(state() && state()->loaded(), 10000);
        QTRY_VERIFY(row(QStringLiteral("auto")) && row(QStringLiteral("auto"))->isVisible());
        // Drops toasts shown while loading, so a test sees those of its own actions.
        _world->events.forgetToasts();
    }

private Q_SLOTS:
    void init()
    {
        PageWorld::Options options;
        options.theme = ThemeManager::Dark;
        options.darkDesktop = true;
        options.secretStore = true;
        // Keeps a pointer to the core that the world creates, so tests can set its answers and
        // read its calls.
        options.core = [this](QObject *parent) { return _core = new FakeCore(parent); };
        _world = std::make_unique<PageWorld>(options);
        // The general limits come first, since the three lines after this one replace single
        // values among them.
        useShortTimeouts();
        // The wait between starting the core and switching, which the tap test measures.
        Timeouts::current().coreStartSettle = std::chrono::milliseconds(300);
        Timeouts::current().mirrorRequest = std::chrono::milliseconds(500);
        Timeouts::current().logoutSettle = std::chrono::milliseconds(10);
        _world->backend.setReply("GET", "/v1/auth/user", CannedReply{200, R"({"code":0,"data":{"id":7}})"});
        ClashApiService::setControllerOrigin(refusedOrigin()); // delay tests find no core

        _users = std::make_unique<fixtures::FakeUsers>();
        _catalogue = std::make_unique<FakeCatalogueBackend>();
        _catalogue->catalogue = fourNodeCatalogue();
        // The registry receives plain pointers; the unique_ptr members keep ownership. The fakes
        // are registered before the controllers are built and are destroyed after them.
        ServiceRegistry::put<UserSource>(_users.get());
        ServiceRegistry::put<CatalogueBackend>(_catalogue.get());
        fixtures::settleRegion(false);

        QCoro::waitFor(_world->global->listenCoreConnection());
        // By now the core must have been created; the tests use the pointer without checking it.
        QVERIFY(_core);

        _nodes = std::make_unique<ProxyNodeController>();
        const QString nowhere = refusedOrigin();
        // Both mirror addresses refuse connections, so the nodes on screen come from the fake
        // catalogue and not from the network.
        _nodes->setMirrorUrls(nowhere + QStringLiteral("/m1.json"), nowhere + QStringLiteral("/"));
        ServiceRegistry::put(_nodes.get());

        _user = std::make_unique<UserController>();
        ServiceRegistry::put(_user.get());
        // The same object under a second interface, so the account seen by the page and the
        // session used for backend requests cannot differ.
        ServiceRegistry::put<BackendSession>(_user.get());
    }

    void cleanup()
    {
        // The view goes first because the page uses the controllers, which in turn use the world
        // and the fakes destroyed after them.
        _view.reset();
        // A test may end while the store is still held. Releasing it and letting the event loop
        // settle allows waiting coroutines to finish while the user controller they belong to
        // still exists.
        FakeSecureStorage::instance().release();
        SETTLE();
        _user.reset();
        _nodes.reset();
        _world.reset();
        _core = nullptr;
        _catalogue.reset();
        _users.reset();
    }

    void rowsFollowTheCatalogueAndTheHeaderFallsBackToEighty()
    {
        load();
        QCOMPARE(regionRows(), (QStringList{"HK=香港", "JP=日本", "US=美国"}));
        // Drawn in that order, below the header.
        const qreal header = row(QStringLiteral("auto"))->mapToScene({0, 0}).y();
        qreal previous = header;
        for (const char *key : {"HK", "JP", "US"}) {
            QQuickItem *r = row(QLatin1String(key));
            QVERIFY2(r, key);
            // Scene coordinates make the positions comparable even where the items have different
            // parents.
            const qreal y = r->mapToScene({0, 0}).y();
            QVERIFY2(y > previous, key);
            previous = y;
            // Without a measured delay, a figure from 20 to 60.
            const int delay = r->property("delay").toInt();
            QVERIFY2(delay >= 20 && delay <= 60, qPrintable(QString::number(delay)));
            QCOMPARE(findItem(r, QStringLiteral("delayText"))->property("text").toString(),
                     QString::number(delay) + QStringLiteral("ms"));
            // A button for assistive technology, named as it reads.
            QCOMPARE(QQmlProperty(r, QStringLiteral("Accessible.role"), qmlContext(r)).read().toInt(),
                     int(QAccessible::Button));
            // Accessible is an attached property, which property() does not reach; QQmlProperty
            // finds it by name through the item's own QML context.
            QCOMPARE(QQmlProperty(r, QStringLiteral("Accessible.name"), qmlContext(r)).read().toString(),
                     findItem(r, QStringLiteral("rowName"))->property("text").toString());
        }

        QQuickItem *headerRow = row(QStringLiteral("auto"));
        // No delay has been measured for "auto", so the header shows its fixed figure, while the
        // regions above show one from 20 to 60.
        QCOMPARE(findItem(headerRow, QStringLiteral("delayText"))->property("text").toString(), QStringLiteral("80ms"));
        QCOMPARE(findItem(headerRow, QStringLiteral("delayText"))->property("color").value<QColor>(),
                 QColor::fromRgba(DelayDisplay::toneArgb(DelayDisplay::Tone::Green)));
        QCOMPARE(litBars(headerRow), 5);
        // Nothing stored: the automatic choice is lit, the regions are not.
        QCOMPARE(findItem(headerRow, QStringLiteral("selectionMarker"))->property("color").value<QColor>(),
                 QColor(0xFF00D4FF));
        QCOMPARE(findItem(row(QStringLiteral("US")), QStringLiteral("selectionMarker"))->property("color").value<QColor>(),
                 QColor(0xFF374151));
    }

    void headerFollowsTheMeasuredDelay_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bars");
        QTest::newRow("1.5 s, one bar") << 1500 << "1.5s" << 1;
        // One millisecond past the limit: the figure gives way to "-1", but one bar stays lit.
        // With no bars lit the header would look as it does while measuring.
        QTest::newRow("above 3 s") << 3001 << "-1" << 1;
        // Zero stands for a measurement still running, not for a very fast node.
        QTest::newRow("measuring") << 0 << "loading..." << 0;
        QTest::newRow("fast") << 120 << "120ms" << 5;
    }

    void headerFollowsTheMeasuredDelay()
    {
        QFETCH(int, delay);
        QFETCH(QString, text);
        QFETCH(int, bars);
        load();
        // A copy, so it still has the old figures when the rows are compared after the header has
        // changed.
        const std::vector<RegionRow> before = state()->regions()->rows();
        // 77 lies outside the 20 to 60 shown for unmeasured rows, so the US row cannot show it by
        // chance.
        _world->global->setNodeDelays({{QStringLiteral("auto"), delay}, {QStringLiteral("US-auto"), 77}});
        QQuickItem *headerRow = row(QStringLiteral("auto"));
        QTRY_COMPARE(findItem(headerRow, QStringLiteral("delayText"))->property("text").toString(), text);
        QCOMPARE(litBars(headerRow), bars);
        // Lit bars in the signal green, the others black at 20 % opacity.
        for (int i = 0; i < 5; ++i) {
            QQuickItem *bar = findItem(headerRow, QStringLiteral("signalBar%1").arg(i));
            QColor shown = bar->property("color").value<QColor>();
            // The colour as drawn is the bar's own alpha times the item's opacity. For an unlit
            // bar that is 20 % of 255, or 51.
            shown.setAlphaF(shown.alphaF() * bar->opacity());
            const QColor expected = i < bars ? state()->signalColor() : QColor(0, 0, 0, 51);
            // The alpha may be off by one, as it is rounded when converted from a fraction.
            QVERIFY2(shown.rgb() == expected.rgb() && std::abs(shown.alpha() - expected.alpha()) <= 1,
                     qPrintable(QStringLiteral("bar %1: %2 at alpha %3").arg(i).arg(shown.name()).arg(shown.alpha())));
        }
        // The region rows wait for the next rebuild of the page.
        QVERIFY(state()->regions()->rows() == before);
        // The rebuild after a refresh is what carries the measured 77 into the US row.
        click(item(QStringLiteral("topBarRefresh")));
        QTRY_COMPARE(row(QStringLiteral("US"))->property("delay").toInt(), 77);
    }

    void refreshSaysSoAtOnceAndAddsNewRegionsLast()
    {
        load();
        _catalogue->catalogue.push_back(fixtures::node(5, "德国-1", "DE"));
        // Fetched here first, so the controller already knows the new region when the page is
        // refreshed.
        QVERIFY(!QCoro::waitFor(_nodes->fetchProxyInfo(true)).isEmpty());
        click(item(QStringLiteral("topBarRefresh")));
        // Before the reload has run: the toast is already there.
        QCOMPARE(_world->events.lastToast().text, translate(QStringLiteral("节点刷新完成")));
        // By its code DE would come first. It is expected last because the rows already shown keep
        // their places and new regions are added after them.
        QTRY_COMPARE(regionRows(), (QStringList{"HK=香港", "JP=日本", "US=美国", "DE=德国"}));
    }

    void tapSwitchesAndStoresTheChoice_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("startAnswer");
        QTest::addColumn<bool>("selectAnswer");
        QTest::addColumn<bool>("emptyCatalogue");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("toast");
        const QStringList select{"select:US-auto"};
        // A disconnected tap starts the core and then switches; the order of the two entries is
        // part of the check.
        const QStringList startThenSelect{"start", "select:US-auto"};
        QTest::newRow("connected") << true << true << true << false << select << "切换成功";
        QTest::newRow("connected, refused") << true << true << false << false << select << "连接失败，请重试";
        QTest::newRow("disconnected") << false << true << true << false << startThenSelect << "切换成功";
        QTest::newRow("disconnected, refused") << false << true << false << false << startThenSelect << "连接失败，请重试";
        // When the start is refused no switch is asked for.
        QTest::newRow("core does not start") << false << false << true << false << QStringList{"start"} << "连接失败，请重试";
        // Not even a start is expected: the nodes are fetched beforehand, and an empty list ends
        // the sequence there.
        QTest::newRow("catalogue empty") << false << true << true << true << QStringList{} << "连接失败，请重试";
    }

    void tapSwitchesAndStoresTheChoice()
    {
        QFETCH(bool, connected);
        QFETCH(bool, startAnswer);
        QFETCH(bool, selectAnswer);
        QFETCH(bool, emptyCatalogue);
        QFETCH(QStringList, calls);
        QFETCH(QString, toast);
        logIn();
        if (connected)
            goOnline();
        _core->startAnswer = startAnswer;
        _core->selectAnswer = selectAnswer;
        load();
        // Emptied after load(), so there is still a row to tap.
        if (emptyCatalogue)
            _catalogue->catalogue = ordered_json::array(); // the fetch before the start finds nothing
        // Read before the tap, because the stored choice has to carry the figure the row was
        // showing.
        const int delay = row(QStringLiteral("US"))->property("delay").toInt();

        click(row(QStringLiteral("US")));
        // Waits through the loading toast until the final one is the latest.
        QTRY_COMPARE_WITH_TIMEOUT(_world->events.lastToast().text, translate(toast), 10000);
        QCOMPARE(_core->calls, calls);
        const bool switched = toast == QStringLiteral("切换成功");
        if (switched) {
            // Stored as name, tag and delay: with 45 on the row this is "美国,US-auto,45".
            QCOMPARE(stored("currentProxy"), QStringLiteral("美国,US-auto,%1").arg(delay));
            QCOMPARE(stored("currentProxyName"), QStringLiteral("US-auto"));
            QCOMPARE(state()->currentTag(), QStringLiteral("US-auto"));
            QTRY_COMPARE(findItem(row(QStringLiteral("US")), QStringLiteral("selectionMarker"))->property("color").value<QColor>(),
                         QColor(0xFF00D4FF));
        } else {
            // A failed switch stores nothing, so the automatic choice remains current and lit.
            QVERIFY(stored("currentProxy").isEmpty());
            QVERIFY(stored("currentProxyName").isEmpty());
            QCOMPARE(state()->currentTag(), QStringLiteral("auto"));
            QCOMPARE(findItem(row(QStringLiteral("US")), QStringLiteral("selectionMarker"))->property("color").value<QColor>(),
                     QColor(0xFF374151));
        }
        // True for the two cases in which the core really starts, whether or not it then accepts
        // the switch.
        if (!connected && startAnswer && !emptyCatalogue) {
            // Switched only once the core has had its settle time (300 ms; a coarse
            // timer may end up to 5 % early).
            QVERIFY2(_core->selectedAt - _core->startedAt >= 285,
                     qPrintable(QString::number(_core->selectedAt - _core->startedAt)));
            // Holds after a refused switch as well: the core that was started for it stays up.
            QVERIFY(_world->global->proxyActive());
        }
    }

    void headerTapChoosesTheAutomaticChoiceWithItsFigureNow()
    {
        logIn();
        goOnline();
        // Stored before load(), so the page opens with JP as the current choice and the tap is a
        // real change.
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("JP-auto"))));
        load();
        QCOMPARE(state()->currentTag(), QStringLiteral("JP-auto"));
        // Set once the page is up, so the stored 95 shows that the tap takes the header's figure
        // of that moment and not the 80 it had when it loaded.
        _world->global->setNodeDelays({{QStringLiteral("auto"), 95}});
        click(row(QStringLiteral("auto")));
        QTRY_COMPARE(_world->events.lastToast().text, translate(QStringLiteral("切换成功")));
        QCOMPARE(_core->calls, QStringList{"select:auto"});
        // The name is taken from the page's header, as it depends on the language.
        QCOMPARE(stored("currentProxy"), state()->header().value(QStringLiteral("displayName")).toString() +
                                             QStringLiteral(",auto,95"));
        QCOMPARE(stored("currentProxyName"), QStringLiteral("auto"));
    }

    void mainlandRowIsLitByItsGroup()
    {
        // Added before load(), which is when the page builds its rows. The mainland row has to be
        // recognised by its stored tag CN-auto.
        _catalogue->catalogue.push_back(fixtures::node(6, "中国大陆-1", "CN"));
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("CN-auto"))));
        load();
        QQuickItem *cn = row(QStringLiteral("CN"));
        QVERIFY(cn);
        QCOMPARE(findItem(cn, QStringLiteral("selectionMarker"))->property("color").value<QColor>(), QColor(0xFF00D4FF));
        QCOMPARE(findItem(row(QStringLiteral("auto")), QStringLiteral("selectionMarker"))->property("color").value<QColor>(),
                 QColor(0xFF374151));
    }

    void tapDuringAConnectOnlyShowsTheSpinner_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("starting") << "Starting";
        QTest::newRow("stopping") << "Stopping";
    }

    void tapDuringAConnectOnlyShowsTheSpinner()
    {
        QFETCH(QString, status);
        logIn();
        load();
        // Set after load(), so the page is complete and nothing but the status keeps the tap from
        // switching.
        _world->global->setConnectionStatus(status);
        QVERIFY(state()->isOperationInProgress());
        click(row(QStringLiteral("JP")));
        QTRY_COMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Loading);
        // Lets queued work run, then looks again: the tap must not take down the spinner, which
        // belongs to the connect under way.
        QCoreApplication::processEvents();
        QCOMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Loading); // its sequence takes it down
        QVERIFY(_core->calls.isEmpty());
        QVERIFY(stored("currentProxyName").isEmpty());
    }

    void loggedOutTapAsksToLogIn()
    {
        load();
        // Created before the click, since a spy sees only what is emitted after it.
        QSignalSpy asked(state(), &ChangeProxyState::loginRequested);
        click(row(QStringLiteral("HK")));
        // Compared without waiting: the toast has to appear within the click itself, while the
        // login page may take some time to open.
        QCOMPARE(_world->events.lastToast().text, translate(QStringLiteral("请先登录")));
        QCOMPARE(asked.size(), 1);
        QTRY_VERIFY(item(QStringLiteral("loginPage")) && item(QStringLiteral("loginPage"))->isVisible());
        QVERIFY(_core->calls.isEmpty());
        QVERIFY(stored("currentProxy").isEmpty());
    }

    void tapWhileTheStoreHasNotAnsweredWaits_data()
    {
        QTest::addColumn<bool>("pastTheLimit");
        QTest::newRow("within the store's time limit") << false;
        QTest::newRow("past the store's time limit") << true;
    }

    // A keyring prompt holds the stored session: a tap is told to wait, opens nothing
    // and switches nothing. Once the store answers, a tap switches as it should.
    void tapWhileTheStoreHasNotAnsweredWaits()
    {
        QFETCH(bool, pastTheLimit);
        using ms = std::chrono::milliseconds;
        // One millisecond makes the restore pass its limit nearly at once; one hour keeps it
        // within the limit for the whole test.
        Timeouts::current().secretStoreAnswer = pastTheLimit ? ms(1) : std::chrono::hours(1);
        Timeouts::current().secretStoreRetry = std::chrono::hours(1); // the answer itself brings it back
        FakeSecureStorage &store = FakeSecureStorage::instance();
        const QString token = QStringLiteral("token-page-keyring-0001");
        store.entries[SessionSecrets::tokenKey] = token;
        QCoro::waitFor(SpUtil::setMapData({{"id", "7"}, {"username", "keyring@example.com"}, {"is_login_uid", false}}));
        // Held before init() reads the session, so the restore stops at the token.
        store.hold();
        // Kept and not waited for, because it cannot finish while the store is held.
        auto restoring = _user->init();
        // Past the limit the controller marks the session as pending. Within it there is no such
        // mark yet, and the tap has to be told to wait all the same.
        if (pastTheLimit)
            QTRY_VERIFY(_user->sessionPending());
        QVERIFY(!_user->isLogin());
        // Connected, so that only the missing session can keep the first tap from switching.
        goOnline();
        load();
        QSignalSpy asked(state(), &ChangeProxyState::loginRequested);
        click(row(QStringLiteral("JP")));
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("正在登录，请稍候..."))});
        QCOMPARE(asked.size(), 0);
        QVERIFY(!item(QStringLiteral("loginPage")));
        QVERIFY(_core->calls.isEmpty());
        QVERIFY(stored("currentProxyName").isEmpty());

        store.release();
        QTRY_VERIFY(_user->isLogin());
        QCOMPARE(_user->authorization(), token);
        // The restore can finish now. Waiting for it here keeps its coroutine from running on into
        // the cleanup.
        QCoro::waitFor(std::move(restoring));
        // Clears the request to wait, so the messages checked below belong to the second tap.
        _world->events.forgetToasts();
        click(row(QStringLiteral("JP")));
        QTRY_COMPARE(stored("currentProxyName"), QStringLiteral("JP-auto"));
        QCOMPARE(_core->calls, QStringList{"select:JP-auto"});
        QTRY_VERIFY(_world->events.messages().contains(translate(QStringLiteral("切换成功"))));
        QCOMPARE(asked.size(), 0);
    }

    void closingThePageMidSwitchTakesTheSpinnerDown()
    {
        logIn();
        goOnline();
        _core->holdSelect = true;
        load();
        click(row(QStringLiteral("JP")));
        // The core has been asked and holds its answer; only now can closing the page fall into
        // the middle of the switch.
        QTRY_COMPARE(_core->calls, QStringList{"select:JP-auto"});
        QCOMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Loading);
        _view.reset(); // the page is disposed while the core is asked
        _core->release();
        // The spinner is taken down though its page has gone. The core's answer was yes, but a
        // switch whose page closed before the answer stores nothing.
        QTRY_COMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Dismiss);
        QVERIFY(stored("currentProxyName").isEmpty());
    }

    void screenshotsInBothThemes()
    {
        _catalogue->catalogue.push_back(fixtures::node(6, "中国大陆-1", "CN"));
        _catalogue->catalogue.push_back(fixtures::node(7, "Nowhere-1", "ZZ")); // no flag: the generic picture
        // Set before load(), as the region rows take their delays when they are built. The values
        // give the pictures fast, slower and very slow rows and one still measuring; ZZ has none.
        _world->global->setNodeDelays({{QStringLiteral("auto"), 42}, {QStringLiteral("HK-auto"), 350},
                                {QStringLiteral("JP-auto"), 700}, {QStringLiteral("US-auto"), 1500},
                                {QStringLiteral("CN-auto"), 0}});
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("JP-auto"))));
        load();
        // Waits for the fade-in to end, so the picture does not show half-transparent rows.
        QTRY_COMPARE(item(QStringLiteral("changeProxyBody"))->opacity(), 1.0);
        saveScreenshot(*_view, QStringLiteral("node_screen_dark.png"));
        // The page's corner serves as a sample of the background: once it differs from the dark
        // one, the light theme has been drawn and the second picture can be taken.
        const QRgb darkCorner = _view->grabWindow().pixel(2, 2);

        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Light)));
        QTRY_VERIFY(_view->grabWindow().pixel(2, 2) != darkCorner);
        saveScreenshot(*_view, QStringLiteral("node_screen_light.png"));
    }
};

// The moc file is included after this because FakeCore and the test class are both Q_OBJECT types
// defined in this source file.
QTEST_MAIN(ChangeProxyPageTest)
#include "test_change_proxy_page.moc"

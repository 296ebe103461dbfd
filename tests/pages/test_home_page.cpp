// The home screen in the real main window: the node card's rules (stored choice,
// flags, the generic picture), the web-site link the remote configuration asks for,
// the connect button's look following the status, a logged-out press opening the
// log-in page, and screenshots of the screen stopped, starting and started.
#include "page_world.h"
#include "test_support.h"
#include "client_world.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "window_driver.h"

#include "logic/backend/http_utils.h"
#include "fake_backend.h"
#include "logic/model/node_card.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/account/user_controller.h"
#include "logic/connection/startup_connect.h"
#include "logic/prefs/pref_keys.h"
#include "logic/account/session_secrets.h"
#include "logic/translation/all_translations.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs the real QML page against a faked backend, secret store and set of services, and judges it
// by looking up items by name. A test first puts preferences, replies or registered services in
// place, then calls load() if it needs the page, changes the connection status or presses the
// button, and waits for the screen to follow. The world and window are rebuilt around each test
// row, while the fake secret store and the time limits are reached through static accessors, so
// the session tests set them anew before use.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

using Json = nlohmann::ordered_json;

// Builds the remote configuration's reply: val "1.2.10" gives
// {"code":0,"data":[{"name":"show_client_version","val":"1.2.10"}]}. An empty val still yields the
// entry, with an empty string in it.
CannedReply clientVersion(const std::string &val)
{
    CannedReply reply;
    reply.body = Json{{"code", 0}, {"data", Json::array({Json{{"name", "show_client_version"}, {"val", val}}})}}.dump();
    return reply;
}

} // namespace

class HomePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    // Declared after _world, so it is destroyed first even if cleanup() did not get that far.
    MainWindowFixture _window;

    // Searches afresh on each call, because the page creates and removes items as the status
    // changes. A null result means the item is absent, and tests use it as such.
    QQuickItem *item(const char *name) { return _window.item(name); }
    // Whatever the page reads while starting, such as stored choices and canned replies, has to be
    // set before this call.
    void load()
    {
        QVERIFY(_window.open());
        QTRY_VERIFY(item("homePage"));
    }
    void screenshot(const QString &name) { _window.screenshot(name); }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so no row inherits another's world. The
    // application version is process-wide and is what the announced version gets compared with.
    void init()
    {
        _world = std::make_unique<PageWorld>();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.9"));
    }
    // Runs after the test function has returned, when its local objects are already gone. The
    // window closes before the world whose services its page uses.
    void cleanup()
    {
        _window.close();
        _world.reset();
    }

    // The stored text must split into exactly three parts at commas; otherwise the default title
    // and no flag apply. The title comes from the first part. The flag comes from the second:
    // "auto" gives none, "US-auto" gives US, and other text gives CN.
    void nodeCardRules_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("pictured"); // the flag pictures include this country
        QTest::newRow("nothing stored") << QString() << "智能节点" << "" << false;
        QTest::newRow("automatic") << "智能链接,auto,80" << "智能链接" << "" << false;
        QTest::newRow("region group") << "美国,US-auto,42" << "美国" << "US" << true;
        QTest::newRow("two parts only") << "美国,US-auto" << "智能节点" << "" << false;
        // Title and flag are worked out separately: this name turns into the mainland's title,
        // while the tag still gives HK.
        QTest::newRow("film and TV") << "影音-HK,HK-auto,42" << "中国大陆" << "HK" << true;
        // The reverse case: "-01" is dropped from the name to leave the title, but "hk01" lacks
        // the "-auto" ending, so the flag falls back to CN.
        QTest::newRow("other tag: the mainland") << "香港-01,hk01,42" << "香港" << "CN" << true;
        QTest::newRow("commas in the name") << "a,b,c,d" << "智能节点" << "" << false;
        // An empty part still counts, so this is three parts and not two; the empty tag then takes
        // the CN fallback.
        QTest::newRow("empty tag") << "美国,,42" << "美国" << "CN" << true;
        // A code can be derived without a picture existing for it. This row and the next keep
        // their flagCode but must show the generic picture.
        QTest::newRow("one-letter region") << "X,X-auto,42" << "X" << "X" << false;
        QTest::newRow("unknown country") << "Atlantis,ZZ-auto,42" << "Atlantis" << "ZZ" << false;
    }

    void nodeCardRules()
    {
        QFETCH(QString, stored);
        QFETCH(QString, title);
        QFETCH(QString, flag);
        QFETCH(bool, pictured);
        // A null value stands for a missing preference. Here "auto" replaces it, which has a
        // single part and so gives the default card; on screen the key is really left unset.
        const NodeCard card = NodeCard::fromStored(stored.isNull() ? QStringLiteral("auto") : stored);
        QCOMPARE(NodeCard::getTitle(card.title), title);
        QCOMPARE(card.flagCode, flag);

        // On screen: the flag when there is a picture for it, else the generic one.
        if (!stored.isNull())
            QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxy"), stored));
        load();
        QCOMPARE(item("nodeTitle")->property("text").toString(), translate(title));
        const QString flagUrl = item("proxyNodeView")->property("flagUrl").toString();
        // The address uses the lower-case code, so US becomes qrc:/flags/us.svg. For ZZ it must be
        // empty, not a path to a picture that does not exist.
        QCOMPARE(flagUrl, pictured ? QStringLiteral("qrc:/flags/%1.svg").arg(flag.toLower()) : QString());
        QCOMPARE(item("genericPicture")->isVisible(), !pictured);
        QCOMPARE(item("flagPicture")->isVisible(), pictured);
        if (pictured) {
            QCOMPARE(item("flagPicture")->property("status").toInt(), 1); // Image.Ready: the round flag was made
            if (flag == QLatin1String("US"))
                screenshot(QStringLiteral("home_node_card_flag.png"));
        }
    }

    void webSiteLinkFollowsTheAnnouncedVersion_data()
    {
        QTest::addColumn<QByteArray>("announced");
        QTest::addColumn<bool>("shown");
        // Parts must compare as numbers: 10 is above 9, whereas as text "1.2.10" would sort before
        // "1.2.9".
        QTest::newRow("newer") << QByteArray("1.2.10") << true;
        QTest::newRow("same") << QByteArray("1.2.9") << false;
        QTest::newRow("older") << QByteArray("1.2.8") << false;
        // Two parts do not make a usable version, so the link stays hidden, as it does for an
        // empty value.
        QTest::newRow("not a version") << QByteArray("1.2") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }

    void webSiteLinkFollowsTheAnnouncedVersion()
    {
        QFETCH(QByteArray, announced);
        QFETCH(bool, shown);
        _world->backend.setReply("GET", "/v2/config", clientVersion(announced.toStdString()));
        load();
        QTRY_VERIFY(!_world->backend.journal().empty());
        if (shown)
            QTRY_VERIFY(item("webSiteLink")->isVisible());
        // A hidden link proves little right after load(), since the reply may not be in yet.
        // Waiting for the running version to be stored puts the final check later.
        QTRY_COMPARE(SpUtil::getData<QString>(QStringLiteral("version")), QStringLiteral("1.2.9"));
        QCOMPARE(item("webSiteLink")->isVisible(), shown);
    }

    // Sets the status directly, so no connect sequence runs and each look can be held for its
    // screenshot.
    void buttonLooksFollowTheStatus()
    {
        load();
        screenshot(QStringLiteral("home_stopped_light.png"));
        _world->global->setConnectionStatus(QStringLiteral("Starting"));
        QTRY_VERIFY(item("progressRing"));
        screenshot(QStringLiteral("home_starting_light.png"));
        _world->global->setConnectionStatus(QStringLiteral("Started"));
        QTRY_VERIFY(item("rippleClock"));
        // Checked without a retry: once the clock exists, the ring must already be gone.
        QVERIFY(!item("progressRing"));
        screenshot(QStringLiteral("home_started_light.png"));

        // The theme changes while the status stays "Started", so the button has to swap its clock
        // without a status signal.
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
        QTRY_VERIFY(item("homeClock"));
        screenshot(QStringLiteral("home_started_dark.png"));
        _world->global->setConnectionStatus(QStringLiteral("Stopping"));
        QTRY_VERIFY(item("progressRing"));
        screenshot(QStringLiteral("home_stopping_dark.png"));
        _world->global->setConnectionStatus(QStringLiteral("Stopped"));
        QTRY_VERIFY(!item("rippleClock"));
        screenshot(QStringLiteral("home_stopped_dark.png"));
        // An exact 260 means the cap is in force, which takes a window at least 325 wide (0.8 ×
        // 325 = 260).
        QCOMPARE(item("connectionBtn")->width(), 260.0); // 0.8 of the window, at most 260
    }

    // In light mode the page lies on the palette's page background, on which the white
    // node card stands out; in dark mode the backdrop's gradient covers it.
    void pageLiesOnThePaletteBackground()
    {
        load();
        QQuickItem *page = item("homePage");
        QQuickItem *card = item("proxyNodeView");
        QVERIFY(page && card);
        screenshot(QStringLiteral("home_light.png"));
        // A point near the page's corner, clear of the card. Scene coordinates serve directly as
        // pixels of the grabbed image, which holds at a device pixel ratio of 1.
        const QPoint bare = page->mapToScene(QPointF(4, 4)).toPoint();
        // The pixel shows what was really painted, and the property below shows that the colour is
        // the page's own.
        QCOMPARE(QColor(_window.view->grabWindow().pixel(bare)), QColor(0xFFF6F8FA));
        QCOMPARE(page->property("color").value<QColor>(), QColor(0xFFF6F8FA));
        // Samples 30 pixels inside the card's right edge at mid-height: for a width of 300 that is
        // 120 to the right of the centre.
        const QColor cardFace(_window.view->grabWindow().pixel(centreOf(card) + QPoint(int(card->width() / 2) - 30, 0)));
        QVERIFY2(cardFace != QColor(0xFFF6F8FA), qPrintable(cardFace.name()));

        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
        // Full transparency is what lets the backdrop show through.
        QTRY_COMPARE(page->property("color").value<QColor>().alpha(), 0);
    }

    void loggedOutPressOpensTheLogInPage()
    {
        load();
        QQuickItem *button = item("connectionBtn");
        QTest::mouseClick(_window.view.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(item("loginPage"));
        QCOMPARE(_world->global->connectionStatus(), QStringLiteral("Stopped"));
        // Compares the whole list, so a second toast would fail the test as well.
        QCOMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("请先登录"))});
    }

    void pressWhileTheStoreHasNotAnsweredWaits_data()
    {
        QTest::addColumn<bool>("pastTheLimit");
        QTest::newRow("within the store's time limit") << false;
        QTest::newRow("past the store's time limit") << true;
    }

    // A keyring prompt holds the stored session: the press is told to wait and opens
    // nothing. Once the store answers, the session is back and a press connects.
    void pressWhileTheStoreHasNotAnsweredWaits()
    {
        QFETCH(bool, pastTheLimit);
        using ms = std::chrono::milliseconds;
        // One hour cannot run out during the test, while 1 ms runs out almost at once and leaves
        // the session pending. The press must behave alike in both cases.
        Timeouts::current().secretStoreAnswer = pastTheLimit ? ms(1) : std::chrono::hours(1);
        Timeouts::current().secretStoreRetry = std::chrono::hours(1); // the answer itself brings it back
        FakeSecureStorage &store = FakeSecureStorage::instance();
        store.reset(true);
        ServiceRegistry::put<SecureStorage>(&store);
        const QString token = QStringLiteral("token-home-keyring-0001");
        store.entries[SessionSecrets::tokenKey] = token;
        QCoro::waitFor(SpUtil::setMapData({{"id", "7"}, {"username", "keyring@example.com"}, {"is_login_uid", false}}));
        // Held after the token is stored but before init(), so that the read starts and then stays
        // unanswered.
        store.hold();
        UserController user;
        // The registry is given the address of a local object, under both types, so nothing may
        // use these entries once the test returns.
        ServiceRegistry::put(&user);
        ServiceRegistry::put<BackendSession>(&user);
        // Started but not awaited: under the one-hour limit, waiting here would block before
        // release() is reached.
        auto restoring = user.init();
        if (pastTheLimit)
            QTRY_VERIFY(user.sessionPending());
        QVERIFY(!user.isLogin());
        // Together with the line above, this tells "not known yet" from "logged out", which would
        // open the log-in page.
        QVERIFY(user.sessionBeingRead());

        load();
        _world->events.forgetToasts();
        QStringList statuses;
        // Declared after statuses and so destroyed before it, which cuts the connection before the
        // list it writes to disappears.
        QObject watcher;
        connect(_world->global.get(), &GlobalService::connectionStatusChanged, &watcher,
                [this, &statuses] { statuses << _world->global->connectionStatus(); });
        QQuickItem *button = item("connectionBtn");
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        _window.clickAt(centre);
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("正在登录，请稍候..."))});
        QVERIFY(!item("loginPage"));
        // The record also catches a brief "Starting" that had already fallen back to "Stopped",
        // which the next check alone would miss.
        QVERIFY(statuses.isEmpty());
        QCOMPARE(_world->global->connectionStatus(), QStringLiteral("Stopped"));

        store.release();
        QTRY_VERIFY(user.isLogin());
        QCOMPARE(user.authorization(), token);
        QVERIFY(!user.sessionBeingRead());
        // Lets the restoring coroutine finish while user still exists.
        QCoro::waitFor(std::move(restoring));

        // Now the press runs the connect sequence (here without a core, so it fails).
        _world->events.forgetToasts();
        _window.clickAt(centre);
        // Looks in the record because "Starting" may pass too quickly to be polled. It also has to
        // come before the next check, as the status was "Stopped" before the press too.
        QTRY_VERIFY(statuses.contains(QStringLiteral("Starting")));
        QTRY_COMPARE(_world->global->connectionStatus(), QStringLiteral("Stopped"));
        QVERIFY(!item("loginPage"));
        const QStringList messages = _world->events.messages();
        // The failed connect may show messages of its own, so just these two are ruled out.
        QVERIFY2(!messages.contains(translate(QStringLiteral("正在登录，请稍候..."))) &&
                     !messages.contains(translate(QStringLiteral("请先登录"))),
                 qPrintable(messages.join(QLatin1Char('|'))));
        QTRY_VERIFY(clientSettled());
        // Closed here and not left to cleanup(), which runs after user has been destroyed.
        _window.close();
    }

    void connectWhenStartedWaitsForTheSession_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::newRow("switched on") << true;
        QTest::newRow("switched off") << false;
    }

    // "Connect when started" while the secret store still holds the stored session back:
    // nothing runs (no log-in page, no "please log in"); once the session is read, the
    // connect sequence runs once (here without a core, so it ends "Stopped"). Off, nothing.
    void connectWhenStartedWaitsForTheSession()
    {
        QFETCH(bool, switchedOn);
        // With both limits at an hour, no timer can end the wait, so release() is what moves the
        // session on.
        Timeouts::current().secretStoreAnswer = std::chrono::hours(1);
        Timeouts::current().secretStoreRetry = std::chrono::hours(1);
        FakeSecureStorage &store = FakeSecureStorage::instance();
        store.reset(true);
        ServiceRegistry::put<SecureStorage>(&store);
        store.entries[SessionSecrets::tokenKey] = QStringLiteral("token-autoconnect-0001");
        QCoro::waitFor(SpUtil::setMapData({{"id", "7"}, {"username", "auto@example.com"}, {"is_login_uid", false}}));
        QVERIFY(QCoro::waitFor(SpUtil::setData(PrefKeys::connectOnStart, switchedOn)));
        store.hold();
        UserController user;
        ServiceRegistry::put(&user);
        ServiceRegistry::put<BackendSession>(&user);
        auto restoring = user.init();
        QVERIFY(user.sessionBeingRead());

        QStringList statuses;
        QObject watcher;
        connect(_world->global.get(), &GlobalService::connectionStatusChanged, &watcher,
                [this, &statuses] { statuses << _world->global->connectionStatus(); });
        // This test opens no window: the outcome is read from statuses, toasts and the finished
        // signal. The spy is attached before start() so that an early finish would be counted.
        StartupConnect autoConnect(&user);
        QSignalSpy ran(&autoConnect, &StartupConnect::finished);
        _world->events.forgetToasts();
        autoConnect.start();
        // Gives queued work a chance to run, so that the empty lists below mean something.
        QCoreApplication::processEvents();
        QVERIFY(statuses.isEmpty());
        QVERIFY(_world->events.messages().isEmpty());

        store.release();
        QTRY_VERIFY(user.isLogin());
        QCoro::waitFor(std::move(restoring));
        if (switchedOn) {
            // Allows 10 seconds instead of the usual 5, since the connect sequence has to run to
            // its failure first.
            QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 1, 10000);
            QVERIFY(statuses.contains(QStringLiteral("Starting")));
            QTRY_COMPARE(_world->global->connectionStatus(), QStringLiteral("Stopped"));
            // Once per run: a later change of session starts nothing more.
            statuses.clear();
            // Emits the signal by hand, without a real log-out, to show that the finished run does
            // not react again.
            Q_EMIT user.isLoginChanged();
            QCoreApplication::processEvents();
            QVERIFY(statuses.isEmpty());
            QCOMPARE(ran.size(), 1);
        } else {
            QCoreApplication::processEvents();
            QVERIFY(statuses.isEmpty());
            // Switched off, the run is skipped altogether: finished is not emitted even though the
            // session is now there.
            QCOMPARE(ran.size(), 0);
        }
        QTRY_VERIFY(clientSettled());
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(HomePageTest)
#include "test_home_page.moc"

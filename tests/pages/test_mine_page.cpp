// The account page in the real main window, driven with the mouse: the links mode
// the remote configuration switches on, the account card (name, copy, log-in and
// log-out), the account deletion, the menu rows, the drifting background and its
// clock, against a loopback backend and a recording core.
#include "page_world.h"
#include "test_support.h"
#include "client_world.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "window_driver.h"

#include "build_settings.h"
#include "fake_backend.h"
#include "logic/model/login_info.h"
#include "ui/pages/mine/mine_page_backdrop.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

// Each test runs against its own PageWorld: init builds the world, the recording core and a
// UserController, and cleanup takes them down in an order that lets requests finish first. A test
// sets canned replies, signs in, and then calls openAccountPage, since the page asks the backend
// while it opens. From there clicks go in through the window, and results are read from item
// properties, the backend's journal, the recorded toasts and links, and the core's stop count.
// Results that arrive later are awaited with the QTRY macros; that nothing happened is checked
// after the event queue has been processed.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

using Json = nlohmann::ordered_json;

// Sets only the body, so status, content type and the hold flag keep the defaults of CannedReply.
CannedReply jsonReply(const Json &body)
{
    CannedReply reply;
    reply.body = body.dump();
    return reply;
}

// Takes a Json value rather than a string, so a row can also send a number, such as 110, where the
// check expects text.
Json versionEntry(const Json &val) { return Json{{"name", "show_client_version"}, {"val", val}}; }

// The token of the session signIn creates. Finding it in a request header shows the old session
// sent it; finding another one in loginInfo() shows that session has been replaced.
const QString kToken = QStringLiteral("tk-account-under-test");

} // namespace

// Qt Test runs every private slot as a test and takes its rows from the slot of the same name
// ending in _data. Helpers therefore stay above the slots section, or they would be run as tests
// themselves.
class MinePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    // Set by the factory init hands to PageWorld. This pointer does not own the core, and as a
    // QPointer it turns null once the core is destroyed.
    QPointer<RecordingCore> _core;
    // Created in init and deleted in cleanup, which makes the fixture its owner.
    QPointer<UserController> _user;
    MainWindowFixture _window;
    TableTranslator _translator;
    QString _locale;

    QQuickItem *item(const char *name) { return _window.item(name); }
    // False both for an item that does not exist and for one that is hidden, itself or through a
    // parent. A test that needs to know the item is gone asks item() instead.
    bool shown(const char *name)
    {
        QQuickItem *target = item(name);
        return target && target->isVisible();
    }
    // Checks visibility first, so a missing item fails with its name rather than with a click into
    // nowhere. On failure QVERIFY2 returns from this helper only, not from the calling test.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), name);
        _window.clickAt(centreOf(target));
    }
    // The item has to exist already: the result of item() is used without a null check.
    QString text(const char *name) { return item(name)->property("text").toString(); }
    // Counts from the last clearJournal on, or from the start of the test. openAccountPage clears
    // the journal, so later counts leave out what the home page sent at start-up.
    int requests(const std::string &method, const std::string &path)
    {
        int count = 0;
        for (const RecordedRequest &r : _world->backend.journal())
            count += r.method == method && r.path == path;
        return count;
    }
    // Also true before a request has been sent at all. Waits for an answer therefore join it with
    // a request count, as in "count is 3 and idle".
    bool idle() { return HttpUtils::getInstance()->pendingRequests() == 0; }

    // The user record the backend answers from now on; no name: a record without one.
    void answerUser(std::optional<std::string> username)
    {
        Json data{{"id", "user-7"}, {"is_vip", 1}, {"source", "US"}};
        // Without a name the key is left out altogether, which is a different record from one
        // holding an empty name.
        if (username)
            data["username"] = *username;
        _world->backend.setReply("GET", "/v1/auth/user", jsonReply(Json{{"code", 0}, {"data", data}}));
    }
    // A session as a login would leave it: a device session or a named account.
    void signIn(bool device, std::optional<std::string> username = std::string("someone@example.com"))
    {
        // The reply is in place before the session exists, so whichever request for the user
        // record comes first already finds this one.
        answerUser(username);
        LoginInfo info;
        info.id = QStringLiteral("7");
        info.token = kToken;
        info.isLoginUid = device;
        // setLogin is a coroutine. Blocking until it ends means the checks below, and the test
        // that follows, see the finished session.
        QCoro::waitFor(_user->setLogin(info));
        QVERIFY(_user->isLogin());
        QCOMPARE(_user->isLoginUid(), device);
    }
    void load()
    {
        QVERIFY(_window.open());
        QTRY_VERIFY(item("homePage"));
    }
    // The main window on the account page, its entrance over and its start-up requests
    // answered.
    void openAccountPage()
    {
        load();
        QTRY_VERIFY(requests("GET", "/v2/config") > 0 && idle()); // the home page's own check
        // Done only once the home page's request is answered. The wait below can then ask for
        // exactly one configuration request, the account page's own.
        _world->backend.clearJournal();
        click("mineButton");
        QTRY_VERIFY(item("minePage"));
        // The user record may be asked for more than once, so only its lower bound is fixed. The
        // idle part makes sure the answers are in before a test looks at the page.
        QTRY_VERIFY(requests("GET", "/v2/config") == 1 && requests("GET", "/v1/auth/user") >= 1 && idle());
        QQuickItem *page = item("minePage");
        // These three properties end at 1.0 when the entrance is over. Clicks are aimed at the
        // centre of an item as it lies at that moment, so a row still moving could be missed.
        QTRY_COMPARE(page->property("menuTwo").toDouble(), 1.0);
        QTRY_COMPARE(page->property("fade").toDouble(), 1.0);
        QTRY_COMPARE(item("headerView")->property("slide").toDouble(), 1.0);
        // Drops the toasts of the opening, so tests can compare the whole message list with just
        // what their own action caused.
        _world->events.forgetToasts();
    }
    void setDark()
    {
        // The setter is awaited first, then the binding in the page: the stored mode and the drawn
        // background do not have to change in the same step.
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
        QTRY_VERIFY(item("mineBackdrop")->property("dark").toBool());
    }
    // What the window shows inside the about row's card, right of its label: the card.
    QColor cardColour()
    {
        // The point lies at 65 % of the row's width and half its height. Its scene position is
        // used directly as a pixel position in the grabbed image, which fits a device pixel ratio
        // of 1.
        QQuickItem *row = item("menuAbout");
        return QColor(_window.view->grabWindow().pixel(row->mapToScene(QPointF(row->width() * 0.65, row->height() / 2)).toPoint()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The texts as the app shows them: through the table, in Chinese.
        _locale = activeLocale();
        setActiveLocale(QStringLiteral("zh_CN"));
        // The application does not take ownership of a translator, so the member has to stay alive
        // until cleanupTestCase removes it.
        QCoreApplication::installTranslator(&_translator);
    }
    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&_translator);
        // Locale and translator belong to the whole process, so the locale found at the start is
        // put back.
        setActiveLocale(_locale);
    }
    void init()
    {
        PageWorld::Options options;
        // The world calls this to make its core. Keeping the pointer in _core is what lets tests
        // count stops later.
        options.core = [this](QObject *parent) -> CoreService * {
            _core = new RecordingCore(parent);
            return _core;
        };
        _world = std::make_unique<PageWorld>(options);
        // Cuts the settling time after core initialisation to 1 ms, so that it does not add up
        // over all the rows.
        Timeouts::current().coreInitSettle = std::chrono::milliseconds(1);
        // linksMode changes this process-wide value, so it is set afresh before every row.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.9"));
        // Awaited before _core is checked, because the check relies on the factory having run by
        // then.
        QCoro::waitFor(_world->global->listenCoreConnection());
        QVERIFY(_core);
        _user = new UserController();
        // Captures the bare Global pointer. That holds because cleanup deletes the controller
        // before it resets the world that owns Global.
        _user->stopCoreHook = [global = _world->global.get()] { return global->stopCoreQuietly(); }; // as at start-up
        ServiceRegistry::put(_user.data());
        // The same object is registered a second time under its BackendSession type, so code
        // looking up either type reaches one session.
        ServiceRegistry::put<BackendSession>(_user.data());
    }
    void cleanup()
    {
        // The order matters: the window goes first, since its pages use the controller, then the
        // controller, and the world last.
        _window.close();
        delete _user;
        // Requests and secure storage operations still under way need the world's backend and
        // services, so they get up to 10 seconds to finish before the world is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(idle() && FakeSecureStorage::instance().pending == 0, 10000);
        _world.reset();
    }

    // The middle colour is the same at both ends of t, so within one theme only the two outer
    // colours drift.
    void backgroundColours_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("middle");
        QTest::addColumn<quint32>("last");
        // t = 0: the first colour halfway from A to B, the last 0.8 of the way from C to
        // D; t = 1 the other way round. Halves round away from zero.
        QTest::newRow("dark, t=0") << 0.0 << true << 0xFF241F4Eu << 0xFF1A1F2Eu << 0xFF152545u;
        QTest::newRow("dark, t=1") << 1.0 << true << 0xFF291D5Eu << 0xFF1A1F2Eu << 0xFF132B4Fu;
        QTest::newRow("light, t=0") << 0.0 << false << 0xFFEBECF9u << 0xFFFFFFFFu << 0xFFFDE7EAu;
        QTest::newRow("light, t=1") << 1.0 << false << 0xFFF0E8F7u << 0xFFFFFFFFu << 0xFFFEECE6u;
    }

    void backgroundColours()
    {
        QFETCH(double, t);
        QFETCH(bool, dark);
        QFETCH(quint32, first);
        QFETCH(quint32, middle);
        QFETCH(quint32, last);
        const auto colours = MinePageBackground::colours(t, dark);
        // Compared as hexadecimal text, so a failure prints the colours in the notation of the
        // table above.
        QCOMPARE(QString::number(colours[0], 16), QString::number(first, 16));
        QCOMPARE(QString::number(colours[1], 16), QString::number(middle, 16));
        QCOMPARE(QString::number(colours[2], 16), QString::number(last, 16));

        // The drawn gradient runs corner to corner through these stops; the phase is
        // eased in and out, so its ends are the ends of t.
        const Backdrop::Shapes shapes = MinePageBackground::paint(t, dark, 400, 300);
        QCOMPARE(shapes.size(), size_t(1));
        const Backdrop::Paint &paint = shapes[0].paint;
        QCOMPARE(paint.start, QPointF(0, 0));
        QCOMPARE(paint.end, QPointF(400, 300));
        // The corners are sampled through the paint, which checks stops and geometry together: (0,
        // 0) must give the first colour exactly and (400, 300) the last.
        QCOMPARE(paint.colorAt(QPointF(0, 0)), first);
        QCOMPARE(paint.colorAt(QPointF(400, 300)), last);
        QCOMPARE(paint.stops[1].position, 0.6);
        QCOMPARE(paint.stops[1].color, middle);
    }

    // Taken together the rows fix a walk through the entries in order: other names and empty
    // values are passed over, a value that is no version stops the walk, and a newer version found
    // before that still counts.
    void linksMode_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("shown");
        // Builds a whole reply body. The code defaults to 0, and only the last row passes another
        // one.
        auto config = [](Json data, int code = 0) { return QByteArray::fromStdString(Json{{"code", code}, {"data", data}}.dump()); };
        QTest::newRow("equal") << "1.0.9" << config({versionEntry("1.0.9")}) << false;
        QTest::newRow("lower") << "1.0.9" << config({versionEntry("1.0.8")}) << false;
        // Parts compare as numbers: 10 is greater than 9, so the links show. Compared as text,
        // "1.0.10" would sort before "1.0.9".
        QTest::newRow("1.0.10 against 1.0.9") << "1.0.9" << config({versionEntry("1.0.10")}) << true;
        QTest::newRow("empty value") << "1.0.9" << config({versionEntry("")}) << false;
        QTest::newRow("empty value passed over") << "1.0.9" << config({versionEntry(""), versionEntry("1.0.10")}) << true;
        // "1.0" has two parts and is no version here, so the 1.0.10 behind it is never reached.
        QTest::newRow("garbage ends the check") << "1.0.9" << config({versionEntry("1.0"), versionEntry("1.0.10")}) << false;
        QTest::newRow("value not text ends it") << "1.0.9" << config({versionEntry(110), versionEntry("1.0.10")}) << false;
        // 1.1.0 has already switched the links on when "x" ends the walk, and they stay on.
        QTest::newRow("newer, then garbage") << "1.0.9" << config({versionEntry("1.1.0"), versionEntry("x")}) << true;
        QTest::newRow("other names ignored")
            << "1.0.9" << config({Json{{"name", "show_server_msg"}, {"val", "9.9.9"}}, versionEntry("1.0.9")}) << false;
        // An installed version that cannot be read leaves the links off, whatever the backend
        // offers.
        QTest::newRow("installed empty") << "" << config({versionEntry("1.0.10")}) << false;
        QTest::newRow("installed not a version") << "1.0" << config({versionEntry("1.0.10")}) << false;
        QTest::newRow("non-zero code") << "1.0.9" << config({versionEntry("1.0.10")}, 1) << false;
    }

    void linksMode()
    {
        QFETCH(QString, installed);
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        signIn(false);
        CannedReply reply;
        reply.body = answer.toStdString();
        _world->backend.setReply("GET", "/v2/config", reply);
        // Has to precede openAccountPage, because the comparison with the installed version
        // happens while the page opens.
        QCoreApplication::setApplicationVersion(installed);
        openAccountPage(); // the check has been answered
        // The fetched variable named shown hides the helper of that name, hence the this->.
        QCOMPARE(this->shown("contactCard"), shown);
        if (!shown)
            return;
        if (QByteArray(QTest::currentDataTag()) == "1.0.10 against 1.0.9")
            _window.screenshot(QStringLiteral("mine_links_light.png"));
        QCOMPARE(item("menuContact")->property("label").toString(), QStringLiteral("联系客服"));
        click("menuContact");
        QCOMPARE(_world->links.opened, QStringList{QString::fromLatin1(BuildSettings::webSiteUrl)});
    }

    void loginEventsRunTheCheckAgainWhileThePageLives()
    {
        signIn(false);
        openAccountPage();
        QVERIFY(!shown("contactCard"));
        // This reply is newer than the installed 1.0.9, but it takes effect only when the login
        // event makes the page ask again.
        _world->backend.setReply("GET", "/v2/config", jsonReply(Json{{"code", 0}, {"data", {versionEntry("2.0.0")}}}));
        _world->global->eventBus.publish(LoginEvent{});
        QTRY_VERIFY(shown("contactCard"));
        // Another answer cannot hide it again.
        _world->backend.setReply("GET", "/v2/config", jsonReply(Json{{"code", 0}, {"data", {versionEntry("1.0.0")}}}));
        _world->global->eventBus.publish(LoginEvent{});
        // One request from opening the page and one for each of the two events make 3. Waiting for
        // idle as well means the older version has been answered before the card is checked.
        QTRY_VERIFY(requests("GET", "/v2/config") == 3 && idle());
        QVERIFY(shown("contactCard"));

        // Gone with the page: a login event sends nothing more.
        click("homeButton");
        QTRY_VERIFY(!item("minePage"));
        QTRY_VERIFY(requests("GET", "/v2/config") == 4 && idle()); // the home page's check
        _world->global->eventBus.publish(LoginEvent{});
        QCoreApplication::processEvents(); // delivered
        // A request started by the event would still be pending here. The unchanged count of 4
        // below covers one that had already been answered.
        QVERIFY(idle());
        QCOMPARE(requests("GET", "/v2/config"), 4);
    }

    // The limit for masking is a number of characters, not a width, so 26 wide characters are not
    // masked but cut by the layout.
    void nameOnScreen_data()
    {
        QTest::addColumn<QString>("username"); // null: the record has none
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");         // too wide: ends in an ellipsis
        const QString twentySix = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("26 shown whole") << twentySix << twentySix << false;
        // 27 characters are one too many: the first 10, three asterisks and the last 8 remain,
        // which makes 21.
        QTest::newRow("27 masked") << twentySix + QStringLiteral("0") << QStringLiteral("abcdefghij***tuvwxyz0") << false;
        QTest::newRow("26 wide, cut on screen") << QString(26, QChar(0x6C49)) << QString(26, QChar(0x6C49)) << true;
        QTest::newRow("no name") << QString() << QStringLiteral("Rovan") << false;
    }

    void nameOnScreen()
    {
        QFETCH(QString, username);
        QFETCH(QString, name);
        QFETCH(bool, cut);
        // A null QString stands for a record without a name and becomes nullopt; any other value
        // is sent as it is.
        signIn(false, username.isNull() ? std::nullopt : std::optional<std::string>(username.toStdString()));
        openAccountPage();
        QQuickItem *shownName = item("headerName");
        // The text property holds the full string even when the screen shows an ellipsis, so the
        // cut is checked separately through truncated.
        QCOMPARE(shownName->property("text").toString(), name);
        QCOMPARE(shownName->property("lineCount").toInt(), 1);
        QCOMPARE(shownName->property("truncated").toBool(), cut);
        // The copy icon stays on the card, right of the name.
        QQuickItem *copy = item("headerCopy");
        // Both edges are mapped into the header's own coordinates, so they can be compared with
        // its width and with each other.
        const QPointF copyLeft = copy->mapToItem(item("headerView"), QPointF(0, 0));
        QVERIFY(copyLeft.x() + copy->width() <= item("headerView")->width());
        QVERIFY(copyLeft.x() >= shownName->mapToItem(item("headerView"), QPointF(shownName->width(), 0)).x());
    }

    void copyIcon_data()
    {
        QTest::addColumn<QString>("username"); // null: the record has none
        // At 42 characters this name is over the limit of 26 and is masked on screen, so an equal
        // clipboard text shows that the copy does not come from the label.
        QTest::newRow("a long name, copied whole") << QStringLiteral("a-very-long-address-of-someone@example.com");
        QTest::newRow("no name: nothing") << QString();
    }

    void copyIcon()
    {
        QFETCH(QString, username);
        signIn(false, username.isNull() ? std::nullopt : std::optional<std::string>(username.toStdString()));
        openAccountPage();
        // A known text that must survive when there is no name to copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click("headerCopy");
        if (username.isNull()) {
            QCoreApplication::processEvents();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QCOMPARE(_world->events.messages(), QStringList());
        } else {
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), username);
            QCOMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("操作成功"))});
        }
    }

    void sessionKinds_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shot");
        QTest::newRow("device session") << true << "登录" << "mine_device";
        QTest::newRow("named account") << false << "退出" << "mine_account";
    }

    // Both rows use the same user record and differ only in isLoginUid, so the button's label and
    // the deletion button depend on the kind of session and not on the name.
    void sessionKinds()
    {
        QFETCH(bool, device);
        QFETCH(QString, label);
        QFETCH(QString, shot);
        signIn(device);
        openAccountPage();
        QCOMPARE(text("headerButtonText"), translate(label));
        QCOMPARE(shown("deleteAccountButton"), !device);
        if (!device)
            QCOMPARE(item("deleteAccountButton")->scale(), 1.0);
        // The second entry is a key of the translation table; some keys are identifiers and others
        // are the Chinese text itself. Page and test go through the same table.
        const std::pair<const char *, const char *> rows[] = {
            {"menuBindEmail", "bind_email"}, {"menuSettings", "高级设定"}, {"menuRate", "五星好评"}, {"menuAbout", "关于我们"}};
        for (const auto &[row, key] : rows) {
            QVERIFY2(shown(row), row);
            QCOMPARE(item(row)->property("label").toString(), translate(QString::fromUtf8(key)));
        }
        QCOMPARE(cardColour(), QColor(0xFFFFFFFF));
        _window.screenshot(shot + QStringLiteral("_light.png"));

        // The colours follow the theme at once, the page staying as it is.
        QQuickItem *page = item("minePage");
        setDark();
        QTRY_COMPARE(cardColour(), QColor(0xFF1A1F2E));
        // The same pointer as before shows that the page was recoloured in place and not built
        // anew.
        QCOMPARE(item("minePage"), page);
        QCOMPARE(shown("deleteAccountButton"), !device);
        _window.screenshot(shot + QStringLiteral("_dark.png"));
    }

    void logInButtonOpensTheLogInPage_data()
    {
        QTest::addColumn<bool>("session");
        QTest::newRow("device session") << true;
        QTest::newRow("no session") << false;
    }

    void logInButtonOpensTheLogInPage()
    {
        QFETCH(bool, session);
        if (session)
            signIn(true);
        openAccountPage();
        QCOMPARE(text("headerButtonText"), translate(QStringLiteral("登录")));
        click("headerButton");
        QTRY_VERIFY(item("loginPage"));
        // The confirmation may not have been created at all or may exist hidden; either one means
        // it did not come up.
        QVERIFY(!item("logoutOk") || !item("logoutOk")->isVisible());
        QCOMPARE(requests("POST", "/v1/auth/logout/1"), 0);
    }

    void logOut_data()
    {
        QTest::addColumn<QByteArray>("answer");     // the confirmation's button
        QTest::addColumn<bool>("requestFails");
        QTest::newRow("取消") << QByteArray("logoutCancel") << false;
        QTest::newRow("确定") << QByteArray("logoutOk") << false;
        QTest::newRow("确定, the request failing") << QByteArray("logoutOk") << true;
    }

    void logOut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, requestFails);
        signIn(false);
        // The 503 is in place before the log-out is pressed. This row then goes through the same
        // checks as the successful one, so a failing request must not keep the session alive.
        if (requestFails)
            _world->backend.setReply("POST", "/v1/auth/logout/1", CannedReply{503, "unavailable", "text/plain", false, {}});
        openAccountPage();
        QList<bool> recordHeld; // at each change of the user record
        // The context object of the connection. It is declared after recordHeld and so destroyed
        // before it, which ends the connection while the list the lambda writes to still exists.
        QObject watching;
        connect(_user, &UserController::userInfoChanged, &watching, [this, &recordHeld] { recordHeld << _user->hasUserInfo(); });

        click("headerButton");
        QTRY_VERIFY(shown("logoutOk"));
        // A popup reports opened only when its enter transition is over, which is later than its
        // buttons becoming visible. Clicking after that finds the button at its final place.
        QTRY_VERIFY(_window.popup("logoutConfirmation")->property("opened").toBool());
        click(answer.constData());
        QTRY_VERIFY(!shown("logoutOk"));

        // Cancelling must leave everything as it was: no request, the same token and a running
        // core.
        if (answer == "logoutCancel") {
            QCoreApplication::processEvents();
            QVERIFY(idle());
            QCOMPARE(requests("POST", "/v1/auth/logout/1"), 0);
            QVERIFY(_user->isLogin());
            QCOMPARE(_user->loginInfo().token, kToken);
            QCOMPARE(_core->stops(), 0);
            QCOMPARE(text("headerButtonText"), translate(QStringLiteral("退出")));
            return;
        }
        // The backend is told with the session's own token, whatever it answers.
        QTRY_VERIFY(requests("POST", "/v1/auth/logout/1") >= 1);
        // The wait above guarantees at least one entry, so front() is valid. The header carries
        // the bare token.
        QCOMPARE(QString::fromStdString(_world->backend.requestsTo("/v1/auth/logout/1").front().header("authorization")), kToken);
        // Locally: the session, the record and the core go (one stop); a device session follows.
        QTRY_VERIFY(_user->isLogin() && _user->isLoginUid());
        QTRY_VERIFY(idle());
        QCOMPARE(_core->stops(), 1);
        // Looked up in the recorded changes and not in the present state, because the device
        // session that follows may already have brought a record of its own.
        QVERIFY(recordHeld.contains(false));
        QVERIFY(_user->loginInfo().token != kToken);
        QTRY_COMPARE(text("headerButtonText"), translate(QStringLiteral("登录")));
        QTRY_VERIFY(!shown("deleteAccountButton"));
        QVERIFY(item("minePage"));
    }

    void deletion_data()
    {
        QTest::addColumn<QByteArray>("how"); // the button, or empty for a tap outside
        QTest::newRow("确定") << QByteArray("deletionConfirm");
        QTest::newRow("取消") << QByteArray("deletionCancel");
        QTest::newRow("tap outside") << QByteArray();
    }

    void deletion()
    {
        QFETCH(QByteArray, how);
        signIn(false);
        openAccountPage();
        click("deleteAccountButton");
        QTRY_VERIFY(shown("deletionConfirm"));
        // The popup is looked up once its button is visible, and its own properties then tell when
        // it is fully open and when it has gone.
        QObject *dialog = _window.popup("accountDeletionDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        if (how == "deletionConfirm")
            _window.screenshot(QStringLiteral("mine_deletion_light.png"));
        if (how.isEmpty())
            _window.clickAt(QPoint(20, 20));
        else
            click(how.constData());
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Refusing by button and by a tap outside count as the same: no toast, no request and an
        // untouched session.
        if (how != "deletionConfirm") {
            QCoreApplication::processEvents();
            QVERIFY(idle());
            QCOMPARE(requests("POST", "/v1/auth/logout/1"), 0);
            QCOMPARE(_world->events.messages(), QStringList());
            QVERIFY(_user->isLogin());
            QCOMPARE(_user->loginInfo().token, kToken);
            QCOMPARE(_core->stops(), 0);
            return;
        }
        // What the confirmation promised: nothing of the account stays here.
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("注销成功"))});
        // Deletion ends the session through the same log-out request, so the checks from here on
        // mirror those of logOut.
        QVERIFY(requests("POST", "/v1/auth/logout/1") >= 1);
        QCOMPARE(QString::fromStdString(_world->backend.requestsTo("/v1/auth/logout/1").front().header("authorization")), kToken);
        QTRY_VERIFY(_user->isLogin() && _user->isLoginUid());
        QTRY_VERIFY(idle());
        QCOMPARE(_core->stops(), 1);
        QVERIFY(_user->loginInfo().token != kToken);
        QTRY_COMPARE(text("headerButtonText"), translate(QStringLiteral("登录")));
        QTRY_VERIFY(!shown("deleteAccountButton"));
    }

    void deletionAfterTheSessionEnded()
    {
        // No device session replaces the account: no log-in event rebuilds the page, so
        // the button is still there when the session is already gone.
        _world->backend.setReply("POST", "/v1/login", jsonReply(Json{{"code", 1001}, {"message", "no"}}));
        signIn(false);
        openAccountPage();
        click("headerButton");
        QTRY_VERIFY(shown("logoutOk"));
        QTRY_VERIFY(_window.popup("logoutConfirmation")->property("opened").toBool());
        click("logoutOk");
        QTRY_VERIFY(!_user->isLogin());
        // signIn hands the session over directly and sends no login, so the single one counted
        // here is the attempt to replace the account that was logged out.
        QTRY_VERIFY(requests("POST", "/v1/login") == 1 && idle()); // the device login, refused
        QTRY_COMPARE(text("headerButtonText"), translate(QStringLiteral("登录")));
        QCOMPARE(text("headerName"), QStringLiteral("Rovan"));
        // The button is still visible although isLogin() is already false, which is the state the
        // second half of the test needs.
        QVERIFY(shown("deleteAccountButton"));
        // Toasts and requests of the log-out are dropped, so what follows shows only the effect of
        // the second click.
        _world->events.forgetToasts();
        _world->backend.clearJournal();

        click("deleteAccountButton");
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("未登录账号"))});
        QVERIFY(!shown("deletionConfirm"));
        QCOMPARE(requests("POST", "/v1/auth/logout/1"), 0);
    }

    void menuRows_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("bind e-mail") << QByteArray("menuBindEmail");
        QTest::newRow("advanced settings") << QByteArray("menuSettings");
        QTest::newRow("rating") << QByteArray("menuRate");
        QTest::newRow("about") << QByteArray("menuAbout");
    }

    void menuRows()
    {
        QFETCH(QByteArray, row);
        signIn(false);
        openAccountPage();
        QVERIFY(!item(row.constData())->property("label").toString().isEmpty());
        click(row.constData());
        if (row == "menuBindEmail") {
            QTRY_VERIFY(item("bindPage"));
        } else if (row == "menuAbout") {
            QTRY_VERIFY(item("aboutPage"));
        } else if (row == "menuRate") {
            // The whole list is compared, so the click must open the store link once and nothing
            // else.
            QTRY_COMPARE(_world->links.opened, QStringList{QString::fromLatin1(BuildSettings::storeReviewUrl)});
            QVERIFY(item("minePage")->isVisible());
        } else {
            QTRY_VERIFY(shown("settingsCloseButton"));
            QObject *dialog = item("minePage")->findChild<QObject *>(QStringLiteral("advancedSettingsDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            // Turns null when the dialog is destroyed, which tells a dropped dialog from one that
            // is merely closed.
            QPointer<QObject> gone(dialog);
            _window.clickAt(QPoint(20, 20)); // outside it
            QTRY_VERIFY(!gone); // closed, and dropped with its state
            QVERIFY(item("minePage")->isVisible());
        }
    }

    void overlayClosedWithThePage()
    {
        signIn(false);
        // openAccountPage cannot be used here: it waits until no request is pending, which does
        // not happen while the replies are held.
        load();
        // The home page's request has to be answered before the replies are held, so that only
        // later requests get stuck.
        QTRY_VERIFY(requests("GET", "/v2/config") > 0 && idle());
        // The user record and the configuration take their time.
        CannedReply held = jsonReply(Json{{"code", 0}, {"data", {{"id", "user-7"}}}});
        held.hold = true;
        _world->backend.setReply("GET", "/v1/auth/user", held);
        _world->backend.setReply("GET", "/v2/config", held);
        click("mineButton");
        QTRY_VERIFY(item("minePage"));
        // With its requests unanswered the page must still be showing the loading overlay when the
        // test leaves it.
        QCOMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Loading);
        click("homeButton");
        QTRY_VERIFY(!item("minePage"));
        QCOMPARE(_world->events.lastToast().kind, ToastRequest::Kind::Dismiss);
        // Lets the stuck requests finish. Without it the wait for idle in cleanup would run into
        // its time limit.
        _world->backend.releaseHeld();
    }

    void backgroundClockPausesWhileHidden()
    {
        signIn(true);
        openAccountPage();
        QQuickItem *clock = item("mineClock");
        QTRY_VERIFY(clock->property("ticking").toBool());
        const double before = clock->property("phase").toDouble();
        // Waits for any change and not for a larger value, so the direction in which the phase
        // moves does not matter.
        QTRY_VERIFY(clock->property("phase").toDouble() != before);

        _window.view->hide();
        QTRY_VERIFY(!clock->property("ticking").toBool());
        // Read only after ticking has turned false, so the value can be compared exactly once the
        // remaining events are processed.
        const double paused = clock->property("phase").toDouble();
        QCoreApplication::processEvents();
        QCOMPARE(clock->property("phase").toDouble(), paused);

        _window.view->show();
        // The clock is expected to run again only when the window is really on screen, so exposure
        // is awaited first.
        QVERIFY(QTest::qWaitForWindowExposed(_window.view.get()));
        QTRY_VERIFY(clock->property("ticking").toBool());
        QTRY_VERIFY(clock->property("phase").toDouble() != paused);

        click("homeButton");
        // Asked through item() and not shown(), since the clock has to be destroyed and not just
        // hidden.
        QTRY_VERIFY(!item("mineClock")); // gone with the page
    }
};

// Provides main(): it creates the application object and runs initTestCase, then init, the test
// and cleanup for each row, and cleanupTestCase at the end.
QTEST_MAIN(MinePageTest)
#include "test_mine_page.moc"

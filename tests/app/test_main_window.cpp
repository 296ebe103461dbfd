// The main window's frame driven with the mouse: navigation, pushed pages, the title
// strip's buttons, both themes' colours, and the notices the main page opens (with
// screenshots for a person to look at).
#include "page_world.h"
#include "test_support.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "window_driver.h"

#include "logic/connection/version_check.h"
#include "logic/model/page_selection.h"
#include "logic/backend/http_utils.h"
#include "fake_backend.h"
#include "log_recorder.h"
#include "logic/model/event.h"
#include "ui/pages/main/main_page_state.h"
#include "logic/platform/link_opener.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/connection/global.h"
#include "logic/base/theme_manager.h"
#include "logic/base/color_utils.h"
#include "app/window_setup.h"
#include "build_settings.h"
#include "logic/base/timeouts.h"

#include <QDir>

#include <atomic>
#include <memory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Makes the statically linked module available to the pages and to the small QML snippets compiled
// in the tests.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

using Json = nlohmann::ordered_json;

// Builds a success reply, code 0, whose data is a list with one name and value pair, where the
// value is the notice text.
CannedReply remoteConfig(const std::string &message)
{
    CannedReply reply;
    reply.body = Json{{"code", 0}, {"data", Json::array({Json{{"name", "show_server_msg"}, {"val", message}}})}}.dump();
    return reply;
}

// A reply with a non-zero code in its body; the reply's other fields keep their defaults.
CannedReply failure()
{
    CannedReply reply;
    reply.body = Json{{"code", 1}, {"message", "busy"}}.dump();
    return reply;
}

} // namespace

// init() builds a new world for each test and cleanup() tears it down, but the window opens only
// when a test calls load(). That gap lets a test prepare routes, timeouts, the theme or the
// version flag before the main page starts. Most checks then click at window coordinates and read
// back items, signals or pixels.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageWorld> _world;
    MainWindowFixture _window;
    LogRecorder _log;

    // From the window's content item, so popups (in the window's overlay) are found too.
    QQuickItem *item(const char *name) { return _window.item(name); }
    // A missing item fails the test with its name, but the failure returns from this helper alone;
    // the caller continues.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        _window.clickAt(centreOf(target));
    }
    bool shown(const char *page) { return item(page) != nullptr; }
    // The number of pages on the stack: 1 with just the main content, 2 with one page pushed over
    // it.
    int depth() { return item("mainPage")->property("depth").toInt(); }
    QRgb pixelAt(QPoint p) { return _window.pixelAt(p).rgba(); }
    // Whether the selected navigation item's disc shows above `button`'s icon: the
    // primary colour at 15 % over the frame's colour `frame`, within 2 levels.
    bool discShown(const char *button, QRgb frame)
    {
        // Samples 24 pixels above the button's centre, a point meant to lie on the disc but clear
        // of the icon.
        const QRgb seen = pixelAt(centreOf(item(button)) - QPoint(0, 24));
        const QRgb pri = ColorUtils::priColor();
        const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        // Blends one colour channel. A frame value of 35 and a primary value of 100 give 29.75 +
        // 15 = 44.75, rounded to 45, so a pixel between 43 and 47 is accepted.
        const auto mix = [](int f, int p) { return qRound(f * 0.85 + p * 0.15); };
        return near(qRed(seen), mix(qRed(frame), qRed(pri))) && near(qGreen(seen), mix(qGreen(frame), qGreen(pri)))
               && near(qBlue(seen), mix(qBlue(frame), qBlue(pri)));
    }
    MainPageState *mainPage() { return _window.state<MainPageState>(); }
    QList<QObject *> openMaintenanceNotices()
    {
        return openPopups(_window.view->rootObject(), QStringLiteral("maintenanceDialog"));
    }
    // Counts from the backend's journal, so it includes requests whatever reply they received.
    int configRequests()
    {
        int n = 0;
        for (const RecordedRequest &r : _world->backend.journal())
            n += r.path == "/v2/config";
        return n;
    }

    // The frame as start-up shows it, once the services are ready.
    void load()
    {
        // A failure here does not stop the calling test; a caller that must not go on checks
        // currentTestFailed() afterwards.
        QVERIFY(_window.open());
    }

    // Lets the remote configuration carry `message` on the second request only (the
    // first is blank, later ones fail), and waits for the notice it opens.
    void openMaintenanceNotice(const std::string &message, QObject *&notice)
    {
        // Cleared first, so that after any early return the caller finds null and its
        // QVERIFY(notice) fails.
        notice = nullptr;
        // The route handler stays in use after this function returns, so the counter is shared
        // with it by value. It is atomic because requests may be answered on another thread.
        auto served = std::make_shared<std::atomic<int>>(0);
        _world->backend.setRoute("GET", "/v2/config", [message, served](const RecordedRequest &) {
            const int n = (*served)++;
            return n == 0 ? remoteConfig(" \t\n  ") : n == 1 ? remoteConfig(message) : failure();
        });
        // Both waits are shortened before the window opens, so the main page starts with them and
        // reaches its third request quickly.
        Timeouts::current().mainDaemonPeriod = std::chrono::milliseconds(150);
        Timeouts::current().serverMessageDelay = std::chrono::milliseconds(10);
        load();
        // The check in load() returned from load() alone, so the failure has to be passed on here
        // before mainPage() is used.
        if (QTest::currentTestFailed())
            return;
        QSignalSpy requested(mainPage(), &MainPageState::maintenanceNoticeRequested);
        QTRY_VERIFY_WITH_TIMEOUT(configRequests() >= 2, 5000);
        QCOMPARE(requested.size(), 0); // the blank message opened nothing
        QTRY_COMPARE(openMaintenanceNotices().size(), 1);
        // By the third request the server is answering with failures. The notice is fetched after
        // that point, so it has to remain open when later requests fail.
        QTRY_VERIFY(configRequests() >= 3);
        notice = openMaintenanceNotices().value(0);
        QTRY_COMPARE(notice->property("progress").toDouble(), 1.0); // fully open
    }

private Q_SLOTS:
    void init()
    {
        PageWorld::Options options;
        // Tests start in the dark theme; those that need the light one switch it themselves.
        options.theme = ThemeManager::Dark;
        _world = std::make_unique<PageWorld>(options);
        _log.start();
    }
    void cleanup()
    {
        // The window goes first, because its pages use services that belong to the world.
        _window.close();
        _world.reset();
    }

    void navigationSwitchesPages()
    {
        load();
        QVERIFY(shown("homePage"));
        click("mineButton");
        QTRY_VERIFY(shown("minePage"));
        QVERIFY(!shown("homePage")); // only the page shown exists
        QCOMPARE(ServiceRegistry::instance<PageSelection>().selected(), 1);
        click("homeButton");
        QTRY_VERIFY(shown("homePage"));
        QCOMPARE(ServiceRegistry::instance<PageSelection>().selected(), 0);

        // A page chosen elsewhere (not by the navigation) moves the highlight too.
        ServiceRegistry::instance<PageSelection>().setSelected(1);
        QTRY_VERIFY(shown("minePage"));
        // The highlight follows the shared selection, not the click, so a change from elsewhere
        // must move it as well.
        QCOMPARE(_window.view->rootObject()->property("highlightIndex").toInt(), 1);
    }

    void pushedPagesCloseOnlyWhenThePageChanges()
    {
        load();
        // The component is made with the view's own engine, so that its page can join that
        // window's stack.
        QQmlComponent pushed(_window.view->engine());
        pushed.setData("import QtQuick\nRectangle { objectName: \"pushedPage\"; color: \"tomato\" }", QUrl());
        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(&pushed)));
        QTRY_COMPARE(depth(), 2);

        click("homeButton"); // the page already shown: nothing closes
        // Lets a wrongly started close take effect before the depth is read; reading it at once
        // could miss the fault.
        QCoreApplication::processEvents();
        QCOMPARE(depth(), 2);

        click("mineButton"); // another page: the pushed one closes first
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(shown("minePage"));

        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(&pushed)));
        QTRY_COMPARE(depth(), 2);
        // The selection is already 1, so this spy shows that choosing the same page still emits
        // selectedChanged, while the pushed page stays open.
        QSignalSpy selected(&ServiceRegistry::instance<PageSelection>(), &PageSelection::selectedChanged);
        click("logo"); // the account page again: notified, but nothing closes
        QCOMPARE(selected.size(), 1);
        QCOMPARE(ServiceRegistry::instance<PageSelection>().selected(), 1);
        QCOMPARE(depth(), 2);
    }

    void backArrowClosesThePushedPage()
    {
        load();
        QQmlComponent pushed(_window.view->engine());
        pushed.setData("import QtQuick\nimport Orvane\nRectangle { objectName: \"pushedPage\"; TopBar { width: parent.width; title: \"Pushed\" } }", QUrl());
        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(&pushed)));
        QTRY_COMPARE(depth(), 2);
        QTRY_VERIFY(_window.stackAtRest()); // in place, not sliding in
        click("topBarBack");
        QTRY_COMPARE(depth(), 1);
        QVERIFY(shown("homePage"));
    }

    void themesColourTheFrame()
    {
        load();
        const QPoint nav = centreOf(item("sideNav")) + QPoint(0, 200); // below the buttons
        QCOMPARE(pixelAt(nav), QRgb(0xFF232A45));
        QCOMPARE(pixelAt(QPoint(300, 20)), QRgb(0xFFE4F1F9)); // the title strip, both themes
        // The selected item sits on a disc; the other on the frame's colour.
        QVERIFY(discShown("homeButton", 0xFF232A45));
        // The same offset above the button that is not selected must show the plain frame colour,
        // with no tolerance.
        QCOMPARE(pixelAt(centreOf(item("mineButton")) - QPoint(0, 24)), QRgb(0xFF232A45));
        _window.screenshot(QStringLiteral("main_window_dark.png"));

        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Light)));
        // The new colour appears with a later frame, so the pixel is polled instead of being read
        // once.
        QTRY_COMPARE(pixelAt(nav), QRgb(0xFFF6F8FA));
        QCOMPARE(pixelAt(QPoint(300, 20)), QRgb(0xFFE4F1F9));
        click("mineButton");
        QTRY_VERIFY(shown("minePage"));
        QTRY_VERIFY(discShown("mineButton", 0xFFF6F8FA));
        QCOMPARE(pixelAt(centreOf(item("homeButton")) - QPoint(0, 24)), QRgb(0xFFF6F8FA));
        _window.screenshot(QStringLiteral("main_window_light.png"));
    }

    void forcedOfflineNoticeClosesOnlyByItsButtons()
    {
        load();
        const QString text = QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线");
        _world->global->eventBus.publish(TipsInfoEvent{text});
        // The notice's items may not exist until it opens, so the test waits for the item first
        // and then for its visibility.
        QTRY_VERIFY(item("forcedOfflineOk") && item("forcedOfflineOk")->isVisible());
        QCOMPARE(item("forcedOfflineMessage")->property("text").toString(), text);
        _window.screenshot(QStringLiteral("forced_offline_notice.png"));

        _window.clickAt(QPoint(20, 700)); // outside the notice
        QCoreApplication::processEvents();
        QVERIFY(item("forcedOfflineOk")->isVisible());

        click("forcedOfflineOk");
        // Accepts either outcome of closing: the item may be destroyed or merely hidden.
        QTRY_VERIFY(!item("forcedOfflineOk") || !item("forcedOfflineOk")->isVisible());
    }

    void titleStripButtonsHideTheWindow_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("close") << QByteArray("closeButton");
        QTest::newRow("offline") << QByteArray("offlineButton");
    }

    void titleStripButtonsHideTheWindow()
    {
        QFETCH(QByteArray, button);
        load();
        click(button.constData());
        // Both buttons only have to hide the window; the view object itself remains for cleanup()
        // to close.
        QTRY_VERIFY(!_window.view->isVisible());
    }

    void maintenanceNoticeClosesOnceOnADoubleTap()
    {
        QObject *notice = nullptr;
        openMaintenanceNotice("服务器将于今晚 23:00 维护，预计 30 分钟。", notice);
        QVERIFY(notice);
        _window.screenshot(QStringLiteral("maintenance_notice_dark.png"));

        _window.clickAt(QPoint(20, 700)); // outside: stays
        QVERIFY(notice->property("opened").toBool());

        // The position is taken before the first click, because the button may be gone by the time
        // of the second.
        const QPoint button = centreOf(item("maintenanceConfirm"));
        _window.clickAt(button);
        _window.clickAt(button); // during the closing run
        QTRY_COMPARE(openMaintenanceNotices().size(), 0);
        // Counting the logged line exposes a second confirmation, which the number of open notices
        // would not show.
        QCOMPARE(_log.lines().count(QStringLiteral("info: 用户确认了维护提示")), 1);
    }

    // The rows cover text far longer than the window, right-to-left script, characters outside the
    // basic plane, and markup that must appear literally.
    void maintenanceNoticeShowsAnyTextAsIs_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("10,000 characters") << QString(10000, QChar(u'维'));
        QTest::newRow("right to left") << QStringLiteral("الخادم قيد الصيانة الآن، يرجى المحاولة لاحقاً");
        QTest::newRow("emoji") << QStringLiteral("🛠️ Maintenance 🚧 back soon 👍");
        QTest::newRow("markup stays text") << QStringLiteral("<b>bold</b> <a href=\"x\">link</a> &amp;");
    }

    void maintenanceNoticeShowsAnyTextAsIs()
    {
        QFETCH(QString, message);
        // Switched before the window opens, so the notice is shown in the light theme from the
        // start.
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Light)));
        QObject *notice = nullptr;
        openMaintenanceNotice(message.toStdString(), notice);
        QVERIFY(notice);
        // Comparing the property with the original checks the whole trip through the JSON reply,
        // and the plain text format keeps tags such as <b> from being interpreted.
        QCOMPARE(item("maintenanceMessage")->property("text").toString(), message);
        QCOMPARE(item("maintenanceMessage")->property("textFormat").toInt(), int(Qt::PlainText));
        // The width stays between 280 and 320 whether the text is one line or 10,000 characters.
        const double width = notice->property("width").toDouble();
        QVERIFY2(width >= 280 && width <= 320, qPrintable(QString::number(width)));
        // However long the text, the button stays inside the window.
        QQuickItem *confirm = item("maintenanceConfirm");
        // The button's rectangle is converted to window coordinates, because its own position is
        // relative to its parent inside the notice.
        const QRectF button = confirm->mapRectToScene(QRectF(0, 0, confirm->width(), confirm->height()));
        QVERIFY2(button.bottom() < _window.view->height() && button.top() > 0, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(button.bottom()).arg(notice->property("height").toDouble()).arg(notice->property("y").toDouble()).arg(item("maintenanceScroll")->height())));
        if (QTest::currentDataTag() == QLatin1String("10,000 characters"))
            _window.screenshot(QStringLiteral("maintenance_notice_long_light.png"));
        click("maintenanceConfirm");
        QTRY_COMPARE(openMaintenanceNotices().size(), 0);
    }

    // The answer is a string: "1" for confirming and "0" for cancelling.
    void logoutConfirmationAnswersOneOrZero_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("answer");
        QTest::newRow("确定") << QByteArray("logoutOk") << QStringLiteral("1");
        QTest::newRow("取消") << QByteArray("logoutCancel") << QStringLiteral("0");
    }

    void logoutConfirmationAnswersOneOrZero()
    {
        QFETCH(QByteArray, button);
        QFETCH(QString, answer);
        load();
        QQmlComponent component(_window.view->engine());
        component.setData("import Orvane\nLogoutConfirmation {}", QUrl());
        // The parent is supplied as an initial property, so the popup belongs to the window's
        // scene before it is opened.
        std::unique_ptr<QObject> confirmation(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue<QObject *>(_window.view->rootObject())}}));
        QVERIFY2(confirmation, qPrintable(component.errorString()));
        // The signal is declared in QML and has no C++ member pointer, so the spy connects by its
        // text signature.
        QSignalSpy answered(confirmation.get(), SIGNAL(answered(QString)));
        QMetaObject::invokeMethod(confirmation.get(), "open");
        QTRY_VERIFY(item(button.constData()) && item(button.constData())->isVisible());
        if (answer == QLatin1String("1"))
            _window.screenshot(QStringLiteral("logout_confirmation.png"));

        _window.clickAt(QPoint(20, 700)); // outside: stays
        QCoreApplication::processEvents();
        QVERIFY(confirmation->property("opened").toBool());
        // Clicking outside must not count as cancelling: no answer is sent at all.
        QCOMPARE(answered.size(), 0);

        click(button.constData());
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toString(), answer);
        // Checked without waiting: once the answer has arrived, the dialog must already be hidden.
        QVERIFY(!confirmation->property("visible").toBool());
    }

    void newVersionNoticeStaysAndOpensTheDownloadPage()
    {
        ServiceRegistry::instance<VersionCheck>().setHasNewVersion(true); // known before the main page starts
        load();
        QTRY_VERIFY(item("newVersionOk") && item("newVersionOk")->isVisible());
        _window.screenshot(QStringLiteral("new_version_notice.png"));

        click("newVersionOk");
        // Exactly one link is recorded, the configured download address.
        QCOMPARE(_world->links.opened, QStringList{QString::fromLatin1(BuildSettings::downloadUrl)});
        _window.clickAt(QPoint(20, 700));
        QCoreApplication::processEvents();
        // Neither pressing the button nor clicking outside closes this notice.
        QVERIFY(item("newVersionOk")->isVisible());
    }

    void laterNewVersionOpensTheNoticeOncePerRun()
    {
        load();
        // The spy is attached after loading but before the flag rises, so it counts each request
        // made by the changes below.
        QSignalSpy requested(mainPage(), &MainPageState::newVersionNoticeRequested);
        QVERIFY(!item("newVersionOk") || !item("newVersionOk")->isVisible());
        ServiceRegistry::instance<VersionCheck>().setHasNewVersion(true);
        QTRY_VERIFY(item("newVersionOk") && item("newVersionOk")->isVisible());
        ServiceRegistry::instance<VersionCheck>().setHasNewVersion(false);
        // The flag rises a second time after being lowered, yet the request count must stay at 1.
        ServiceRegistry::instance<VersionCheck>().setHasNewVersion(true);
        QCOMPARE(requested.size(), 1);
    }
};

// Creates a GUI application, which the window, mouse events and screenshots need.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"

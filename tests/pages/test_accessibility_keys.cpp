// The real main window driven as a keyboard user drives it: Tab walks each screen in
// reading order and stays inside an open dialog, Return, Enter and Space activate the
// focused control, Escape closes the dialogs a tap outside closes (and the log-out
// confirmation, without an answer) and gives the keyboard back to the control that
// opened them, and leaves the notices only their buttons close.
#include "accessibility_suite.h"

#include <QtQml/qqmlextensionplugin.h>

// Each test file has a main of its own and is a program of its own, so each has to import the
// static plugin itself.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace a11y;

// Every test reaches its control by Tab and then sends key events to the window, never calling the
// control itself, so a control that Tab can't reach fails before its key is tried. Each row has
// its own World, built in init().
class AccessibilityKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Language> _language;
    std::unique_ptr<World> _world;

    // The a11y:: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the function in the namespace.
    bool agreed() { return a11y::agreed(*_world); }

private Q_SLOTS:
    void initTestCase()
    {
        _language = std::make_unique<Language>();
        QVERIFY(switchAccessibilityOn());
    }
    void cleanupTestCase() { _language.reset(); }
    void init() { _world = std::make_unique<World>(); }
    void cleanup() { _world.reset(); }

    void tabWalksInReadingOrder_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QStringList>("order");
        // The window's own controls, which come first on the ordinary pages. The dialog rows leave
        // them out, because the focus must not get to them while a dialog is open.
        const QStringList frame = {"关闭", "最小化", "Orvane", "首页", "我的"};
        QTest::newRow("home page") << Screen::HomeStopped << frame + QStringList{"智能路由", "切换节点 智能节点"};
        QTest::newRow("log-in form") << Screen::LoginEmail
                                     << frame + QStringList{"返回", "邮箱登录", "手机登录", "请输入邮箱", "请输入密码",
                                                            "忘记密码?", "登录", "注册", "登录即代表同意", "服务条款",
                                                            "隐私协议", "通过Apple登录"};
        // A dialog keeps the focus inside it.
        QTest::newRow("settings dialog") << Screen::SettingsDialog
                                         << QStringList{"关闭", "浅色", "深色", "跟随系统", "登录系统时启动", "启动后自动连接",
                                                        "重置网络设置", "关闭"};
        // With just two stops this is the shortest cycle: a third name would mean that the focus
        // had got out of the dialog.
        QTest::newRow("log-out confirmation") << Screen::LogoutConfirmation << QStringList{"确定", "取消"};
    }

    void tabWalksInReadingOrder()
    {
        QFETCH(Screen, screen);
        QFETCH(QStringList, order);
        QVERIFY(_world->show(screen));
        // Compares names and not objects, so order and wording are checked together. A name may
        // occur twice: the settings dialog has a close icon and a close button, both read as "关闭".
        QCOMPARE(_world->tabCycle(), order);
        // Backtab walks the same way back.
        QTest::keyClick(_world->window.view.get(), Qt::Key_Backtab);
        // After the full round the focus is on the first control again, so one step back must wrap
        // to the last: on the home page from "关闭" to "切换节点 智能节点".
        QCOMPARE(_world->focusedName(), order.last());
    }

    void keysActivateTheFocusedControl_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("control");
        // The key travels through the table as a plain int and is cast back to Qt::Key where it is
        // sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<Effect>("effect");
        QTest::newRow("Space ticks the consent box")
            << Screen::LoginEmail << QByteArray("consentTick") << int(Qt::Key_Space) << Effect::ConsentTicked;
        QTest::newRow("Return on a menu row pushes its page")
            << Screen::AccountDevice << QByteArray("menuAbout") << int(Qt::Key_Return) << Effect::AboutPushed;
        // Qt::Key_Enter is the key of the number pad and Qt::Key_Return the main one. A handler
        // for one doesn't see the other, so both occur in the table.
        QTest::newRow("Enter on the settings row opens the dialog")
            << Screen::AccountDevice << QByteArray("menuSettings") << int(Qt::Key_Enter) << Effect::SettingsOpened;
        QTest::newRow("Space on a theme option")
            << Screen::SettingsDialog << QByteArray("themeDark") << int(Qt::Key_Space) << Effect::ThemeDark;
        QTest::newRow("Return on the connect button, signed out")
            << Screen::HomeStopped << QByteArray("connectionBtn") << int(Qt::Key_Return) << Effect::LoginAsked;
        QTest::newRow("Enter on the node card")
            << Screen::HomeStopped << QByteArray("proxyNodeView") << int(Qt::Key_Enter) << Effect::NodeScreenPushed;
        QTest::newRow("Space on the back arrow")
            << Screen::AboutPage << QByteArray("topBarBack") << int(Qt::Key_Space) << Effect::AboutLeft;
        QTest::newRow("Return on the account tab")
            << Screen::HomeStopped << QByteArray("mineButton") << int(Qt::Key_Return) << Effect::AccountShown;
        QTest::newRow("Return on a button of the form")
            << Screen::LoginEmail << QByteArray("switchModeButton") << int(Qt::Key_Return) << Effect::RegistrationForm;
    }

    void keysActivateTheFocusedControl()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, control);
        QFETCH(int, key);
        QFETCH(Effect, effect);
        QVERIFY(_world->show(screen));
        // Toasts from setting up the screen are dropped before the key is pressed, so they can't
        // be taken for its effect.
        _world->events.forgetToasts();
        QVERIFY2(_world->tabTo(control.constData()), control.constData());
        QTest::keyClick(_world->window.view.get(), Qt::Key(key));
        verifyEffect(*_world, effect);
        // Ticking must leave the focus on the box, since the second key press goes to whatever has
        // it now.
        if (effect == Effect::ConsentTicked) { // and again: unticked
            QTest::keyClick(_world->window.view.get(), Qt::Key(key));
            QTRY_VERIFY(!agreed());
        }
    }

    void escapeClosesDialogs_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QByteArray>("dialog");
        QTest::newRow("settings dialog") << Screen::AccountDevice << QByteArray("menuSettings")
                                         << QByteArray("advancedSettingsDialog");
        // The header button logs out in the named session alone. In the device session the same
        // button reads "登录", so the row needs AccountNamed.
        QTest::newRow("log-out confirmation, no answer")
            << Screen::AccountNamed << QByteArray("headerButton") << QByteArray("logoutConfirmation");
        QTest::newRow("account deletion") << Screen::AccountNamed << QByteArray("deleteAccountButton")
                                          << QByteArray("accountDeletionDialog");
        // Here the opener itself sits in a dialog, so one Escape must close the upper of two.
        QTest::newRow("network reset confirmation")
            << Screen::SettingsDialog << QByteArray("networkResetButton") << QByteArray("networkResetConfirmation");
    }

    void escapeClosesDialogs()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, opener);
        QFETCH(QByteArray, dialog);
        QVERIFY(_world->show(screen));
        _world->events.forgetToasts();
        _world->backend.clearJournal();
        // The rows start from different sessions, so the state before the dialog is kept and
        // compared instead of a fixed value.
        const bool signedIn = _world->user->isLogin();
        QVERIFY2(_world->tabTo(opener.constData()), opener.constData());
        QTest::keyClick(_world->window.view.get(), Qt::Key_Return);
        QTRY_VERIFY(_world->opened(dialog.constData()));
        // Closing may destroy the popup. The QPointer then turns null, and the wait below accepts
        // that as closed, just as it does a popup that still exists but is hidden.
        const QPointer<QObject> popup = _world->window.popup(dialog.constData());

        QTest::keyClick(_world->window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!popup || !popup->property("visible").toBool());
        // The keyboard is back where it was.
        QTRY_COMPARE(_world->window.view->activeFocusItem(), _world->item(opener.constData()));
        // Closed without an answer: nothing was done. A request started on the way out
        // reaches the backend only after some turns of the event loop: wait for quiet.
        SETTLE();
        QCOMPARE(_world->events.messages(), QStringList());
        // Checked for all the rows, though it matters most for the log-out confirmation: Escape
        // there must not count as "确定". The size_t gives both sides of QCOMPARE one type.
        QCOMPARE(_world->backend.requestsTo("/v1/auth/logout/1").size(), size_t(0));
        QCOMPARE(_world->user->isLogin(), signedIn);
        if (screen == Screen::SettingsDialog)
            QVERIFY(_world->opened("advancedSettingsDialog")); // the one beneath stays
    }

    // The notices only their buttons close stay.
    void escapeLeavesTheNotices_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("dialog");
        QTest::newRow("maintenance") << Screen::MaintenanceNotice << QByteArray("maintenanceDialog");
        QTest::newRow("new version") << Screen::NewVersionNotice << QByteArray("newVersionNotice");
        QTest::newRow("forced off-line") << Screen::ForcedOfflineNotice << QByteArray("forcedOfflineNotice");
    }

    void escapeLeavesTheNotices()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, dialog);
        QVERIFY(_world->show(screen));
        // Tab follows Escape to show that the keyboard still works inside the notice. Had the
        // notice closed, the focus would land on a control of the page beneath.
        QTest::keyClick(_world->window.view.get(), Qt::Key_Escape);
        QTest::keyClick(_world->window.view.get(), Qt::Key_Tab);
        // Gives a close that Escape might have set going the time to happen. Asked at once, the
        // notice could still count as open.
        QVERIFY(_world->window.settle());
        QVERIFY(_world->opened(dialog.constData()));
        // The keyboard stays inside, on the notice's button.
        QCOMPARE(_world->focusedName(), screen == Screen::MaintenanceNotice ? QStringLiteral("我知道了")
                                        : screen == Screen::NewVersionNotice ? QStringLiteral("确定")
                                                                               : QStringLiteral("取消"));
    }

};

// Supplies the main that runs the class. The .moc include after it brings in the meta-object
// through which the slots are found.
ORVANE_ACCESSIBILITY_MAIN(AccessibilityKeysTest)
#include "test_accessibility_keys.moc"

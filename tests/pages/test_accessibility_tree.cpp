// Every screen and dialog of the real main window as a screen reader reads it: each
// shown control has a role and a name, every tap area belongs to such a control that
// the keyboard reaches and a screen reader can press, the key controls carry the role,
// name and state a person sees, and the names follow the language.
#include "accessibility_suite.h"

#include <QtQml/qqmlextensionplugin.h>

// Keeps the statically linked module in the program; without it the main window's QML types
// couldn't be resolved.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace a11y;

// The tests read the accessible tree and compare it with tables of object name, role, name and
// state. everyControlIsNamed() looks at a screen from both sides: readTree() goes through what
// assistive technology sees, and tapAreasWithoutControl() through the items a pointer can press.
// The other two tests follow what changes while a screen is shown: typed passwords and the
// language.
class AccessibilityTreeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Language> _language;
    std::unique_ptr<World> _world;

    // Reads the name through the interface, not from the item's properties, so it is what a screen
    // reader gets.
    QString nameOf(const char *object)
    {
        QAccessibleInterface *iface = accessibleOf(_world->item(object));
        // A missing interface yields a text that no table contains, so the comparison of the lists
        // fails and shows which entry it was instead of crashing.
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        _language = std::make_unique<Language>();
        QVERIFY(switchAccessibilityOn());
    }
    void cleanupTestCase() { _language.reset(); }
    void init() { _world = std::make_unique<World>(); }
    void cleanup() { _world.reset(); }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<Expects>("expected");
        using E = Expect;
        using A = QAccessible;
        // The window's own buttons, written once and put in front of the home page's list. The
        // other rows leave them out, because their lists needn't be complete.
        const Expects frame = {
            {"closeButton", A::Button, "关闭"}, {"offlineButton", A::Button, "最小化"}, {"logo", A::Button, "Orvane"},
        };
        QTest::newRow("home, stopped")
            << Screen::HomeStopped
            << (frame + Expects{{"homeButton", A::PageTab, "首页", E::Selected},
                                {"mineButton", A::PageTab, "我的", E::Unselected},
                                {"connectionBtn", A::Button, "智能路由"},
                                {"proxyNodeView", A::Button, "切换节点 智能节点"}});
        // The same button as in the row before, whose name has changed with the connection. One
        // entry is enough here; the general checks still cover the whole screen.
        QTest::newRow("home, connected") << Screen::HomeConnected
                                         << Expects{{"connectionBtn", A::Button, "断开连接"}};
        // The chosen node is told by its selected state, as the name alone doesn't say which one
        // is in use.
        QTest::newRow("node screen") << Screen::NodeScreen
                                     << Expects{{"topBarBack", A::Button, "返回"},
                                                {"topBarRefresh", A::Button, "刷新"},
                                                {"proxyRow_auto", A::Button, "智能链接", E::Selected},
                                                {"proxyRow_US", A::Button, "美国", E::Unselected},
                                                {"proxyRow_JP", A::Button, "日本"}};
        QTest::newRow("log-in, e-mail") << Screen::LoginEmail
                                        << Expects{{"loginBack", A::Button, "返回"},
                                                   {"emailTab", A::PageTab, "邮箱登录", E::Selected},
                                                   {"phoneTab", A::PageTab, "手机登录", E::Unselected},
                                                   {"accountField", A::EditableText, "请输入邮箱"},
                                                   {"passwordField", A::EditableText, "请输入密码"},
                                                   {"forgotLink", A::Link, "忘记密码?"},
                                                   {"mainButton", A::Button, "登录"},
                                                   {"switchModeButton", A::Button, "注册"},
                                                   {"consentTick", A::CheckBox, "登录即代表同意", E::Unchecked},
                                                   {"agreemLink1", A::Link, "服务条款"},
                                                   {"agreemLink2", A::Link, "隐私协议"},
                                                   {"appleLoginButton", A::Button, "通过Apple登录"}};
        // Choosing the other tab must swap both states and also give the same input a new name,
        // from the e-mail to the phone number.
        QTest::newRow("log-in, phone") << Screen::LoginPhone
                                       << Expects{{"emailTab", A::PageTab, "邮箱登录", E::Unselected},
                                                  {"phoneTab", A::PageTab, "手机登录", E::Selected},
                                                  {"accountField", A::EditableText, "请输入手机号"}};
        // Two pairs need their roles or objects to tell them apart: "验证码" names both the code
        // input and the button that sends the code.
        QTest::newRow("bind page") << Screen::BindPage
                                   << Expects{{"bindBack", A::Button, "返回"},
                                              {"bindEmailField", A::EditableText, "请输入邮箱"},
                                              {"codeField", A::EditableText, "验证码"},
                                              {"sendCodeButton", A::Button, "验证码"},
                                              {"bindPasswordField", A::EditableText, "请输入密码"},
                                              {"bindRepeatField", A::EditableText, "再次输入密码"},
                                              {"bindSubmitButton", A::Button, "提交"}};
        // The header's name is plain text and not a control, the one entry in these tables with
        // the StaticText role. The test makes an exception for it when it looks for the control in
        // the reading.
        QTest::newRow("account, device session")
            << Screen::AccountDevice
            << Expects{{"headerName", A::StaticText, "someone@example.com"},
                       {"headerCopy", A::Button, "复制"},
                       {"headerButton", A::Button, "登录"},
                       {"menuBindEmail", A::Button, "绑定邮箱"},
                       {"menuSettings", A::Button, "高级设定"},
                       {"menuRate", A::Button, "五星好评"},
                       {"menuAbout", A::Button, "关于我们"}};
        QTest::newRow("account, named session") << Screen::AccountNamed
                                                << Expects{{"headerButton", A::Button, "退出"},
                                                           {"deleteAccountButton", A::Button, "注销账号"}};
        // Of the three themes exactly one is checked, and the others must say that they are not.
        QTest::newRow("settings dialog") << Screen::SettingsDialog
                                         << Expects{{"settingsCloseIcon", A::Button, "关闭"},
                                                    {"themeLight", A::RadioButton, "浅色", E::Checked},
                                                    {"themeDark", A::RadioButton, "深色", E::Unchecked},
                                                    {"themeSystem", A::RadioButton, "跟随系统", E::Unchecked},
                                                    {"networkResetButton", A::Button, "重置网络设置"},
                                                    {"settingsCloseButton", A::Button, "关闭"}};
        QTest::newRow("about page") << Screen::AboutPage
                                    << Expects{{"topBarBack", A::Button, "返回"},
                                               {"aboutTerms", A::Link, "服务条款"},
                                               {"aboutPolicy", A::Link, "隐私协议"}};
        QTest::newRow("agreement page") << Screen::AgreementPage << Expects{{"topBarBack", A::Button, "返回"}};
        QTest::newRow("log-out confirmation") << Screen::LogoutConfirmation
                                              << Expects{{"logoutOk", A::Button, "确定"},
                                                         {"logoutCancel", A::Button, "取消"}};
        QTest::newRow("account deletion") << Screen::DeletionDialog
                                          << Expects{{"deletionCancel", A::Button, "取消"},
                                                     {"deletionConfirm", A::Button, "确定"}};
        QTest::newRow("network reset confirmation") << Screen::NetworkResetConfirmation
                                                    << Expects{{"resetCancel", A::Button, "取消"},
                                                               {"resetConfirm", A::Button, "确定"}};
        QTest::newRow("maintenance notice") << Screen::MaintenanceNotice
                                            << Expects{{"maintenanceConfirm", A::Button, "我知道了"}};
        QTest::newRow("new-version notice") << Screen::NewVersionNotice
                                            << Expects{{"newVersionOk", A::Button, "确定"}};
        QTest::newRow("forced off-line notice") << Screen::ForcedOfflineNotice
                                                << Expects{{"forcedOfflineCancel", A::Button, "取消"},
                                                           {"forcedOfflineOk", A::Button, "确定"}};
    }

    void everyControlIsNamed()
    {
        QFETCH(Screen, screen);
        QFETCH(Expects, expected);
        QVERIFY(_world->show(screen));
        _world->window.settle();

        const TreeReading reading = readTree(_world->window.view.get());
        // An empty tree would have no problems to report and would pass the next check. Requiring
        // at least as many controls as the table lists rules that out, and more are allowed.
        QVERIFY2(reading.controls.size() >= expected.size(), "the tree shows fewer controls than expected");
        QVERIFY2(reading.problems.isEmpty(), qPrintable(reading.problems.join(QLatin1String("; "))));
        // Starts from the items and not from the accessible tree: an area that can be tapped but
        // has no accessible control is missing from the tree, so reading the tree alone couldn't
        // find it.
        const QStringList unreachable = tapAreasWithoutControl(_world->window.view->contentItem());
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1String("; "))));

        for (const Expect &e : expected) {
            QQuickItem *control = _world->item(e.object);
            // The object name is the failure message here and below, because one row checks many
            // controls and the line number alone wouldn't tell which.
            QVERIFY2(control && control->isVisible(), e.object);
            QAccessibleInterface *iface = accessibleOf(control);
            QVERIFY2(iface, e.object);
            // Finding an interface for the item isn't enough: it must also be among the controls
            // met on the way through the tree, or a screen reader wouldn't come across it.
            QVERIFY2(reading.controls.contains(iface) || e.role == QAccessible::StaticText, e.object);
            QCOMPARE(iface->role(), e.role);
            QCOMPARE(iface->text(QAccessible::Name), e.name);
            const QAccessible::State state = iface->state();
            switch (e.state) {
            case Expect::Checked:
            case Expect::Unchecked:
                // A control that can't be checked also has its checked bit at 0 and would pass as
                // Unchecked, so being checkable is asked for first.
                QVERIFY2(state.checkable, e.object);
                // The state's members are bit fields. The cast makes a bool of them, the type of
                // the other side, as QCOMPARE needs.
                QCOMPARE(bool(state.checked), e.state == Expect::Checked);
                break;
            case Expect::Selected:
            case Expect::Unselected:
                QCOMPARE(bool(state.selected), e.state == Expect::Selected);
                break;
            case Expect::Plain:
                break;
            }
        }
    }

    // A password typed into an input reaches assistive technology as mask characters
    // only, while the input keeps its name, its role and its password state.
    void typedPasswordsStayMasked_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("log-in password") << Screen::LoginEmail << QByteArray("passwordField") << "请输入密码";
        QTest::newRow("binding password") << Screen::BindPage << QByteArray("bindPasswordField") << "请输入密码";
        QTest::newRow("binding repeat") << Screen::BindPage << QByteArray("bindRepeatField") << "再次输入密码";
    }

    void typedPasswordsStayMasked()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, field);
        QFETCH(QString, name);
        QVERIFY(_world->show(screen));
        const QString secret = QStringLiteral("s3cret-Pw!");
        // Typed through the window as a user would, which also leaves the focus in the field, as
        // checked further down.
        QVERIFY(_world->window.type(field.constData(), secret));

        QAccessibleInterface *iface = accessibleOf(_world->item(field.constData()));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Tells assistive technology that the masked text is a password, so it must hold with the
        // field filled.
        QVERIFY(iface->state().passwordEdit);
        QVERIFY(iface->state().focused);
        const QString masked(secret.size(), QChar(0x2022));
        QCOMPARE(iface->text(QAccessible::Value), masked);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        // The length isn't hidden: ten typed characters count as ten. The cursor, checked below,
        // stands after the last one, at 10, so editing by offset works on the masked text.
        QCOMPARE(text->characterCount(), int(secret.size()));
        QCOMPARE(text->text(0, text->characterCount()), masked);
        QCOMPARE(text->cursorPosition(), int(secret.size()));
        // Looks for the start of the password only, so a text that gives away just a part of it
        // fails too. The name and the description count as leaks as much as the value.
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QVERIFY(!iface->text(t).contains(QStringLiteral("s3cret")));
        // Found where the tree says it is.
        QAccessibleInterface *parent = iface->parent();
        QVERIFY(parent);
        // indexOfChild() gives -1 for an interface that isn't among the children, so parent and
        // child must agree about each other.
        QVERIFY(parent->indexOfChild(iface) >= 0);
    }

    // The names are the table's texts of the language shown, and follow a change of it.
    void namesFollowTheLanguage_data()
    {
        // The three lists run in parallel: the entry at one index is an object, its Chinese name
        // and its English name.
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QStringList>("objects");
        QTest::addColumn<QStringList>("chinese");
        QTest::addColumn<QStringList>("english");
        QTest::newRow("home page")
            << Screen::HomeStopped
            << QStringList{"closeButton", "offlineButton", "homeButton", "mineButton", "connectionBtn"}
            << QStringList{"关闭", "最小化", "首页", "我的", "智能路由"}
            << QStringList{"Close", "Minimize", "Home", "Account", "Smart Routing"};
        // Takes one of several kinds of control, such as a tab, an input, a check box and a link,
        // since each may get its name in a different way.
        QTest::newRow("log-in form")
            << Screen::LoginEmail
            << QStringList{"loginBack", "emailTab", "passwordField", "mainButton", "consentTick", "agreemLink1",
                           "appleLoginButton"}
            << QStringList{"返回", "邮箱登录", "请输入密码", "登录", "登录即代表同意", "服务条款", "通过Apple登录"}
            << QStringList{"Back", "Email Login", "Please enter password", "Login", "Login means you agree to",
                           "Terms of Service", "Sign in with Apple"};
    }

    void namesFollowTheLanguage()
    {
        QFETCH(Screen, screen);
        QFETCH(QStringList, objects);
        QFETCH(QStringList, chinese);
        QFETCH(QStringList, english);
        QVERIFY(_world->show(screen));
        // Reads all the names anew at each call, so the polled comparisons below see the present
        // state and not a copy from before the change.
        const auto names = [&] {
            QStringList out;
            for (const QString &object : objects)
                out << nameOf(object.toLatin1().constData());
            return out;
        };
        QCOMPARE(names(), chinese);

        // The locale comes first: retranslate() makes the engine evaluate its translated bindings
        // again, and in the reverse order they would read the old language once more.
        setActiveLocale(QStringLiteral("en_US"));
        _world->window.view->engine()->retranslate();
        QTRY_COMPARE(names(), english);
        // Where the text shows, it reads the same.
        if (QQuickItem *button = _world->item("mainButton"))
            QCOMPARE(button->property("text").toString(), QStringLiteral("Login"));

        // Changing back shows that the names follow each change and not just the first one, with
        // the same window kept open throughout.
        setActiveLocale(QStringLiteral("zh_CN"));
        _world->window.view->engine()->retranslate();
        QTRY_COMPARE(names(), chinese);
    }
};

// Runs the class as a program of its own; the include after it has to stay in this file, as the
// Q_OBJECT class is declared here and not in a header.
ORVANE_ACCESSIBILITY_MAIN(AccessibilityTreeTest)
#include "test_accessibility_tree.moc"

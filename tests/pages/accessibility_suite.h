#pragma once

// What the accessibility suites share: a client world (a loopback backend, a core that
// only records, a small catalogue, a session of the kind a test asks for), the real
// main window with accessibility switched on, the way to each screen and dialog, and
// the accessible tree as a screen reader reads it: roles, names, states, actions and
// the events that tell it of changes.
#include "catalogue_fixtures.h"
#include "loopback.h"
#include "page_world.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "test_support.h"
#include "window_driver.h"

#include "ui/root/toast.h"
#include "logic/model/login_info.h"
#include "ui/pages/login/login_page_state.h"
#include "ui/pages/main/main_page_state.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"
#include "logic/core/clash_api_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/theme_manager.h"
#include "logic/model/page_selection.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace a11y {

using Json = nlohmann::ordered_json;

struct FakeCatalogueBackend : CatalogueBackend {
    Json catalogue = Json::array({fixtures::node(1, "美国-洛杉矶", "US"), fixtures::node(2, "日本-东京", "JP"),
                                  fixtures::node(3, "香港-1", "HK")});
    QCoro::Task<CatalogueReply> getConfigPath() override { co_return CatalogueReply{}; }
    QCoro::Task<CatalogueReply> fetchNodeList() override { co_return CatalogueReply{0, fixtures::envelopeOf(catalogue)}; }
};

// What assistive technology was told, as it was told: the kind of change, the object,
// and the role and name it read at that moment.
struct EventLog {
    struct Entry {
        QAccessible::Event type;
        QObject *object;
        QAccessible::Role role;
        QString name;
    };
    static inline QList<Entry> entries;

    static void record(QAccessibleEvent *event)
    {
        Entry entry{event->type(), event->object(), QAccessible::NoRole, {}};
        // Read only the changes a screen reader reads; others may come from objects
        // on their way out.
        const QAccessible::Event type = event->type();
        if (type == QAccessible::NameChanged || type == QAccessible::ObjectShow || type == QAccessible::StateChanged) {
            if (QAccessibleInterface *iface = event->accessibleInterface()) {
                entry.role = iface->role();
                entry.name = iface->text(QAccessible::Name);
            }
        }
        entries << entry;
    }
    // The names `object` was announced with, in order, by name changes and showings.
    static QStringList namesOf(QObject *object)
    {
        QStringList names;
        for (const Entry &e : entries) {
            if (e.object == object && (e.type == QAccessible::NameChanged || e.type == QAccessible::ObjectShow))
                names << e.name;
        }
        return names;
    }
};

// A display of the suite's own. The keyboard focus is one per display: the windows of
// suites running beside this one on a shared display would take it away mid-test, and
// the accessibility bus announces itself on the display it finds.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    ~PrivateDisplay()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }

    // Starts the server on a free display and makes it this process's DISPLAY.
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (_pid < 0 || number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t _pid = -1;
};

// The suite runs as the program runs beside a screen reader: on a display of its own,
// in a D-Bus session (a private one, started here) on which the accessibility bus can
// be reached. Runs the suite again inside them and returns its exit code.
inline int runInPrivateSession(int argc, char **argv)
{
    PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "no display of the suite's own (Xvfb)\n");
        return 1;
    }
    const pid_t suite = fork();
    if (suite == 0) {
        setenv("ORVANE_A11Y_SESSION", "1", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    if (suite < 0 || waitpid(suite, &status, 0) != suite)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Switches the toolkit's accessibility on as a desktop does for a screen reader (the
// session starts the accessibility bus on request, and the toolkit connects to it),
// with what assistive technology is told recorded in EventLog.
inline bool switchAccessibilityOn()
{
    QAccessible::installUpdateHandler(&EventLog::record);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "no accessibility bus:" << reply.errorMessage();
        return false;
    }
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
}

inline QAccessibleInterface *accessibleOf(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

inline QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(':') + object->objectName()
                    : QStringLiteral("?"),
             iface->text(QAccessible::Name))
        .arg(int(iface->role()));
}

// A control for assistive technology: it takes the keyboard focus or offers an action.
inline bool isControl(QAccessibleInterface *iface)
{
    auto *item = qobject_cast<QQuickItem *>(iface->object());
    const QAccessibleActionInterface *actions = iface->actionInterface();
    return iface->state().focusable || (item && item->activeFocusOnTab()) ||
           (actions && !actions->actionNames().isEmpty()) || iface->role() == QAccessible::EditableText;
}

struct TreeReading {
    QList<QAccessibleInterface *> controls; // every visible control, in tree order
    QStringList problems;                   // controls a screen reader could not name
};

// Walks the accessible tree from the window as a screen reader does, skipping what is
// not shown.
inline TreeReading readTree(QQuickWindow *window)
{
    TreeReading reading;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || !iface->isValid() || depth > 100 || iface->state().invisible)
            return;
        if (isControl(iface)) {
            reading.controls << iface;
            const QAccessible::Role role = iface->role();
            if (iface->text(QAccessible::Name).trimmed().isEmpty() || role == QAccessible::NoRole ||
                role == QAccessible::Client)
                reading.problems << describe(iface);
        }
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    };
    walk(accessibleOf(window), 0);
    return reading;
}

// Every shown tap area (a plain item made clickable) belongs to a control that the
// keyboard reaches, that has a role and a name, and that a screen reader can press;
// the title strip's drag area is the window's, not a control.
inline QStringList tapAreasWithoutControl(QQuickItem *root)
{
    QStringList problems;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickMouseArea") && item->isEnabled() && item->objectName() != QLatin1String("dragArea")) {
            QQuickItem *control = item->parentItem();
            QAccessibleInterface *iface = nullptr;
            for (; control; control = control->parentItem()) {
                iface = accessibleOf(control);
                if (iface && iface->role() != QAccessible::Client && iface->role() != QAccessible::NoRole)
                    break;
            }
            const QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
            const QStringList names = actions ? actions->actionNames() : QStringList();
            if (!control || !control->activeFocusOnTab() || iface->text(QAccessible::Name).trimmed().isEmpty() ||
                (!names.contains(QAccessibleActionInterface::pressAction()) &&
                 !names.contains(QAccessibleActionInterface::toggleAction())))
                problems << QStringLiteral("tap area in %1").arg(control ? describe(iface) : QStringLiteral("nothing"));
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            walk(child);
    };
    walk(root);
    return problems;
}

// A control as the tests expect to find it: its role, name and the state it carries.
struct Expect {
    enum State { Plain, Checked, Unchecked, Selected, Unselected };
    const char *object;
    QAccessible::Role role;
    QString name;
    State state = Plain;
};
using Expects = QList<Expect>;

// The screens and dialogs, each reached the way a person reaches it.
enum class Screen {
    HomeStopped, HomeConnected, NodeScreen, LoginEmail, LoginPhone, BindPage, AccountDevice, AccountNamed,
    SettingsDialog, AboutPage, AgreementPage, LogoutConfirmation, DeletionDialog, NetworkResetConfirmation,
    MaintenanceNotice, NewVersionNotice, ForcedOfflineNotice,
};

// A page world over a core that only records, with a user controller, a catalogue and
// the node controller on top.
class World : public PageWorld {
public:
    World() : PageWorld(recordingCore())
    {
        Timeouts::current().coreInitSettle = std::chrono::milliseconds(1);
        Timeouts::current().logoutSettle = std::chrono::milliseconds(10);
        Timeouts::current().statusPoll = std::chrono::milliseconds(5);
        Timeouts::current().loginEntrance = std::chrono::milliseconds(1);
        ClashApiService::setControllerOrigin(refusedOrigin()); // delay tests find no core
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3.12"));
        ServiceRegistry::put<UserSource>(&users);
        ServiceRegistry::put<CatalogueBackend>(&catalogue);
        fixtures::settleRegion(false);
        QCoro::waitFor(global->listenCoreConnection());
        core = dynamic_cast<RecordingCore *>(global->coreService());
        nodes = std::make_unique<ProxyNodeController>();
        nodes->setMirrorUrls(refusedOrigin() + QStringLiteral("/m1.json"), refusedOrigin() + QStringLiteral("/"));
        ServiceRegistry::put(nodes.get());
        user = std::make_unique<UserController>();
        ServiceRegistry::put(user.get());
        ServiceRegistry::put<BackendSession>(user.get());
        EventLog::entries.clear();
    }

    ~World()
    {
        window.close();
        backend.releaseHeld();
        (void)QTest::qWaitFor(clientSettled, 10000);
        user.reset();
        nodes.reset();
        EventLog::entries.clear();
    }

    // A session as a login leaves it: a device session or a named account.
    bool signIn(bool device)
    {
        Json data{{"id", "user-7"}, {"is_vip", 1}, {"source", "US"}, {"username", "someone@example.com"}};
        CannedReply reply;
        reply.body = Json{{"code", 0}, {"data", data}}.dump();
        backend.setReply("GET", "/v1/auth/user", reply);
        LoginInfo info;
        info.id = QStringLiteral("7");
        info.token = QStringLiteral("tk-accessibility");
        info.isLoginUid = device;
        QCoro::waitFor(user->setLogin(info));
        return user->isLogin() && user->isLoginUid() == device;
    }

    bool open()
    {
        return window.openActive() && QTest::qWaitFor([this] { return item("homePage") != nullptr; }, 10000) &&
               window.settle();
    }

    QQuickItem *item(const char *name) const { return window.item(name); }
    bool shown(const char *name) const { return window.shown(name); }
    bool opened(const char *name) const { return window.opened(name); }
    bool stackAtRest() const { return window.stackAtRest(); }

    // The window showing `screen`, reached with the mouse, its entrance over.
    bool show(Screen screen)
    {
        switch (screen) {
        case Screen::AccountDevice:
        case Screen::LogoutConfirmation:
        case Screen::DeletionDialog:
        case Screen::AccountNamed:
        case Screen::NodeScreen:
            if (!signIn(screen == Screen::AccountDevice || screen == Screen::NodeScreen))
                return false;
            break;
        default:
            break;
        }
        if (!open())
            return false;
        switch (screen) {
        case Screen::HomeStopped:
            return true;
        case Screen::HomeConnected:
            global->setProxyActive(true);
            global->setConnectionStatus(QStringLiteral("Started"));
            return QTest::qWaitFor([this] { return item("rippleClock") != nullptr; });
        case Screen::NodeScreen:
            return window.click("proxyNodeView") && QTest::qWaitFor([this] {
                       QQuickItem *body = item("changeProxyBody");
                       return shown("proxyRow_US") && body && body->opacity() == 1.0 && stackAtRest();
                   }, 10000);
        case Screen::LoginEmail:
        case Screen::LoginPhone:
            // A press on the connect button without a session leads there.
            if (!window.click("connectionBtn") ||
                !QTest::qWaitFor([this] { return shown("loginPage") && stackAtRest(); }, 10000))
                return false;
            if (screen == Screen::LoginPhone)
                return window.click("phoneTab") && QTest::qWaitFor([this] { return shown("loginPhoneView"); });
            return true;
        case Screen::AccountDevice:
        case Screen::AccountNamed:
            return openAccountPage();
        case Screen::BindPage:
        case Screen::AboutPage:
            return openAccountPage() && window.click(screen == Screen::BindPage ? "menuBindEmail" : "menuAbout") &&
                   QTest::qWaitFor([this, screen] {
                       return shown(screen == Screen::BindPage ? "bindPage" : "aboutPage") && stackAtRest();
                   }, 10000);
        case Screen::SettingsDialog:
            return openAccountPage() && window.click("menuSettings") &&
                   QTest::qWaitFor([this] { return opened("advancedSettingsDialog"); }, 10000);
        case Screen::NetworkResetConfirmation:
            return show(Screen::SettingsDialog) && window.click("networkResetButton") &&
                   QTest::qWaitFor([this] { return opened("networkResetConfirmation"); });
        case Screen::LogoutConfirmation:
            return openAccountPage() && window.click("headerButton") &&
                   QTest::qWaitFor([this] { return opened("logoutConfirmation"); });
        case Screen::DeletionDialog:
            return openAccountPage() && window.click("deleteAccountButton") &&
                   QTest::qWaitFor([this] { return opened("accountDeletionDialog"); });
        case Screen::AgreementPage:
            return openAgreementPage();
        case Screen::MaintenanceNotice:
            QMetaObject::invokeMethod(mainPage(), "maintenanceNoticeRequested",
                                      Q_ARG(QString, QStringLiteral("今晚 23:00 维护")));
            return QTest::qWaitFor([this] { return opened("maintenanceDialog"); }, 5000);
        case Screen::NewVersionNotice:
            QMetaObject::invokeMethod(mainPage(), "newVersionNoticeRequested");
            return QTest::qWaitFor([this] { return opened("newVersionNotice"); });
        case Screen::ForcedOfflineNotice:
            global->eventBus.publish(TipsInfoEvent{QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线")});
            return QTest::qWaitFor([this] { return opened("forcedOfflineNotice"); });
        }
        return false;
    }

    QObject *mainPage() const
    {
        QQuickItem *host = item("mainPage");
        return host ? host->findChild<MainPageState *>() : nullptr;
    }

    bool openAccountPage()
    {
        if (!window.click("mineButton"))
            return false;
        return QTest::qWaitFor([this] {
            QQuickItem *page = item("minePage");
            QQuickItem *header = item("headerView");
            return page && header && page->property("menuTwo").toDouble() == 1.0 &&
                   page->property("fade").toDouble() == 1.0 && header->property("slide").toDouble() == 1.0 &&
                   HttpUtils::getInstance()->pendingRequests() == 0;
        }, 10000);
    }

    // The agreement page leaves the stack at once; on its own it stays to be read.
    bool openAgreementPage()
    {
        agreement = std::make_unique<QQmlComponent>(window.view->engine());
        agreement->setData("import Orvane\nAgreementPage { kind: 1; anchors.fill: parent }", QUrl());
        std::unique_ptr<QObject> page(agreement->createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue<QObject *>(window.view->rootObject())}}));
        if (!page)
            return false;
        agreementPage = std::move(page);
        return QTest::qWaitFor([this] { return shown("agreementPage"); });
    }

    // The accessible name of what has the keyboard focus, or what it is when it has none.
    QString focusedName() const
    {
        QQuickItem *focused = window.view->activeFocusItem();
        QAccessibleInterface *iface = accessibleOf(focused);
        if (iface && !iface->text(QAccessible::Name).isEmpty())
            return iface->text(QAccessible::Name);
        return focused ? QStringLiteral("<%1 %2>").arg(QString::fromLatin1(focused->metaObject()->className()),
                                                        focused->objectName())
                       : QStringLiteral("<none>");
    }

    // Tab pressed until the focus comes back round: the names met, in order.
    QStringList tabCycle(int limit = 40)
    {
        QStringList names;
        QQuickItem *first = nullptr;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(window.view.get(), Qt::Key_Tab);
            QQuickItem *focused = window.view->activeFocusItem();
            if (focused && focused == first)
                return names;
            if (!first)
                first = focused;
            names << focusedName();
        }
        names << QStringLiteral("<no way round>");
        return names;
    }

    // Tab pressed until `name` holds the keyboard focus.
    bool tabTo(const char *name)
    {
        QQuickItem *target = item(name);
        for (int i = 0; target && i < 40; ++i) {
            QTest::keyClick(window.view.get(), Qt::Key_Tab);
            if (window.view->activeFocusItem() == target)
                return true;
        }
        return false;
    }

    fixtures::FakeUsers users;
    FakeCatalogueBackend catalogue;
    QPointer<RecordingCore> core;
    std::unique_ptr<ProxyNodeController> nodes;
    std::unique_ptr<UserController> user;
    MainWindowFixture window;
    std::unique_ptr<QQmlComponent> agreement;
    std::unique_ptr<QObject> agreementPage;

private:
    static Options recordingCore()
    {
        Options options;
        options.core = [](QObject *parent) -> CoreService * { return new RecordingCore(parent); };
        return options;
    }
};

// What a key or an action is expected to have done.
enum class Effect { ConsentTicked, AboutPushed, SettingsOpened, ThemeDark, LoginAsked, NodeScreenPushed, AboutLeft,
                    AccountShown, NodeSwitched, RegistrationForm };

// The consent of the log-in page shown.
inline bool agreed(const World &w)
{
    auto *state = w.window.state<LoginPageState>();
    return state && state->agreed();
}

// Checks what `effect` promises, once it has had its time.
inline void verifyEffect(World &w, Effect effect)
{
    switch (effect) {
    case Effect::ConsentTicked:
        QTRY_VERIFY(agreed(w));
        break;
    case Effect::AboutPushed:
        QTRY_VERIFY(w.shown("aboutPage"));
        break;
    case Effect::SettingsOpened:
        QTRY_VERIFY(w.opened("advancedSettingsDialog"));
        break;
    case Effect::ThemeDark:
        QTRY_COMPARE(w.theme->themeMode(), ThemeManager::Dark);
        QVERIFY(w.opened("advancedSettingsDialog")); // it stays
        break;
    case Effect::LoginAsked:
        QTRY_VERIFY(w.shown("loginPage"));
        QCOMPARE(w.events.messages(), QStringList{QStringLiteral("请先登录")});
        QCOMPARE(w.global->connectionStatus(), QStringLiteral("Stopped"));
        break;
    case Effect::NodeScreenPushed:
        QTRY_VERIFY(w.shown("changeProxyPage"));
        break;
    case Effect::AboutLeft:
        QTRY_VERIFY(!w.item("aboutPage"));
        QVERIFY(w.shown("minePage"));
        break;
    case Effect::AccountShown:
        QTRY_VERIFY(w.shown("minePage"));
        QCOMPARE(ServiceRegistry::instance<PageSelection>().selected(), 1);
        break;
    case Effect::RegistrationForm: // the tabs say so
        QTRY_COMPARE(w.item("emailTab")->property("label").toString(), QStringLiteral("邮箱注册"));
        break;
    case Effect::NodeSwitched:
        QTRY_COMPARE(w.events.messages(), QStringList{QStringLiteral("切换成功")});
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), QStringLiteral("US-auto"));
        break;
    }
}

// Names and roles as the suites install them: QML's qsTr() reads the same table as
// the logic, in Chinese.
class Language {
public:
    Language()
    {
        _locale = activeLocale();
        setActiveLocale(QStringLiteral("zh_CN"));
        QCoreApplication::installTranslator(&_translator);
    }
    ~Language()
    {
        QCoreApplication::removeTranslator(&_translator);
        setActiveLocale(_locale);
    }

private:
    TableTranslator _translator;
    QString _locale;
};

} // namespace a11y

Q_DECLARE_METATYPE(a11y::Expects)
Q_DECLARE_METATYPE(a11y::Screen)
Q_DECLARE_METATYPE(a11y::Effect)

// The main of an accessibility suite: the suite on its own display, in its own session.
#define ORVANE_ACCESSIBILITY_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv)                                                                                 \
    {                                                                                                               \
        if (!qEnvironmentVariableIsSet("ORVANE_A11Y_SESSION"))                                                      \
            return a11y::runInPrivateSession(argc, argv);                                                           \
        QApplication app(argc, argv);                                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                  \
        TestObject tc;                                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                                       \
    }

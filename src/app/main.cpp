// Entry point: the start-up sequence, each step finished before the next.
#include "build_settings.h"
#include "ui/root/desktop_link_opener.h"
#include "logic/prefs/sp_util.h"
#include "ui/root/toast.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/single_instance.h"
#include "logic/platform/user_identity.h"
#include "logic/core/core_service.h"
#include "logic/connection/drop_notice.h"
#include "logic/connection/notice_inbox.h"
#include "logic/connection/global.h"
#include "logic/platform/desktop_notifications.h"
#include "logic/platform/platform_facility.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/connection/startup_connect.h"
#include "logic/connection/periodic_checks.h"
#include "logic/connection/startup_state.h"
#include "logic/account/user_controller.h"
#include "app/startup_guard.h"
#include "logic/translation/all_translations.h"
#include "app/tray_controller.h"
#include "logic/base/event_bus.h"
#include "logic/catalogue/geo_detector.h"
#include "logic/base/log_file.h"
#include "logic/base/logger.h"
#include "logic/platform/log_folder.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/base/timeouts.h"
#include "app/main_window_host.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSysInfo>
#include <QtQml/qqmlextensionplugin.h>

#include <stdexcept>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// The guard of the first copy, or null in a later copy.
SingleInstance *claimSingleInstance(QApplication &app)
{
    auto *guard = SingleInstance::create(QStringLiteral("orvane-") + currentUserIdentity(), &app);
    if (guard->isFirstInstance())
        return guard;
    logger.debug(QStringLiteral("App is already running"));
    return nullptr;
}

// What the window's frame needs: the preferences, the event bus with its overlay, and
// the theme.
QCoro::Task<void> initFrameServices(QApplication &app)
{
    co_await SpUtil::getInstance();

    // The app's event bus comes first: every service publishes on it.
    auto *events = new EventBus(&app);
    ServiceRegistry::put(events);
    Toast::instance()->configure();
    Toast::instance()->follow(*events);

    auto *darkMode = DarkModeSetting::create(&app);
    ServiceRegistry::put(darkMode);
    auto *theme = new ThemeManager(ThemeManager::Dark, darkMode, &app);
    ServiceRegistry::put(theme);
    theme->_loadThemeMode(); // started, not awaited
    ServiceRegistry::put<LinkOpener>(new DesktopLinkOpener());
}

QCoro::Task<void> initAppService(QApplication &app)
{
    auto *user = new UserController(&app);
    ServiceRegistry::put(user);
    ServiceRegistry::put<BackendSession>(user); // init() sends requests already
    co_await user->init();

    auto *global = new GlobalService(&app);
    ServiceRegistry::put(co_await global->init());
    user->stopCoreHook = [global] { return global->stopCoreQuietly(); };
    new DropNotice(global, platformFacility<DesktopNotifications>(), &app);
    // The window's notices are kept from here on, whether a window is built or not.
    ServiceRegistry::put(new NoticeInbox(&app));

    ServiceRegistry::put(new ProxyNodeController(&app));
}

// The frame first, then the loading overlay over its page area while the services
// start behind it, in their order; then the pages.
QCoro::Task<void> startUp(QApplication &app, MainWindowHost *window)
{
    auto *startup = new StartupState(&app);
    ServiceRegistry::put(startup);
    co_await initFrameServices(app);

    const bool inTray = QCoreApplication::arguments().contains(QStringLiteral("--tray"));
    if (inTray && TrayController::trayAvailable()) {
        window->startHidden(); // built when first opened
    } else {
        if (!window->load())
            throw std::runtime_error("the main view did not load: " + window->errors().toStdString());
        if (!inTray) {
            window->show();
        } else {
            logger.info(QStringLiteral("started for the tray on a desktop without one: minimised"));
            window->showMinimized(); // the taskbar holds it
        }
    }
    // The services' start (secret store, session bus, core library) holds this thread
    // now and then: the window is on screen first.
    co_await window->firstFramePresented(Timeouts::current().firstFrameWait);
    // The loading overlay comes with the frame after: its round dots and box are
    // drawn by a material of their own, which the first frame need not wait for.
    Toast::instance()->showLoading();

    co_await initAppService(app);
    const GeoInfo location = co_await GeoDetector::detect(true);
    logger.debug(QStringLiteral("location: ") + location.toString());

    // The start-up spinner goes; a message shown meanwhile (settings that cannot be
    // saved) keeps its time.
    if (Toast::instance()->kind() == Toast::Kind::Loading)
        Toast::instance()->dismiss();
    startup->setReady();
    // The periodic checks run whether or not a window was built.
    ServiceRegistry::instance<PeriodicChecks>().start();

    auto *tray = new TrayController(window, ServiceRegistry::find<GlobalService>(), &app);
    tray->init();

    // "Connect when started", once the session is known.
    (new StartupConnect(ServiceRegistry::find<UserController>(), &app))->start();
}

// The diagnostics log: every build writes one; development builds also keep the console.
void startDiagnosticsLog()
{
    LogFile::Options options;
    options.folder = logFolder();
#ifdef NDEBUG
    options.minimum = QtInfoMsg;
    options.console = false;
#else
    options.minimum = QtDebugMsg;
    options.console = true;
#endif
    if (!LogFile::install(options))
        qWarning("the diagnostics log cannot be written in %s", qPrintable(options.folder));
    logger.info(QStringLiteral("Orvane %1 starts on %2").arg(QCoreApplication::applicationVersion(), QSysInfo::prettyProductName()));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::appVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvane.Orvane")); // the installed desktop entry
    QApplication::setQuitOnLastWindowClosed(false); // lives on in the tray

    installTranslators(app, QLocale::system().name());

    SingleInstance *guard = claimSingleInstance(app);
    if (!guard)
        return 0;
    startDiagnosticsLog(); // the first copy's alone: one writer per file

    // Shown once its frame is loaded; "--tray" starts in the tray with the window hidden.
    auto *window = new MainWindowHost(QUrl(QStringLiteral("qrc:/Orvane/root/MainWindow.qml")));
    QObject::connect(guard, &SingleInstance::activationRequested, window, &MainWindowHost::show);

    const int code = StartupGuard::exec(app, [&app, window] { return startUp(app, window); },
                                        [window](const QString &message) {
                                            window->hide();
                                            QMessageBox::critical(nullptr, translate(QStringLiteral("提示!")), message);
                                        });
    // A setting saved just before the end is on disk before the process goes.
    SpUtil::waitForWrites();
    delete window;
    LogFile::uninstall();
    return code;
}

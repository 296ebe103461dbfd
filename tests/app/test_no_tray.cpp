// A desktop without a tray: the title strip's close minimises the window (nothing
// could bring a hidden one back), a start "in the tray" starts minimised, and a tray
// host that comes later is used from then on: the icon shows and close hides again.
#include "page_world.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "test_support.h"

#include "app/main_window_host.h"
#include "app/tray_controller.h"
#include "logic/base/timeouts.h"
#include "logic/connection/global.h"
#include "logic/model/tray_presence.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked in statically. Without this import the linker could drop its plugin,
// and MainWindow.qml would not find the types it needs.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// The X window of `pid` titled `title`, once there is one ("" until then).
QString windowOf(qint64 pid, const QString &title)
{
    QProcess search;
    // With --all a window has to match both the process and the name; by default xdotool accepts
    // either. The name is a regular expression, so ^ and $ keep out longer titles that merely
    // contain it.
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(pid),
                                             QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    // A search that finds nothing, or an xdotool that cannot start, leaves the output empty. Both
    // give "", so the caller simply asks again until its own time limit.
    search.waitForFinished();
    const QStringList ids = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.first();
}

// Returns xprop's plain text for the three properties, empty when the call fails. Callers look for
// a phrase in it.
QString windowHints(const QString &id)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_HINTS"), QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_STATE")});
    xprop.waitForFinished();
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

} // namespace

// The slots run in the order they are declared, and that order matters: the first two need a
// desktop without a tray, and the last one starts a tray that stays until the cleanup.
class NoTrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    std::unique_ptr<MainWindowHost> _host;
    // Holds plain pointers to the window host and to the world's global service, so it has to go
    // before both.
    std::unique_ptr<TrayController> _tray;
    QProcess _trayHost;

    // Looked up afresh on each call, because the window may be gone; null then, as for an item not
    // found, which lets QTRY_VERIFY poll it.
    QQuickItem *item(const char *name) const
    {
        return _host->window() ? findItem(_host->window()->contentItem(), QLatin1String(name)) : nullptr;
    }
    // Sends a real click through the window, so the button's own handler decides between
    // minimising and hiding. A failed check leaves only this helper; the calling test runs on to
    // its next check.
    void clickClose()
    {
        QQuickItem *close = item("closeButton");
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(_host->window(), Qt::LeftButton, {}, centreOf(close));
    }
    bool presenceAvailable() const { return ServiceRegistry::instance<TrayPresence>().available(); }

private Q_SLOTS:
    void initTestCase()
    {
        PageWorld::Options options;
        options.core = [](QObject *parent) -> CoreService * { return new RecordingCore(parent); };
        _world = std::make_unique<PageWorld>(options);
        QCoro::waitFor(_world->global->listenCoreConnection());
        // Shortened to 20 ms before the controller is built, so that the wait for the late tray
        // stays short.
        Timeouts::current().trayCheck = std::chrono::milliseconds(20);
        _host = std::make_unique<MainWindowHost>(QUrl(QStringLiteral("qrc:/Orvane/root/MainWindow.qml")));
        QVERIFY2(_host->load(), qPrintable(_host->errors()));
        _tray = std::make_unique<TrayController>(_host.get(), _world->global.get());
        _tray->init();
    }
    void cleanupTestCase()
    {
        // The reverse of the order of construction, so nothing outlives what it points to. The
        // tray host is stopped last, after the icon in it is gone.
        _tray.reset();
        _host.reset();
        _world.reset();
        if (_trayHost.state() != QProcess::NotRunning) {
            _trayHost.kill();
            _trayHost.waitForFinished();
        }
    }

    void closeMinimisesWithoutATray()
    {
        // Qt and the program's own presence service must agree that there is no tray; on a desktop
        // with one, the rest would prove nothing.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!presenceAvailable());
        _host->show();
        QVERIFY(QTest::qWaitForWindowExposed(_host->window()));
        QTRY_VERIFY(item("closeButton"));
        clickClose();
        // The window manager reports the new state some time after the click, hence the polling.
        QTRY_VERIFY(_host->window()->windowStates() & Qt::WindowMinimized);
        QVERIFY(_host->window()->isVisible()); // in the taskbar, not gone
        // Showing has to undo the minimising as well. This also leaves a normal window for the
        // last test, which checks that closing does not minimise it.
        _host->show();
        QTRY_VERIFY(!(_host->window()->windowStates() & Qt::WindowMinimized));
    }

    // The program started "in the tray" where there is none: its window is there,
    // asking the window manager to keep it minimised.
    void trayStartIsMinimised()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/orvane"), {QStringLiteral("--tray")});
        QVERIFY(program.waitForStarted());
        QString id;
        // The assignment inside the condition keeps the id of the successful try for the checks
        // below. The window appears some time after the process has started.
        QTRY_VERIFY_WITH_TIMEOUT(!(id = windowOf(program.processId(), QStringLiteral("Orvane"))).isEmpty(), 30000);
        // This is xprop's wording for a WM_HINTS initial state of iconic: the wish the program
        // itself set, which does not depend on a window manager acting on it.
        QTRY_VERIFY2_WITH_TIMEOUT(windowHints(id).contains(QStringLiteral("Initial state is Iconic")), qPrintable(windowHints(id)), 30000);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
    }

    void aTrayThatComesLaterIsUsed()
    {
        _trayHost.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                   QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                                   QStringLiteral("32")});
        QVERIFY2(_trayHost.waitForStarted(), "trayer is not installed");
        // The presence service has to notice the tray first; the icon's geometry stays empty until
        // the icon is placed. No second init() is called, so the controller must react by itself.
        QTRY_VERIFY_WITH_TIMEOUT(presenceAvailable(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!_tray->iconGeometry().isEmpty(), 10000); // the icon went into it
        _host->show();
        QVERIFY(QTest::qWaitForWindowExposed(_host->window()));
        clickClose();
        // A hidden window may already have been let go of, so no window counts as hidden too.
        QTRY_VERIFY(!_host->window() || !_host->window()->isVisible());
        // Tells hiding from the minimising of the first test.
        QVERIFY(!_host->window() || !(_host->window()->windowStates() & Qt::WindowMinimized));
    }
};

QTEST_MAIN(NoTrayTest)
#include "test_no_tray.moc"

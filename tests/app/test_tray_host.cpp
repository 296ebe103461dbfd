// The tray icon in a real tray host (trayer, under the test's X server), clicked with
// the X server's own pointer: a left click brings the hidden window back with the
// menu (built again when it had been let go of), and the menu's "Open" does the same.
#include "test_support.h"

#include "logic/connection/global.h"
#include "logic/connection/tray_menu.h"
#include "app/main_window_host.h"
#include "app/tray_controller.h"
#include "app/tray_icons.h"
#include "logic/translation/all_translations.h"
#include "logic/base/timeouts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Moves the X pointer to `at` and presses `button` there.
void clickAt(QPoint at, int button = 1)
{
    // Waits for xdotool to end and gives a negative number if it cannot start or crashes, so 0
    // means the click was sent. The program may not have handled it yet, so callers poll for the
    // effect. Button 1 is left, 3 is right.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QString::number(button)}),
             0);
}

// Null when no popup is open or the open one is not a menu. Qt keeps track of the popup, so
// callers ask again after each step.
QMenu *openMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

// Leaves out separators, as the overload for the menu's model does, so the two lists can be
// compared entry by entry.
QStringList labels(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

QStringList labels(const QList<TrayMenu::Item> &items)
{
    QStringList texts;
    for (const TrayMenu::Item &item : items) {
        if (item.id != TrayMenu::Id::Separator)
            texts << item.label;
    }
    return texts;
}

} // namespace

// All tests share one tray host, window host and controller. Each test therefore hides the window
// itself where it needs it hidden, and closes a menu it leaves open. The test that shortens the
// release time comes last, as the setting stays in force.
class TrayHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestWorld> _world;
    // The tray host's process, not the window's host, which is _window.
    QProcess _host;
    std::unique_ptr<GlobalService> _global;
    QTemporaryDir _scratch;
    std::unique_ptr<MainWindowHost> _window;
    std::unique_ptr<TrayController> _tray;

    // A window that has been let go of counts as not shown.
    bool shown() const { return _window->window() && _window->window()->isVisible(); }

    static QString screenshotDir()
    {
        const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        return dir;
    }

    // The icon as the tray host shows it, read off the X server.
    QImage iconOnScreen() const
    {
        // Window 0 is the whole screen, so the picture includes the panel's background and
        // whatever covers the icon.
        const QRect at = _tray->iconGeometry();
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
    }

    // QSystemTrayIcon does not give out its window, so it is recognised among the program's
    // windows: exposed, not the main one, and of the icon's size.
    bool iconWindowExposed() const
    {
        for (QWindow *window : QGuiApplication::allWindows()) {
            if (window != _window->window() && window->isExposed() &&
                window->geometry().size() == _tray->iconGeometry().size())
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _world = std::make_unique<TestWorld>();
        _host.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                               QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                               QStringLiteral("32")});
        // The tray is up before the controller is built, so init() finds one at once.
        QVERIFY2(_host.waitForStarted(), "trayer is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

        // There is no core behind this service; the tests set the connection status by hand.
        _global = std::make_unique<GlobalService>(nullptr, [](QObject *) -> CoreService * { return nullptr; });
        // A stand-in scene: what is shown does not matter here, only the window.
        const QString scene = _scratch.filePath(QStringLiteral("scene.qml"));
        QFile file(scene);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nRectangle { objectName: \"scene\"; color: \"teal\" }\n");
        file.close();
        _window = std::make_unique<MainWindowHost>(QUrl::fromLocalFile(scene));
        QVERIFY(_window->load());
        _tray = std::make_unique<TrayController>(_window.get(), _global.get());
        _tray->init();
        // A geometry only says where the icon is to be. A click sent before its window is exposed
        // could be lost, hence the second wait.
        QTRY_VERIFY_WITH_TIMEOUT(!_tray->iconGeometry().isEmpty(), 10000);
        // Embedded and drawn by the host: only then does it take clicks.
        QTRY_VERIFY_WITH_TIMEOUT(iconWindowExposed(), 10000);
    }

    void cleanupTestCase()
    {
        // The controller points to the window host and the global service, so it goes first. The
        // tray host is stopped once no icon is left in it.
        _tray.reset();
        _window.reset();
        _global.reset();
        _host.kill();
        _host.waitForFinished();
        _world.reset();
    }

    void leftClickShowsTheWindowAndTheMenu()
    {
        // Hidden first, so that only the click can make the window visible.
        _window->hide();
        clickAt(_tray->iconGeometry().center());
        QTRY_VERIFY(shown());
        QTRY_VERIFY(openMenu());
        // The native menu must show the model's entries in the same order. The first is the
        // connection's state, which is "Stopped" as no status has been set yet.
        QCOMPARE(labels(openMenu()), labels(_tray->menu()->items()));
        QCOMPARE(labels(openMenu()).first(), QStringLiteral("Stopped"));

        // Both windows have to be drawn before the screen is grabbed, or the picture would lack
        // one of them.
        QTRY_VERIFY(openMenu()->windowHandle() && openMenu()->windowHandle()->isExposed());
        QVERIFY(QTest::qWaitForWindowExposed(_window->window()));
        QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotDir() + QStringLiteral("/tray_menu.png"));
        // An open popup grabs the mouse and would take the next test's click on the icon.
        openMenu()->close();
    }

    void openInTheMenuShowsTheWindow()
    {
        _window->hide();
        // The right button opens the menu alone; the check below that the window is still hidden
        // relies on it.
        clickAt(_tray->iconGeometry().center(), 3);
        QTRY_VERIFY(openMenu());
        QMenu *menu = openMenu();
        QAction *open = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Open"))
                open = action;
        }
        QVERIFY(open);
        QVERIFY(!shown());
        // The entry's rectangle is relative to the menu, while the X pointer needs screen
        // coordinates. Choosing an entry closes the menu, so no close() follows.
        clickAt(menu->mapToGlobal(menu->actionGeometry(open).center()));
        QTRY_VERIFY(shown());
    }

    // The icon the host draws and the tooltip follow the connection: one picture while
    // stopped, another while starting or stopping, a third while connected.
    void iconAndToolTipFollowTheState()
    {
        // Kept to be put back at the end, since the locale is shared and other tests look for
        // English labels.
        const QString locale = activeLocale();
        setActiveLocale(QStringLiteral("ja_JP"));
        const struct {
            const char *status;
            const char *toolTip;
        } states[] = {
            {"Starting", "Orvane · 起動中"},
            {"Started", "Orvane · 実行中"},
            {"Stopping", "Orvane · 停止しています"},
            {"Stopped", "Orvane · 停止中"},
        };
        // Pictures by status, which lets "Stopping" be compared with the earlier "Starting". The
        // order of the states therefore matters.
        QHash<QString, QImage> seen;
        QImage previous = iconOnScreen();
        for (const auto &state : states) {
            const QString status = QString::fromUtf8(state.status);
            _global->setConnectionStatus(status);
            // The tooltip is compared at once, as it has to change within the call. The picture is
            // drawn through the X server and needs polling.
            QCOMPARE(_tray->toolTip(), QString::fromUtf8(state.toolTip));
            if (status == QStringLiteral("Stopping")) // the same picture as "Starting"
                QTRY_COMPARE(iconOnScreen(), seen.value(QStringLiteral("Starting")));
            else
                QTRY_VERIFY2(iconOnScreen() != previous, state.status);
            const QImage shown = iconOnScreen();
            seen.insert(status, shown);
            previous = shown;
            shown.scaled(shown.size() * 4).save(screenshotDir() + QStringLiteral("/tray_icon_%1.png").arg(status.toLower()));
        }
        // These two never follow each other in the loop, so they are compared here. Together with
        // the checks above this proves three distinct pictures.
        QVERIFY(seen.value(QStringLiteral("Stopped")) != seen.value(QStringLiteral("Started")));
        setActiveLocale(locale);
    }

    // The three pictures at the sizes tray hosts use, on a dark and a light panel: a sheet
    // to look at.
    void iconSheet()
    {
        const int sizes[] = {16, 20, 24, 32};
        // Two panels of four 40-pixel columns make 320 by 120 pixels. A new QImage holds undefined
        // pixels, but the two fills below cover it completely.
        QImage sheet(4 * 40 * 2, 3 * 40, QImage::Format_ARGB32);
        QPainter painter(&sheet);
        painter.fillRect(QRect(0, 0, sheet.width() / 2, sheet.height()), QColor(0x20, 0x20, 0x24));
        painter.fillRect(QRect(sheet.width() / 2, 0, sheet.width() / 2, sheet.height()), QColor(0xF0, 0xF0, 0xF0));
        const TrayStatus::Look looks[] = {TrayStatus::Look::Stopped, TrayStatus::Look::Changing, TrayStatus::Look::Connected};
        for (int row = 0; row < 3; ++row) {
            const QIcon icon = TrayIcons::icon(looks[row]);
            for (int panel = 0; panel < 2; ++panel) {
                for (int column = 0; column < 4; ++column) {
                    const QPixmap picture = icon.pixmap(sizes[column], sizes[column]);
                    // QIcon may return a smaller picture than asked for, so this proves that each
                    // size is really there.
                    QCOMPARE(picture.width(), sizes[column]);
                    // Each cell is 40 pixels with a margin of 4, so the largest picture just fits:
                    // 4 + 32 + 4. The 24-pixel icon of the second row on the light panel lands at
                    // x = 160 + 80 + 4 = 244, y = 44.
                    painter.drawPixmap(panel * 160 + column * 40 + 4, row * 40 + 4, picture);
                }
            }
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        sheet.save(screenshotDir() + QStringLiteral("/tray_icons.png"));
    }

    // A window let go of while hidden comes back, built again, with a click on the icon.
    void leftClickBuildsAReleasedWindowAgain()
    {
        Timeouts::current().windowRelease = std::chrono::milliseconds(20);
        // The spy is set up before hiding, so the signal cannot be missed.
        QSignalSpy released(_window.get(), &MainWindowHost::released);
        _window->hide();
        QVERIFY(released.wait(10000));
        QVERIFY(!_window->window());
        clickAt(_tray->iconGeometry().center());
        QTRY_VERIFY(shown());
        QVERIFY(QTest::qWaitForWindowExposed(_window->window()));
        // The objectName comes from the scene file, so it proves that the QML was loaded again and
        // the new window is not an empty one.
        QVERIFY(_window->window()->rootObject());
        QCOMPARE(_window->window()->rootObject()->objectName(), QStringLiteral("scene"));
        QTRY_VERIFY(openMenu());
        openMenu()->close();
    }
};

QTEST_MAIN(TrayHostTest)
#include "test_tray_host.moc"

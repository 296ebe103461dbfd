/*
 * Ties a system tray icon to the connection's status, a TrayMenu and the main window. Status
 * changes update the icon, a rebuilt TrayMenu is drawn again as a QMenu whose actions go back to
 * it by id, and a timer polls for the desktop's tray and passes the answer to TrayPresence. init()
 * has to run before any of this: it creates the icon the slots work on and connects them.
 */
#include "app/tray_controller.h"

#include "logic/connection/global.h"
#include "logic/connection/tray_menu.h"
#include "logic/connection/tray_status.h"
#include "app/tray_icons.h"
#include "logic/platform/desktop_notifications.h"
#include "logic/platform/platform_facility.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/model/tray_presence.h"
#include "app/main_window_host.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

TrayController::TrayController(MainWindowHost *window, GlobalService *global, QObject *parent)
    : QObject(parent), _window(window), _global(global)
{
    _menu = new TrayMenu(
        global, [this] { _window->show(); },
        [this] {
            _window->hide();
            QCoreApplication::quit();
        },
        this);
}

// The QMenu has no parent to delete it; the icon is a child of this object and goes with it.
TrayController::~TrayController() { delete _contextMenu; }

void TrayController::init()
{
    if (_tray)
        return;
    _tray = new QSystemTrayIcon(this);
    showState();
    if (_global)
        connect(_global, &GlobalService::connectionStatusChanged, this, &TrayController::showState);
    connect(_menu, &TrayMenu::rebuilt, this, &TrayController::drawMenu);
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            _window->show();
            // drawMenu() runs before the icon is shown, so there is a menu by the time a click
            // arrives.
            _contextMenu->popup(QCursor::pos());
        }
    });
    drawMenu();
    _tray->show();
    lookForTray(); // sets the check's interval
    // A panel may come (or go) later: the window's close follows it.
    connect(&_trayCheck, &QTimer::timeout, this, &TrayController::lookForTray);
    _trayCheck.start();
    // Where notifications go through the tray (Windows), they go through this icon.
    platformFacility<DesktopNotifications>()->useTrayBalloon(
        [tray = QPointer<QSystemTrayIcon>(_tray)](const QString &summary, const QString &body) {
            // The callback may be kept longer than the icon; the QPointer turns null when the icon
            // is deleted.
            if (tray)
                tray->showMessage(summary, body);
        });
}

bool TrayController::trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayController::lookForTray()
{
    TrayPresence &presence = ServiceRegistry::instance<TrayPresence>();
    const bool available = trayAvailable();
    // A tray that is there seldom goes: looked for ten times less often then.
    const auto every = Timeouts::current().trayCheck * (available ? 10 : 1);
    // Setting the interval of a running timer starts its wait again, so it is touched only on a
    // change. If trayCheck were 3 s, the wait would be 3 s without a tray and 30 s with one.
    if (_trayCheck.interval() != int(every.count()))
        _trayCheck.setInterval(every);
    // The first look goes through even when it agrees with what TrayPresence already holds, so the
    // outcome is logged and set once at the start.
    if (available == presence.available() && _trayLookedFor)
        return;
    _trayLookedFor = true;
    logger.info(available ? QStringLiteral("the desktop has a system tray")
                          : QStringLiteral("no system tray on this desktop: the window minimises instead of hiding"));
    presence.setAvailable(available);
    if (available && _tray)
        _tray->show(); // shown again where the tray came after the icon
}

void TrayController::showState()
{
    const QString status = _global ? _global->connectionStatus() : QStringLiteral("Stopped");
    const TrayStatus::Look look = TrayStatus::lookOf(status);
    // Drawing the icon renders seven pixmaps, so it is done only when the look changes; the empty
    // optional makes the first call draw. The tooltip comes from the status itself and is set each
    // time.
    if (!_shownLook || *_shownLook != look) {
        _tray->setIcon(TrayIcons::icon(look));
        _shownLook = look;
    }
    _tray->setToolTip(TrayStatus::toolTip(status));
}

QRect TrayController::iconGeometry() const { return _tray ? _tray->geometry() : QRect(); }

void TrayController::drawMenu()
{
    // Every rebuild replaces the whole menu.
    auto *menu = new QMenu();
    for (const TrayMenu::Item &item : _menu->items()) {
        if (item.id == TrayMenu::Id::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        const TrayMenu::Id id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { _menu->press(id); });
    }
    // The icon gets the new menu before the old one is given up.
    if (_tray)
        _tray->setContextMenu(menu);
    // Later: the old menu may be the one whose action is being handled right now.
    if (_contextMenu)
        _contextMenu->deleteLater();
    _contextMenu = menu;
}

QString TrayController::toolTip() const { return _tray ? _tray->toolTip() : QString(); }

/*
 * Puts up a tray icon whose click or menu brings the window forward, with a menu entry to quit.
 */
#include "tray_controller.h"

#include "translation/all_translations.h"
#include "utils/logger.h"
#include "window_setup.h"

#include <QApplication>
#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>

TrayController::TrayController(QQuickView *window, QObject *parent) : QObject(parent), _window(window) {}

void TrayController::init()
{
    // A second call keeps the existing icon and menu.
    if (_tray)
        return;
    // A missing tray is only logged; the icon is still created.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        logger.info(QStringLiteral("no system tray on this desktop"));
    _tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/assets/images/icon.png")), this);
    _tray->setToolTip(QStringLiteral("Orvane"));
    auto *menu = new QMenu();
    // QSystemTrayIcon does not own its context menu, so the menu is deleted along with this
    // controller.
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(translate(QStringLiteral("Open")), this, [this] { WindowSetup::bringToFront(_window); });
    menu->addSeparator();
    menu->addAction(translate(QStringLiteral("Quit")), qApp, &QCoreApplication::quit);
    _tray->setContextMenu(menu);
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as a double click, do nothing here.
        if (reason == QSystemTrayIcon::Trigger)
            WindowSetup::bringToFront(_window);
    });
    _tray->show();
}

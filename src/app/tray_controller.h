#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

#include "logic/connection/tray_status.h"

#include <optional>

class GlobalService;
class QMenu;
class MainWindowHost;
class QSystemTrayIcon;
class TrayMenu;

// The tray icon: the program lives on here while its window is hidden. Its picture and
// tooltip follow the connection's state; it draws the TrayMenu's items and forwards the
// presses; a left click shows the window and the menu, a right click the menu. It also
// keeps TrayPresence true to the desktop: whether a tray is there, now and later.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(MainWindowHost *window, GlobalService *global, QObject *parent = nullptr);
    ~TrayController() override;

    void init();
    TrayMenu *menu() const { return _menu; }
    // Where the tray host shows the icon (empty without a tray).
    QRect iconGeometry() const;

    QString toolTip() const;
    // Whether the desktop has a tray to show the icon in.
    static bool trayAvailable();

private:
    void drawMenu();
    void showState();
    void lookForTray();

    MainWindowHost *_window;
    GlobalService *_global;
    std::optional<TrayStatus::Look> _shownLook;
    QTimer _trayCheck;
    bool _trayLookedFor = false;
    TrayMenu *_menu;
    QSystemTrayIcon *_tray = nullptr;
    QMenu *_contextMenu = nullptr;
};

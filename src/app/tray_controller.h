#pragma once

#include <QObject>
#include <QRect>

class GlobalService;
class QMenu;
class MainWindowHost;
class QSystemTrayIcon;
class TrayMenu;

// The tray icon: the program lives on here while its window is hidden. It draws the
// TrayMenu's items and forwards the presses; a left click shows the window and the
// menu, a right click the menu.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(MainWindowHost *window, GlobalService *global, QObject *parent = nullptr);
    ~TrayController() override;

    void init();
    TrayMenu *menu() const { return _menu; }
    // Where the tray host shows the icon (empty without a tray).
    QRect iconGeometry() const;

private:
    void drawMenu();

    MainWindowHost *_window;
    TrayMenu *_menu;
    QSystemTrayIcon *_tray = nullptr;
    QMenu *_contextMenu = nullptr;
};

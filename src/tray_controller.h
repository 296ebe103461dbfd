#pragma once

#include <QObject>

class QSystemTrayIcon;
class QQuickView;

// The tray icon: the program lives on here while its window is hidden.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(QQuickView *window, QObject *parent = nullptr);

    void init();

private:
    QQuickView *_window;
    QSystemTrayIcon *_tray = nullptr;
};

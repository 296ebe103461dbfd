#pragma once

#include <QObject>

class DesktopNotifications;
class GlobalService;

// Tells the desktop when the connection ends without the person ("连接已断开"), so that
// someone whose window is in the tray learns it too.
class DropNotice : public QObject {
    Q_OBJECT
public:
    DropNotice(GlobalService *global, DesktopNotifications *notifications, QObject *parent = nullptr);
};

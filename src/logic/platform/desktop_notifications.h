#pragma once

#include <QString>

#include <functional>

// The desktop's notifications: a short message that shows outside the window, also
// while it is hidden or let go of. On Linux the desktop's notification service
// (org.freedesktop.Notifications); on Windows the tray icon's balloon, which the tray
// hands over once it exists. Fire and forget: a desktop without the service shows
// nothing, and that is logged.
class DesktopNotifications {
public:
    using Balloon = std::function<void(const QString &summary, const QString &body)>;

    virtual ~DesktopNotifications() = default;
    virtual void show(const QString &summary, const QString &body) = 0;
    // Where the platform shows notifications through the tray icon: the tray's balloon.
    virtual void useTrayBalloon(Balloon) {}

    static DesktopNotifications *platformDefault();
};

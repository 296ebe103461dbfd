/*
 * Sends each notification as one asynchronous Notify call on the session bus. show returns without
 * waiting for the service: a watcher made for the call looks at the reply later, logs an error and
 * deletes itself.
 */
#include "logic/platform/desktop_notifications.h"

#include "logic/base/logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

class FreedesktopNotifications final : public DesktopNotifications {
public:
    void show(const QString &summary, const QString &body) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.orvane.Orvane"));
        // The hint has to travel as a D-Bus byte, hence uchar; a plain int would go out as another
        // type.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)); // normal
        // The order and types follow Notify's signature, hence the explicit uint and int. The 0
        // replaces no earlier notification, and -1 leaves the display time to the service.
        call << QStringLiteral("Orvane") << uint(0) << QStringLiteral("com.orvane.Orvane") << summary << body
             << QStringList() << hints << int(-1);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            logger.warning(QStringLiteral("notification not shown: no desktop session bus"));
            return;
        }
        // The watcher has no parent, so the deleteLater in its handler is what frees it.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *done) {
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError())
                logger.warning(QStringLiteral("notification not shown: ") + reply.error().message());
            done->deleteLater();
        });
    }
};

} // namespace

DesktopNotifications *DesktopNotifications::platformDefault()
{
    static FreedesktopNotifications notifications;
    return &notifications;
}

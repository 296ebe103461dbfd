#include "logic/platform/desktop_notifications.h"

#include "logic/base/logger.h"

namespace {

// Windows shows a program's notifications through its tray icon's balloon (a toast on
// Windows 10 and later).
class TrayBalloonNotifications final : public DesktopNotifications {
public:
    void show(const QString &summary, const QString &body) override
    {
        if (!_balloon) {
            logger.warning(QStringLiteral("notification not shown: no tray icon yet"));
            return;
        }
        _balloon(summary, body);
    }
    void useTrayBalloon(Balloon balloon) override { _balloon = std::move(balloon); }

private:
    Balloon _balloon;
};

} // namespace

DesktopNotifications *DesktopNotifications::platformDefault()
{
    static TrayBalloonNotifications notifications;
    return &notifications;
}

/*
 * Shows a translated desktop notification each time GlobalService emits connectionDropped.
 */
#include "logic/connection/drop_notice.h"

#include "logic/connection/global.h"
#include "logic/platform/desktop_notifications.h"
#include "logic/translation/all_translations.h"

DropNotice::DropNotice(GlobalService *global, DesktopNotifications *notifications, QObject *parent)
    : QObject(parent)
{
    // The lambda keeps the raw notifications pointer, so that object must outlive this one, whose
    // destruction ends the connection.
    connect(global, &GlobalService::connectionDropped, this, [notifications] {
        notifications->show(translate(QStringLiteral("连接已断开")), translate(QStringLiteral("连接意外中断，请重新连接")));
    });
}

/*
 * Keeps the latest text of two kinds of notice until a reader collects them. The event bus and the
 * periodic checks feed the two put methods, which store a non-empty text and then emit arrived().
 * A reader that was not connected at that moment loses nothing, since the text stays held until
 * take().
 */
#include "logic/connection/notice_inbox.h"

#include "logic/base/service_registry.h"
#include "logic/connection/global.h"
#include "logic/connection/periodic_checks.h"
#include "logic/model/event.h"

#include <utility>

NoticeInbox::NoticeInbox(QObject *parent) : QObject(parent)
{
    // Looked up once, here: GlobalService has to be registered before the inbox is built for
    // sign-out messages to be subscribed to.
    if (auto *global = ServiceRegistry::find<GlobalService>()) {
        global->eventBus.subscribe<TipsInfoEvent>(this,
                                                  [this](const TipsInfoEvent &event) { putForcedOffline(event.tipText); });
    }
    connect(&ServiceRegistry::instance<PeriodicChecks>(), &PeriodicChecks::maintenanceNotices, this,
            &NoticeInbox::putMaintenance);
}

// The exchange hands out both kinds together and leaves empty ones behind, so no notice is taken
// twice.
NoticeInbox::Notices NoticeInbox::take() { return std::exchange(_held, {}); }

void NoticeInbox::putForcedOffline(const QString &text)
{
    if (text.isEmpty())
        return;
    _held.forcedOffline = text;
    Q_EMIT arrived();
}

void NoticeInbox::putMaintenance(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    _held.maintenance = texts;
    Q_EMIT arrived();
}

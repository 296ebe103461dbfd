/*
 * Maps the connection status text to a tray look and a tooltip. toolTip() goes through lookOf()
 * first, so the icon and the text cannot disagree about the state.
 */
#include "logic/connection/tray_status.h"

#include "logic/translation/all_translations.h"

namespace TrayStatus {

Look lookOf(const QString &connectionStatus)
{
    if (connectionStatus == QLatin1String("Started"))
        return Look::Connected;
    if (connectionStatus == QLatin1String("Starting") || connectionStatus == QLatin1String("Stopping"))
        return Look::Changing;
    // An empty or unknown status ends up here as well; the comparisons are exact and
    // case-sensitive.
    return Look::Stopped;
}

QString toolTip(const QString &connectionStatus)
{
    QString state;
    switch (lookOf(connectionStatus)) {
    case Look::Connected:
        state = translate(QStringLiteral("Started"));
        break;
    case Look::Changing:
        // Changing covers two statuses, so the status text is looked at again to choose between
        // them.
        state = connectionStatus == QLatin1String("Stopping") ? translate(QStringLiteral("Stopping"))
                                                               : translate(QStringLiteral("Starting"));
        break;
    case Look::Stopped:
        state = translate(QStringLiteral("Stopped"));
        break;
    }
    return QStringLiteral("Orvane · ") + state;
}

} // namespace TrayStatus

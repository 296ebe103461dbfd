/*
 * Looks the opener up on each call and treats a missing one like a link it cannot open.
 */
#include "logic/platform/link_opener.h"

#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

bool openLink(const QString &url, const QString &what)
{
    LinkOpener *opener = ServiceRegistry::find<LinkOpener>();
    if (!opener || !opener->canOpen(url)) {
        logger.warning(QStringLiteral("no way to open ") + what);
        return false;
    }
    opener->open(url);
    // open returns nothing, so true means only that the link was handed over.
    return true;
}

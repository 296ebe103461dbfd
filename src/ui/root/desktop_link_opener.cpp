/*
 * Passes web links and local folders to the desktop's own handlers, logging a warning when the
 * desktop refuses one.
 */
#include "ui/root/desktop_link_opener.h"

#include "logic/base/logger.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

bool DesktopLinkOpener::canOpen(const QString &url) const
{
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid() || link.host().isEmpty())
        return false;
    if (link.scheme() != QLatin1String("https") && link.scheme() != QLatin1String("http"))
        return false;
#if defined(Q_OS_LINUX)
    // The desktop's link handler: the portal or xdg-open.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
        && qEnvironmentVariableIsEmpty("FLATPAK_ID"))
        return false;
#endif
    return true;
}

void DesktopLinkOpener::open(const QString &url)
{
    if (!QDesktopServices::openUrl(QUrl(url)))
        logger.warning(QStringLiteral("the desktop did not open ") + url);
}

bool DesktopLinkOpener::openFolder(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    logger.warning(QStringLiteral("the desktop did not open the folder ") + path);
    return false;
}

/*
 * Splits the application version into a package version and a build number for the version line,
 * and serves the two diagnostics rows. The version is read on a later turn of the event loop once
 * the page is complete; _loaded then switches versionText from its fixed text to the stored parts,
 * and one signal announces both.
 */
#include "ui/pages/mine/about_page.h"

#include "logic/base/log_file.h"
#include "logic/base/service_registry.h"
#include "logic/connection/diagnostics_summary.h"
#include "logic/model/toasts.h"
#include "logic/platform/link_opener.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>

QString AboutPageState::versionText() const
{
    if (!_loaded)
        return QStringLiteral("v1.0.3.12");
    return _version + QLatin1Char('.') + _buildNumber;
}

std::pair<QString, QString> AboutPageState::packageInfo(const QString &applicationVersion)
{
    QStringList parts = applicationVersion.split(QLatin1Char('.'));
    if (parts.size() < 4)
        return {applicationVersion, QStringLiteral("0")};
    const QString build = parts.takeLast();
    return {parts.join(QLatin1Char('.')), build};
}

void AboutPageState::componentComplete()
{
    // The package information arrives after the first frame, as it would from the system.
    QPointer<AboutPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Both parts are set before _loaded and the signal, so a view that reads on the signal
        // finds the complete text.
        std::tie(self->_version, self->_buildNumber) = packageInfo(QCoreApplication::applicationVersion());
        self->_loaded = true;
        Q_EMIT self->versionTextChanged();
    });
}

void AboutPageState::copyDiagnostics()
{
    QGuiApplication::clipboard()->setText(DiagnosticsSummary::text());
    Toasts::toast(QStringLiteral("诊断信息已复制"));
}

void AboutPageState::openLogFolder()
{
    const QString folder = LogFile::folder();
    // mkpath also succeeds when the folder exists already; otherwise it creates it, so there is
    // something to open before any log is written.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    if (LinkOpener *opener = ServiceRegistry::find<LinkOpener>())
        opener->openFolder(folder);
}

/*
 * Builds one plain text for a help request from the versions, the platform, the connection's
 * state, a few settings and the tail of the log. The parts are gathered in a list, joined with
 * newlines and passed through Redact::text once, so the filter sees the log lines as well as the
 * settings.
 */
#include "logic/connection/diagnostics_summary.h"

#include "logic/base/log_file.h"
#include "logic/base/redact.h"
#include "logic/base/service_registry.h"
#include "logic/connection/global.h"
#include "logic/connection/startup_options.h"
#include "logic/prefs/cache_utils.h"
#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/translation/all_translations.h"

#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>

namespace DiagnosticsSummary {

QString text(int logLines)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    QStringList lines;
    lines << QStringLiteral("Orvane %1 (Qt %2)").arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()));
    lines << QStringLiteral("Platform: %1; kernel %2 %3; %4")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                      QSysInfo::currentCpuArchitecture());
    const GlobalService *global = ServiceRegistry::find<GlobalService>();
    // The values go into one arg() call, which fills the places in a single pass: a region name
    // that contains "%1" is not expanded again. Without a registered service the state reads
    // "unknown".
    lines << QStringLiteral("Connection: %1; region: %2")
                 .arg(global ? global->connectionStatus() : QStringLiteral("unknown"),
                      CacheUtils::getCurrentProxyName().isEmpty() ? QStringLiteral("automatic")
                                                                  : CacheUtils::getCurrentProxyName());
    lines << QStringLiteral("Settings: language %1; theme mode %2; start when logged in %3; connect when started %4")
                 .arg(activeLocale().isEmpty() ? QStringLiteral("system") : activeLocale(),
                      QString::number(SpUtil::getData<qint64>(PrefKeys::themeMode, 0)),
                      onOff(StartupOptions::startsAtLogin()), onOff(StartupOptions::connectsWhenStarted()));
    lines << QStringLiteral("Log folder: ") + LogFile::folder();
    // The empty string makes a blank line before the heading.
    lines << QString() << QStringLiteral("Last log lines:");
    lines << LogFile::lastLines(logLines);
    // A new line has to join the list before this call, or it would miss the filter.
    return Redact::text(lines.join(QLatin1Char('\n'))) + QLatin1Char('\n');
}

} // namespace DiagnosticsSummary

/*
 * Asks the service for the published version, compares it with the installed one and keeps the
 * result as a flag. The installed version is stored before the request goes out, because the
 * request carries it.
 */
#include "logic/connection/version_check.h"

#include "logic/prefs/pref_keys.h"
#include "logic/backend/api.h"
#include "logic/connection/client_version.h"
#include "logic/prefs/sp_util.h"

#include <QCoreApplication>
#include <QPointer>

void VersionCheck::setHasNewVersion(bool value)
{
    if (value == _hasNewVersion)
        return;
    _hasNewVersion = value;
    Q_EMIT hasNewVersionChanged();
}

QCoro::Task<void> VersionCheck::checkVersion()
{
    QPointer<VersionCheck> self(this);
    const QString installed = QCoreApplication::applicationVersion();
    auto storingVersion = SpUtil::setData(PrefKeys::version, installed);
    co_await storingVersion; // sent as a request header
    const BaseResponse answer = co_await CommonRequest::getVersion();
    // The object may have gone during either await, so self is tested before anything else.
    if (!self || answer.code != BaseResponse::success || !answer.data.is_object() || installed.isEmpty())
        co_return;
    const auto published = answer.data.find("version");
    // The type is tested before get_ref, which throws on a value that is not a string.
    if (published == answer.data.end() || !published->is_string() || published->get_ref<const std::string &>().empty())
        co_return;
    // An unusable value leaves the flag as it was.
    const QString theirs = QString::fromStdString(published->get<std::string>());
    // The condition tests whether there is a result, not whether it is true: a false result clears
    // the flag.
    if (const std::optional<bool> newer = ClientVersion::isNewer(installed, theirs, QStringLiteral("version check")))
        setHasNewVersion(*newer);
}

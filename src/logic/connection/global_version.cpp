// GlobalService::checkVersion: whether a newer version of the client is published.
#include "logic/backend/api.h"
#include "logic/prefs/sp_util.h"
#include "logic/connection/client_version.h"
#include "logic/connection/global.h"
#include "logic/base/logger.h"

#include <QCoreApplication>
#include <QPointer>

QCoro::Task<void> GlobalService::checkVersion()
{
    QPointer<GlobalService> self(this);
    const QString installed = QCoreApplication::applicationVersion();
    co_await SpUtil::setData(QStringLiteral("version"), installed); // sent as a request header
    const BaseResponse answer = co_await CommonRequest::getVersion();
    if (!self || answer.code != BaseResponse::success || !answer.data.is_object() || installed.isEmpty())
        co_return;
    const auto published = answer.data.find("version");
    if (published == answer.data.end() || !published->is_string() || published->get_ref<const std::string &>().empty())
        co_return;
    // An unusable value leaves the flag as it was.
    const QString theirs = QString::fromStdString(published->get<std::string>());
    if (const std::optional<bool> newer = ClientVersion::isNewer(installed, theirs, QStringLiteral("version check")))
        setHasNewVersion(*newer);
}

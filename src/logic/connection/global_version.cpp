// GlobalService::checkVersion: whether a newer version of the client is published.
#include "logic/backend/api.h"
#include "logic/prefs/sp_util.h"
#include "logic/connection/global.h"
#include "logic/base/logger.h"
#include "logic/base/version_com.h"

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
    try {
        const VersionCom mine = VersionCom::parse(installed);
        const VersionCom theirs = VersionCom::parse(QString::fromStdString(published->get<std::string>()));
        setHasNewVersion(mine.compareTo(theirs) < 0);
    } catch (const VersionCom::FormatError &e) {
        // The flag stays as it was.
        logger.warning(QStringLiteral("version check: ") + QString::fromUtf8(e.what()));
    }
}

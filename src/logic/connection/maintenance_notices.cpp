/*
 * Fetches the remote configuration and returns the maintenance texts found in it, or an empty list
 * when the request did not succeed.
 */
#include "logic/connection/maintenance_notices.h"

#include "logic/backend/api.h"
#include "logic/model/remote_config.h"

namespace MaintenanceNotices {

QCoro::Task<QStringList> fetch()
{
    const BaseResponse answer = co_await CommonRequest::getConfig();
    if (answer.code != BaseResponse::success)
        co_return QStringList{};
    co_return RemoteConfig::maintenanceTexts(answer.data);
}

} // namespace MaintenanceNotices

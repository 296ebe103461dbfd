/*
 * Compares a reply's code with the forced log-out code and, on a match, logs it redacted and hands
 * a non-empty text to the registered session. With no session registered, only a warning remains.
 */
#include "logic/backend/forced_logout.h"

#include "logic/backend/backend_session.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

namespace ForcedLogout {

void check(const BaseResponse &answer)
{
    if (answer.code != BaseResponse::tooManyDevices)
        return;
    logger.debug(QStringLiteral("登录设备超出指定数量，强制下线: ") + answer.toLogString());
    const QString text = answer.message.isEmpty() ? defaultText : answer.message;
    if (BackendSession *session = ServiceRegistry::find<BackendSession>())
        session->forcedOffline(text);
    else
        logger.warning(QStringLiteral("forced log-out requested before the account controller exists"));
}

} // namespace ForcedLogout

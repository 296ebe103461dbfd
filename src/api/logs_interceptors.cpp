/*
 * Prepares backend requests and interprets what comes back. onRequest reads the session token, the
 * stored preferences and the device identifier anew for each request. onResponse turns a body into
 * an envelope or an error describing why it cannot be read, and onError logs a failure and may
 * show it. The class keeps no state between calls; it acts through the shared toast, preferences
 * and account controller.
 */
#include "api/logs_interceptors.h"

#include "api/json_body.h"
#include "component/sp_util.h"
#include "component/toast.h"
#include "service/user_controller.h"
#include "translation/all_translations.h"
#include "utils/device_utils.h"
#include "utils/logger.h"
#include "utils/redact.h"

void LogsInterceptors::onRequest(QNetworkRequest &request) const
{
    const QString token = UserController::currentAuthorization();
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());

    // With "en" the headers are Content-Language: en and Cookie: i18n=en; dark_mode=1.
    const QString lan = SpUtil::getData<QString>(QStringLiteral("lan"));
    if (!lan.isEmpty()) {
        request.setRawHeader("Content-Language", lan.toUtf8());
        request.setRawHeader("Cookie", (QStringLiteral("i18n=") + lan + QStringLiteral("; dark_mode=1")).toUtf8());
    }

    const QString version = SpUtil::getData<QString>(QStringLiteral("version"), QString());
    if (!version.isEmpty())
        request.setRawHeader("X-CLIENT-VERSION", version.toUtf8());

    // Present on every request, empty while no identifier exists (a null value would
    // drop the header).
    QByteArray deviceId = DeviceUtil::getDeviceIdFromCache().toUtf8();
    if (deviceId.isNull())
        deviceId = QByteArray("");
    request.setRawHeader("X-Device-Id", deviceId);
}

LogsInterceptors::Outcome LogsInterceptors::onResponse(int statusCode, const QByteArray &body) const
{
    Toast::instance()->dismiss();
    if (body.isEmpty() && statusCode != 200)
        logger.debug(QStringLiteral("onResponse: ") + QString::fromUtf8(body));

    Outcome outcome;
    const auto decoded = JsonBody::decode(body);
    if (decoded)
        outcome.response = BaseResponse::fromJson(*decoded);
    // Reached for an empty, malformed or too deeply nested body and for JSON that does not fit the
    // envelope. In the message's chain, !decoded must be tested before decoded is dereferenced.
    if (!outcome.response) {
        outcome.error.type = HttpError::Type::badResponse;
        outcome.error.statusCode = statusCode;
        outcome.error.replyBody = body;
        outcome.error.message = body.isEmpty()          ? QStringLiteral("unreadable reply: empty body")
                                : !decoded              ? QStringLiteral("unreadable reply: not JSON")
                                : decoded->is_object()  ? QStringLiteral("unreadable reply: wrong field types")
                                                        : QStringLiteral("unreadable reply: not a JSON object");
        return outcome;
    }

    // The envelope still goes back to the caller after the log-out has been started.
    if (outcome.response->code == BaseResponse::tooManyDevices) {
        logger.debug(QStringLiteral("登录设备超出指定数量，强制下线: ") + outcome.response->toLogString());
        const QString text =
            outcome.response->message.isEmpty() ? forcedOfflineDefaultText : outcome.response->message;
        if (UserController *controller = UserController::current())
            controller->limitLogin(text); // started, not awaited
        else
            logger.warning(QStringLiteral("forced log-out requested before the account controller exists"));
    }
    return outcome;
}

void LogsInterceptors::onError(const HttpError &error) const
{
    Toast::instance()->dismiss();
    logger.debug(QStringLiteral("请求异常: ") + error.typeName() + QStringLiteral(" \n请求异常信息: ") +
                 Redact::text(error.message));
    // Only a message containing the exact lower-case words "time out" brings up the toast; other
    // failures are logged without one.
    if (!error.message.isEmpty() && error.message.contains(QLatin1String("time out")))
        Toast::instance()->showError(translate(QStringLiteral("Network error, please try again")));
}

/*
 * Hooks around a backend request: headers are stamped before it leaves, then either the reply is
 * decoded or the failure logged. Both ways back dismiss the spinner first, so it closes even when
 * decoding fails.
 */
#include "logic/backend/logs_interceptors.h"

#include "logic/backend/request_headers.h"
#include "logic/model/event.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"
#include "logic/model/toasts.h"

namespace {


} // namespace

void LogsInterceptors::onRequest(QNetworkRequest &request) const { RequestHeaders::stamp(request); }

LogsInterceptors::Outcome LogsInterceptors::onResponse(int statusCode, const QByteArray &body) const
{
    Toasts::dismissSpinner();
    if (body.isEmpty() && statusCode != 200)
        logger.debug(QStringLiteral("onResponse: ") + QString::fromUtf8(body));
    Outcome outcome = ReplyDecoding::decode(statusCode, body);
    // The session hears of a forced log-out before the caller gets this answer, which is still
    // returned unchanged.
    if (outcome.response)
        ForcedLogout::check(*outcome.response);
    return outcome;
}

void LogsInterceptors::onError(const HttpError &error) const
{
    Toasts::dismissSpinner();
    logger.debug(QStringLiteral("请求异常: ") + error.typeName() + QStringLiteral(" \n请求异常信息: ") +
                 Redact::text(error.message));
    // The match is on the message text, not the error type, so rewording the time-out message
    // would silence this toast.
    if (!error.message.isEmpty() && error.message.contains(QLatin1String("time out")))
        Toasts::toastKey(Toasts::Kind::Error, QStringLiteral("Network error, please try again"));
}

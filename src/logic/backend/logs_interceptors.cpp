#include "logic/backend/logs_interceptors.h"

#include "logic/backend/request_headers.h"
#include "logic/model/event.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"

namespace {

void dismissOverlay() { AppEvents::publish(ToastRequest{ToastRequest::Kind::Dismiss, {}}); }

} // namespace

void LogsInterceptors::onRequest(QNetworkRequest &request) const { RequestHeaders::stamp(request); }

LogsInterceptors::Outcome LogsInterceptors::onResponse(int statusCode, const QByteArray &body) const
{
    dismissOverlay();
    if (body.isEmpty() && statusCode != 200)
        logger.debug(QStringLiteral("onResponse: ") + QString::fromUtf8(body));
    Outcome outcome = ReplyDecoding::decode(statusCode, body);
    if (outcome.response)
        ForcedLogout::check(*outcome.response);
    return outcome;
}

void LogsInterceptors::onError(const HttpError &error) const
{
    dismissOverlay();
    logger.debug(QStringLiteral("请求异常: ") + error.typeName() + QStringLiteral(" \n请求异常信息: ") +
                 Redact::text(error.message));
    if (!error.message.isEmpty() && error.message.contains(QLatin1String("time out")))
        AppEvents::publish(ToastRequest{ToastRequest::Kind::Error, translate(QStringLiteral("Network error, please try again"))});
}

#include "logic/backend/http_utils.h"

#include "logic/backend/json_body.h"
#include "build_settings.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"
#include "logic/base/reply_cap.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <qcoro/qcorosignal.h>

// Named (not in the anonymous namespace): HttpUtils::send's coroutine frame holds it.
namespace http_utils_detail {

// Follows one reply: aborts it when nothing has moved for the transfer limit, or when
// it grows past the size limit. Qt's own transfer timeout reports itself as a plain
// cancellation, so the limit is kept here where its cause is known.
struct ReplyWatch {
    bool timedOut = false;
    std::shared_ptr<bool> tooLarge;
};

} // namespace http_utils_detail

namespace {

using http_utils_detail::ReplyWatch;

constexpr qsizetype kLoggedBodyLength = 2000;

void watch(QNetworkReply *reply, const std::shared_ptr<ReplyWatch> &state)
{
    state->tooLarge = capReplySize(reply, HttpUtils::maxReplyBytes);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    const auto progress = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, progress);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(Timeouts::current().backendTransfer);
}

// The body of a failed reply as a text message: not when it is empty or a JSON object
// or list; a JSON string gives its content.
std::optional<QString> textBody(const std::optional<QByteArray> &body)
{
    if (!body)
        return std::nullopt;
    const QByteArray trimmed = body->trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('{') || trimmed.startsWith('['))
        return std::nullopt;
    if (trimmed.startsWith('"')) {
        if (const auto decoded = JsonBody::decode(trimmed); decoded && decoded->is_string())
            return QString::fromStdString(decoded->get<std::string>());
    }
    return QString::fromUtf8(*body);
}

QString shortened(const QString &text)
{
    return text.size() <= kLoggedBodyLength ? text : text.left(kLoggedBodyLength) + QStringLiteral("…");
}

} // namespace

HttpUtils *HttpUtils::getInstance() { return &ServiceRegistry::instance<HttpUtils>(); }

HttpUtils::HttpUtils()
{
    _failure.code = BaseResponse::noUsableReply;
    _baseUrl = QString::fromLatin1(BuildSettings::backendOrigin) + QStringLiteral("/api");
    _client = new QNetworkAccessManager(this);
    // A redirect is an answer outside 200 to 299, never a reason to send the session
    // headers somewhere else. Certificates are verified by Qt's defaults.
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<HttpUtils::Outcome> HttpUtils::send(QByteArray verb, QString path, std::optional<QByteArray> body)
{
    QNetworkRequest request(QUrl(_baseUrl + path));
    request.setRawHeader("X-CLIENT-PLATFORM", "Windows");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    _interceptor.onRequest(request);

    QNetworkReply *reply = verb == "GET" ? _client->get(request) : _client->post(request, body.value_or(QByteArray()));
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply,
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    auto state = std::make_shared<ReplyWatch>();
    watch(reply, state);
    if (!reply->isFinished()) {
        ++_pending;
        co_await qCoro(reply, &QNetworkReply::finished);
        --_pending;
    }

    Outcome outcome;
    HttpError &error = outcome.error;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    error.statusCode = status;

    if (state->timedOut) {
        error.type = HttpError::Type::timeout;
        error.message = QStringLiteral("request time out: nothing received for %1 ms")
                            .arg(Timeouts::current().backendTransfer.count());
    } else if (*state->tooLarge) {
        error.type = HttpError::Type::badResponse;
        error.message = QStringLiteral("reply larger than %1 bytes").arg(maxReplyBytes);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        error.type = HttpError::Type::cancel;
        error.message = reply->errorString();
    } else if (status != 0 && (status < 200 || status > 299)) {
        error.type = HttpError::Type::badResponse;
        error.message = QStringLiteral("status %1").arg(status);
        error.replyBody = reply->readAll();
    } else if (reply->error() != QNetworkReply::NoError) {
        error.type = status != 0 ? HttpError::Type::badResponse : HttpError::Type::connectionError;
        error.message = reply->errorString();
        if (status != 0)
            error.replyBody = reply->readAll();
    } else {
        auto answered = _interceptor.onResponse(status, reply->readAll());
        if (answered.response) {
            outcome.response = std::move(answered.response);
            co_return outcome;
        }
        error = std::move(answered.error);
    }
    _interceptor.onError(error);
    co_return outcome;
}

QCoro::Task<BaseResponse> HttpUtils::get(QString path)
{
    Outcome outcome = co_await send(QByteArrayLiteral("GET"), path, std::nullopt);
    if (outcome.response)
        co_return std::move(*outcome.response);
    logger.debug(QStringLiteral("get请求发生错误：") + path + QStringLiteral(" ") +
                 Redact::text(outcome.error.toString()));
    co_return BaseResponse(_failure); // a copy: QCoro moves from a co_returned lvalue
}

QCoro::Task<BaseResponse> HttpUtils::post(QString path, std::optional<nlohmann::ordered_json> data)
{
    std::optional<QByteArray> body;
    if (data)
        body = QByteArray::fromStdString(data->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    Outcome outcome = co_await send(QByteArrayLiteral("POST"), path, std::move(body));
    if (outcome.response)
        co_return std::move(*outcome.response);

    const HttpError &error = outcome.error;
    if (error.type == HttpError::Type::cancel) {
        logger.debug(QStringLiteral("post请求取消! ") + error.message);
        co_return BaseResponse(_failure); // a copy: QCoro moves from a co_returned lvalue
    }
    const QString replyText = error.replyBody ? QString::fromUtf8(*error.replyBody) : QString();
    logger.debug(QStringLiteral("post请求发生错误：") + error.typeName() + QStringLiteral(" message: ") +
                 Redact::text(shortened(replyText)) + QStringLiteral(", msg: ") + Redact::text(error.message));
    if (const auto text = textBody(error.replyBody))
        _failure.message = text->left(maxFailureMessageLength);
    co_return BaseResponse(_failure); // a copy: QCoro moves from a co_returned lvalue
}

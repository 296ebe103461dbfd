/*
 * Talks to the core's local HTTP controller: it selects an outbound, runs a delay test and opens
 * the traffic stream. Each request goes through controllerRequest(), which adds the origin, time
 * limit and secret, and is sent by a network manager of its own. Selecting is retried; the other
 * two try once and report failure in what they return.
 */
#include "logic/core/clash_api_service.h"

#include "build_settings.h"
#include "logic/core/controller_secret.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <limits>
#include <optional>
#include <utility>

using nlohmann::ordered_json;

namespace {

constexpr int selectAttempts = 5;

// The registry finds its instances by type, so the string gets a struct of its own.
struct ControllerOrigin {
    QString value; // empty: the fixed address
};

QString &controllerOriginOverride() { return ServiceRegistry::instance<ControllerOrigin>().value; }

std::unique_ptr<QNetworkAccessManager> freshClient()
{
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy::NoProxy); // the controller is on loopback
    return client;
}

QNetworkRequest controllerRequest(const QByteArray &pathAndQuery, std::chrono::milliseconds transferLimit)
{
    // The joined text is parsed as already encoded, so the %2F made by delayQuery() reaches the
    // controller unchanged.
    QNetworkRequest request(QUrl::fromEncoded(ClashApiService::controllerOrigin().toUtf8() + pathAndQuery));
    // Zero means no limit, which the traffic stream needs because it is meant to stay open.
    if (transferLimit.count() > 0)
        request.setTransferTimeout(static_cast<int>(transferLimit.count()));
    // Read anew for each request, so a retry carries the secret that is current by then.
    const QString secret = ControllerSecret::current();
    if (!secret.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    return request;
}

QCoro::Task<void> waitUntilFinished(QNetworkReply *reply)
{
    // Only the raw pointer is held here: the caller must keep the reply alive until this task
    // ends.
    auto wrapper = qCoro(reply);
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
}

int httpStatusOf(const QNetworkReply *reply)
{
    // Without an HTTP response the attribute is unset and this returns 0, which matches no real
    // status.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

QString ClashApiService::controllerOrigin()
{
    // Setting an empty origin brings the fixed address back.
    return controllerOriginOverride().isEmpty() ? QStringLiteral("http://127.0.0.1:13564") : controllerOriginOverride();
}

void ClashApiService::setControllerOrigin(QString origin) { controllerOriginOverride() = std::move(origin); }

QCoro::Task<bool> ClashApiService::changeSelect(QString name)
{
    // The JSON library does the escaping, so a name with quotes or backslashes still makes a valid
    // body.
    ordered_json body = ordered_json::object();
    body["name"] = name.toStdString();
    const QByteArray payload = QByteArray::fromStdString(body.dump());

    for (int attempt = 1; attempt <= selectAttempts; ++attempt) {
        auto client = freshClient();
        QNetworkRequest request = controllerRequest("/proxies/select", Timeouts::current().selectRequest);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Declared after the client so that it is destroyed first. The manager is the reply's
        // parent and would otherwise delete it before the unique_ptr does.
        std::unique_ptr<QNetworkReply> reply(client->put(request, payload));
        auto waiting = waitUntilFinished(reply.get());
        co_await waiting;
        // Only 204 counts as selected. Another success status is retried as well, but without a
        // warning, since there is no network error to report.
        if (reply->error() == QNetworkReply::NoError && httpStatusOf(reply.get()) == 204)
            co_return true;
        if (reply->error() != QNetworkReply::NoError)
            logger.warning(QStringLiteral("Attempt select ") + name + QStringLiteral(" failed: ") + reply->errorString());
        // No pause after the last attempt: five attempts have four pauses between them.
        if (attempt < selectAttempts) {
            auto pause = QCoro::sleepFor(Timeouts::current().selectRetry);
            co_await pause;
        }
    }
    co_return false;
}

QByteArray ClashApiService::delayQuery(const QString &testUrl)
{
    QByteArray target = testUrl.toUtf8();
    // Only the last slash is encoded and the rest goes in as written: "a/b/c" becomes "a/b%2Fc". A
    // text without a slash stays as it is.
    const qsizetype slash = target.lastIndexOf('/');
    if (slash >= 0)
        target = target.left(slash) + "%2F" + target.mid(slash + 1);
    return "/group/select/delay?url=" + target + "&timeout=5000";
}

QCoro::Task<DelayAnswer> ClashApiService::urlTest()
{
    auto client = freshClient();
    const QNetworkRequest request = controllerRequest(delayQuery(QString::fromLatin1(BuildSettings::delayTestUrl)),
                                                      Timeouts::current().delayTestRequest);
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    auto waiting = waitUntilFinished(reply.get());
    co_await waiting;
    // HTTP error statuses also set the reply's error, so the body is read only after a successful
    // answer.
    if (reply->error() != QNetworkReply::NoError) {
        const QString error = QStringLiteral("delay test failed: ") + reply->errorString();
        logger.error(error);
        co_return DelayAnswer{{}, error};
    }
    const QByteArray body = reply->readAll();
    logger.debug(QStringLiteral("proxies select  changed ret: %1 %2").arg(httpStatusOf(reply.get())).arg(QString::fromUtf8(body)));

    // A body that arrived may still be unusable; the answer then carries its own error, which is
    // logged here and left to the caller to handle.
    DelayAnswer answer = DelayAnswer::read(body);
    if (!answer.ok())
        logger.error(answer.error);
    co_return answer;
}

QCoro::Task<std::unique_ptr<TrafficSubscription>> ClashApiService::fetchTrafficStream(TrafficSubscription::Handler onData)
{
    auto client = freshClient();
    QNetworkRequest request = controllerRequest("/traffic", std::chrono::milliseconds(0));
    // A compressed stream would reach us only when it ends: ask for the plain bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    // Not wrapped in a unique_ptr as in the other calls: the subscription is given both reply and
    // client, which have to last as long as the stream.
    QNetworkReply *reply = client->get(request);
    std::unique_ptr<TrafficSubscription> subscription(
        new TrafficSubscription(reply, std::move(client), std::move(onData)));
    // The optional is empty when startDecided does not come within trafficStreamStart, else it
    // holds the signal's bool. Without a true value the local subscription is destroyed on return
    // and the caller gets a null pointer.
    auto deciding = qCoro(subscription.get(), &TrafficSubscription::startDecided, Timeouts::current().trafficStreamStart);
    const std::optional<bool> began = co_await deciding;
    if (!began || !*began)
        co_return std::unique_ptr<TrafficSubscription>{}; // failed, refused or too slow
    co_return std::move(subscription);
}

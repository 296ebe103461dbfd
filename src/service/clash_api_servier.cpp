/*
 * Talks to the proxy core's local HTTP controller: it switches the selected node, measures delays
 * and follows the live traffic figures. Each request gets a network client of its own and is built
 * in one place, which adds origin, time limit and secret. Delay results are stored in
 * GlobalService and then published as an event. Traffic goes through a subscription object that
 * owns its client and reply, cuts the stream into lines and passes formatted figures to a handler.
 * The requests are coroutines, so shared objects may disappear while one waits.
 */
#include "service/clash_api_servier.h"

#include "build_settings.h"
#include "model/event.h"
#include "service/global.h"
#include "service/service_registry.h"
#include "utils/controller_secret.h"
#include "utils/logger.h"
#include "utils/timeouts.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

using nlohmann::ordered_json;

namespace {

constexpr int selectAttempts = 5;
constexpr qsizetype maxPendingTraffic = 1 << 20; // a "line" longer than this is dropped

QString &controllerOriginOverride()
{
    static QString origin;
    return origin;
}

std::unique_ptr<QNetworkAccessManager> freshClient()
{
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy::NoProxy); // the controller is on loopback
    return client;
}

// A limit of zero sets no transfer timeout, which the endless traffic stream needs.
QNetworkRequest controllerRequest(const QByteArray &pathAndQuery, std::chrono::milliseconds transferLimit)
{
    QNetworkRequest request(QUrl::fromEncoded(ClashApiService::controllerOrigin().toUtf8() + pathAndQuery));
    if (transferLimit.count() > 0)
        request.setTransferTimeout(static_cast<int>(transferLimit.count()));
    const QString secret = ControllerSecret::current();
    if (!secret.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    return request;
}

QCoro::Task<void> waitUntilFinished(QNetworkReply *reply)
{
    // The wrapper and the task are named locals, so they live in the coroutine frame until the
    // wait is over.
    auto wrapper = qCoro(reply);
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
}

// Gives 0 while no status line has arrived, since an invalid QVariant converts to 0; onMetaData()
// relies on that.
int httpStatusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// `value` / `unit` with one decimal, ties rounded up, as a figure is shown.
QString oneDecimal(qint64 value, qint64 unit)
{
    const bool negative = value < 0;
    // 128 bits hold both the negation of the smallest qint64 and the multiplication by ten below.
    const unsigned __int128 magnitude = negative ? -static_cast<__int128>(value) : value;
    // Adding half a unit before the division rounds: 1280 / 1024 is 1.25, (12800 + 512) / 1024
    // gives 13 tenths, shown as "1.3".
    const auto tenths = static_cast<quint64>((magnitude * 10 + static_cast<quint64>(unit) / 2) / static_cast<quint64>(unit));
    return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(tenths / 10).arg(tenths % 10);
}

} // namespace

// ---- TrafficSubscription ----

TrafficSubscription::TrafficSubscription(QNetworkReply *reply, std::unique_ptr<QNetworkAccessManager> client,
                                         Handler onData)
    : _client(std::move(client)), _reply(reply), _onData(std::move(onData))
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &TrafficSubscription::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &TrafficSubscription::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &TrafficSubscription::onFinished);
}

TrafficSubscription::~TrafficSubscription()
{
    if (_reply) {
        // Disconnected first because abort() emits finished(), which would enter onFinished()
        // during destruction. The reply is deleted here, before the member _client, which is its
        // parent, goes.
        _reply->disconnect(this);
        _reply->abort();
        delete _reply;
    }
}

// Does nothing on a closed stream. This method and onFinished() both clear _reply before emitting
// ended(), so the signal is sent once.
void TrafficSubscription::cancel()
{
    if (!_reply)
        return;
    _reply->disconnect(this);
    _reply->abort();
    // Not deleted at once, because the data handler may call cancel() while the reply is still
    // emitting its own signal.
    _reply->deleteLater();
    _reply = nullptr;
    Q_EMIT ended();
}

bool TrafficSubscription::isOpen() const { return _reply && _reply->isRunning(); }

// Decides the start once, from the first status seen. onReadyRead() calls it too, so the decision
// is queued before any figures are handled.
void TrafficSubscription::onMetaData()
{
    if (_decided || !_reply)
        return;
    const int status = httpStatusOf(_reply);
    if (status == 0)
        return; // no status line yet
    _decided = true;
    // Delivered from the event loop, so the awaiting caller never runs inside our handlers.
    const bool ok = status == 200;
    // With this object as the context, Qt drops the queued call if the subscription is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, ok] { Q_EMIT startDecided(ok); }, Qt::QueuedConnection);
}

void TrafficSubscription::onReadyRead()
{
    if (!_reply)
        return;
    onMetaData();
    if (httpStatusOf(_reply) != 200) {
        _reply->readAll(); // an error page, not figures
        return;
    }
    _pending += _reply->readAll();
    // The handler run by consumeLine() may destroy this object or cancel the stream, so both are
    // checked before members are touched again.
    QPointer<TrafficSubscription> self(this);
    qsizetype start = 0;
    // Takes out complete lines and keeps the rest for the next chunk: from "ab\ncd" it consumes
    // "ab", start becomes 3 and "cd" stays.
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n', start)) {
        const QByteArray line = _pending.mid(start, end - start);
        start = end + 1;
        consumeLine(line);
        if (!self || !_reply)
            return; // the handler closed the stream
    }
    _pending.remove(0, start);
    if (_pending.size() > maxPendingTraffic)
        _pending.clear();
}

void TrafficSubscription::onFinished()
{
    if (!_reply)
        return;
    QPointer<TrafficSubscription> self(this);
    // Reads what is still buffered, while _reply is set; once it is cleared the handlers return at
    // once.
    onReadyRead();
    if (!self || !_reply)
        return;
    if (!_pending.isEmpty() && httpStatusOf(_reply) == 200)
        consumeLine(std::exchange(_pending, {})); // a last figure without a line feed
    if (!self || !_reply)
        return;
    // Still undecided means that no status came, as with a refused connection. Without this answer
    // the caller would wait out its whole time limit.
    if (!_decided) {
        _decided = true;
        const bool ok = _reply->error() == QNetworkReply::NoError && httpStatusOf(_reply) == 200;
        QMetaObject::invokeMethod(this, [this, ok] { Q_EMIT startDecided(ok); }, Qt::QueuedConnection);
    }
    _reply->deleteLater();
    _reply = nullptr;
    Q_EMIT ended();
}

// A line that is not UTF-8, not a JSON object or lacks integer "up" and "down" is skipped, and the
// stream goes on.
void TrafficSubscription::consumeLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict.decode(line);
    if (strict.hasError())
        return; // not UTF-8: skip this line only
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object
    // and fails the next test.
    const ordered_json figures = ordered_json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!figures.is_object())
        return;
    const auto up = figures.find("up");
    const auto down = figures.find("down");
    if (up == figures.end() || down == figures.end() || !up->is_number_integer() || !down->is_number_integer())
        return;
    if (_onData)
        _onData(ClashApiService::getKb(up->get<qint64>()), ClashApiService::getKb(down->get<qint64>()));
}

// ---- ClashApiService ----

QString ClashApiService::controllerOrigin()
{
    return controllerOriginOverride().isEmpty() ? QStringLiteral("http://127.0.0.1:13564") : controllerOriginOverride();
}

void ClashApiService::setControllerOrigin(QString origin) { controllerOriginOverride() = std::move(origin); }

// Only status 204 counts as success. Any other outcome uses up one of the attempts; the pause
// comes between attempts, not after the last.
QCoro::Task<bool> ClashApiService::changeSelect(QString name)
{
    ordered_json body = ordered_json::object();
    body["name"] = name.toStdString();
    const QByteArray payload = QByteArray::fromStdString(body.dump());

    for (int attempt = 1; attempt <= selectAttempts; ++attempt) {
        auto client = freshClient();
        QNetworkRequest request = controllerRequest("/proxies/select", Timeouts::current().selectRequest);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Declared after the client so that it is destroyed first; the client is the reply's
        // parent and would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(client->put(request, payload));
        auto waiting = waitUntilFinished(reply.get());
        co_await waiting;
        if (reply->error() == QNetworkReply::NoError && httpStatusOf(reply.get()) == 204)
            co_return true;
        if (reply->error() != QNetworkReply::NoError)
            logger.warning(QStringLiteral("Attempt select ") + name + QStringLiteral(" failed: ") + reply->errorString());
        if (attempt < selectAttempts) {
            auto pause = QCoro::sleepFor(Timeouts::current().selectRetry);
            co_await pause;
        }
    }
    co_return false;
}

// Escapes the last slash only: "a/b/c" becomes "a/b%2Fc". A text without a slash is passed on
// unchanged.
QByteArray ClashApiService::delayQuery(const QString &testUrl)
{
    QByteArray target = testUrl.toUtf8();
    const qsizetype slash = target.lastIndexOf('/');
    if (slash >= 0)
        target = target.left(slash) + "%2F" + target.mid(slash + 1);
    return "/group/select/delay?url=" + target + "&timeout=5000";
}

QCoro::Task<DelayAnswer> ClashApiService::urlTest()
{
    GlobalService *global = ServiceRegistry::find<GlobalService>();
    // With no active proxy the answer is empty and carries no error, and no request is sent.
    if (!global || !global->proxyActive())
        co_return DelayAnswer{};

    auto client = freshClient();
    const QNetworkRequest request = controllerRequest(delayQuery(QString::fromLatin1(BuildSettings::delayTestUrl)),
                                                      Timeouts::current().delayTestRequest);
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    auto waiting = waitUntilFinished(reply.get());
    co_await waiting;
    if (reply->error() != QNetworkReply::NoError) {
        const QString error = QStringLiteral("delay test failed: ") + reply->errorString();
        logger.error(error);
        co_return DelayAnswer{{}, error};
    }
    const QByteArray body = reply->readAll();
    logger.debug(QStringLiteral("proxies select  changed ret: %1 %2").arg(httpStatusOf(reply.get())).arg(QString::fromUtf8(body)));

    global = ServiceRegistry::find<GlobalService>(); // it may have gone while we waited
    const ordered_json answer = ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!global || !answer.is_object()) {
        const QString error = QStringLiteral("delay test: the answer is not a JSON object");
        logger.error(error);
        co_return DelayAnswer{{}, error};
    }

    DelayAnswer result;
    // Starts from the stored delays, so nodes that the answer does not mention keep their old
    // values.
    QMap<QString, int> delays = global->nodeDelays();
    for (const auto &[tag, delay] : answer.items()) {
        const QString key = QString::fromStdString(tag);
        if (!delay.is_number_integer()) {
            // Entries before this one keep their new values; no event for a broken answer.
            global->setNodeDelays(delays);
            result.error = QStringLiteral("delay test: the delay of %1 is not an integer").arg(key);
            logger.error(result.error);
            co_return result;
        }
        // Unsigned values beyond the qint64 range are capped first, as the plain conversion would
        // turn them negative.
        const qint64 milliseconds = delay.is_number_unsigned() && delay.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                                        ? std::numeric_limits<qint64>::max()
                                        : delay.get<qint64>();
        // The returned answer keeps full milliseconds while the shared map gets the tenth: 1234 is
        // returned as 1234 and stored as 123.
        result.delays.insert(key, milliseconds);
        // One tenth, truncated toward zero.
        delays.insert(key, static_cast<int>(std::clamp<qint64>(milliseconds / 10, std::numeric_limits<int>::min(),
                                                                std::numeric_limits<int>::max())));
    }
    // Stored before publishing, so a subscriber that reads GlobalService sees the same figures as
    // the event.
    global->setNodeDelays(delays);
    global->eventBus.publish(UpdateDelayEvent{global->nodeDelays()});
    co_return result;
}

// Returns null unless status 200 arrives within the start limit; the local subscription then
// aborts its request as it is destroyed. The start decision is queued, so onData may already run
// before the caller holds the subscription.
QCoro::Task<std::unique_ptr<TrafficSubscription>> ClashApiService::fetchTrafficStream(TrafficSubscription::Handler onData)
{
    auto client = freshClient();
    QNetworkRequest request = controllerRequest("/traffic", std::chrono::milliseconds(0));
    // A compressed stream would reach us only when it ends: ask for the plain bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = client->get(request);
    std::unique_ptr<TrafficSubscription> subscription(
        new TrafficSubscription(reply, std::move(client), std::move(onData)));
    auto deciding = qCoro(subscription.get(), &TrafficSubscription::startDecided, Timeouts::current().trafficStreamStart);
    const std::optional<bool> began = co_await deciding;
    if (!began || !*began)
        co_return std::unique_ptr<TrafficSubscription>{}; // failed, refused or too slow
    co_return std::move(subscription);
}

QString ClashApiService::getKb(qint64 bytesPerSecond)
{
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    if (bytesPerSecond <= 1000 * kb) // k = b / 1024 not above 1000
        return oneDecimal(bytesPerSecond, kb) + QStringLiteral(" k/s");
    if (bytesPerSecond > 1000 * mb) // m = k / 1024 above 1000
        return oneDecimal(bytesPerSecond, gb) + QStringLiteral(" GB");
    return oneDecimal(bytesPerSecond, mb) + QStringLiteral(" m/s");
}

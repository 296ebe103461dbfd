/*
 * Reads a running HTTP reply as lines of JSON and passes each valid figure pair, as rate text, to
 * the handler. Signals of the reply drive it: metadata decides the start, incoming bytes are cut
 * into lines, and the finish flushes the rest and emits ended. A null `_reply` marks the stream as
 * closed, and since the handler may cancel or destroy the object, the code checks for both after a
 * line is consumed.
 */
#include "service/traffic_subscription.h"

#include "utils/rate_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <utility>

using nlohmann::ordered_json;

namespace {

constexpr qsizetype maxPendingTraffic = 1 << 20; // a "line" longer than this is dropped

int replyStatusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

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
    // Disconnected first because abort() can emit finished at once, which would run onFinished on
    // an object being destroyed. The reply goes before `_client`, which is destroyed after this
    // body.
    if (_reply) {
        _reply->disconnect(this);
        _reply->abort();
        delete _reply;
    }
}

void TrafficSubscription::cancel()
{
    if (!_reply)
        return;
    _reply->disconnect(this);
    _reply->abort();
    _reply->deleteLater();
    _reply = nullptr;
    // Emitted last, as a listener may destroy this object. A cancel before the start is decided
    // brings no startDecided.
    Q_EMIT ended();
}

bool TrafficSubscription::isOpen() const { return _reply && _reply->isRunning(); }

void TrafficSubscription::onMetaData()
{
    if (_decided || !_reply)
        return;
    const int status = replyStatusOf(_reply);
    if (status == 0)
        return; // no status line yet
    _decided = true;
    // Delivered from the event loop, so the awaiting caller never runs inside our handlers.
    const bool ok = status == 200;
    QMetaObject::invokeMethod(this, [this, ok] { Q_EMIT startDecided(ok); }, Qt::QueuedConnection);
}

void TrafficSubscription::onReadyRead()
{
    if (!_reply)
        return;
    onMetaData();
    if (replyStatusOf(_reply) != 200) {
        _reply->readAll(); // an error page, not figures
        return;
    }
    _pending += _reply->readAll();
    // Turns null if the handler destroys this object, so `self` must be tested before `_reply`, a
    // member, is read.
    QPointer<TrafficSubscription> self(this);
    qsizetype start = 0;
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n', start)) {
        const QByteArray line = _pending.mid(start, end - start);
        start = end + 1;
        consumeLine(line);
        if (!self || !_reply)
            return; // the handler closed the stream
    }
    // Pending bytes "a\nbc" have yielded "a" and start 2, leaving "bc" for the next piece.
    _pending.remove(0, start);
    if (_pending.size() > maxPendingTraffic)
        _pending.clear();
}

void TrafficSubscription::onFinished()
{
    if (!_reply)
        return;
    QPointer<TrafficSubscription> self(this);
    // Takes bytes that arrived with the finish, and the lines they complete, before the remainder
    // counts as the last line.
    onReadyRead();
    if (!self || !_reply)
        return;
    if (!_pending.isEmpty() && replyStatusOf(_reply) == 200)
        consumeLine(std::exchange(_pending, {})); // a last figure without a line feed
    if (!self || !_reply)
        return;
    if (!_decided) {
        _decided = true;
        const bool ok = _reply->error() == QNetworkReply::NoError && replyStatusOf(_reply) == 200;
        // Queued, while ended below is emitted directly, so on this path ended comes before
        // startDecided.
        QMetaObject::invokeMethod(this, [this, ok] { Q_EMIT startDecided(ok); }, Qt::QueuedConnection);
    }
    _reply->deleteLater();
    _reply = nullptr;
    Q_EMIT ended();
}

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
    // The last argument turns exceptions off: broken JSON becomes a discarded value and fails the
    // object test.
    const ordered_json figures = ordered_json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!figures.is_object())
        return;
    const auto up = figures.find("up");
    const auto down = figures.find("down");
    if (up == figures.end() || down == figures.end() || !up->is_number_integer() || !down->is_number_integer())
        return;
    if (_onData)
        _onData(rateText(up->get<qint64>()), rateText(down->get<qint64>()));
}

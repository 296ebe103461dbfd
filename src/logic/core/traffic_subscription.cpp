/*
 * Reads a streaming HTTP reply, cuts it into lines through TrafficLines and passes each readable
 * figure pair to the handler as rate texts. The reply's signals drive it, and a null _reply marks
 * the stream as closed. The handler runs synchronously and may cancel or destroy the subscription,
 * so the code checks for both after calling it.
 */
#include "logic/core/traffic_subscription.h"

#include "logic/base/rate_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <utility>

namespace {

// Gives 0 while no status line has arrived, because the attribute is then an invalid QVariant.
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
    if (_reply) {
        // Disconnected first because abort() emits finished() and would enter onFinished() during
        // destruction. The reply is deleted at once, as _client is destroyed right after this
        // body.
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
    // Deferred, since cancel() may be called by the handler while the reply is still emitting
    // readyRead().
    _reply->deleteLater();
    // Cleared before ended() goes out, so a slot sees isOpen() as false and a second cancel() does
    // nothing.
    _reply = nullptr;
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
    const QList<QByteArray> lines = _lines.feed(_reply->readAll());
    QPointer<TrafficSubscription> self(this);
    for (const QByteArray &line : lines) {
        // The handler may destroy this object, so the check below tests self first; reading _reply
        // would otherwise touch freed memory.
        consumeLine(line);
        if (!self || !_reply)
            return; // the handler closed the stream
    }
}

void TrafficSubscription::onFinished()
{
    if (!_reply)
        return;
    QPointer<TrafficSubscription> self(this);
    // Drains the bytes still buffered before takeRest(), or the last line could be cut short.
    onReadyRead();
    if (!self || !_reply)
        return;
    if (const QByteArray rest = _lines.takeRest(); !rest.isEmpty() && replyStatusOf(_reply) == 200)
        consumeLine(rest); // a last figure without a line feed
    if (!self || !_reply)
        return;
    // Reached when no status ever came, for example on a refused connection: the status is 0 and
    // the start is reported as failed.
    if (!_decided) {
        _decided = true;
        const bool ok = _reply->error() == QNetworkReply::NoError && replyStatusOf(_reply) == 200;
        QMetaObject::invokeMethod(this, [this, ok] { Q_EMIT startDecided(ok); }, Qt::QueuedConnection);
    }
    _reply->deleteLater();
    _reply = nullptr;
    Q_EMIT ended();
}

void TrafficSubscription::consumeLine(const QByteArray &line)
{
    const auto figures = TrafficLines::readFigures(line);
    if (figures && _onData)
        _onData(rateText(figures->up), rateText(figures->down));
}

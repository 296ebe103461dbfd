#pragma once

#include "logic/core/traffic_lines.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The open traffic stream of the core's controller. Owned by the caller: destroying it
// (or cancel()) closes the stream.
class TrafficSubscription : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &up, const QString &down)>;

    // Reads the figures of `reply` (an answer of "/traffic"), one JSON object per line,
    // and keeps `client` alive as long as the stream.
    TrafficSubscription(QNetworkReply *reply, std::unique_ptr<QNetworkAccessManager> client, Handler onData);

    ~TrafficSubscription() override;

    void cancel();
    bool isOpen() const;

Q_SIGNALS:
    // The response began (`ok`: with status 200) or failed before it began.
    void startDecided(bool ok);
    // The stream ended: the core closed it, the connection broke, or it was cancelled.
    void ended();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void consumeLine(const QByteArray &line);

    std::unique_ptr<QNetworkAccessManager> _client;
    QNetworkReply *_reply;
    Handler _onData;
    TrafficLines _lines;
    bool _decided = false;
};

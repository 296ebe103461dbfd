#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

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

    ~TrafficSubscription() override;

    void cancel();
    bool isOpen() const;

Q_SIGNALS:
    // The response began (`ok`: with status 200) or failed before it began.
    void startDecided(bool ok);
    // The stream ended: the core closed it, the connection broke, or it was cancelled.
    void ended();

private:
    friend class ClashApiService;
    TrafficSubscription(QNetworkReply *reply, std::unique_ptr<QNetworkAccessManager> client, Handler onData);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void consumeLine(QByteArray line);

    std::unique_ptr<QNetworkAccessManager> _client;
    QNetworkReply *_reply;
    Handler _onData;
    QByteArray _pending; // bytes after the last line feed
    bool _decided = false;
};

// The delay answer of the core, tag to milliseconds, or why the test ended early.
struct DelayAnswer {
    QMap<QString, qint64> delays;
    QString error; // empty when the whole answer was taken
    bool ok() const { return error.isEmpty(); }
};

// Client of the running core's controller API on 127.0.0.1:13564. No state of its own:
// every call makes its own HTTP client. Requests carry the controller secret of the
// generated configuration as a bearer token.
class ClashApiService {
public:
    // "http://127.0.0.1:13564" unless replaced (tests use an ephemeral port).
    static QString controllerOrigin();
    static void setControllerOrigin(QString origin); // empty: back to the fixed address

    // Makes `name` the choice of the selector "select": up to five attempts, a pause
    // between them; true only when the core answered 204.
    static QCoro::Task<bool> changeSelect(QString name);

    // Measures the selector's members while the core runs and stores one tenth of each
    // delay (truncated) in GlobalService's nodeDelays, then publishes UpdateDelayEvent.
    // An empty answer without any request when the proxy is not active.
    static QCoro::Task<DelayAnswer> urlTest();

    // Opens "/traffic" and passes each figure pair, formatted by getKb, to `onData`.
    // Null when the stream fails or does not begin within the start limit.
    static QCoro::Task<std::unique_ptr<TrafficSubscription>> fetchTrafficStream(TrafficSubscription::Handler onData);

    // A rate in bytes per second as "x.y k/s", "x.y m/s" or "x.y GB".
    static QString getKb(qint64 bytesPerSecond);

    // The request target of the delay test: the delay-test URL with the slash before
    // its last path segment written "%2F", and the per-member limit of 5000 ms.
    static QByteArray delayQuery(const QString &testUrl);
};

#pragma once

#include "logic/backend/base_response.h"
#include "logic/backend/http_error.h"
#include "logic/backend/logs_interceptors.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The backend client. One instance: base URL (backend origin + "/api"), transfer
// limits, default headers, JSON bodies, the interceptor. get() and post() never fail
// for transport reasons: every failure ends as the shared failure envelope (code
// 99999), and callers branch on `code`.
class HttpUtils : public QObject {
    Q_OBJECT
public:
    // Replies larger than this are refused (they would only be held in memory).
    static constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;
    // A text body of a failed post becomes the failure message, cut to this length.
    static constexpr qsizetype maxFailureMessageLength = 1024;

    // The process's one client (kept in the service registry).
    static HttpUtils *getInstance();
    HttpUtils();

    QCoro::Task<BaseResponse> get(QString path);
    // `data` is sent as the JSON body; without it the request has no body.
    QCoro::Task<BaseResponse> post(QString path, std::optional<nlohmann::ordered_json> data = std::nullopt);

    QString baseUrl() const { return _baseUrl; }
    // Points the client elsewhere (tests, tools); the product keeps the build setting.
    void setBaseUrl(const QString &url) { _baseUrl = url; }

    // The shared failure envelope as it is now (its message is the last failed post's
    // text body, or empty).
    BaseResponse failureEnvelope() const { return _failure; }

    // Requests sent and not yet answered.
    int pendingRequests() const { return _pending; }

private:
    struct Outcome {
        std::optional<BaseResponse> response;
        HttpError error;
    };
    QCoro::Task<Outcome> send(QByteArray verb, QString path, std::optional<QByteArray> body);

    QNetworkAccessManager *_client = nullptr;
    BaseResponse _failure;
    LogsInterceptors _interceptor;
    QString _baseUrl;
    int _pending = 0;
};

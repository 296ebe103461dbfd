#pragma once

#include "api/base_response.h"
#include "api/http_error.h"

#include <QNetworkRequest>

#include <optional>

// The one interceptor of the backend client: stamps every request with the session
// and client headers, closes the loading overlay whenever an answer or an error comes
// back, and starts the forced log-out when the backend answers 1507.
class LogsInterceptors {
public:
    static inline const QString forcedOfflineDefaultText =
        QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线");

    // Adds, in this order: "Authorization" (the session token, when held),
    // "Content-Language" and "Cookie" (when the preference "lan" is set),
    // "X-CLIENT-VERSION" (when the preference "version" is set), "X-Device-Id" (always).
    void onRequest(QNetworkRequest &request) const;

    struct Outcome {
        std::optional<BaseResponse> response; // set when the reply could be read
        HttpError error;                      // otherwise why not
    };

    // A reply with an accepted status: its envelope, or the error that makes it unreadable.
    Outcome onResponse(int statusCode, const QByteArray &body) const;

    // Every failure on its way to get() or post().
    void onError(const HttpError &error) const;
};

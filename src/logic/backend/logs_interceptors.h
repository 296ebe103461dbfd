#pragma once

#include "logic/backend/forced_logout.h"
#include "logic/backend/reply_decoding.h"

#include <QNetworkRequest>

// The one interceptor of the backend client: stamps every request with the session
// and client headers (RequestHeaders), closes the loading overlay whenever an answer
// or an error comes back, reads answers (ReplyDecoding) and passes a 1507 on to the
// forced log-out (ForcedLogout).
class LogsInterceptors {
public:
    void onRequest(QNetworkRequest &request) const;

    using Outcome = ReplyDecoding::Outcome;

    // A reply with an accepted status: its envelope, or the error that makes it unreadable.
    Outcome onResponse(int statusCode, const QByteArray &body) const;

    // Every failure on its way to get() or post(): logged, and a time-out is shown.
    void onError(const HttpError &error) const;
};

#pragma once

#include <QNetworkRequest>

// The headers every backend request carries, in this order: "Authorization" (the
// session token, when held), "Content-Language" and "Cookie" (when the preference
// "lan" is set), "X-CLIENT-VERSION" (when the preference "version" is set),
// "X-Device-Id" (always, empty while there is no identifier).
namespace RequestHeaders {

void stamp(QNetworkRequest &request);

} // namespace RequestHeaders

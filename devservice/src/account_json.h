#pragma once

#include "account_store.h"

namespace devservice {

// "2025-01-02T03:04:05Z": ISO-8601 in UTC.
std::string formatTimestamp(TimePoint at);
std::optional<TimePoint> parseTimestamp(const std::string &text);

// The login record answered by "/v1/login".
Json loginInfoJson(const SessionGrant &grant);
// The user record answered by "/v1/auth/user".
Json userInfoJson(const AccountView &account);

} // namespace devservice

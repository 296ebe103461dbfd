/*
 * Builds the JSON records that describe an account and converts timestamps between time points and
 * UTC text. Both record builders copy fields from an account snapshot and send their dates through
 * one formatter, so the dates share one form. Nothing here keeps state.
 */
#include "account_json.h"

#include <cstdio>
#include <ctime>

namespace devservice {

std::string formatTimestamp(TimePoint at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<TimePoint> parseTimestamp(const std::string &text)
{
    std::tm utc{};
    char zone = 0;
    // All seven conversions must succeed, the last being the zone letter. The length check turns
    // away trailing text, which sscanf would leave unread.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &zone) != 7
        || zone != 'Z' || text.size() != 20)
        return std::nullopt;
    // The clock counts nanoseconds in 64 bits: years far from now do not fit.
    if (utc.tm_year < 1970 || utc.tm_year > 2200)
        return std::nullopt;
    if (utc.tm_mon < 1 || utc.tm_mon > 12 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23
        || utc.tm_min > 59 || utc.tm_sec > 60)
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so 2025-01 becomes 125 and 0. The range
    // checks above work on calendar numbers and must stay before this.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&utc));
}

namespace {

// A missing time becomes JSON null, so its key still appears in the record.
Json optionalTimestamp(const std::optional<TimePoint> &at)
{
    return at ? Json(formatTimestamp(*at)) : Json(nullptr);
}

} // namespace

Json loginInfoJson(const SessionGrant &grant)
{
    const AccountView &a = grant.account;
    Json out = Json::object();
    out["id"] = a.id;
    out["username"] = a.username;
    out["account"] = grant.loginName;
    out["is_vip"] = a.isVip;
    out["expiration_at"] = optionalTimestamp(a.expirationAt);
    out["status"] = a.state;
    out["create_at"] = formatTimestamp(a.createAt);
    out["token"] = grant.token;
    out["is_login_uid"] = grant.isLoginUid;
    // Carries the limit on devices, not the number signed in.
    out["device_count"] = a.deviceLimit;
    return out;
}

Json userInfoJson(const AccountView &a)
{
    Json out = Json::object();
    out["id"] = a.id;
    out["username"] = a.username;
    out["is_vip"] = a.isVip;
    out["expiration_at"] = optionalTimestamp(a.expirationAt);
    out["login_at"] = optionalTimestamp(a.loginAt);
    out["state"] = a.state;
    out["create_at"] = formatTimestamp(a.createAt);
    out["update_at"] = formatTimestamp(a.updateAt);
    out["show_id"] = a.showId;
    out["is_ignore_check"] = a.isIgnoreCheck;
    out["is_kol"] = a.isKol;
    out["net_speed"] = a.netSpeed;
    out["source"] = a.source;
    // Gives 0 as well when neither a phone nor an e-mail address is bound.
    out["is_only_phone"] = a.hasPhone && !a.hasEmail ? 1 : 0;
    return out;
}

} // namespace devservice

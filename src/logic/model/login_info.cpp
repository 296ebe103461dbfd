/*
 * Converts the log-in record from and to JSON. Reading goes through the JsonFields readers, so an
 * unfit value costs only its own field and the rest is still filled in.
 */
#include "logic/model/login_info.h"

#include "logic/model/json_fields.h"

LoginInfo LoginInfo::fromJson(const nlohmann::ordered_json &json)
{
    using namespace JsonFields;
    LoginInfo info;
    info.id = text(json, "id").value_or(QString());
    info.username = text(json, "username").value_or(QString());
    info.account = text(json, "account").value_or(QString());
    // The fallbacks here repeat the member defaults in the header; change both together, or
    // empty() and a record read from an empty object will differ.
    info.isVip = integer(json, "is_vip").value_or(0);
    info.expirationAt = dateTime(json, "expiration_at");
    info.status = integer(json, "status").value_or(1);
    info.createAt = dateTime(json, "create_at");
    info.token = text(json, "token").value_or(QString());
    info.isLoginUid = boolean(json, "is_login_uid").value_or(false);
    info.deviceCount = integer(json, "device_count").value_or(2);
    return info;
}

// The using declaration lets the date calls reach the JsonFields overloads, which this member's
// name would otherwise hide.
nlohmann::ordered_json LoginInfo::toJson() const
{
    using JsonFields::toJson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["nickname"] = username.toStdString();
    json["account"] = account.toStdString();
    json["is_vip"] = isVip;
    json["expiration_at"] = toJson(expirationAt);
    json["status"] = status;
    json["create_at"] = toJson(createAt);
    json["token"] = token.toStdString();
    json["is_login_uid"] = isLoginUid;
    json["device_count"] = deviceCount;
    return json;
}

/*
 * Converts the user record between JSON, the typed struct and a map for views. fromJson and toJson
 * use the same fourteen snake-case keys, so a key changed in one must change in the other;
 * toVariantMap goes one way only. Optional fields keep absence apart from zero, while the five
 * plain ones fall back to a default.
 */
#include "logic/model/user.h"

#include "logic/model/json_fields.h"

UserInfo UserInfo::fromJson(const nlohmann::ordered_json &json)
{
    using namespace JsonFields;
    UserInfo info;
    info.id = text(json, "id");
    info.username = text(json, "username");
    info.isVip = integer(json, "is_vip");
    info.expirationAt = dateTime(json, "expiration_at");
    info.loginAt = dateTime(json, "login_at");
    info.state = integer(json, "state");
    info.createAt = dateTime(json, "create_at");
    info.updateAt = dateTime(json, "update_at");
    info.showId = text(json, "show_id");
    // An absent plain field becomes 0 here, so toJson later writes 0 for it rather than null.
    info.isIgnoreCheck = integer(json, "is_ignore_check").value_or(0);
    info.isKol = integer(json, "is_kol").value_or(0);
    info.netSpeed = integer(json, "net_speed").value_or(0);
    info.source = text(json, "source").value_or(QString());
    info.isOnlyPhone = integer(json, "is_only_phone").value_or(0);
    return info;
}

nlohmann::ordered_json UserInfo::toJson() const
{
    using JsonFields::toJson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The using declaration above is needed: without it the member toJson, which takes no
    // argument, would hide the JsonFields overloads. ordered_json keeps insertion order, so the
    // order of these lines is the order of the output.
    json["id"] = toJson(id);
    json["username"] = toJson(username);
    json["is_vip"] = toJson(isVip);
    json["expiration_at"] = toJson(expirationAt);
    json["login_at"] = toJson(loginAt);
    json["state"] = toJson(state);
    json["create_at"] = toJson(createAt);
    json["update_at"] = toJson(updateAt);
    json["show_id"] = toJson(showId);
    json["is_ignore_check"] = isIgnoreCheck;
    json["is_kol"] = isKol;
    json["net_speed"] = netSpeed;
    json["source"] = source.toStdString();
    json["is_only_phone"] = isOnlyPhone;
    return json;
}

QVariantMap UserInfo::toVariantMap() const
{
    QVariantMap map;
    // Generic, so that one lambda serves optionals of text, numbers and date-times; an empty
    // optional inserts nothing.
    const auto put = [&map](const char *name, const auto &value) {
        if (value)
            map.insert(QString::fromLatin1(name), QVariant::fromValue(*value));
    };
    put("id", id);
    put("username", username);
    put("isVip", isVip);
    put("expirationAt", expirationAt);
    put("loginAt", loginAt);
    put("state", state);
    put("createAt", createAt);
    put("updateAt", updateAt);
    put("showId", showId);
    map.insert(QStringLiteral("isIgnoreCheck"), isIgnoreCheck);
    map.insert(QStringLiteral("isKol"), isKol);
    map.insert(QStringLiteral("netSpeed"), netSpeed);
    map.insert(QStringLiteral("source"), source);
    map.insert(QStringLiteral("isOnlyPhone"), isOnlyPhone);
    return map;
}

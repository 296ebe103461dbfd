#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>
#include <optional>

// The user record: the `data` of the answer to "/v1/auth/user".
struct UserInfo {
    std::optional<QString> id;
    std::optional<QString> username;
    std::optional<int> isVip;
    std::optional<QDateTime> expirationAt;
    std::optional<QDateTime> loginAt;
    std::optional<int> state;
    std::optional<QDateTime> createAt;
    std::optional<QDateTime> updateAt;
    std::optional<QString> showId;
    int isIgnoreCheck = 0;
    int isKol = 0;
    int netSpeed = 0;
    QString source;   // the account's region tag ("CN" for the mainland)
    int isOnlyPhone = 0;

    static UserInfo fromJson(const nlohmann::ordered_json &json);
    // The reply's keys; none as null, date-times as local ISO-8601 text.
    nlohmann::ordered_json toJson() const;
    // For views: camel-case names, absent fields left out.
    QVariantMap toVariantMap() const;

    // A user record is held when its id is present and not empty.
    bool isHeld() const { return id && !id->isEmpty(); }

    // Every field absent except isOnlyPhone, 0.
    static UserInfo empty() { return {}; }
};

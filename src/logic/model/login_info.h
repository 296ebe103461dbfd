#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

// The login record: the `data` of a login answer, and the stored session
// (preference "token_info").
struct LoginInfo {
    QString id;
    QString username;
    QString account;
    int isVip = 0;
    std::optional<QDateTime> expirationAt;
    int status = 1;
    std::optional<QDateTime> createAt;
    QString token;
    bool isLoginUid = false; // the session comes from a device login
    int deviceCount = 2;

    // Reads "id", "username", "account", "is_vip", "expiration_at", "status",
    // "create_at", "token", "is_login_uid", "device_count"; absent or unfit values keep
    // their defaults. Anything but an object gives the defaults.
    static LoginInfo fromJson(const nlohmann::ordered_json &json);

    // The stored form: "id", "nickname" (the username), "account", "is_vip",
    // "expiration_at", "status", "create_at", "token", "is_login_uid", "device_count",
    // in this order; date-times as local ISO-8601 text, absent ones null.
    nlohmann::ordered_json toJson() const;

    // The record of a failed device login: everything at its default, isLoginUid false.
    static LoginInfo empty() { return {}; }
};

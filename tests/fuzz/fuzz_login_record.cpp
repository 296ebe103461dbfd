// The stored login record ("token_info") and the user record, from any stored text.
// Reading never fails; a record written in its stored form and read again keeps every
// field (except the user name, which the stored form keeps under "nickname"); a user
// record written and read again is unchanged.
#include "fuzz_support.h"

#include "logic/model/json_fields.h"
#include "logic/model/login_info.h"
#include "logic/model/user.h"

#include <ctime>

using nlohmann::ordered_json;

namespace {

QString shown(const std::optional<QDateTime> &value)
{
    return value ? value->toString(Qt::ISODateWithMs) : QStringLiteral("none");
}

bool sameInstant(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch());
}

ordered_json readBack(const ordered_json &written)
{
    // As the store keeps it: compact JSON text in a QString, decoded again.
    const QString text = QString::fromStdString(written.dump());
    return ordered_json::parse(text.toStdString());
}

void checkLoginInfo(const ordered_json &stored)
{
    const LoginInfo info = LoginInfo::fromJson(stored);
    const LoginInfo back = LoginInfo::fromJson(readBack(info.toJson()));
    fuzz::check(back.id == info.id && back.account == info.account && back.isVip == info.isVip &&
                    back.status == info.status && back.token == info.token && back.isLoginUid == info.isLoginUid &&
                    back.deviceCount == info.deviceCount && back.username.isEmpty(),
                "a stored login record keeps its fields", QString::fromStdString(info.toJson().dump()));
    fuzz::check(sameInstant(back.expirationAt, info.expirationAt) && sameInstant(back.createAt, info.createAt),
                "a stored login record keeps its dates",
                shown(info.expirationAt) + QStringLiteral(" -> ") + shown(back.expirationAt) + QStringLiteral(", ") +
                    shown(info.createAt) + QStringLiteral(" -> ") + shown(back.createAt));
}

void checkUserInfo(const ordered_json &data)
{
    const UserInfo info = UserInfo::fromJson(data);
    const UserInfo back = UserInfo::fromJson(readBack(info.toJson()));
    fuzz::check(back.id == info.id && back.username == info.username && back.isVip == info.isVip &&
                    back.state == info.state && back.showId == info.showId && back.isIgnoreCheck == info.isIgnoreCheck &&
                    back.isKol == info.isKol && back.netSpeed == info.netSpeed && back.source == info.source &&
                    back.isOnlyPhone == info.isOnlyPhone,
                "a user record keeps its fields", QString::fromStdString(info.toJson().dump()));
    fuzz::check(sameInstant(back.expirationAt, info.expirationAt) && sameInstant(back.loginAt, info.loginAt) &&
                    sameInstant(back.createAt, info.createAt) && sameInstant(back.updateAt, info.updateAt),
                "a user record keeps its dates", QString::fromStdString(info.toJson().dump()));
    (void)info.toVariantMap();
}

} // namespace

// The stored form writes local time without an offset, as the record's format asks, so
// where clocks go back an hour the repeated hour reads back as its first occurrence.
// That loss belongs to the format; the rules here are checked in UTC, the same on
// every machine.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "UTC");
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The preference holds text: what the file gave, decoded as UTF-8.
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    ordered_json stored = ordered_json::parse(text.toStdString(), nullptr, false);
    checkUserInfo(stored);
    if (!stored.is_object())
        stored = ordered_json::object(); // as the session is restored: anything else is no record
    checkLoginInfo(stored);

    // A date-time text read, written and read again names the same instant.
    if (const auto parsed = JsonFields::parseDateTime(text)) {
        const auto again = JsonFields::parseDateTime(JsonFields::formatDateTime(*parsed));
        fuzz::check(sameInstant(again, parsed), "a date-time keeps its instant through its stored text",
                    text + QStringLiteral(" -> ") + JsonFields::formatDateTime(*parsed));
    }
    return 0;
}

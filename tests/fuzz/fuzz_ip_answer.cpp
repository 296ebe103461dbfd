// The IP-information services' JSON answers and the cached region record. The first
// byte picks the reading: IP-API's keys, IPinfo's and ipapi's keys, or the cache entry
// "cached_geo_info" as region detection reads it back. A record read from an answer
// must hold exactly the answer's texts, and a valid one must come back unchanged from
// the cache.
#include "fuzz_support.h"

#include "logic/catalogue/geo_record.h"

#include <exception>

using nlohmann::ordered_json;

namespace {

struct Keys {
    const char *ip;
    const char *country;
    const char *isp;
};

// The text under `key`, "" when absent or null; nothing when present but not a text.
std::optional<QString> expectedText(const ordered_json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void checkCacheTrip(const GeoInfo &info)
{
    // Stored as the JSON text of the record, read back from that text.
    const QString stored = QString::fromStdString(info.toJson().dump());
    const QByteArray bytes = stored.toUtf8();
    const GeoInfo back = GeoInfo::fromJson(ordered_json::parse(bytes.constBegin(), bytes.constEnd()));
    fuzz::check(back.ip == info.ip && back.countryCode == info.countryCode && back.isp == info.isp,
                "a cached region record reads back unchanged", info.toString());
}

void readAnswer(const QByteArray &body, const Keys &keys)
{
    const GeoInfo info = GeoAnswer::fromJsonAnswer(body, keys.ip, keys.country, keys.isp);
    const ordered_json answer = ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    const auto ip = answer.is_object() ? expectedText(answer, keys.ip) : std::nullopt;
    const auto country = answer.is_object() ? expectedText(answer, keys.country) : std::nullopt;
    const auto isp = answer.is_object() ? expectedText(answer, keys.isp) : std::nullopt;
    if (ip && country && isp) {
        fuzz::check(info.ip == *ip && info.countryCode == *country && info.isp == *isp,
                    "an answer's three texts become the record", info.toString());
    } else {
        fuzz::check(info.ip.isEmpty() && info.countryCode.isEmpty() && info.isp.isEmpty(),
                    "an answer that is not an object of texts gives the empty record", info.toString());
    }
    if (info.isValid())
        checkCacheTrip(info);
}

void readCache(const QByteArray &body)
{
    // As region detection reads "cached_geo_info": the stored text, decoded as JSON.
    const QByteArray bytes = QString::fromUtf8(body).toUtf8();
    const ordered_json json = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    GeoInfo info;
    try {
        info = GeoInfo::fromJson(json);
    } catch (const std::exception &) {
        fuzz::check(!json.is_object() || !expectedText(json, "ip") || !expectedText(json, "countryCode") ||
                        !expectedText(json, "isp"),
                    "only a record that is not an object of texts is refused");
        return;
    }
    checkCacheTrip(info);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body = fuzz::bytesOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: readAnswer(body, Keys{"query", "countryCode", "isp"}); break; // IP-API
    case 1: readAnswer(body, Keys{"ip", "country", "org"}); break;        // IPinfo and ipapi
    default: readCache(body); break;
    }
    return 0;
}

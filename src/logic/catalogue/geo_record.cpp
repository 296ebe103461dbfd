/*
 * Converts between GeoInfo, its stored JSON form and the services' answers. Both JSON readers take
 * their fields through geoText; fromJson lets its exception reach the caller, while fromJsonAnswer
 * turns it into an empty result.
 */
#include "logic/catalogue/geo_record.h"

#include "logic/catalogue/cloudflare_trace.h"

#include <stdexcept>

using nlohmann::ordered_json;

namespace {

QString geoText(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

ordered_json GeoInfo::toJson() const
{
    // These keys must match the ones fromJson reads: a renamed key would read back as empty text,
    // without an error.
    ordered_json out = ordered_json::object();
    out["ip"] = ip.toStdString();
    out["countryCode"] = countryCode.toStdString();
    out["isp"] = isp.toStdString();
    return out;
}

GeoInfo GeoInfo::fromJson(const ordered_json &json)
{
    if (!json.is_object())
        throw std::runtime_error("region record is not an object");
    return GeoInfo{geoText(json, "ip"), geoText(json, "countryCode"), geoText(json, "isp")};
}

GeoInfo GeoAnswer::fromJsonAnswer(const QByteArray &body, const char *ipKey, const char *countryKey, const char *ispKey)
{
    // With exceptions switched off, malformed input yields a discarded value, which is not an
    // object and so fails the next test.
    const ordered_json answer = ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!answer.is_object())
        return {};
    try {
        return GeoInfo{geoText(answer, ipKey), geoText(answer, countryKey), geoText(answer, ispKey)};
    } catch (const std::exception &) {
        return {};
    }
}

GeoInfo GeoAnswer::fromCloudflareTrace(const QByteArray &body)
{
    const auto fields = CloudflareTrace::parse(body);
    // A missing "ip" or "loc" line gives empty text, so isValid() is false even though the
    // operator is filled in.
    return GeoInfo{fields.value(QStringLiteral("ip")), fields.value(QStringLiteral("loc")), QStringLiteral("Cloudflare")};
}

#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// One region detection result: the machine's public address and its country.
struct GeoInfo {
    QString ip;
    QString countryCode; // as the service reported it
    QString isp;

    bool isValid() const { return !ip.isEmpty() && !countryCode.isEmpty(); }
    nlohmann::ordered_json toJson() const;
    // Missing or null keys give the empty text; throws std::runtime_error when `json` is
    // not an object or a present key is not a text.
    static GeoInfo fromJson(const nlohmann::ordered_json &json);

    QString toString() const { return QStringLiteral("IP: ") + ip + QStringLiteral(", Country: ") + countryCode + QStringLiteral(", ISP: ") + isp; }
};

// The IP-information services' answers, read into a GeoInfo. Pure: the network side
// lives in GeoDetector.
namespace GeoAnswer {

// A JSON answer mapped onto the three fields through the service's own key names; the
// empty result when it is not a JSON object or a present field is not a text.
GeoInfo fromJsonAnswer(const QByteArray &body, const char *ipKey, const char *countryKey, const char *ispKey);

// A Cloudflare trace: "ip" and "loc" from its lines, the operator "Cloudflare".
GeoInfo fromCloudflareTrace(const QByteArray &body);

} // namespace GeoAnswer

/*
 * Imitates four IP-information services from one set of profiles. Each handler reads the current
 * country from the live settings when a request arrives, turns it into a profile with ipProfileFor
 * and lays the fields out in its service's shape. A changed country therefore shows in the next
 * answer without registering the routes again. Three of the services use the same method and path,
 * so the path alone does not tell them apart.
 */
#include "ip_info_routes.h"

#include <chrono>

namespace devservice {

namespace {

constexpr const char *operatorName = "Orvane Dev Network";
constexpr const char *asNumber = "AS64500";

} // namespace

// The comparison is exact and case-sensitive: "US" finds its profile, while "us" falls through to
// the last return.
IpProfile ipProfileFor(const std::string &countryCode)
{
    // Documentation addresses (RFC 5737): they never point at a real machine.
    if (countryCode == "US")
        return {"US", "United States", "California", "Los Angeles", "203.0.113.10", "America/Los_Angeles", "LAX"};
    if (countryCode == "CN")
        return {"CN", "China", "Shanghai", "Shanghai", "198.51.100.20", "Asia/Shanghai", "SHA"};
    if (countryCode == "HK")
        return {"HK", "Hong Kong", "Hong Kong", "Hong Kong", "198.51.100.30", "Asia/Hong_Kong", "HKG"};
    if (countryCode == "JP")
        return {"JP", "Japan", "Tokyo", "Tokyo", "198.51.100.40", "Asia/Tokyo", "NRT"};
    if (countryCode == "DE")
        return {"DE", "Germany", "Hesse", "Frankfurt am Main", "198.51.100.50", "Europe/Berlin", "FRA"};
    if (countryCode == "GB")
        return {"GB", "United Kingdom", "England", "London", "198.51.100.60", "Europe/London", "LHR"};
    // A code without a profile still gets a complete answer: the code doubles as the country name,
    // region and city are empty, and the time zone is UTC. "FR" thus reports "FR" as both code and
    // name.
    return {countryCode, countryCode, "", "", "192.0.2.70", "UTC", "AMS"};
}

void addIpApiRoutes(RouteTable &table, const LiveSettings &settings)
{
    // The handler holds a reference to the settings, so they must outlive the table. The same goes
    // for the other three functions.
    table.add("GET", "/json", [&settings](const ApiRequest &) {
        const IpProfile p = ipProfileFor(settings.country());
        // Json is an ordered type, so the keys come out in the order written here. "country" holds
        // the full name in this shape, and "region" stays empty while "regionName" carries the
        // region.
        return HttpAnswer::json(Json{{"status", "success"},
                                     {"country", p.countryName},
                                     {"countryCode", p.countryCode},
                                     {"region", ""},
                                     {"regionName", p.region},
                                     {"city", p.city},
                                     {"timezone", p.timezone},
                                     {"isp", operatorName},
                                     {"org", operatorName},
                                     {"as", std::string(asNumber) + " " + operatorName},
                                     {"query", p.ip}});
    });
}

void addIpInfoRoutes(RouteTable &table, const LiveSettings &settings)
{
    table.add("GET", "/json", [&settings](const ApiRequest &) {
        const IpProfile p = ipProfileFor(settings.country());
        // Here "country" is the two-letter code, not the name, and "org" joins the AS number and
        // the operator name with a space.
        return HttpAnswer::json(Json{{"ip", p.ip},
                                     {"city", p.city},
                                     {"region", p.region},
                                     {"country", p.countryCode},
                                     {"timezone", p.timezone},
                                     {"org", std::string(asNumber) + " " + operatorName}});
    });
}

void addIpApiCoRoutes(RouteTable &table, const LiveSettings &settings)
{
    table.add("GET", "/json", [&settings](const ApiRequest &) {
        const IpProfile p = ipProfileFor(settings.country());
        // The code appears under both "country" and "country_code", and the AS number has its own
        // field instead of being part of "org".
        return HttpAnswer::json(Json{{"ip", p.ip},
                                     {"version", "IPv4"},
                                     {"city", p.city},
                                     {"region", p.region},
                                     {"country", p.countryCode},
                                     {"country_name", p.countryName},
                                     {"country_code", p.countryCode},
                                     {"timezone", p.timezone},
                                     {"asn", asNumber},
                                     {"org", operatorName}});
    });
}

void addCloudflareTraceRoutes(RouteTable &table, const LiveSettings &settings)
{
    table.add("GET", "/cdn-cgi/trace", [&settings](const ApiRequest &request) {
        const IpProfile p = ipProfileFor(settings.country());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        // A request without a Host header yields "", which leaves the line as a bare "h="; the
        // same holds for "uag=" below. The line stays in place either way.
        std::string host = request.header("Host");
        std::string text;
        text += "fl=1f1\n";
        text += "h=" + host + "\n";
        text += "ip=" + p.ip + "\n";
        text += "ts=" + std::to_string(seconds) + "\n";
        text += "visit_scheme=http\n";
        text += "uag=" + request.header("User-Agent") + "\n";
        text += "colo=" + p.colo + "\n";
        text += "sliver=none\nhttp=http/1.1\n";
        text += "loc=" + p.countryCode + "\n";
        text += "tls=off\nsni=off\nwarp=off\ngateway=off\nrbi=off\nkex=none\n";
        return HttpAnswer::text(text);
    });
}

} // namespace devservice

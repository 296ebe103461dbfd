#pragma once

#include <string>

#include "live_settings.h"
#include "route_table.h"

namespace devservice {

// What the IP-information services say about "this machine" for a country code.
struct IpProfile {
    std::string countryCode;
    std::string countryName;
    std::string region;
    std::string city;
    std::string ip;
    std::string timezone;
    std::string colo;
};
IpProfile ipProfileFor(const std::string &countryCode);

// The four services, each on its own listener, answering in its own shape with the
// country currently set in the live settings:
//   IP-API          GET /json            {"status", ..., "countryCode", "isp", ..., "query"}
//   IPinfo          GET /json            {"ip", ..., "country", ..., "org", ...}
//   ipapi           GET /json            {"ip", ..., "country", ..., "org", ...}
//   Cloudflare      GET /cdn-cgi/trace   key=value lines with "ip" and "loc"
void addIpApiRoutes(RouteTable &table, const LiveSettings &settings);
void addIpInfoRoutes(RouteTable &table, const LiveSettings &settings);
void addIpApiCoRoutes(RouteTable &table, const LiveSettings &settings);
void addCloudflareTraceRoutes(RouteTable &table, const LiveSettings &settings);

} // namespace devservice

/*
 * Turns the command line into a ServiceOptions value, starting from the defaults. parseCommandLine
 * walks the arguments once, left to right, and a repeated option overwrites the earlier one. The
 * first mistake fills the error text and ends the walk, leaving the options read so far in the
 * result, so a caller must look at the error before using them. Numbers go through parseNumber,
 * which checks both form and range.
 */
#include "service_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "build_settings.h"

namespace devservice {

namespace {

// The whole text must be one decimal number from min to max, both included. Reading must stop
// exactly at the end, so "80x", "", " 80" and "+80" give nullopt, as does a value too large for
// int.
std::optional<int> parseNumber(const std::string &text, int min, int max)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

// portBase has no initialiser in the header, so it must be set here before anything reads it.
ServiceOptions::ServiceOptions()
    : portBase(BuildSettings::devPortBase)
    , catalogueKey(BuildSettings::catalogueKey)
{
}

std::string usageText()
{
    return "usage: orvane-devservice [options]\n"
           "  --port-base N     first of seven ports on 127.0.0.1 (default "
        + std::to_string(BuildSettings::devPortBase)
        + "; 0 = ephemeral ports)\n"
          "                    N backend (/api), N+1 mirror 1, N+2 mirror 2, N+3 IP-API,\n"
          "                    N+4 IPinfo, N+5 ipapi, N+6 Cloudflare trace\n"
          "  --country CC      country the IP services report (default US; CN for mainland)\n"
          "  --nodes FILE      node list to publish (default: the built-in list)\n"
          "  --device-limit N  devices per account before the oldest is signed out (default 2; 0 = no limit)\n"
          "  --quiet           no log line per request\n"
          "  --help            this text\n"
          "Prints one JSON line with every port on standard output once all listeners are up.\n";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    ParsedCommandLine parsed;
    ServiceOptions &o = parsed.options;
    // Starts at index 0, so the list must not include the program's name, which would be reported
    // as an unknown option.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &name = arguments[i];
        if (name == "--help" || name == "-h") {
            parsed.showHelp = true;
            continue;
        }
        if (name == "--quiet") {
            o.verbosity = ServiceLog::Verbosity::events;
            continue;
        }
        const bool takesValue = name == "--port-base" || name == "--country" || name == "--nodes" || name == "--device-limit";
        if (!takesValue) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        if (i + 1 >= arguments.size()) {
            parsed.error = name + " needs a value";
            return parsed;
        }
        // Takes the next argument whatever it looks like and steps over it: in "--nodes --quiet"
        // the file name is "--quiet".
        const std::string &value = arguments[++i];
        if (name == "--port-base") {
            // The seven listeners use the base up to base + 6, so 65529 is the highest base,
            // ending at 65535.
            const auto port = parseNumber(value, 0, 65535 - 6);
            if (!port) {
                parsed.error = "--port-base must be 0 or a port from 1 to 65529";
                return parsed;
            }
            o.portBase = *port;
        } else if (name == "--country") {
            std::string code = value;
            std::transform(code.begin(), code.end(), code.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // Runs after the upper-casing, so "us" passes as "US" while "usa" and "u1" are
            // refused.
            if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
                parsed.error = "--country must be a two-letter country code";
                return parsed;
            }
            o.country = code;
        } else if (name == "--nodes") {
            if (value.empty()) {
                parsed.error = "--nodes needs a file name";
                return parsed;
            }
            o.nodesFile = value;
        } else if (name == "--device-limit") {
            const auto limit = parseNumber(value, 0, 1000);
            if (!limit) {
                parsed.error = "--device-limit must be a number from 0 to 1000";
                return parsed;
            }
            o.deviceLimit = *limit;
        }
    }
    return parsed;
}

} // namespace devservice

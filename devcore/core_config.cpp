/*
 * Turns the JSON text of a core configuration into a CoreConfig, reporting the first problem as a
 * sentence and success as an empty string. parseConfig resets the result, then runs one reader
 * each for outbounds, controller and inbounds, which fill separate fields of the same object.
 * After an error the object may be partly filled and should not be used. The two address helpers
 * serve the listener: one splits host and port, the other maps a host to a loopback address.
 */
#include "core_config.h"

#include <nlohmann/json.hpp>

#include <set>

using nlohmann::json;

namespace {

std::string inQuotes(const std::string &s) { return "\"" + s + "\""; }

// Only whole JSON numbers pass, so "443" in quotes and 443.0 are both refused. Callers rely on the
// range check when they narrow the value to 16 bits.
bool validPort(const json &value)
{
    return value.is_number_integer() && value.get<long long>() >= 1 && value.get<long long>() <= 65535;
}

// Works in two passes: the loop collects every outbound, and only then are member names looked up,
// because a group may name an outbound that comes later in the list.
std::string readOutbounds(const json &root, CoreConfig &out)
{
    const auto list = root.find("outbounds");
    if (list == root.end() || !list->is_array())
        return "config has no \"outbounds\" list";

    std::size_t index = 0;
    for (const json &entry : *list) {
        // Raised before any check, so messages count entries from 1.
        ++index;
        if (!entry.is_object() || !entry.contains("tag") || !entry["tag"].is_string() ||
            entry["tag"].get<std::string>().empty())
            return "config outbound #" + std::to_string(index) + " has no tag";
        OutboundSpec entrySpec;
        entrySpec.tag = entry["tag"].get<std::string>();
        entrySpec.type = entry.value("type", "");
        if (out.outbounds.count(entrySpec.tag))
            return "config outbound tag " + inQuotes(entrySpec.tag) + " appears twice";

        if (entrySpec.isGroup()) {
            const auto members = entry.find("outbounds");
            if (members == entry.end() || !members->is_array() || members->empty())
                return "config group " + inQuotes(entrySpec.tag) + " has no members";
            for (const json &m : *members) {
                if (!m.is_string())
                    return "config group " + inQuotes(entrySpec.tag) + " has a member that is not a tag";
                entrySpec.members.push_back(m.get<std::string>());
            }
        } else if (entry.contains("server")) {
            // An outbound without a "server" key is accepted and kept with no endpoint; once the
            // key is there, both address and port must be valid.
            if (!entry["server"].is_string() || entry["server"].get<std::string>().empty())
                return "config outbound " + inQuotes(entrySpec.tag) + " has an invalid server";
            if (!entry.contains("server_port") || !validPort(entry["server_port"]))
                return "config outbound " + inQuotes(entrySpec.tag) + " has an invalid server_port";
            entrySpec.server = Endpoint{entry["server"].get<std::string>(),
                                   static_cast<std::uint16_t>(entry["server_port"].get<int>())};
        }
        // Only noted here; whether it names a member of "select" is settled after the loop.
        if (entrySpec.tag == "select" && entrySpec.type == "selector" && entry.contains("default") &&
            entry["default"].is_string())
            out.selectDefault = entry["default"].get<std::string>();
        // The tag is copied into the order list before the entry is moved into the map. The list
        // keeps the order of the file.
        out.outboundOrder.push_back(entrySpec.tag);
        out.outbounds.emplace(entrySpec.tag, std::move(entrySpec));
    }

    const auto select = out.outbounds.find("select");
    if (select == out.outbounds.end())
        return "config has no selector outbound \"select\"";
    if (select->second.type != "selector")
        return "config outbound \"select\" is not a selector";
    for (const auto &[tag, entrySpec] : out.outbounds) {
        for (const std::string &member : entrySpec.members) {
            if (!out.outbounds.count(member))
                return "config group " + inQuotes(tag) + " names unknown outbound " + inQuotes(member);
        }
    }
    // A missing default, or one that is not a direct member, falls back to the first member
    // without an error: with members "auto" and "a", a default of "b" becomes "auto". front()
    // needs a non-empty list, which the group check above demands.
    const auto &members = select->second.members;
    bool defaultIsMember = false;
    for (const auto &m : members)
        defaultIsMember = defaultIsMember || m == out.selectDefault;
    if (!defaultIsMember)
        out.selectDefault = members.front();
    return "";
}

std::string readController(const json &root, CoreConfig &out)
{
    // Stays null unless each level on the way down exists and is an object, so a missing or
    // misshapen section ends in the one message below instead of an exception.
    const json *api = nullptr;
    if (root.contains("experimental") && root["experimental"].is_object() &&
        root["experimental"].contains("clash_api") && root["experimental"]["clash_api"].is_object())
        api = &root["experimental"]["clash_api"];
    if (!api || !api->contains("external_controller") || !(*api)["external_controller"].is_string())
        return "config has no experimental.clash_api.external_controller";
    const std::string listener = (*api)["external_controller"].get<std::string>();
    const auto endpoint = parseHostPort(listener);
    if (!endpoint)
        return "config external_controller " + inQuotes(listener) + " is not host:port";
    out.controller = *endpoint;
    // The secret is optional. Left out, it keeps the value of a fresh CoreConfig, but a value of
    // another type is an error and is not ignored.
    if (api->contains("secret")) {
        if (!(*api)["secret"].is_string())
            return "config experimental.clash_api.secret is not a text";
        out.secret = (*api)["secret"].get<std::string>();
    }
    return "";
}

std::string readInbounds(const json &root, CoreConfig &out)
{
    // A config without inbounds is valid, whereas the outbounds and the controller are required.
    if (!root.contains("inbounds"))
        return "";
    if (!root["inbounds"].is_array())
        return "config \"inbounds\" is not a list";
    std::size_t index = 0;
    for (const json &entry : root["inbounds"]) {
        // Skipped kinds are counted too, so "#3" is the third entry of the list as written.
        ++index;
        if (!entry.is_object())
            return "config inbound #" + std::to_string(index) + " is not an object";
        const std::string type = entry.value("type", "");
        // Decided before the port is checked, so an inbound of another kind cannot fail the config
        // through its port.
        if (type != "mixed" && type != "http" && type != "socks")
            continue; // kinds the development core does not serve
        InboundSpec entrySpec;
        entrySpec.type = type;
        entrySpec.tag = entry.contains("tag") && entry["tag"].is_string() ? entry["tag"].get<std::string>()
                                                                      : "#" + std::to_string(index);
        if (!entry.contains("listen_port") || !validPort(entry["listen_port"]))
            return "config inbound " + inQuotes(entrySpec.tag) + " has no valid listen_port";
        entrySpec.listen.host = entry.contains("listen") && entry["listen"].is_string()
                               ? entry["listen"].get<std::string>()
                               : "127.0.0.1";
        entrySpec.listen.port = static_cast<std::uint16_t>(entry["listen_port"].get<int>());
        out.inbounds.push_back(std::move(entrySpec));
    }
    return "";
}

} // namespace

std::optional<Endpoint> parseHostPort(const std::string &text)
{
    std::string host, port;
    if (!text.empty() && text.front() == '[') {
        // The bracket must be followed directly by a colon. In "[::1]:9090" it closes at index 4,
        // so the host is the 3 characters from index 1 and the port starts at index 6.
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // Without brackets a second colon is refused, since in "::1:9090" the end of the host
        // would be ambiguous.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Digits only, which rules out signs and spaces, and at most five of them, so stoi sees 99999
    // at the most and cannot overflow or throw.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        return std::nullopt;
    return Endpoint{host.empty() ? "127.0.0.1" : host, static_cast<std::uint16_t>(number)};
}

std::string loopbackHost(const std::string &host)
{
    if (host == "::1")
        return host;
    if (host == "::")
        return "::1";
    if (host.rfind("127.", 0) == 0)
        return host;
    return "127.0.0.1";
}

std::string parseConfig(const std::string &text, CoreConfig &out)
{
    // Clears what an earlier parse left behind; old outbounds would otherwise be reported as tags
    // that appear twice, and an old secret would stay in force.
    out = CoreConfig{};
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error &e) {
        return std::string("config is not valid JSON: ") + e.what();
    }
    if (!root.is_object())
        return "config is not a JSON object";
    // The readers do not depend on each other's results, so their order only decides which error
    // is reported when there are several.
    for (auto check : {readOutbounds, readController, readInbounds}) {
        const std::string error = check(root, out);
        if (!error.empty())
            return error;
    }
    return "";
}

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The parts of a configuration the development core acts on.

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};

struct OutboundSpec {
    std::string tag;
    std::string type;
    std::vector<std::string> members; // groups ("selector", "urltest") only
    std::optional<Endpoint> server;   // nodes with "server" and "server_port"

    bool isGroup() const { return type == "selector" || type == "urltest"; }
};

struct InboundSpec {
    std::string tag;
    std::string type; // "mixed", "http" or "socks"
    Endpoint listen;
};

struct CoreConfig {
    std::vector<std::string> outboundOrder;
    std::map<std::string, OutboundSpec> outbounds;
    std::string selectDefault;       // the selector's first choice
    Endpoint controller;             // experimental.clash_api.external_controller
    std::string secret;              // experimental.clash_api.secret, "" for none
    std::vector<InboundSpec> inbounds;

    const std::vector<std::string> &selectMembers() const { return outbounds.at("select").members; }
};

// Checks `text` and fills `out`. Answers "" when the configuration is usable,
// otherwise a sentence naming what is wrong.
std::string parseConfig(const std::string &text, CoreConfig &out);

// "host:port" or "[v6]:port"; nullopt when malformed.
std::optional<Endpoint> parseHostPort(const std::string &text);

// Listeners of the development core stay on this machine whatever the
// configuration asks: a wildcard or outside address becomes the loopback one.
std::string loopbackHost(const std::string &host);

#pragma once

#include "model/proxy_node.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <optional>

// The catalogue-dependent part of the core configuration, applied to a template: one
// outbound per node, one delay-test group per region, the members of the selector
// "select" and of the global group "auto", and the hysteria2 bandwidth.
class ConfigGenerator {
public:
    // Megabits per second for hysteria2 nodes: the account's speed, 5 when absent or 0.
    static int bandwidth(std::optional<int> netSpeed);

    // Changes `config` (a template object) and `nodes` (bandwidth keys) in place.
    // Resulting "outbounds": the template's own entries, then the region groups in order
    // of first appearance, then the node outbounds in catalogue order. Throws
    // std::runtime_error at the first node without an outbound object or a title;
    // `config` is then left untouched.
    static void apply(nlohmann::ordered_json &config, QList<ProxyNode> &nodes, int bandwidth);

    // A region group: tag "<source>-auto", the core's delay-test group type.
    static nlohmann::ordered_json regionGroup(const std::string &source);
};

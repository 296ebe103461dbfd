#pragma once

#include "logic/model/proxy_node.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

struct DomainSuffixes;

// The catalogue-dependent part of the core configuration, applied to a template: one
// outbound per node, one delay-test group per region, the members of the selector
// "select" and of the global group "auto", and the hysteria2 bandwidth.
class ConfigGenerator {
public:
    // Megabits per second for hysteria2 nodes: the account's speed, 5 when absent or 0.
    static int bandwidth(std::optional<int> netSpeed);

    // Changes `config` (a template object) in place and sets the bandwidth on the
    // nodes' hysteria2 outbounds (shared with every copy of the catalogue). Resulting
    // "outbounds": the template's own entries, then the region groups in order of first
    // appearance, then copies of the node outbounds in catalogue order. Throws
    // std::runtime_error at the first node without an outbound object or a title;
    // nothing is changed then.
    //
    // Every outbound tag is unique, whatever the catalogue repeats. A node's tag is its
    // title, unless that is taken (by an earlier node, a region group, "select", "auto",
    // "direct" or any outbound of the template): a node equal to an earlier one of the
    // same title in everything but the tag is left out (its region group lists the
    // earlier one); any other gets the next free "<title> #n" (n from 2), set on its
    // copy in the configuration only. Each such repeat logs one warning.
    static void apply(nlohmann::ordered_json &config, const QList<ProxyNode> &nodes, int bandwidth);

    // The text the client stores: apply(), the controller secret, the extra suffixes,
    // encoded compactly. The node outbounds are lent to the configuration while it is
    // encoded instead of copied. Throws as apply() does.
    static QString generate(nlohmann::ordered_json config, const QList<ProxyNode> &nodes, int bandwidth,
                            const QString &secret, const DomainSuffixes &suffixes);

    // A region group: tag "<source>-auto", the core's delay-test group type.
    static nlohmann::ordered_json regionGroup(const std::string &source);

private:
    // A node's outbound moved into the configuration at `at` of its "outbounds".
    struct Lent {
        std::size_t at;
        nlohmann::ordered_json *owner;
    };
    // Returns the outbounds lent (moved) when `lend`; none otherwise.
    static std::vector<Lent> build(nlohmann::ordered_json &config, const QList<ProxyNode> &nodes, int bandwidth,
                                   bool lend);
};

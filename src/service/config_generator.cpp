/*
 * Fills a template configuration with the catalogue's nodes and, in generate, encodes the result
 * as text. apply and generate share build, which checks all nodes, sets the bandwidth, groups
 * titles by source, rewrites the selector entries and then appends groups and nodes. apply copies
 * each node's outbound, while generate moves them into its own configuration and puts them back on
 * leaving, so the nodes' outbounds must not be read elsewhere meanwhile.
 */
#include "service/config_generator.h"

#include "utils/controller_secret.h"
#include "utils/core_domain.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using nlohmann::ordered_json;

int ConfigGenerator::bandwidth(std::optional<int> netSpeed)
{
    return netSpeed && *netSpeed != 0 ? *netSpeed : 5;
}

ordered_json ConfigGenerator::regionGroup(const std::string &source)
{
    ordered_json group = ordered_json::object();
    group["tag"] = source + "-auto";
    group["type"] = "urltest";
    group["outbounds"] = ordered_json::array();
    group["interval"] = "2m0s";
    group["tolerance"] = 50;
    group["idle_timeout"] = "12m0s";
    group["interrupt_exist_connections"] = true;
    return group;
}

void ConfigGenerator::apply(ordered_json &config, const QList<ProxyNode> &nodes, int bandwidth)
{
    build(config, nodes, bandwidth, false);
}

// With `lend` the node objects are moved from and hold nothing useful until the caller moves them
// back. The result is how many node outbounds sit at the end of the list; 0 means nothing was
// lent.
std::size_t ConfigGenerator::build(ordered_json &config, const QList<ProxyNode> &nodes, int bandwidth, bool lend)
{
    // Check every node before anything changes, so a failure leaves everything as it was.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].cJson)
            throw std::runtime_error("node " + std::to_string(i + 1) + " has no outbound object");
        if (!nodes[i].title)
            throw std::runtime_error("node " + std::to_string(i + 1) + " has no title");
    }

    struct Group {
        ordered_json json;
        std::unordered_set<std::string> members;
    };
    std::vector<Group> groups;
    // Holds indexes into `groups`, since growing the vector moves its elements and would break
    // pointers.
    std::unordered_map<std::string, std::size_t> groupBySource;
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(nodes.size()));

    for (const ProxyNode &node : nodes) {
        ordered_json &outbound = *node.cJson;
        const auto type = outbound.find("type");
        if (type != outbound.end() && type->is_string() && type->get_ref<const std::string &>() == "hysteria2") {
            // Written through the node's pointer, so the caller's object keeps these values after
            // the call.
            outbound["down_mbps"] = bandwidth;
            outbound["up_mbps"] = bandwidth;
        }
        std::string title = node.title->toStdString();
        titles.push_back(title);
        if (!node.source)
            continue; // no region: reachable through "auto" only
        const std::string source = node.source->toStdString();
        // The size before the insertion is the new group's index: sources A, B, A give 0, 1 and 0
        // again.
        const auto [slot, created] = groupBySource.try_emplace(source, groups.size());
        if (created)
            groups.push_back(Group{regionGroup(source), {}});
        Group &group = groups[slot->second];
        // A title repeated within a region is listed once here; `titles` keeps both, so "auto"
        // gets it twice.
        if (group.members.insert(title).second)
            group.json["outbounds"].push_back(std::move(title));
    }

    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return 0;
    for (ordered_json &entry : *outbounds) {
        if (!entry.is_object())
            continue;
        const auto tag = entry.find("tag");
        const auto members = entry.find("outbounds");
        if (tag == entry.end() || !tag->is_string() || members == entry.end() || !members->is_array())
            continue;
        // The selector's members are replaced, whereas "auto" below keeps its own and gains the
        // titles. Sources A and B give auto, A-auto, B-auto.
        if (*tag == "select") {
            ordered_json choice = ordered_json::array({"auto"});
            for (const Group &group : groups)
                choice.push_back(group.json["tag"]);
            *members = std::move(choice);
        } else if (*tag == "auto") {
            for (const std::string &title : titles)
                members->push_back(title);
        }
    }

    auto &list = outbounds->get_ref<ordered_json::array_t &>();
    list.reserve(list.size() + groups.size() + static_cast<std::size_t>(nodes.size()));
    // Moved only now, because the selector above still needed each group's tag.
    for (Group &group : groups)
        list.push_back(std::move(group.json));
    std::unordered_map<const ordered_json *, std::size_t> lentAt;
    for (const ProxyNode &node : nodes) {
        if (!lend) {
            list.push_back(*node.cJson);
            continue;
        }
        // An object listed twice is lent once; later places get a copy of the lent one.
        const auto [at, first] = lentAt.try_emplace(node.cJson.get(), list.size());
        // For nodes A, B, A the third place copies A from the list, as the node's own object is
        // already moved from.
        if (first)
            list.push_back(std::move(*node.cJson));
        else
            list.push_back(list[at->second]);
    }
    return static_cast<std::size_t>(nodes.size());
}

QString ConfigGenerator::generate(ordered_json config, const QList<ProxyNode> &nodes, int bandwidth,
                                  const QString &secret, const DomainSuffixes &suffixes)
{
    const std::size_t appended = build(config, nodes, bandwidth, true);

    // Hands the lent outbounds back, whatever happens while encoding.
    struct TakeBack {
        ordered_json &config;
        const QList<ProxyNode> &nodes;
        std::size_t appended;
        // `config` is a parameter and outlives this local, and the returned text is built before
        // the destructor runs.
        ~TakeBack()
        {
            // Also covers a template without an "outbounds" array, where get_ref below would
            // throw.
            if (appended == 0)
                return;
            auto &list = config["outbounds"].get_ref<ordered_json::array_t &>();
            // Counted from the end, so the calls in between must leave the node outbounds last and
            // in order: 9 entries with 4 appended start at 5.
            const std::size_t first = list.size() - appended;
            std::unordered_set<const ordered_json *> returned;
            for (std::size_t i = 0; i < appended; ++i) {
                ordered_json *owner = nodes[static_cast<qsizetype>(i)].cJson.get();
                if (returned.insert(owner).second)
                    *owner = std::move(list[first + i]);
            }
        }
    } takeBack{config, nodes, appended};

    ControllerSecret::apply(config, secret);
    CoreDomain::applySuffixes(config, suffixes);
    return CoreDomain::encode(config);
}

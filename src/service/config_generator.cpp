#include "service/config_generator.h"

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

void ConfigGenerator::apply(ordered_json &config, QList<ProxyNode> &nodes, int bandwidth)
{
    // Check every node before anything changes, so a failure leaves both untouched.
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
    std::unordered_map<std::string, std::size_t> groupBySource;
    ordered_json nodeOutbounds = ordered_json::array();
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(nodes.size()));

    for (ProxyNode &node : nodes) {
        ordered_json &outbound = *node.cJson;
        const auto type = outbound.find("type");
        if (type != outbound.end() && type->is_string() && type->get_ref<const std::string &>() == "hysteria2") {
            outbound["down_mbps"] = bandwidth;
            outbound["up_mbps"] = bandwidth;
        }
        nodeOutbounds.push_back(outbound);
        std::string title = node.title->toStdString();
        titles.push_back(title);
        if (!node.source)
            continue; // no region: reachable through "auto" only
        const std::string source = node.source->toStdString();
        const auto [slot, created] = groupBySource.try_emplace(source, groups.size());
        if (created)
            groups.push_back(Group{regionGroup(source), {}});
        Group &group = groups[slot->second];
        if (group.members.insert(title).second)
            group.json["outbounds"].push_back(std::move(title));
    }

    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return;
    for (ordered_json &entry : *outbounds) {
        if (!entry.is_object())
            continue;
        const auto tag = entry.find("tag");
        const auto members = entry.find("outbounds");
        if (tag == entry.end() || !tag->is_string() || members == entry.end() || !members->is_array())
            continue;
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
    for (Group &group : groups)
        outbounds->push_back(std::move(group.json));
    for (ordered_json &outbound : nodeOutbounds)
        outbounds->push_back(std::move(outbound));
}

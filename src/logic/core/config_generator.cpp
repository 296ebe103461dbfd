/*
 * Builds the core configuration from a template and the catalogue's nodes. Both apply() and
 * generate() run build(), which checks the nodes, sets bandwidth, settles unique tags, collects
 * the region groups, fills the template's "select" and "auto" and appends groups and nodes last.
 * With apply() the node outbounds are copied in. With generate() those that already carry their
 * final tag are moved in, and a guard moves them back after encoding. Until then the catalogue's
 * own objects are empty, so nothing else may read them meanwhile.
 */
#include "logic/core/config_generator.h"

#include "logic/core/controller_secret.h"
#include "logic/prefs/core_domain.h"
#include "logic/base/logger.h"

#include <algorithm>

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
    // Starts as an empty array because build() appends the member tags to it.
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

namespace {

// Whether two outbounds describe the same server: equal in everything but their "tag".
bool sameApartFromTag(const ordered_json &a, const ordered_json &b)
{
    // Values that are not objects have no tag to set aside, so they are compared whole.
    if (!a.is_object() || !b.is_object())
        return a == b;
    const auto withoutTag = [](const ordered_json &o) { return o.size() - (o.contains("tag") ? 1 : 0); };
    // With equal counts, finding each field of `a` in `b` is enough: `b` cannot hold an extra one.
    // An object with tag, type and server counts 2, the same as one with only type and server.
    if (withoutTag(a) != withoutTag(b))
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.key() == "tag")
            continue;
        // Looked up by key, so the same fields in another order still match.
        const auto other = b.find(it.key());
        if (other == b.end() || *other != it.value())
            return false;
    }
    return true;
}

bool taggedAs(const ordered_json &outbound, const std::string &tag)
{
    if (!outbound.is_object())
        return false;
    // The type is tested before get_ref(), which throws on a value that is not a string.
    const auto found = outbound.find("tag");
    return found != outbound.end() && found->is_string() && found->get_ref<const std::string &>() == tag;
}

} // namespace

std::vector<ConfigGenerator::Lent> ConfigGenerator::build(ordered_json &config, const QList<ProxyNode> &nodes,
                                                          int bandwidth, bool lend)
{
    // Check every node before anything changes, so a failure leaves everything as it was.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].cJson)
            throw std::runtime_error("node " + std::to_string(i + 1) + " has no outbound object");
        if (!nodes[i].title)
            throw std::runtime_error("node " + std::to_string(i + 1) + " has no title");
    }

    // Runs before duplicates are compared, so two hysteria2 nodes that differed only in their
    // speeds count as the same server.
    for (const ProxyNode &node : nodes) {
        ordered_json &outbound = *node.cJson;
        if (!outbound.is_object())
            continue;
        const auto type = outbound.find("type");
        if (type != outbound.end() && type->is_string() && type->get_ref<const std::string &>() == "hysteria2") {
            outbound["down_mbps"] = bandwidth;
            outbound["up_mbps"] = bandwidth;
        }
    }

    // This iterator is used to the end of the function, so no key may be added to or removed from
    // `config` itself in between. A `config` that is not an object gives end() here.
    const auto outbounds = config.find("outbounds");
    const bool hasOutbounds = outbounds != config.end() && outbounds->is_array();

    // Tags a node may not take: the template's, the groups', and the three the
    // configuration is built around even where the template lacks them.
    std::unordered_set<std::string> used{"select", "auto", "direct"};
    if (hasOutbounds) {
        for (const ordered_json &entry : *outbounds) {
            const auto tag = entry.is_object() ? entry.find("tag") : entry.end();
            if (entry.is_object() && tag != entry.end() && tag->is_string())
                used.insert(tag->get<std::string>());
        }
    }
    // Group tags are reserved before any title is handed out. With a source "hk", a node titled
    // "hk-auto" therefore becomes "hk-auto #2" and the group keeps its name.
    for (const ProxyNode &node : nodes) {
        if (node.source)
            used.insert(regionGroup(node.source->toStdString())["tag"].get<std::string>());
    }

    // Each node's tag: its title, unless an earlier outbound or a group has it. A repeat
    // of an identical server is left out (reached through the first one's tag); another
    // server under a title already taken gets the next free "<title> #n".
    const std::size_t count = static_cast<std::size_t>(nodes.size());
    std::vector<std::string> tags(count);
    std::vector<bool> kept(count, false);
    // Keyed by the title, not the final tag, so a repeat is compared with every kept server of
    // that title, including those tagged "#2" and up.
    std::unordered_map<std::string, std::vector<std::size_t>> keptByTitle;
    for (std::size_t i = 0; i < count; ++i) {
        const ProxyNode &node = nodes[static_cast<qsizetype>(i)];
        const std::string title = node.title->toStdString();
        std::vector<std::size_t> &sameTitle = keptByTitle[title];
        if (used.insert(title).second) {
            tags[i] = title;
        } else {
            const auto twin = std::find_if(sameTitle.begin(), sameTitle.end(), [&](std::size_t k) {
                return sameApartFromTag(*nodes[static_cast<qsizetype>(k)].cJson, *node.cJson);
            });
            if (twin != sameTitle.end()) {
                // The left-out node still gets a tag, which its region group needs below. For
                // three nodes titled "A" on servers X, Y and Y, the tags are "A", "A #2" and "A
                // #2", and the third is not kept.
                tags[i] = tags[*twin];
                logger.warning(QStringLiteral("configuration: node %1 (\"%2\") is the same server as node %3; left out")
                                   .arg(i + 1)
                                   .arg(*node.title)
                                   .arg(*twin + 1));
                continue;
            }
            for (int n = 2;; ++n) {
                std::string candidate = title + " #" + std::to_string(n);
                // insert() both tests and reserves the candidate, so a later node whose real title
                // is "A #2" moves on to "A #2 #2".
                if (used.insert(candidate).second) {
                    tags[i] = std::move(candidate);
                    break;
                }
            }
            logger.warning(QStringLiteral("configuration: node %1 repeats the tag \"%2\" for another server; tagged \"%3\"")
                               .arg(i + 1)
                               .arg(*node.title, QString::fromStdString(tags[i])));
        }
        kept[i] = true;
        sameTitle.push_back(i);
    }

    // The array in `json` keeps the order of the members; the set only answers whether a tag is
    // already listed.
    struct Group {
        ordered_json json;
        std::unordered_set<std::string> members;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> groupBySource;
    std::vector<std::string> members; // of "auto": every kept node once
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ProxyNode &node = nodes[static_cast<qsizetype>(i)];
        if (kept[i])
            members.push_back(tags[i]);
        if (!node.source)
            continue; // no region: reachable through "auto" only
        const std::string source = node.source->toStdString();
        // Stores the index the new group is about to get. An index stays valid when `groups`
        // grows, where a pointer would not.
        const auto [slot, created] = groupBySource.try_emplace(source, groups.size());
        if (created)
            groups.push_back(Group{regionGroup(source), {}});
        Group &group = groups[slot->second];
        // A left-out repeat in the same region shares its tag with the kept node and is listed
        // once; in another region, both groups list that tag.
        if (group.members.insert(tags[i]).second)
            group.json["outbounds"].push_back(tags[i]);
    }

    // Without an "outbounds" array there is nowhere to put groups or nodes; the bandwidth has been
    // set on the nodes all the same.
    if (!hasOutbounds)
        return {};
    for (ordered_json &entry : *outbounds) {
        if (!entry.is_object())
            continue;
        const auto tag = entry.find("tag");
        const auto list = entry.find("outbounds");
        if (tag == entry.end() || !tag->is_string() || list == entry.end() || !list->is_array())
            continue;
        if (*tag == "select") {
            // Replaces whatever the template listed. Sources "hk" and "jp" give "auto", "hk-auto",
            // "jp-auto".
            ordered_json choice = ordered_json::array({"auto"});
            for (const Group &group : groups)
                choice.push_back(group.json["tag"]);
            *list = std::move(choice);
        } else if (*tag == "auto") {
            // Appends, so members the template already gives "auto" stay in front.
            for (const std::string &member : members)
                list->push_back(member);
        }
    }

    // The appending comes after the loop above because growing the array invalidates references to
    // its entries, and because the groups' tags are read there before the groups are moved away
    // here.
    auto &list = outbounds->get_ref<ordered_json::array_t &>();
    list.reserve(list.size() + groups.size() + members.size());
    for (Group &group : groups)
        list.push_back(std::move(group.json));
    // An outbound whose own tag is the one chosen is lent; any other goes in as a copy
    // carrying the chosen tag, so the catalogue's object keeps its own.
    std::vector<Lent> lent;
    // Where each lent object now sits. Nodes can share one outbound object, and after the first
    // has been lent the owner holds nothing to copy.
    std::unordered_map<const ordered_json *, std::size_t> lentAt;
    for (std::size_t i = 0; i < count; ++i) {
        if (!kept[i])
            continue;
        ordered_json *owner = nodes[static_cast<qsizetype>(i)].cJson.get();
        const auto earlier = lentAt.find(owner);
        // For a shared object tagged "A" under the titles "A" and "B", the first node lends it and
        // the second copies it from its place in the list, then sets "B" on the copy.
        const ordered_json &current = earlier != lentAt.end() ? list[earlier->second] : *owner;
        if (lend && earlier == lentAt.end() && taggedAs(current, tags[i])) {
            lentAt.emplace(owner, list.size());
            // The size before the push is the index the outbound will have.
            lent.push_back(Lent{list.size(), owner});
            list.push_back(std::move(*owner));
            continue;
        }
        // Copied before the push, since `current` may refer to an element of the same list.
        ordered_json copy = current;
        if (copy.is_object())
            copy["tag"] = tags[i];
        list.push_back(std::move(copy));
    }
    return lent;
}

QString ConfigGenerator::generate(ordered_json config, const QList<ProxyNode> &nodes, int bandwidth,
                                  const QString &secret, const DomainSuffixes &suffixes)
{
    // Hands the lent outbounds back, whatever happens while encoding.
    struct TakeBack {
        ordered_json &config;
        std::vector<Lent> lent;
        ~TakeBack()
        {
            // Also covers a configuration without an "outbounds" array, where get_ref() would
            // throw inside the destructor.
            if (lent.empty())
                return;
            auto &list = config["outbounds"].get_ref<ordered_json::array_t &>();
            // The positions come from build(), so the steps between it and this point must not
            // insert, remove or reorder entries of "outbounds".
            for (const Lent &entry : lent)
                *entry.owner = std::move(list[entry.at]);
        }
    } takeBack{config, build(config, nodes, bandwidth, true)};

    ControllerSecret::apply(config, secret);
    CoreDomain::applySuffixes(config, suffixes);
    // The text is complete before `takeBack` is destroyed, so the outbounds are still in place
    // while encoding.
    return CoreDomain::encode(config);
}

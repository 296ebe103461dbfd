#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// One entry of the node catalogue. Every field may be absent except `isFree`.
// `title` is also the tag of the node's outbound in the generated configuration (a
// repeated title excepted: see ConfigGenerator).
struct ProxyNode {
    // An outbound is a few levels deep. Deeper nesting is refused: the configuration
    // copies and writes outbounds recursively, and a hostile catalogue could otherwise
    // exhaust the stack.
    static constexpr int maxOutboundDepth = 64;

    std::optional<qint64> id;
    std::optional<QString> title;
    // The node's outbound object for the core. Copies of a node share it, so a change
    // made through one (the generator's bandwidth) is seen by every holder of the
    // catalogue; null when the node has none.
    std::shared_ptr<nlohmann::ordered_json> cJson;
    qint64 isFree = 0;
    std::optional<qint64> state;
    std::optional<QString> source; // region key, as a rule a two-letter country code

    // Reads one catalogue element. "c_json" arrives as JSON text and is decoded here.
    // Throws std::runtime_error when `json` is not an object or a present field has the
    // wrong type (a numeric "title", a "c_json" that is not text holding a JSON object
    // nested at most maxOutboundDepth levels).
    static ProxyNode fromJson(const nlohmann::ordered_json &json);

    // The six keys in catalogue order, "c_json" as the decoded object; absent fields null.
    nlohmann::ordered_json toJson() const;
};

#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One entry of the node catalogue. Every field may be absent except `isFree`.
// `title` is also the tag of the node's outbound in the generated configuration.
struct ProxyNode {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<nlohmann::ordered_json> cJson; // the node's outbound object for the core
    qint64 isFree = 0;
    std::optional<qint64> state;
    std::optional<QString> source; // region key, as a rule a two-letter country code

    // Reads one catalogue element. "c_json" arrives as JSON text and is decoded here.
    // Throws std::runtime_error when `json` is not an object or a present field has the
    // wrong type (a numeric "title", a "c_json" that is not text holding a JSON object).
    static ProxyNode fromJson(const nlohmann::ordered_json &json);

    // The six keys in catalogue order, "c_json" as the decoded object; absent fields null.
    nlohmann::ordered_json toJson() const;
};

#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

// Decodes a reply body as JSON, refusing what would be unsafe to hold or walk:
// nesting deeper than `maxDepth` (walking it recursively could exhaust the stack)
// and invalid JSON. Never throws.
namespace JsonBody {

inline constexpr int defaultMaxDepth = 256;

std::optional<nlohmann::ordered_json> decode(const QByteArray &bytes, int maxDepth = defaultMaxDepth);

// Deepest nesting of arrays and objects, strings skipped; stops counting past `limit`.
int depth(const QByteArray &bytes, int limit);

} // namespace JsonBody

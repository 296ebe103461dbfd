/*
 * Turns bytes into a JSON value, or nothing, measuring the nesting before the parser builds
 * anything.
 */
#include "logic/backend/json_body.h"

#include "json_nesting.h"

namespace JsonBody {

int depth(const QByteArray &bytes, int limit)
{
    return jsonNestingDepth(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), limit);
}

std::optional<nlohmann::ordered_json> decode(const QByteArray &bytes, int maxDepth)
{
    if (bytes.isEmpty() || depth(bytes, maxDepth) > maxDepth)
        return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, tested next.
    auto value = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace JsonBody

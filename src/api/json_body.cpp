/*
 * Decodes JSON bytes after a cheap scan has bounded their nesting, so input that is too deep is
 * refused before a tree is built.
 */
#include "api/json_body.h"

namespace JsonBody {

// Counts open brackets outside strings without checking that they pair up: [{"a":"]"}] gives 2. It
// stops as soon as the limit is passed, so with limit 2 the result is at most 3.
int depth(const QByteArray &bytes, int limit)
{
    int current = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++current > deepest) {
                deepest = current;
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            if (current > 0)
                --current;
            break;
        default: break;
        }
    }
    return deepest;
}

std::optional<nlohmann::ordered_json> decode(const QByteArray &bytes, int maxDepth)
{
    if (bytes.isEmpty() || depth(bytes, maxDepth) > maxDepth)
        return std::nullopt;
    // The null callback and the false make the parser return a discarded value on bad input
    // instead of throwing.
    auto value = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace JsonBody

#pragma once

#include <string_view>

// Deepest nesting of arrays and objects in a JSON text, counted without parsing (text
// inside strings is skipped), so that a hostile body can be refused before a parser
// recurses into it. Counting stops once it passes `limit`. Free of Qt: the client and
// the development service both use it.
inline int jsonNestingDepth(std::string_view text, int limit = 1 << 30)
{
    int current = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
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
        case '"':
            inString = true;
            break;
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
        default:
            break;
        }
    }
    return deepest;
}

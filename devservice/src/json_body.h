#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "envelope.h"
#include "json_nesting.h"

namespace devservice {

// A request body read as a JSON object, with typed access to its fields. Every
// defect of the input (not JSON, too deep, not an object, a field missing, of the
// wrong type or too long) becomes an ApiError with a message naming the field.
class JsonBody {
public:
    static constexpr int maxDepth = 16;

    static Result<JsonBody> parse(std::string_view text);

    // A text field that must be present, not null and at most maxLength bytes long.
    Result<std::string> requiredText(const char *key, size_t maxLength) const;
    // A text field that may be absent or null (then ""), but is text when present.
    Result<std::string> optionalText(const char *key, size_t maxLength) const;
    // An integer field within [min, max], or nullopt when absent (null counts as absent).
    Result<std::optional<long long>> optionalInteger(const char *key, long long min, long long max) const;
    Result<std::optional<bool>> optionalBool(const char *key) const;
    bool has(const char *key) const;

    const Json &object() const { return _object; }

private:
    explicit JsonBody(Json object) : _object(std::move(object)) {}
    Json _object;
};

struct TextField {
    const char *key;
    bool required;
    size_t maxLength;
};
using TextFields = std::map<std::string, std::string>;

// Parses the body and reads the listed text fields (absent optional ones as ""),
// stopping at the first defect.
Result<TextFields> readTextFields(std::string_view body, std::initializer_list<TextField> fields);

} // namespace devservice

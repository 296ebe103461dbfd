/*
 * Turns request text into a checked JSON object and reads typed fields from it. Each defect comes
 * back as an ApiError value instead of an exception. parse has to succeed before the field readers
 * can be used, since the constructor is private; readTextFields chains the two steps for a list of
 * text fields.
 */
#include "json_body.h"


namespace devservice {

Result<JsonBody> JsonBody::parse(std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return ApiError{ResultCode::badBody, "request body is empty; a JSON object is expected"};
    // The depth is measured on the raw text, so a body nested more than 16 levels is refused
    // before a Json tree is built from it.
    if (jsonNestingDepth(text) > maxDepth)
        return ApiError{ResultCode::badBody,
                        "request body is nested more than " + std::to_string(maxDepth) + " levels deep"};
    // The last argument turns exceptions off; a syntax error gives a discarded value, tested next.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return ApiError{ResultCode::badBody, "request body is not valid JSON"};
    if (!value.is_object())
        return ApiError{ResultCode::badBody, "request body must be a JSON object"};
    return JsonBody(std::move(value));
}

bool JsonBody::has(const char *key) const
{
    const auto it = _object.find(key);
    return it != _object.end() && !it->is_null();
}

Result<std::string> JsonBody::requiredText(const char *key, size_t maxLength) const
{
    // Null counts as missing here, but an empty string is present and passes.
    if (!has(key))
        return ApiError{ResultCode::missingField, std::string("missing field \"") + key + "\""};
    return optionalText(key, maxLength);
}

Result<std::string> JsonBody::optionalText(const char *key, size_t maxLength) const
{
    const auto it = _object.find(key);
    if (it == _object.end() || it->is_null())
        return std::string();
    if (!it->is_string())
        return ApiError{ResultCode::wrongType, std::string("field \"") + key + "\" must be a string"};
    std::string value = it->get<std::string>();
    // The limit counts bytes, not characters: "é" in UTF-8 uses two of them.
    if (value.size() > maxLength)
        return ApiError{ResultCode::badValue, std::string("field \"") + key + "\" is longer than "
                                                  + std::to_string(maxLength) + " bytes"};
    return value;
}

Result<std::optional<long long>> JsonBody::optionalInteger(const char *key, long long min, long long max) const
{
    if (!has(key))
        return std::optional<long long>();
    // at() cannot throw here, because has() has just found the key.
    const Json &value = _object.at(key);
    // The test is on the JSON type, so 3.0 is refused although its value is whole.
    if (!value.is_number_integer())
        return ApiError{ResultCode::wrongType, std::string("field \"") + key + "\" must be an integer"};
    // Unsigned values beyond the signed range are out of range too.
    if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(max))
        return ApiError{ResultCode::badValue, std::string("field \"") + key + "\" is out of range"};
    // With max 100, the unsigned check above has already refused 18446744073709551615, which would
    // turn into -1 in this conversion.
    const long long number = value.get<long long>();
    if (number < min || number > max)
        return ApiError{ResultCode::badValue, std::string("field \"") + key + "\" must be from " + std::to_string(min)
                                                  + " to " + std::to_string(max)};
    return std::optional<long long>(number);
}

Result<std::optional<bool>> JsonBody::optionalBool(const char *key) const
{
    if (!has(key))
        return std::optional<bool>();
    const Json &value = _object.at(key);
    // No conversion is tried: 0, 1 and "true" are all of the wrong type.
    if (!value.is_boolean())
        return ApiError{ResultCode::wrongType, std::string("field \"") + key + "\" must be true or false"};
    return std::optional<bool>(value.get<bool>());
}

Result<TextFields> readTextFields(std::string_view body, std::initializer_list<TextField> fields)
{
    const auto parsed = JsonBody::parse(body);
    if (!parsed.ok())
        return parsed.error();
    TextFields out;
    for (const auto &field : fields) {
        auto value = field.required ? parsed.value().requiredText(field.key, field.maxLength)
                                    : parsed.value().optionalText(field.key, field.maxLength);
        if (!value.ok())
            return value.error();
        // On success the map has an entry for each listed key, so callers can look one up without
        // testing for it. Keys in the body that are not listed are ignored.
        out[field.key] = std::move(value.value());
    }
    return out;
}

} // namespace devservice

/*
 * Reads one catalogue element into a node and writes it back as JSON. Absent and null members are
 * accepted, but a member of the wrong type throws, with the field named in the message, so a
 * caller of fromJson() must be ready to catch. The helpers share field() for the absent case and
 * wrongType() for the error.
 */
#include "logic/model/proxy_node.h"

#include "json_nesting.h"

#include <limits>
#include <stdexcept>
#include <string>

using nlohmann::ordered_json;

namespace {

// Does not return, which is why the callers go on to use the value without an else branch.
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw std::runtime_error(std::string("node field \"") + key + "\" is not " + expected);
}

// The member `key` when present and not null.
const ordered_json *field(const ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> integerField(const ordered_json &json, const char *key)
{
    const ordered_json *value = field(json, key);
    if (!value)
        return std::nullopt;
    // Non-negative numbers are parsed as unsigned, so this branch takes the usual ids; the check
    // keeps a value above the qint64 maximum from wrapping to a negative one.
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            wrongType(key, "an integer in range");
        return static_cast<qint64>(value->get<std::uint64_t>());
    }
    // A real is refused even without a fraction: 2.0 throws.
    if (!value->is_number_integer())
        wrongType(key, "an integer");
    return value->get<qint64>();
}

std::optional<QString> textField(const ordered_json &json, const char *key)
{
    const ordered_json *value = field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(value->get_ref<const std::string &>());
}

} // namespace

ProxyNode ProxyNode::fromJson(const ordered_json &json)
{
    // Must come first: the field helpers look members up by key and expect an object.
    if (!json.is_object())
        throw std::runtime_error("catalogue element is not an object");
    ProxyNode node;
    node.id = integerField(json, "id");
    node.title = textField(json, "title");
    if (const ordered_json *text = field(json, "c_json")) {
        if (!text->is_string())
            wrongType("c_json", "a text");
        const std::string &outboundText = text->get_ref<const std::string &>();
        // Measured on the raw text before parsing, so a text nested too deeply is refused before a
        // tree is built from it.
        if (jsonNestingDepth(outboundText, maxOutboundDepth) > maxOutboundDepth)
            throw std::runtime_error("node field \"c_json\" is nested more than " + std::to_string(maxOutboundDepth) +
                                     " levels deep");
        // With exceptions switched off, a syntax error yields a discarded value, and the error
        // thrown next can name the field.
        ordered_json outbound = ordered_json::parse(outboundText, nullptr, false);
        if (outbound.is_discarded())
            throw std::runtime_error("node field \"c_json\" is not valid JSON");
        if (!outbound.is_object())
            wrongType("c_json", "the text of a JSON object");
        node.cJson = std::make_shared<ordered_json>(std::move(outbound));
    }
    // Absent or null becomes 0 here, so toJson() writes 0 for it, whereas the optional members go
    // back to null.
    node.isFree = integerField(json, "is_free").value_or(0);
    node.state = integerField(json, "state");
    node.source = textField(json, "source");
    return node;
}

ordered_json ProxyNode::toJson() const
{
    auto textOrNull = [](const std::optional<QString> &v) { return v ? ordered_json(v->toStdString()) : ordered_json(); };
    auto intOrNull = [](const std::optional<qint64> &v) { return v ? ordered_json(*v) : ordered_json(); };
    // Each key is written even when its value is absent, so the output has the same six keys in
    // the same order for every node.
    ordered_json out = ordered_json::object();
    out["id"] = intOrNull(id);
    out["title"] = textOrNull(title);
    out["c_json"] = cJson ? *cJson : ordered_json();
    out["is_free"] = isFree;
    out["state"] = intOrNull(state);
    out["source"] = textOrNull(source);
    return out;
}

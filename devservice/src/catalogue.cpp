/*
 * Reads the node file into a checked list and turns that list into the plaintext or encrypted form
 * that is served. fromText validates the nodes one by one and gives up at the first bad one, so a
 * Catalogue it returns has passed every check. Then assignListenerPorts must run, before plaintext
 * or sealedEnvelope, or the servers written in the file are published. Node order is kept
 * throughout, and it is what matches latencies and ports to nodes.
 */
#include "catalogue.h"

#include <stdexcept>

#include "catalogue_cipher.h"
#include "json_body.h"

namespace devservice {

namespace {

constexpr int defaultLatencyMs = 50;
constexpr int maxFileDepth = 12;

// Counts from 1 for the reader of the file: index 0 is reported as "node 1".
ApiError nodeError(size_t index, const std::string &what)
{
    return ApiError{ResultCode::badValue, "node " + std::to_string(index + 1) + ": " + what};
}

// An absent key and a null both pass. A number written as 1.0 does not, as the JSON library holds
// it as floating point.
bool isIntegerOrNull(const Json &node, const char *key)
{
    const auto it = node.find(key);
    return it == node.end() || it->is_null() || it->is_number_integer();
}

Result<CatalogueNode> readNode(const Json &element, size_t index)
{
    if (!element.is_object())
        return nodeError(index, "must be a JSON object");
    CatalogueNode node;
    // The whole element is copied, so fields that are not checked here are published as they
    // stand.
    node.entry = element;

    const auto title = element.find("title");
    if (title == element.end() || !title->is_string() || title->get<std::string>().empty())
        return nodeError(index, "\"title\" must be a non-empty string");
    node.title = title->get<std::string>();

    for (const char *key : {"id", "is_free", "state"}) {
        if (!isIntegerOrNull(element, key))
            return nodeError(index, std::string("\"") + key + "\" must be an integer");
    }
    const auto source = element.find("source");
    if (source == element.end() || !source->is_string() || source->get<std::string>().empty())
        return nodeError(index, "\"source\" must be a non-empty string");

    auto outbound = element.find("c_json");
    if (outbound == element.end() || outbound->is_null())
        return nodeError(index, "\"c_json\" is missing");
    Json definition = *outbound;
    if (definition.is_string()) {
        const auto text = definition.get<std::string>();
        // With exceptions switched off, bad text yields a discarded value. That is not an object,
        // so the next check reports it.
        definition = Json::parse(text, nullptr, false);
    }
    if (!definition.is_object())
        return nodeError(index, "\"c_json\" must be an object or the JSON text of one");
    const auto type = definition.find("type");
    if (type == definition.end() || !type->is_string())
        return nodeError(index, "\"c_json\" needs a \"type\" string");
    const auto tag = definition.find("tag");
    if (tag == definition.end() || !tag->is_string() || tag->get<std::string>() != node.title)
        return nodeError(index, "\"c_json\" needs a \"tag\" equal to the title");
    // Moved only now, because the checks above read it. From here on "c_json" is an object, which
    // assignListenerPorts relies on when it sets members.
    node.entry["c_json"] = std::move(definition);

    node.latencyMs = defaultLatencyMs;
    if (const auto latency = element.find("latency_ms"); latency != element.end()) {
        // The range is compared as long long before narrowing to int, so a huge number is refused
        // rather than cut down to a valid one. A null is refused too, unlike for "id".
        if (!latency->is_number_integer() || latency->get<long long>() < 0
            || latency->get<long long>() > Catalogue::maxLatencyMs)
            return nodeError(index, "\"latency_ms\" must be an integer from 0 to "
                                        + std::to_string(Catalogue::maxLatencyMs));
        node.latencyMs = latency->get<int>();
        // The latency is the service's own field and must not reach the published entry.
        node.entry.erase("latency_ms");
    }
    return node;
}

} // namespace

Result<Catalogue> Catalogue::fromText(std::string_view text)
{
    // The depth is measured on the raw text, before the parser builds anything from it.
    if (jsonNestingDepth(text) > maxFileDepth)
        return ApiError{ResultCode::badValue, "node file is nested too deeply"};
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded())
        return ApiError{ResultCode::badValue, "node file is not valid JSON"};
    if (!root.is_array() || root.empty())
        return ApiError{ResultCode::badValue, "node file must hold a non-empty JSON array of nodes"};
    if (root.size() > maxNodes)
        return ApiError{ResultCode::badValue, "node file holds more than " + std::to_string(maxNodes) + " nodes"};
    Catalogue catalogue;
    for (size_t i = 0; i < root.size(); ++i) {
        auto node = readNode(root[i], i);
        if (!node.ok())
            return node.error();
        catalogue._nodes.push_back(std::move(node.value()));
    }
    return catalogue;
}

std::vector<int> Catalogue::latencies() const
{
    std::vector<int> out;
    for (const auto &node : _nodes)
        out.push_back(node.latencyMs);
    return out;
}

void Catalogue::assignListenerPorts(const std::vector<int> &ports)
{
    // Thrown before the first change, so a wrong count leaves the nodes as they were. ports[i]
    // belongs to node i.
    if (ports.size() != _nodes.size())
        throw std::invalid_argument("one listener port per node is needed");
    for (size_t i = 0; i < _nodes.size(); ++i) {
        Json &definition = _nodes[i].entry["c_json"];
        definition["server"] = "127.0.0.1";
        definition["server_port"] = ports[i];
    }
}

std::string Catalogue::plaintext() const
{
    Json list = Json::array();
    for (const auto &node : _nodes) {
        // Works on a copy: the stored "c_json" stays an object for later calls, while the
        // published one becomes a string holding JSON.
        Json element = node.entry;
        element["c_json"] = dumpJson(node.entry.at("c_json"));
        list.push_back(std::move(element));
    }
    return dumpJson(list);
}

Json Catalogue::sealedEnvelope(std::string_view keyText) const
{
    const auto sealed = CatalogueCipher::seal(plaintext(), keyText);
    // An empty result can mean a key of the wrong length or a failure in the crypto library, hence
    // the question in the message.
    if (!sealed)
        throw std::runtime_error("catalogue encryption failed (is the key 32 bytes?)");
    Json envelope = Json::object();
    envelope["encrypted"] = sealed->encrypted;
    envelope["iv"] = sealed->iv;
    return envelope;
}

} // namespace devservice

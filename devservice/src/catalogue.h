#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "envelope.h"

namespace devservice {

// One node of the node file: its catalogue entry and the latency of its listener.
struct CatalogueNode {
    Json entry;         // the catalogue element; "c_json" kept as an object here
    std::string title;
    int latencyMs = 0;
};

// The node list that the mirrors and the backend publish. Read from the node file,
// whose elements are catalogue elements with "c_json" as an object (or as JSON text)
// plus the service's own "latency_ms". Each node's server is pointed at the loopback
// listener opened for it before the list is served.
class Catalogue {
public:
    static constexpr size_t maxNodes = 64;
    static constexpr int maxLatencyMs = 10000;

    // Validates the node file's text; the error names the node and the field.
    static Result<Catalogue> fromText(std::string_view text);

    const std::vector<CatalogueNode> &nodes() const { return _nodes; }
    std::vector<int> latencies() const;

    // Points every node's "server" at 127.0.0.1 and "server_port" at its listener.
    void assignListenerPorts(const std::vector<int> &ports);

    // The catalogue plaintext: a JSON array of catalogue elements, "c_json" as text,
    // "latency_ms" left out.
    std::string plaintext() const;
    // The envelope {"encrypted", "iv"}, sealed afresh (new IV) on every call.
    Json sealedEnvelope(std::string_view keyText) const;

private:
    std::vector<CatalogueNode> _nodes;
};

} // namespace devservice

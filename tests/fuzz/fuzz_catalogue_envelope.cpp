// Any bytes through the envelope-to-nodes path must end in nodes or an error text,
// never a crash: once as the envelope a source delivers, once as the plaintext of a
// well-formed envelope (so decryption succeeds and the node parsing sees the bytes).
#include "model/catalogue_envelope.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const auto envelope = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!envelope.is_discarded()) {
        const CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(envelope);
        if (!decoded.ok() && !decoded.nodes.isEmpty())
            std::abort(); // a failure never comes with nodes
    }

    const CatalogueDecode sealed = CatalogueEnvelope::decodeNodes(
        CatalogueEnvelope::encrypt(bytes, QByteArrayLiteral("0123456789abcdef")));
    if (sealed.ok()) {
        for (const ProxyNode &node : sealed.nodes) {
            if (node.cJson && !node.cJson->is_object())
                std::abort(); // an outbound is always an object
            (void)node.toJson().dump();
        }
    }
    return 0;
}

// The envelope-to-nodes road with any bytes, three ways: as the envelope a source
// delivers, as the decrypted plaintext, and sealed into a well-formed envelope (which
// must decode exactly as the plaintext does). Every node that comes out must survive
// a trip back into catalogue form unchanged, and its outbound stays within the nesting
// limit.
#include "fuzz_support.h"

#include "logic/model/catalogue_envelope.h"

#include <algorithm>

using nlohmann::ordered_json;

namespace {

// Levels of arrays and objects, the value itself included.
int depthOf(const ordered_json &value)
{
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto &item : value)
            deepest = std::max(deepest, depthOf(item));
        ++deepest;
    }
    return deepest;
}

// A node as the catalogue carries it: "c_json" as the text of its object.
ordered_json catalogueElement(const ProxyNode &node)
{
    ordered_json element = node.toJson();
    if (node.cJson)
        element["c_json"] = node.cJson->dump();
    return element;
}

ordered_json asJson(const QList<ProxyNode> &nodes)
{
    ordered_json list = ordered_json::array();
    for (const ProxyNode &node : nodes)
        list.push_back(node.toJson());
    return list;
}

void checkNodes(const CatalogueDecode &decoded)
{
    if (!decoded.ok()) {
        fuzz::check(decoded.nodes.isEmpty(), "a failed decoding comes without nodes", decoded.error);
        return;
    }
    ordered_json catalogue = ordered_json::array();
    for (const ProxyNode &node : decoded.nodes) {
        fuzz::check(!node.cJson || node.cJson->is_object(), "an outbound is always an object");
        fuzz::check(!node.cJson || depthOf(*node.cJson) <= ProxyNode::maxOutboundDepth,
                    "an outbound is nested no deeper than the limit");
        const ordered_json element = catalogueElement(node);
        const ProxyNode again = ProxyNode::fromJson(element);
        fuzz::check(again.toJson() == node.toJson(), "a node survives a trip through its catalogue form",
                    QString::fromStdString(element.dump()));
        catalogue.push_back(element);
    }
    const CatalogueDecode reparsed = CatalogueEnvelope::parseNodes(QByteArray::fromStdString(catalogue.dump()));
    fuzz::check(reparsed.ok() && asJson(reparsed.nodes) == asJson(decoded.nodes),
                "a catalogue written from its nodes reads back the same", reparsed.error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);

    const auto envelope = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!envelope.is_discarded())
        checkNodes(CatalogueEnvelope::decodeNodes(envelope));

    const CatalogueDecode plain = CatalogueEnvelope::parseNodes(bytes);
    checkNodes(plain);

    const CatalogueDecode sealed =
        CatalogueEnvelope::decodeNodes(CatalogueEnvelope::encrypt(bytes, QByteArrayLiteral("0123456789abcdef")));
    fuzz::check(sealed.ok() == plain.ok() && asJson(sealed.nodes) == asJson(plain.nodes),
                "a sealed catalogue decodes as its plaintext parses", sealed.error + QStringLiteral(" / ") + plain.error);
    return 0;
}

/*
 * Turns an encrypted JSON envelope into a list of proxy nodes, and builds such an envelope from
 * plain bytes. Decoding takes the two texts out of the envelope, decrypts them and parses the
 * result element by element. Helpers signal trouble by throwing; the public decoding methods catch
 * std::exception and return its message in the result instead.
 */
#include "logic/model/catalogue_envelope.h"

#include "logic/base/crypto_utils.h"
#include "logic/base/utf8.h"

#include <exception>
#include <stdexcept>
#include <string>

using nlohmann::ordered_json;

namespace {

// The reference points into the envelope, so it holds only while the envelope lives unchanged.
const std::string &envelopeText(const ordered_json &envelope, const char *key)
{
    const auto it = envelope.find(key);
    if (it == envelope.end())
        throw std::runtime_error(std::string("envelope has no \"") + key + "\"");
    if (!it->is_string())
        throw std::runtime_error(std::string("envelope field \"") + key + "\" is not a text");
    return it->get_ref<const std::string &>();
}

// Each element becomes a node as soon as it is parsed and is then dropped, so the
// whole catalogue never exists twice in memory.
CatalogueDecode parseUtf8(const char *begin, const char *end)
{
    CatalogueDecode out;
    bool topIsArray = false;
    const auto onEvent = [&](int depth, ordered_json::parse_event_t event, ordered_json &parsed) {
        if (depth == 0 && event == ordered_json::parse_event_t::array_start)
            topIsArray = true;
        // For [{"a":1}] the array starts at depth 0, the member value comes at depth 2 and the
        // object ends at depth 1. Only that last event carries a finished element; deeper values
        // are kept until then.
        if (depth != 1 || !topIsArray)
            return true;
        switch (event) {
        case ordered_json::parse_event_t::object_end:
        case ordered_json::parse_event_t::array_end:
        case ordered_json::parse_event_t::value:
            out.nodes.push_back(ProxyNode::fromJson(parsed)); // throws for anything but a node object
            // False makes the parser discard the element it has just built, so the array stays
            // empty.
            return false;
        default:
            return true;
        }
    };
    const ordered_json rest = ordered_json::parse(begin, end, onEvent);
    // A top-level object or plain value passes through the callback untouched and is refused here.
    // Any throw also discards the nodes gathered so far, so a broken catalogue gives no partial
    // list.
    if (!rest.is_array())
        throw std::runtime_error("catalogue is not a JSON array");
    return out;
}

CatalogueDecode failure(const char *what) { return CatalogueDecode{{}, QString::fromUtf8(what)}; }

} // namespace

CatalogueDecode CatalogueEnvelope::decodeNodes(const ordered_json &envelope)
{
    try {
        if (!envelope.is_object())
            return failure("envelope is not an object");
        return parseNodes(CryptoUtils::decryptEnvelope(envelopeText(envelope, "encrypted"), envelopeText(envelope, "iv")));
    } catch (const std::exception &e) {
        return failure(e.what());
    }
}

CatalogueDecode CatalogueEnvelope::parseNodes(const QString &plainText)
{
    try {
        // Held in a local because the parser reads through raw pointers into it.
        const QByteArray utf8 = plainText.toUtf8();
        return parseUtf8(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const std::exception &e) {
        return failure(e.what());
    }
}

CatalogueDecode CatalogueEnvelope::parseNodes(const QByteArray &plainBytes)
{
    try {
        // Valid bytes are parsed in place without a copy. The repair is needed because the JSON
        // parser rejects malformed UTF-8: a stray 0xFF in a name becomes EF BF BD and the rest
        // stays readable.
        if (Utf8::isValid(plainBytes))
            return parseUtf8(plainBytes.constData(), plainBytes.constData() + plainBytes.size());
        // Malformed sequences become U+FFFD instead of failing the decoding.
        const QByteArray repaired = QString::fromUtf8(plainBytes).toUtf8();
        return parseUtf8(repaired.constData(), repaired.constData() + repaired.size());
    } catch (const std::exception &e) {
        return failure(e.what());
    }
}

ordered_json CatalogueEnvelope::encrypt(const QByteArray &plainText, const QByteArray &iv)
{
    ordered_json envelope = ordered_json::object();
    envelope["encrypted"] = CryptoUtils::encryptBytes(plainText, iv).toBase64().toStdString();
    // The same iv that encrypted the text is stored beside it, under the keys decodeNodes() reads.
    // Exceptions are not caught here and reach the caller.
    envelope["iv"] = iv.toBase64().toStdString();
    return envelope;
}

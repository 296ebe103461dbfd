/*
 * Turns an encrypted envelope into catalogue nodes and builds such envelopes. Decoding takes two
 * text fields, decrypts them, parses the result as a JSON array and hands each element to
 * ProxyNode. Standard exceptions on that path end as a result with an error text and no nodes, so
 * callers of the decoding methods look at the error.
 */
#include "model/catalogue_envelope.h"

#include "utils/cryto_utils.h"

#include <exception>
#include <stdexcept>
#include <string>

using nlohmann::ordered_json;

namespace {

// Throws for an absent or non-text field; decodeNodes() turns the message into its error.
QString envelopeText(const ordered_json &envelope, const char *key)
{
    const auto it = envelope.find(key);
    if (it == envelope.end())
        throw std::runtime_error(std::string("envelope has no \"") + key + "\"");
    if (!it->is_string())
        throw std::runtime_error(std::string("envelope field \"") + key + "\" is not a text");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

CatalogueDecode failure(const char *what) { return CatalogueDecode{{}, QString::fromUtf8(what)}; }

} // namespace

CatalogueDecode CatalogueEnvelope::decodeNodes(const ordered_json &envelope)
{
    try {
        if (!envelope.is_object())
            return failure("envelope is not an object");
        const QString plainText = CrytoUtils::decryptAES(envelopeText(envelope, "encrypted"), envelopeText(envelope, "iv"));
        return parseNodes(plainText);
    } catch (const std::exception &e) {
        return failure(e.what());
    }
}

CatalogueDecode CatalogueEnvelope::parseNodes(const QString &plainText)
{
    try {
        const QByteArray utf8 = plainText.toUtf8();
        const ordered_json list = ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size());
        if (!list.is_array())
            return failure("catalogue is not a JSON array");
        CatalogueDecode out;
        out.nodes.reserve(static_cast<qsizetype>(list.size()));
        // One element that fromJson() rejects discards the whole list, as the partly filled result
        // is abandoned.
        for (const ordered_json &element : list)
            out.nodes.push_back(ProxyNode::fromJson(element));
        return out;
    } catch (const std::exception &e) {
        return failure(e.what());
    }
}

ordered_json CatalogueEnvelope::encrypt(const QByteArray &plainText, const QByteArray &iv)
{
    ordered_json envelope = ordered_json::object();
    envelope["encrypted"] = CrytoUtils::encryptBytes(plainText, iv).toBase64().toStdString();
    // Stored beside the ciphertext because decodeNodes() needs it; Base64 keeps both values valid
    // JSON text.
    envelope["iv"] = iv.toBase64().toStdString();
    return envelope;
}

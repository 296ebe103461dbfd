#pragma once

#include "logic/model/proxy_node.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// The nodes of a catalogue, or why there are none.
struct CatalogueDecode {
    QList<ProxyNode> nodes;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// From the encrypted envelope {"encrypted", "iv"} to the node list. Pure and total:
// every malformed input ends in an error text, never an exception.
class CatalogueEnvelope {
public:
    // Reads "encrypted" and "iv" as texts, decrypts, then parses the plaintext.
    static CatalogueDecode decodeNodes(const nlohmann::ordered_json &envelope);
    // The plaintext catalogue: a JSON array of node objects, kept in order.
    static CatalogueDecode parseNodes(const QString &plainText);
    // The same from the decrypted bytes: malformed UTF-8 becomes U+FFFD first.
    static CatalogueDecode parseNodes(const QByteArray &plainBytes);
    // The envelope of `plainText` (UTF-8 bytes) under `iv`, for tools and tests.
    static nlohmann::ordered_json encrypt(const QByteArray &plainText, const QByteArray &iv);
};

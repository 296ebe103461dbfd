// Catalogue decryption and parsing: the envelope, the node records, and every
// malformed input ending in an error instead of a crash.
#include "catalogue_fixtures.h"

#include "logic/model/catalogue_envelope.h"
#include "logic/base/crypto_utils.h"

#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// The default options give the standard alphabet with "=" padding, so a test that needs another
// form must ask for it itself. Base64 is pure ASCII, which Latin-1 carries unchanged.
QString b64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Puts the two texts in as they are, without encoding or checking them, so a test can hand the
// decoder broken Base64 or an IV of the wrong length. CatalogueEnvelope::encrypt builds the
// well-formed envelopes.
ordered_json envelope(const QString &encrypted, const QString &iv)
{
    ordered_json e = ordered_json::object();
    e["encrypted"] = encrypted.toStdString();
    e["iv"] = iv.toStdString();
    return e;
}

} // namespace

// Qt Test calls the slots one by one and runs a test that has a _data slot once per row of its
// table. The slots share no state: inputs are built afresh from the fixtures. Some go through
// decodeNodes, which decrypts first, others enter at parseNodes with plaintext, so a failure in
// both kinds points at the parsing.
class CatalogueDecodeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogueRoundTripKeepsOrderAndFields();
    void decryptReplacesMalformedUtf8();
    void md5IsLowerCaseHexOfUtf8();
    void absentAndNullFieldsTakeTheirDefaults();
    void toJsonWritesSixKeysInOrder();
    void base64FormsAccepted();
    void malformedInputYieldsAnError_data();
    void malformedInputYieldsAnError();
    void outboundNestingHasALimit_data();
    void outboundNestingHasALimit();
};

void CatalogueDecodeTest::catalogueRoundTripKeepsOrderAndFields()
{
    const CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(fixtures::envelopeOf(fixtures::usJpCatalogue()));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    // A failed check returns from the slot, so this one also guards the index 2 used below.
    QCOMPARE(decoded.nodes.size(), 3);
    QStringList titles;
    for (const ProxyNode &n : decoded.nodes)
        titles << n.title.value_or(QString());
    QCOMPARE(titles, QStringList({"A1", "A2", "B1"}));
    const ProxyNode &b1 = decoded.nodes[2];
    QCOMPARE(b1.id, std::optional<qint64>(3));
    QCOMPARE(b1.source, std::optional<QString>(QStringLiteral("JP")));
    QCOMPARE(b1.state, std::optional<qint64>(1));
    QVERIFY(b1.cJson);
    // Comparing the dumps catches reordered keys as well as changed values, because ordered_json
    // writes keys in the order they were inserted.
    QCOMPARE(QString::fromStdString(b1.cJson->dump()), QString::fromStdString(fixtures::outbound("B1").dump()));
}

void CatalogueDecodeTest::decryptReplacesMalformedUtf8()
{
    // The literal is split because a hex escape swallows all hex digits after it: "\xffcd" would
    // be read as a single escape. The length counts bytes: 2 + 1 + 2 + 3 = 8.
    const QByteArray plain("ab\xff" "cd\xe4\xb8\xad", 8); // a stray byte, then a valid 中
    const QByteArray cipher = CryptoUtils::encryptBytes(plain, fixtures::iv());
    const QString text = CryptoUtils::decryptAES(b64(cipher), b64(fixtures::iv()));
    // EF BF BD is U+FFFD in UTF-8. The one stray byte becomes one replacement character, and the
    // text on both sides of it survives.
    QCOMPARE(text, QString::fromUtf8("ab\xef\xbf\xbd" "cd\xe4\xb8\xad"));

    // In a catalogue the replacement keeps the node readable.
    const auto decoded = CatalogueEnvelope::decodeNodes(
        CatalogueEnvelope::encrypt(QByteArray("[{\"title\":\"a\xff" "b\"}]"), fixtures::iv()));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.nodes.front().title, std::optional<QString>(QString::fromUtf8("a\xef\xbf\xbd" "b")));
}

void CatalogueDecodeTest::md5IsLowerCaseHexOfUtf8()
{
    // A null string still gives a digest, that of zero bytes, and not an empty result.
    QCOMPARE(CryptoUtils::generateMd5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(CryptoUtils::generateMd5(QStringLiteral("password")), QStringLiteral("5f933566e6a228758725650790720349"));
    // This is the row that pins the encoding: for ASCII text such as "password", Latin-1 and UTF-8
    // give the same bytes and so the same digest.
    QCOMPARE(CryptoUtils::generateMd5(QString::fromUtf8("密码")), QStringLiteral("a8105204604a0b11e916f3879aae3b0b"));
}

void CatalogueDecodeTest::absentAndNullFieldsTakeTheirDefaults()
{
    // The first node has explicit nulls and the second lacks the keys altogether. Both must pass
    // the same checks in the loop, so null and absent mean the same; is_free falls back to 0,
    // while the others stay unset.
    const CatalogueDecode decoded = CatalogueEnvelope::parseNodes(
        QStringLiteral(R"([{"title":"X","c_json":null,"is_free":null,"id":null},{"title":"Y"}])"));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.nodes.size(), 2);
    for (const ProxyNode &n : decoded.nodes) {
        QCOMPARE(n.isFree, qint64(0));
        QVERIFY(!n.cJson);
        QVERIFY(!n.id);
        QVERIFY(!n.source);
    }
}

void CatalogueDecodeTest::toJsonWritesSixKeysInOrder()
{
    // front() is copied into a node of its own, so the list it came from may go away and the
    // source can be reset further down.
    ProxyNode node = fixtures::nodesOf(ordered_json::array({fixtures::node(7, "N", "SG", "hysteria2")})).front();
    const ordered_json json = node.toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // The parentheses around the vector keep the preprocessor from taking the commas in its braces
    // as separators of macro arguments.
    QCOMPARE(keys, (std::vector<std::string>{"id", "title", "c_json", "is_free", "state", "source"}));
    QVERIFY(json["c_json"].is_object()); // the decoded object, not text
    QCOMPARE(json["c_json"]["type"].get<std::string>(), std::string("hysteria2"));

    node.source.reset();
    QVERIFY(node.toJson()["source"].is_null());
}

void CatalogueDecodeTest::base64FormsAccepted()
{
    const QByteArray catalogue = QByteArray::fromStdString(fixtures::usJpCatalogue().dump());
    const QByteArray cipher = CryptoUtils::encryptBytes(catalogue, fixtures::iv());
    const QString padded = b64(cipher);
    QVERIFY(padded.endsWith(QLatin1Char('='))); // the fixture gives a padded form to strip
    const QString unpadded = QString::fromLatin1(cipher.toBase64(QByteArray::OmitTrailingEquals));
    // This form keeps its padding and differs in the alphabet alone: "-" and "_" stand in for "+"
    // and "/".
    const QString urlSafe = QString::fromLatin1(cipher.toBase64(QByteArray::Base64UrlEncoding));
    for (const QString &form : {padded, unpadded, urlSafe}) {
        // The IV stays in the standard padded form throughout; it is the ciphertext's form that
        // varies.
        const CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(envelope(form, b64(fixtures::iv())));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.nodes.size(), 3);
    }
}

// Rows pair an envelope, as JSON text, with a fragment the error must contain. They follow the
// decoder's stages: decryption, Base64, the envelope's fields, then the plaintext and its nodes. A
// new row should have one fault, or the fragment may come from another stage than the one meant.
void CatalogueDecodeTest::malformedInputYieldsAnError_data()
{
    QTest::addColumn<QByteArray>("envelopeText");
    QTest::addColumn<QString>("errorPart");

    const QByteArray iv = fixtures::iv();
    auto encrypted = [&](const QByteArray &plain) { return CryptoUtils::encryptBytes(plain, iv); };
    auto text = [](const ordered_json &e) { return QByteArray::fromStdString(e.dump()); };
    const QByteArray catalogue = QByteArray::fromStdString(fixtures::usJpCatalogue().dump());

    // Sixteen bytes encrypt to two blocks, the second all padding; dropping it leaves a
    // ciphertext whose last plaintext byte 'X' is no valid padding.
    const QByteArray oneBlock = encrypted("0123456789abcdeX").left(16);
    QTest::newRow("bad padding") << text(envelope(b64(oneBlock), b64(iv))) << "padding";
    QTest::newRow("ciphertext not whole blocks") << text(envelope(b64(encrypted(catalogue).chopped(1)), b64(iv))) << "padding";
    // Empty text is valid Base64 for zero bytes, so this fails at the padding and not at the
    // decoding.
    QTest::newRow("empty ciphertext") << text(envelope(QString(), b64(iv))) << "padding";
    // Another IV changes only the first block: the padding stays valid, the text is garbled.
    QTest::newRow("wrong IV") << text(envelope(b64(encrypted(catalogue)), b64("fedcba9876543210"))) << "parse";
    // Valid Base64 again, but it decodes to 8 bytes where AES in this mode needs an IV of one
    // 16-byte block.
    QTest::newRow("IV of 8 bytes") << text(envelope(b64(encrypted(catalogue)), b64("01234567"))) << "initialisation vector";
    QTest::newRow("ciphertext not Base64") << text(envelope(QStringLiteral("@@@@"), b64(iv))) << "Base64";
    const QString cipher64 = b64(encrypted(catalogue));
    // The "=" replaces the ninth character, so the length stays right and the misplaced sign is
    // the fault.
    QTest::newRow("= inside the Base64") << text(envelope(cipher64.left(8) + "=" + cipher64.mid(9), b64(iv))) << "Base64";
    QTest::newRow("line break in the Base64") << text(envelope(cipher64.left(76) + "\n" + cipher64.mid(76), b64(iv))) << "Base64";
    // Padded Base64 has a length of 4k. One character more carries 6 bits, too few for a byte.
    QTest::newRow("Base64 of 4k+1 characters") << text(envelope(cipher64 + "A", b64(iv))) << "Base64";
    QTest::newRow("IV not Base64") << text(envelope(b64(encrypted(catalogue)), QStringLiteral("***"))) << "Base64";
    QTest::newRow("no iv") << QByteArray(R"({"encrypted":"AAAA"})") << "no \"iv\"";
    // The IV here would decode to just 3 bytes, so the expected message also shows that the type
    // of "encrypted" is reported ahead of the IV's length.
    QTest::newRow("encrypted not text") << QByteArray(R"({"encrypted":5,"iv":"AAAA"})") << "not a text";
    QTest::newRow("envelope not an object") << QByteArray(R"(["encrypted","iv"])") << "not an object";

    // Encrypts the plaintext correctly, so decryption succeeds and the error of these rows has to
    // come from parsing the catalogue. From the numeric title on, the fragment is the quoted name
    // of the field at fault.
    auto sealed = [&](const QByteArray &plain) { return text(CatalogueEnvelope::encrypt(plain, iv)); };
    QTest::newRow("plaintext not JSON") << sealed("[{\"title\":") << "parse";
    QTest::newRow("plaintext an object") << sealed("{}") << "not a JSON array";
    QTest::newRow("element not an object") << sealed("[1]") << "not an object";
    QTest::newRow("numeric title") << sealed(R"([{"title":5}])") << "\"title\"";
    // In a catalogue c_json is a text that itself holds JSON. The bare object that toJson writes
    // is not accepted here.
    QTest::newRow("c_json an object") << sealed(R"([{"c_json":{"type":"vless"}}])") << "\"c_json\"";
    QTest::newRow("c_json not JSON") << sealed(R"([{"c_json":"{type"}])") << "\"c_json\"";
    QTest::newRow("c_json an array") << sealed(R"([{"c_json":"[1]"}])") << "\"c_json\"";
    QTest::newRow("id text") << sealed(R"([{"id":"7"}])") << "\"id\"";
    QTest::newRow("is_free text") << sealed(R"([{"is_free":"0"}])") << "\"is_free\"";
    QTest::newRow("state real") << sealed(R"([{"state":1.5}])") << "\"state\"";
    QTest::newRow("source number") << sealed(R"([{"source":86}])") << "\"source\"";
    // The first node is good, yet the test expects no nodes at all: one bad element fails the
    // whole catalogue.
    QTest::newRow("second element bad") << sealed(R"([{"title":"ok"},{"title":[]}])") << "\"title\"";
}

void CatalogueDecodeTest::malformedInputYieldsAnError()
{
    QFETCH(QByteArray, envelopeText);
    QFETCH(QString, errorPart);
    // The row's text must itself be valid JSON, even where the envelope is wrong, because parse
    // throws on anything else before the decoder is reached.
    const ordered_json e = ordered_json::parse(envelopeText.toStdString());
    const CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(e);
    QVERIFY(!decoded.ok());
    QVERIFY(decoded.nodes.isEmpty());
    QVERIFY2(decoded.error.contains(errorPart, Qt::CaseInsensitive), qPrintable(decoded.error));
}

void CatalogueDecodeTest::outboundNestingHasALimit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("read");
    QTest::newRow("at the limit") << ProxyNode::maxOutboundDepth << true;
    QTest::newRow("one past the limit") << ProxyNode::maxOutboundDepth + 1 << false;
    // Deep enough to exhaust the stack wherever the outbound is copied or written.
    QTest::newRow("two hundred thousand levels") << 200000 << false;
}

// The object counts as the first level and the arrays add depth - 1 more: a depth of 3 gives
// {"type":"vless","x":[[]]}. The depth must be at least 1, as a negative count would become a huge
// string length.
void CatalogueDecodeTest::outboundNestingHasALimit()
{
    QFETCH(int, depth);
    QFETCH(bool, read);
    // An outbound object whose "x" holds arrays down to `depth` levels in all.
    const std::string outbound = "{\"type\":\"vless\",\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    ordered_json catalogue = ordered_json::array();
    // The nested outbound goes in as a text, so the catalogue around it stays shallow and can be
    // dumped at any depth. The limit is met when c_json is parsed.
    catalogue.push_back({{"title", "US-1"}, {"c_json", outbound}});
    const CatalogueDecode decoded = CatalogueEnvelope::parseNodes(QByteArray::fromStdString(catalogue.dump()));
    QCOMPARE(decoded.ok(), read);
    if (read) {
        QCOMPARE(decoded.nodes.size(), 1);
        QVERIFY(decoded.nodes[0].cJson->at("type") == "vless");
    } else {
        QVERIFY(decoded.nodes.isEmpty());
        QVERIFY2(decoded.error.contains(QStringLiteral("nested")), qPrintable(decoded.error));
    }
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CatalogueDecodeTest)
#include "test_catalogue_decode.moc"

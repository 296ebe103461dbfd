// The encrypted catalogue on both mirrors and the backend, and the node listeners.

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryFile>

#include "devservice_test_support.h"

#include "build_settings.h"
#include "catalogue.h"
#include "catalogue_cipher.h"

using namespace devtest;
using namespace devservice::CatalogueCipher;

namespace {

// The path is built from ORVANE_SOURCE_DIR, so the environment must name the source tree. A file
// that cannot be opened gives null, and one that cannot be parsed gives a discarded value, because
// exceptions are turned off in parse(). Neither is an array, so callers test is_array() before
// they use the result.
Json nodeFile()
{
    QFile file(qEnvironmentVariable("ORVANE_SOURCE_DIR") + "/devservice/nodes.json");
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// What a client reads: the envelope, decrypted with the key text, decoded as JSON.
Json decryptEnvelope(const Json &envelope)
{
    // at() throws on a missing key, so a value of the wrong shape is turned into null first and
    // the test fails on a comparison instead of an exception.
    if (!envelope.is_object() || !envelope.contains("encrypted") || !envelope.contains("iv"))
        return nullptr;
    // This open() comes from CatalogueCipher, not from the system library. It returns an optional
    // that is empty when the input is refused, and the return below turns that into null.
    const auto plain = open(envelope.at("encrypted").get<std::string>(), envelope.at("iv").get<std::string>(),
                                    BuildSettings::catalogueKey);
    return plain ? Json::parse(*plain, nullptr, false) : Json(nullptr);
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each row of its data, so a latency
// changed in one case does not reach the next. The cipher and rejection tests call the library
// code directly. The others read the catalogue over HTTP, decrypt it as a client does and compare
// it with the node file or with a node list written by the test.
class DevserviceCatalogueTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<devservice::DevService> _service;

    // Asks the control interface for the running nodes and returns the port of the first one with
    // this title. 0 means that no node matched; no listener can have that port, so callers check
    // for a value above 0.
    int nodePort(const std::string &title)
    {
        const Reply nodes = get(_service->ports().backend, "/_control/nodes");
        for (const auto &node : nodes.data()) {
            if (node.at("title") == title)
                return node.at("port").get<int>();
        }
        return 0;
    }

private slots:
    // When a check fails here, Qt Test skips the test function, so the tests can use _service
    // without checking it again.
    void init()
    {
        _service = startService();
        QVERIFY(_service);
    }

    void cleanup() { _service.reset(); }

    // Vectors made with the openssl command line tool (enc -aes-256-cbc -K <key text as hex> -iv ...).
    void cipherMatchesKnownVectors_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QString>("expected");
        // The text has 14 bytes, so padding adds two and fills one 16-byte block, which is 24
        // characters in Base64.
        QTest::newRow("one block") << QByteArray("The catalogue.") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                   << "5klQ/Kq2QzJMZjqtHfxyRA==";
        // Each of the two Chinese characters takes three bytes in UTF-8, so the text has 23 bytes.
        // Padding adds nine to reach 32, two blocks, which are 44 characters in Base64.
        QTest::newRow("utf-8, two blocks") << QByteArray("[{\"title\":\"香港-01\"}]")
                                           << QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100")
                                           << "55Y7slXdV4AZk4nPnNcWYtredBGMem2zS6OWlAdYTz4=";
    }

    void cipherMatchesKnownVectors()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, iv);
        QFETCH(QString, expected);
        // A given IV makes the result repeatable, so it can be compared with a fixed text.
        // Ordinary answers use a new IV each time, as everyAnswerHasAFreshIv() checks.
        const auto sealed = sealWithIv(plaintext.toStdString(), BuildSettings::catalogueKey, iv.toStdString());
        QVERIFY(sealed);
        QCOMPARE(QString::fromStdString(sealed->encrypted), expected);
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(sealed->iv)), iv);
        // Opening takes the IV in the Base64 form that sealing returned, so the pair is used just
        // as it travels. A refusal becomes an empty text and fails the comparison.
        QCOMPARE(open(sealed->encrypted, sealed->iv, BuildSettings::catalogueKey).value_or(""),
                 plaintext.toStdString());
    }

    void cipherRefusesBrokenInput_data()
    {
        QTest::addColumn<QString>("encrypted");
        QTest::addColumn<QString>("iv");
        // These rows vary the first known vector, so that each has one cause for refusal. Here it
        // is the '*', which is outside the Base64 alphabet.
        QTest::newRow("not base64") << "5klQ/Kq2QzJMZjqtHfx*RA==" << "AAECAwQFBgcICQoLDA0ODw==";
        QTest::newRow("padding inside") << "5klQ/Kq2=zJMZjqtHfxyRA==" << "AAECAwQFBgcICQoLDA0ODw==";
        // 20 Base64 characters without padding are 15 bytes, one short of the 16 that an IV needs.
        QTest::newRow("short iv") << "5klQ/Kq2QzJMZjqtHfxyRA==" << "AAECAwQFBgcICQoLDA0O";
        // 16 Base64 characters are 12 bytes, which is not a whole number of 16-byte blocks.
        QTest::newRow("partial block") << "5klQ/Kq2QzJMZjqt" << "AAECAwQFBgcICQoLDA0ODw==";
        // Both values have the right length here, so the input gets as far as decryption and only
        // the padding can reveal the mismatch.
        QTest::newRow("wrong key or iv breaks padding") << "5klQ/Kq2QzJMZjqtHfxyRA==" << "AAAAAAAAAAAAAAAAAAAAAA==";
    }

    void cipherRefusesBrokenInput()
    {
        QFETCH(QString, encrypted);
        QFETCH(QString, iv);
        const auto plain = open(encrypted.toStdString(), iv.toStdString(), BuildSettings::catalogueKey);
        // A wrong IV can still give valid padding by chance; then the text must differ.
        QVERIFY(!plain || *plain != "The catalogue.");
    }

    // Checks the node file itself, without asking the service. One node may meet several of the
    // needs, and a single match is enough for each flag, since |= keeps a true value.
    void nodeFileMeetsTheCatalogueNeeds()
    {
        const Json file = nodeFile();
        QVERIFY(file.is_array());
        std::set<std::string> sources;
        bool hysteria2 = false, mainland = false, media = false;
        for (const auto &node : file) {
            sources.insert(node.at("source").get<std::string>());
            hysteria2 |= node.at("c_json").at("type") == "hysteria2";
            mainland |= node.at("source") == "CN";
            media |= node.at("title").get<std::string>().find("影音") != std::string::npos;
        }
        QVERIFY(file.size() >= 12);
        QVERIFY(sources.size() >= 5);
        QVERIFY(hysteria2);
        QVERIFY(mainland);
        QVERIFY(media);
    }

    void everySourceDecryptsToTheNodeFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("first mirror") << "mirror1";
        QTest::newRow("second mirror") << "mirror2";
        QTest::newRow("backend list") << "backend";
    }

    void everySourceDecryptsToTheNodeFile()
    {
        QFETCH(QString, source);
        const auto ports = _service->ports();
        Json envelope;
        if (source == "mirror1") {
            // A mirror sends the envelope as the whole body, while the backend puts it in the
            // "data" field of its usual answer.
            const Reply reply = get(ports.mirror1, "/server2.json");
            QCOMPARE(reply.status, 200);
            envelope = reply.json;
        } else if (source == "mirror2") {
            const Reply reply = get(ports.mirror2, "/");
            QCOMPARE(reply.status, 200);
            envelope = reply.json; // sent as plain text, decoded as JSON
        } else {
            const Reply reply = get(ports.backend, "/api/v2/proxy_all");
            QCOMPARE(reply.code(), 0);
            envelope = reply.data();
        }
        // The decoded IV must be one AES block long. Text that is not Base64 becomes an empty
        // string, so it fails here with size 0.
        QCOMPARE(fromBase64(envelope.at("iv").get<std::string>()).value_or("").size(), size_t(16));

        const Json served = decryptEnvelope(envelope);
        const Json file = nodeFile();
        QVERIFY(served.is_array());
        QCOMPARE(served.size(), file.size());
        // The expected node is worked out from the file in the same order as served. The latency
        // is dropped because clients must not receive it, and the address is replaced by that of
        // the local listener for this node.
        for (size_t i = 0; i < file.size(); ++i) {
            Json expected = file[i];
            expected.erase("latency_ms");
            // This copy must be taken before "c_json" is erased from expected further down.
            Json outbound = expected.at("c_json");
            outbound["server"] = "127.0.0.1";
            outbound["server_port"] = nodePort(expected.at("title"));
            QVERIFY(outbound["server_port"].get<int>() > 0);
            // "c_json" travels as JSON text; everything else as in the file.
            QVERIFY(served[i].at("c_json").is_string());
            // The text is parsed before comparing, so the order of keys and the spacing inside it
            // do not matter.
            QCOMPARE(Json::parse(served[i].at("c_json").get<std::string>()), outbound);
            expected.erase("c_json");
            Json rest = served[i];
            rest.erase("c_json");
            QCOMPARE(rest, expected);
        }
    }

    void everyAnswerHasAFreshIv()
    {
        const Json first = get(_service->ports().mirror1, "/server2.json").json;
        const Json second = get(_service->ports().mirror1, "/server2.json").json;
        // With the same key and the same text, only a new IV can make the ciphertext differ, so
        // both fields must change while the decrypted lists stay equal.
        QVERIFY(first.at("iv") != second.at("iv"));
        QVERIFY(first.at("encrypted") != second.at("encrypted"));
        QCOMPARE(decryptEnvelope(first), decryptEnvelope(second));
    }

    void nodeListenerAnswersAfterItsLatency()
    {
        const int port = nodePort("香港-01");
        QVERIFY(port > 0);
        // The latency is set on the running service, so the test does not depend on the value in
        // the node file.
        QCOMPARE(post(_service->ports().backend, "/_control/node_latency", Json{{"title", "香港-01"}, {"latency_ms", 250}})
                     .code(),
                 0);
        QTcpSocket socket;
        QElapsedTimer clock;
        // The clock starts before the connection is made, so a listener may wait before or after
        // accepting. Only the lower bound is checked exactly; the 5000 ms limits just stop a
        // hanging test.
        clock.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(socket.waitForReadyRead(5000));
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(socket.readAll(), QByteArray(devservice::NodeListeners::greeting));

        // Echoes come back after the latency too.
        clock.restart();
        socket.write("ping");
        QVERIFY(socket.waitForReadyRead(5000));
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(socket.readAll(), QByteArray("ping"));
    }

    void nodeFileRejections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The fields of a valid node without the braces, so that a row can append one bad field
        // and nothing else is wrong.
        const QString good = R"("title":"A-1","source":"US","c_json":{"type":"shadowsocks","tag":"A-1"})";
        QTest::newRow("not json") << "[{" << "not valid JSON";
        QTest::newRow("object") << "{}" << "non-empty JSON array";
        QTest::newRow("empty") << "[]" << "non-empty JSON array";
        QTest::newRow("element not object") << "[1]" << "node 1: must be a JSON object";
        QTest::newRow("no title") << R"([{"source":"US","c_json":{"type":"x","tag":""}}])" << "\"title\"";
        // "c_json" is missing as well, so the expected message also shows that the title is
        // checked first.
        QTest::newRow("numeric title") << R"([{"title":5,"source":"US"}])" << "\"title\"";
        QTest::newRow("tag differs") << R"([{"title":"A-1","source":"US","c_json":{"type":"x","tag":"B"}}])"
                                     << "\"tag\" equal to the title";
        QTest::newRow("c_json text not object") << R"([{"title":"A-1","source":"US","c_json":"[1]"}])" << "\"c_json\"";
        QTest::newRow("bad latency") << "[{" + good + R"(,"latency_ms":-1}])" << "\"latency_ms\"";
        QTest::newRow("id not integer") << "[{" + good + R"(,"id":"7"}])" << "\"id\"";
        // Nodes are counted from 1 in messages, so the bad second element is reported as node 2.
        QTest::newRow("second node bad") << "[{" + good + R"(},{"title":"B"}])" << "node 2:";
        // The brackets are never closed either, so the expected message shows that depth is
        // refused ahead of the syntax error.
        QTest::newRow("deep") << QString(100, '[') << "nested too deeply";
    }

    void nodeFileRejections()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto result = devservice::Catalogue::fromText(text.toStdString());
        QVERIFY(!result.ok());
        QVERIFY2(QString::fromStdString(result.error().message).contains(expected),
                 result.error().message.c_str());
    }

    void nodeFileGivenAsOption()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        // "c_json" given as JSON text, as the catalogue itself carries it.
        const Json node{{"title", "X-1"}, {"source", "XX"}, {"latency_ms", 0},
                        {"c_json", Json{{"type", "trojan"}, {"tag", "X-1"}}.dump()}};
        // Json::array() makes the one-element list explicit; plain braces around a single value
        // could be taken as a copy of it.
        file.write(QByteArray::fromStdString(Json::array({node}).dump()));
        // Closing writes the buffered text to disk before the service reads it. The file itself
        // stays until the QTemporaryFile goes out of scope.
        file.close();
        devservice::ServiceOptions options;
        options.nodesFile = file.fileName().toStdString();
        auto service = startService(options);
        QVERIFY(service);
        const Json served = decryptEnvelope(get(service->ports().mirror1, "/server2.json").json);
        QCOMPARE(served.size(), size_t(1));
        QCOMPARE(served[0].at("title").get<std::string>(), "X-1");
        const Json outbound = Json::parse(served[0].at("c_json").get<std::string>());
        // The list holds one node, so its port must be that of the first and only listener.
        QCOMPARE(outbound.at("server_port").get<int>(), service->nodeListeners().ports().at(0));

        options.nodesFile = "/nonexistent/nodes.json";
        options.portBase = 0;
        // The service is built directly here because the test needs the text that a failing
        // start() leaves in error.
        devservice::DevService broken(options);
        std::string error;
        QVERIFY(!broken.start(error));
        QVERIFY(error.find("/nonexistent/nodes.json") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(DevserviceCatalogueTest)
#include "test_devservice_catalogue.moc"

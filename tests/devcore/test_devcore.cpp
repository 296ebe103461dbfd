// The development core on its own, through the binding: configuration checks,
// status messages, and the controller API (select, delay, traffic, secret) against
// loopback listeners standing in for the node servers and a destination.
#include "core_fixtures.h"

#include "logic/core/native_library.h"
#include "logic/core/receive_port.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFloat16> // complete, for QCOMPARE on JSON values
#include <QTest>

using namespace coretest;

namespace {

// Sends back whatever it receives.
class EchoServer : public QTcpServer {
public:
    // The server lives in the test's own thread, so it answers only while the event loop runs.
    // Code waiting for an echo must wait through a signal spy, as readExactly does, and not
    // through a blocking socket call.
    EchoServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting clients, so the queue is
            // drained until it returns null.
            while (QTcpSocket *s = nextPendingConnection()) {
                // The socket is also the context object, so the connection ends together with the
                // socket that the lambda points to.
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; tests ask serverPort() for the number.
        listen(QHostAddress::LocalHost, 0);
    }
};

// A status of 0 means that no HTTP answer came, be it a timeout or a failed connection, so it
// never equals an expected code.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

} // namespace

// One core is loaded and set up in initTestCase and shared by all tests. Each test starts it with
// its own configuration, and cleanup() stops it, because the controller always uses port 13564 and
// two runs can't hold it at once.
class TestDevcore : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _tmp;
    std::shared_ptr<NativeLibrary> _core;
    // Owned by this object as its QObject parent, so there is no delete.
    ReceivePort *_port = nullptr;
    QStringList _messages;
    QTcpServer _tokyo, _hongKong;
    EchoServer _echo;
    quint16 _inboundPort = 0;
    QNetworkAccessManager _http;

    // Builds a new configuration on every call, so a test can change its copy freely. The ports
    // are read at that moment, which matters after a test has closed and reopened a listener.
    // "Gone 01" gets a port nobody listens on, as a node that is down.
    json config()
    {
        json c = fixture();
        setServerPort(c, "Tokyo 01", _tokyo.serverPort());
        setServerPort(c, "Hong Kong 01", _hongKong.serverPort());
        setServerPort(c, "Gone 01", closedLoopbackPort());
        setInboundPort(c, _inboundPort);
        return c;
    }

    // An empty string means success; otherwise the answer is the reason for the failure. Statuses
    // arrive separately, as messages in _messages.
    QString start(const json &c) { return _core->startWithContent(QByteArray::fromStdString(c.dump()), 1); }

    // Sends one request to the controller and waits for the reply while the event loop runs. An
    // error status such as 400 or 401 is returned like any other, so tests can compare it
    // directly.
    HttpAnswer send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                    const QByteArray &authorization = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:13564") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        std::unique_ptr<QNetworkReply> reply(_http.sendCustomRequest(request, verb, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // A reply that has already finished won't signal again, so that is checked before waiting.
        // After 15 seconds without an end the answer stays empty, and the unique_ptr discards the
        // reply.
        if (!reply->isFinished() && !finished.wait(15000))
            return {};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // With exceptions switched off, bad JSON yields a discarded value instead of a throw, so the
    // comparison in the test fails and the run goes on.
    static json parse(const QByteArray &body) { return json::parse(body.toStdString(), nullptr, false); }

    // Reads until `count` bytes arrived or the wait ran out; the event loop runs
    // meanwhile, so the echo server in this thread can answer.
    static QByteArray readExactly(QTcpSocket &socket, qsizetype count)
    {
        QByteArray data;
        QSignalSpy arrived(&socket, &QTcpSocket::readyRead);
        while (data.size() < count) {
            // Bytes already buffered may not cause another readyRead, so they are taken first and
            // the wait happens only when there are none. On a timeout the short data is returned,
            // and the caller's comparison shows what was missing.
            if (!socket.bytesAvailable() && !arrived.wait(5000))
                break;
            // Reads no more than is still wanted, leaving later bytes for the next call. A
            // handshake reply and the data behind it can therefore be read in separate steps.
            data += socket.read(count - data.size());
        }
        return data;
    }

private Q_SLOTS:
    // The order matters: the listeners come first, since config() needs their ports, and the
    // messaging functions are handed over before setup() receives the number of the port to post
    // to.
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        // A proxy set on the machine must not catch the requests to 127.0.0.1.
        _http.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(_tokyo.listen(QHostAddress::LocalHost, 0));
        QVERIFY(_hongKong.listen(QHostAddress::LocalHost, 0));
        QVERIFY(_echo.isListening());
        _inboundPort = closedLoopbackPort();

        QString error;
        _core = NativeLibrary::open(devcorePath(), &error);
        QVERIFY2(_core, qPrintable(error));
        _port = new ReceivePort(QStringLiteral("service status receiver"), this);
        connect(_port, &ReceivePort::message, this, [this](const QString &m) { _messages << m; });
        QVERIFY(_core->setupOnce(const_cast<OrvaneMessagingApi *>(ReceivePort::messagingApi())));
        QCOMPARE(_core->setup(_tmp.filePath(QStringLiteral("Core")), _tmp.filePath(QStringLiteral("Working")),
                              _tmp.filePath(QStringLiteral("Tmp")), _port->nativePort(), 1),
                 QString());
    }

    // Runs after every test and every data row, also after a failed one. A test can therefore
    // leave the core running or a knob set without affecting the next.
    void cleanup()
    {
        for (const char *knob : {"ORVANE_DEVCORE_START_ERROR", "ORVANE_DEVCORE_NO_STARTED",
                                 "ORVANE_DEVCORE_SELECT_REFUSALS", "ORVANE_DEVCORE_DELAY_SLOW_MS"})
            qunsetenv(knob);
        // The answer is ignored on purpose: when the test has already stopped the core, this
        // returns "core is not running".
        _core->stop();
        // Stopping posts further statuses, which are delivered by the event loop. They are let in
        // before the list is cleared; the other way round they would turn up in the next test's
        // list.
        QCoreApplication::processEvents();
        _messages.clear();
    }

    // Each row damages one aspect of an otherwise valid configuration and names the start of the
    // expected reason. An empty reason marks the valid row.
    void configurationIsChecked_data()
    {
        QTest::addColumn<QByteArray>("configText");
        QTest::addColumn<QString>("reason");

        auto variant = [this](auto change) {
            json c = config();
            change(c);
            return QByteArray::fromStdString(c.dump());
        };
        QTest::newRow("valid") << variant([](json &) {}) << QString();
        QTest::newRow("not JSON") << QByteArray("{\"outbounds\": [") << QStringLiteral("config is not valid JSON");
        QTest::newRow("not an object") << QByteArray("[]") << QStringLiteral("config is not a JSON object");
        QTest::newRow("no outbounds") << variant([](json &c) { c.erase("outbounds"); })
                                      << QStringLiteral("config has no \"outbounds\" list");
        // The fixture's first outbound is the selector, so erasing the first element leaves the
        // nodes and groups without a "select".
        QTest::newRow("no selector") << variant([](json &c) { c["outbounds"].erase(c["outbounds"].begin()); })
                                     << QStringLiteral("config has no selector outbound \"select\"");
        QTest::newRow("select is no selector") << variant([](json &c) { outbound(c, "select")["type"] = "urltest"; })
                                               << QStringLiteral("config outbound \"select\" is not a selector");
        QTest::newRow("unknown member")
            << variant([](json &c) { outbound(c, "select")["outbounds"].push_back("Nowhere 99"); })
            << QStringLiteral("config group \"select\" names unknown outbound \"Nowhere 99\"");
        QTest::newRow("duplicate tag") << variant([](json &c) { c["outbounds"].push_back(outbound(c, "direct")); })
                                       << QStringLiteral("config outbound tag \"direct\" appears twice");
        // Ports end at 65535, so 70000 is a proper JSON number but no port.
        QTest::newRow("bad node port") << variant([](json &c) { outbound(c, "Tokyo 01")["server_port"] = 70000; })
                                       << QStringLiteral("config outbound \"Tokyo 01\" has an invalid server_port");
        QTest::newRow("no controller") << variant([](json &c) { c.erase("experimental"); })
                                       << QStringLiteral("config has no experimental.clash_api.external_controller");
        QTest::newRow("controller not host:port")
            << variant([](json &c) { c["experimental"]["clash_api"]["external_controller"] = "localhost"; })
            << QStringLiteral("config external_controller \"localhost\" is not host:port");
        QTest::newRow("inbound without port") << variant([](json &c) { c["inbounds"][0].erase("listen_port"); })
                                              << QStringLiteral("config inbound \"mixed-in\" has no valid listen_port");
    }

    void configurationIsChecked()
    {
        QFETCH(QByteArray, configText);
        QFETCH(QString, reason);
        // Every text starts with the empty string, so startsWith alone would accept any answer in
        // the valid row. The second half demands that the answer is empty exactly when the
        // expected reason is.
        QVERIFY2(_core->changeConfigOptions(configText).startsWith(reason) && (reason.isEmpty() ==
                     _core->changeConfigOptions(configText).isEmpty()),
                 qPrintable(_core->changeConfigOptions(configText)));
        if (reason.isEmpty())
            return;
        // Starting applies the same checks as changeConfigOptions. Only the beginning is compared,
        // so the core may add details after the reason.
        QCOMPARE(_core->startWithContent(configText, 1).left(reason.size()), reason);
        // A refused start still announces "Starting" and then "Stopped", with no "Started"
        // between. The messages come through the event loop, hence the retrying comparison.
        QTRY_COMPARE(_messages, QStringList({QStringLiteral("{\"status\":\"Starting\"}"),
                                             QStringLiteral("{\"status\":\"Stopped\"}")}));
    }

    void startAndStopPostStatuses()
    {
        QCOMPARE(start(config()), QString());
        QCOMPARE(_core->stop(), QString());
        // The second stop is refused and posts nothing, so the list below holds a single
        // "Stopping" and "Stopped".
        QCOMPARE(_core->stop(), QStringLiteral("core is not running"));
        QTRY_COMPARE(_messages, QStringList({QStringLiteral("{\"status\":\"Starting\"}"),
                                             QStringLiteral("{\"status\":\"Started\"}"),
                                             QStringLiteral("{\"status\":\"Stopping\"}"),
                                             QStringLiteral("{\"status\":\"Stopped\"}")}));
    }

    // The knobs are environment variables that make the core misbehave on demand. The first row
    // makes start fail with the given text; the second lets it succeed while "Started" never
    // comes.
    void startKnobs_data()
    {
        QTest::addColumn<QByteArray>("knob");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("start error") << QByteArray("ORVANE_DEVCORE_START_ERROR") << QByteArray("no permission")
                                     << QStringLiteral("no permission")
                                     << QStringList({QStringLiteral("{\"status\":\"Starting\"}"),
                                                     QStringLiteral("{\"status\":\"Stopped\"}")});
        QTest::newRow("no Started") << QByteArray("ORVANE_DEVCORE_NO_STARTED") << QByteArray("1") << QString()
                                    << QStringList({QStringLiteral("{\"status\":\"Starting\"}")});
    }

    void startKnobs()
    {
        QFETCH(QByteArray, knob);
        QFETCH(QByteArray, value);
        QFETCH(QString, answer);
        QFETCH(QStringList, statuses);
        qputenv(knob.constData(), value);
        QCOMPARE(start(config()), answer);
        QTRY_COMPARE(_messages, statuses);
    }

    void controllerBusyMakesStartFail()
    {
        QTcpServer squatter;
        // Takes the controller's port before the core can. The listener is local, so the port is
        // free again when the test returns.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 13564));
        QCOMPARE(start(config()), QStringLiteral("controller listener 127.0.0.1:13564 cannot be bound"));
    }

    void selectSwitchesMembersOnly()
    {
        QCOMPARE(start(config()), QString());
        QCOMPARE(parse(send("GET", QStringLiteral("/proxies/select")).body)["now"], "auto");
        QCOMPARE(send("PUT", QStringLiteral("/proxies/select"), R"({"name":"HK-auto"})").status, 204);
        const json state = parse(send("GET", QStringLiteral("/proxies/select")).body);
        QCOMPARE(state["now"], "HK-auto");
        // The members keep the order in which the configuration lists them.
        QCOMPARE(state["all"], json({"auto", "HK-auto", "Tokyo 01"}));
        // "Gone 01" is an outbound of the configuration but no member of "select", so knowing the
        // tag isn't enough. The last check shows that neither refused request moved the selection
        // away from "HK-auto".
        QCOMPARE(send("PUT", QStringLiteral("/proxies/select"), R"({"name":"Gone 01"})").status, 400);
        QCOMPARE(send("PUT", QStringLiteral("/proxies/select"), "not json").status, 400);
        QCOMPARE(parse(send("GET", QStringLiteral("/proxies/select")).body)["now"], "HK-auto");
    }

    void selectRefusalsKnob()
    {
        // The knob is a countdown: with 2, the first two selections get 503 and the third goes
        // through with 204.
        qputenv("ORVANE_DEVCORE_SELECT_REFUSALS", "2");
        QCOMPARE(start(config()), QString());
        QList<int> answers;
        for (int i = 0; i < 3; ++i)
            answers << send("PUT", QStringLiteral("/proxies/select"), R"({"name":"auto"})").status;
        QCOMPARE(answers, QList<int>({503, 503, 204}));
    }

    void delayMeasuresReachableMembers()
    {
        QCOMPARE(start(config()), QString());
        // The inner address is percent-encoded, so its slashes stay part of the query value.
        const QString path = QStringLiteral("/group/select/delay?url=http:%2F%2F127.0.0.1%2Fgenerate_204&timeout=2000");
        HttpAnswer answer = send("GET", path);
        QCOMPARE(answer.status, 200);
        json delays = parse(answer.body);
        QVERIFY2(delays.is_object() && delays.size() == 3, answer.body.constData());
        // A measured delay is at least 1, even over loopback where the real time may round to 0
        // ms.
        for (const char *tag : {"auto", "HK-auto", "Tokyo 01"})
            QVERIFY2(delays[tag].is_number_integer() && delays[tag].get<int>() >= 1, tag);

        // A member whose servers refuse is left out; a group answers while one member does.
        _tokyo.close();
        delays = parse(send("GET", path).body);
        QVERIFY(!delays.contains("Tokyo 01"));
        QVERIFY(delays.contains("auto"));
        QVERIFY(delays.contains("HK-auto"));
        _hongKong.close();
        // With no member reachable, the answer is an empty object and not an error.
        QCOMPARE(parse(send("GET", path).body), json::object());
        // Reopened for the tests that follow. The system may give out other ports this time, which
        // is fine because config() asks for them again.
        QVERIFY(_tokyo.listen(QHostAddress::LocalHost, 0));
        QVERIFY(_hongKong.listen(QHostAddress::LocalHost, 0));
    }

    void slowDelayKnob()
    {
        qputenv("ORVANE_DEVCORE_DELAY_SLOW_MS", "400");
        QCOMPARE(start(config()), QString());
        QElapsedTimer clock;
        clock.start();
        // The 400 ms delay stays below the 1000 ms timeout of the request, so the answer is late
        // but still a success.
        QCOMPARE(send("GET", QStringLiteral("/group/select/delay?timeout=1000")).status, 200);
        QVERIFY(clock.elapsed() >= 400);
    }

    void proxyForwardsAndCountsTraffic_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::newRow("HTTP CONNECT") << false;
        QTest::newRow("SOCKS5 CONNECT") << true;
    }

    // Opens the traffic stream, tunnels 5000 bytes through the inbound to the echo server and
    // back, and compares the summed counters with the payload. Both proxy protocols share
    // everything but the handshake.
    void proxyForwardsAndCountsTraffic()
    {
        QFETCH(bool, socks);
        QCOMPARE(start(config()), QString());

        // The traffic stream: one JSON object per line, each the bytes of the last second.
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:13564/traffic")));
        std::unique_ptr<QNetworkReply> stream(_http.get(request));
        qint64 up = 0, down = 0;
        int lines = 0;
        QByteArray buffer;
        // Network chunks don't follow line ends: one may hold half a line or several. The buffer
        // keeps the unfinished rest, and only whole lines are parsed.
        connect(stream.get(), &QNetworkReply::readyRead, this, [&] {
            buffer += stream->readAll();
            qsizetype end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                const json line = parse(buffer.left(end));
                buffer.remove(0, end + 1);
                ++lines;
                up += line["up"].get<qint64>();
                down += line["down"].get<qint64>();
            }
        });

        // The stream doesn't finish while the core runs, so the arrival of the headers is what to
        // wait for. It has to be open before any bytes flow, because each line covers only the
        // second just past.
        QSignalSpy began(stream.get(), &QNetworkReply::metaDataChanged);
        QVERIFY2(began.wait(5000), qPrintable(stream->errorString()));
        QCOMPARE(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, _inboundPort);
        QVERIFY(client.waitForConnected(5000));
        const quint16 target = _echo.serverPort();
        if (socks) {
            // The SOCKS5 greeting: version 5, one method offered, and that method is 0, no
            // authentication. The reply 05 00 accepts it.
            client.write(QByteArray::fromHex("050100"));
            QCOMPARE(readExactly(client, 2), QByteArray::fromHex("0500"));
            QByteArray connectRequest = QByteArray::fromHex("050100017f000001");
            // The port follows with its high byte first: 8080 is 0x1f90 and goes out as 1f, 90.
            connectRequest.append(char(target >> 8)).append(char(target & 0xff));
            client.write(connectRequest);
            // All 10 bytes of the reply are consumed, or the rest would be taken for echoed
            // payload. Only version and result are compared, as the address and port behind them
            // are the proxy's choice.
            QCOMPARE(readExactly(client, 10).left(2), QByteArray::fromHex("0500"));
        } else {
            client.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                             .arg(target)
                             .toLatin1());
            const QByteArray expected = "HTTP/1.1 200 Connection established\r\n\r\n";
            // Reads exactly the length of the header, so the next read begins with the echoed
            // payload.
            QCOMPARE(readExactly(client, expected.size()), expected);
        }
        const QByteArray payload(5000, 'x');
        client.write(payload);
        QCOMPARE(readExactly(client, payload.size()), payload);

        QTRY_VERIFY2_WITH_TIMEOUT(up >= payload.size() && down >= payload.size(),
                                  qPrintable(QStringLiteral("%1 lines, up %2, down %3").arg(lines).arg(up).arg(down)),
                                  5000);
        QVERIFY(lines >= 1);
        // Exact equality, not just enough bytes: the handshake with the proxy must not count as
        // traffic, and no byte may be counted twice. The sum is what counts, since the transfer
        // can fall into more than one second.
        QCOMPARE(up, qint64(payload.size()));
        QCOMPARE(down, qint64(payload.size()));

        // Stopping the core ends the stream.
        QSignalSpy finished(stream.get(), &QNetworkReply::finished);
        QCOMPARE(_core->stop(), QString());
        QVERIFY(stream->isFinished() || finished.wait(5000));
    }

    void proxyForwardsPlainRequests()
    {
        QCOMPARE(start(config()), QString());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, _inboundPort);
        QVERIFY(client.waitForConnected(5000));
        const QByteArray rest = "Host: 127.0.0.1\r\n\r\n";
        // A client talking to a proxy names the full address in the request line. The proxy must
        // take the destination from it and pass on only the path.
        client.write(QStringLiteral("GET http://127.0.0.1:%1/generate_204 HTTP/1.1\r\n").arg(_echo.serverPort()).toLatin1() +
                     rest);
        // The echo shows what reached the destination: the request in origin form.
        const QByteArray expected = "GET /generate_204 HTTP/1.1\r\n" + rest;
        QCOMPARE(readExactly(client, expected.size()), expected);
    }

    void secretIsRequired_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray() << 401;
        QTest::newRow("wrong") << QByteArray("Bearer guess") << 401;
        // The right secret with one character more: it would pass if only the beginning were
        // compared.
        QTest::newRow("longer") << QByteArray("Bearer s3cret!") << 401;
        QTest::newRow("right") << QByteArray("Bearer s3cret") << 204;
    }

    void secretIsRequired()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        json c = config();
        c["experimental"]["clash_api"]["secret"] = "s3cret";
        QCOMPARE(start(c), QString());
        // The secret is checked on a changing and on a reading request, so neither path can be
        // left open.
        QCOMPARE(send("PUT", QStringLiteral("/proxies/select"), R"({"name":"auto"})", authorization).status, status);
        const int delayStatus =
            send("GET", QStringLiteral("/group/select/delay?timeout=500"), {}, authorization).status;
        // The status column holds the answer to the selection, which is 204 on success. The delay
        // request has a body and answers 200 instead, so the expected value is translated; a
        // refusal is 401 for both.
        QCOMPARE(delayStatus, status == 204 ? 200 : 401);
    }
};

QTEST_GUILESS_MAIN(TestDevcore)
#include "test_devcore.moc"

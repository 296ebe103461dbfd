// Test control: the journal, injected faults, the last verification code and reset.

#include <QElapsedTimer>
#include <QTcpSocket>

#include "devservice_test_support.h"

using namespace devtest;

// Each test drives the control interface through the backend port and then looks at the effect on
// an ordinary listener. A fault goes through the same steps in most tests: it is posted, the
// matching route is requested, and the list of faults is cleared or runs out. The service is
// started anew for each test and each data row, so journal entries, faults and accounts do not
// carry over.
class DevserviceControlTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<devservice::DevService> _service;
    // Copied once per test from the service that init() started, and valid only until cleanup()
    // stops it.
    devservice::ServicePorts _ports;

    // The query must bring its own '?', as in "?listener=ipApi". Without one, the whole journal is
    // returned, oldest entry first.
    Json journal(const std::string &query = {})
    {
        return get(_ports.backend, "/_control/journal" + query).data();
    }

private slots:
    void init()
    {
        _service = startService();
        QVERIFY(_service);
        _ports = _service->ports();
    }

    void cleanup() { _service.reset(); }

    void journalRecordsRequestsOfEveryListener()
    {
        // The body is kept so that it can be compared with the recorded text after the request.
        const Json body = deviceLogin("device-journal");
        post(_ports.backend, "/api/v1/login", body,
             {{"X-Device-Id", "device-journal"}, {"X-CLIENT-PLATFORM", "Windows"}, {"Cookie", "i18n=en_US; dark_mode=1"}});
        get(_ports.mirror2, "/");
        get(_ports.ipApi, "/json");
        get(_ports.cloudflareTrace, "/cdn-cgi/trace?x=1");
        get(_ports.backend, "/api/no/such/path");

        const Json entries = journal();
        QCOMPARE(entries.size(), size_t(5)); // control requests are not recorded
        const Json &login = entries[0];
        QCOMPARE(login.at("listener").get<std::string>(), "backend");
        QCOMPARE(login.at("method").get<std::string>(), "POST");
        QCOMPARE(login.at("path").get<std::string>(), "/api/v1/login");
        // The journal holds the body as text, so it is parsed and compared as JSON rather than
        // character by character.
        QCOMPARE(Json::parse(login.at("body").get<std::string>()), body);
        QCOMPARE(login.at("headers").at("X-Device-Id").get<std::string>(), "device-journal");
        QCOMPARE(login.at("headers").at("X-CLIENT-PLATFORM").get<std::string>(), "Windows");
        QCOMPARE(login.at("headers").at("Cookie").get<std::string>(), "i18n=en_US; dark_mode=1");
        // The test sends no such header, so finding it would mean that the journal mixes in data
        // that did not come from the client.
        QVERIFY(!login.at("headers").contains("REMOTE_ADDR"));
        QCOMPARE(entries[1].at("listener").get<std::string>(), "mirror2");
        QCOMPARE(entries[2].at("listener").get<std::string>(), "ipApi");
        // The query is recorded apart from the path and without the '?'.
        QCOMPARE(entries[3].at("query").get<std::string>(), "x=1");
        QCOMPARE(entries[4].at("path").get<std::string>(), "/api/no/such/path");

        // Filters: by listener, by path, and only entries after a sequence number.
        QCOMPARE(journal("?listener=ipApi").size(), size_t(1));
        QCOMPARE(journal("?path=/api/v1/login").size(), size_t(1));
        // Numbers grow with each entry and the filter leaves out the given one. After the third of
        // five entries, two remain: the trace request and the unknown path.
        const uint64_t seq = entries[2].at("seq").get<uint64_t>();
        QCOMPARE(journal("?since=" + std::to_string(seq)).size(), size_t(2));

        // Neither this request nor the one that reads the journal is recorded, so the list is
        // empty afterwards.
        QCOMPARE(request(_ports.backend, "DELETE", "/_control/journal").code(), 0);
        QVERIFY(journal().empty());
    }

    void faultReplacesTheAnswer_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        // The fault carries no content type, so the last column shows what the service picks from
        // the body: JSON for a JSON object, plain text for other text.
        QTest::newRow("backend 500 with text") << "backend" << "/api/v1/auth/user" << 500 << "oops" << "text/plain";
        // The backend reports its own errors inside an HTTP 200 answer, so a fault must be able to
        // imitate that as well.
        QTest::newRow("backend 200 with 1507")
            << "backend" << "/api/v2/config" << 200 << R"({"code":1507,"message":"M"})" << "application/json";
        // A 204 answer has no body. The empty content type matches whatever header comes back, so
        // this row tests the status and the body only.
        QTest::newRow("mirror 204 empty") << "mirror2" << "/" << 204 << "" << "";
        QTest::newRow("mirror empty object") << "mirror1" << "/server2.json" << 200 << "{}" << "application/json";
        QTest::newRow("ip service 503") << "ipInfo" << "/json" << 503 << "busy" << "text/plain";
    }

    void faultReplacesTheAnswer()
    {
        QFETCH(QString, listener);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        const Json fault{{"listener", listener.toStdString()}, {"path", path.toStdString()}, {"status", status},
                         {"body", body.toStdString()}};
        QCOMPARE(post(_ports.backend, "/_control/faults", fault).code(), 0);
        // Faults are posted to the backend under the listener's name, but the request must go to
        // that listener's own port. at() throws for a name that is not in this map, so a new row
        // may need an entry here.
        const std::map<std::string, int> portOf{{"backend", _ports.backend}, {"mirror1", _ports.mirror1},
                                                {"mirror2", _ports.mirror2}, {"ipInfo", _ports.ipInfo}};
        const Reply reply = get(portOf.at(listener.toStdString()), path.toStdString());
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.body), body);
        QVERIFY(QString::fromStdString(reply.contentType).startsWith(contentType));

        QCOMPARE(request(_ports.backend, "DELETE", "/_control/faults").code(), 0);
        // Once the faults are deleted, the route's real answer must return. It differs from the
        // injected body in each of the rows, which is a condition for adding new ones.
        QVERIFY(get(portOf.at(listener.toStdString()), path.toStdString()).body != body.toStdString());
    }

    void faultDelaysTheRealAnswer()
    {
        // With neither a status nor a body, the fault only holds the answer back, so the real
        // content must still arrive.
        QCOMPARE(post(_ports.backend, "/_control/faults",
                      Json{{"listener", "ipApi"}, {"path", "/json"}, {"delay_ms", 300}})
                     .code(),
                 0);
        QElapsedTimer clock;
        clock.start();
        const Reply reply = get(_ports.ipApi, "/json");
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.at("status").get<std::string>(), "success");
    }

    void faultWithoutAnswerHoldsUntilCleared()
    {
        // The method is given in lower case and still has to match the POST below.
        QCOMPARE(post(_ports.backend, "/_control/faults",
                      Json{{"listener", "backend"}, {"path", "/api/v1/login"}, {"method", "post"}, {"no_answer", true}})
                     .code(),
                 0);
        // The client waits only 300 ms, since the service would keep the request open for as long
        // as the fault exists.
        const Reply held = request(_ports.backend, "POST", "/api/v1/login", deviceLogin("d").dump(), {},
                                   std::chrono::milliseconds(300));
        QCOMPARE(held.status, 0); // the client gave up: no answer came
        QCOMPARE(journal("?path=/api/v1/login").size(), size_t(1)); // but it was received

        // Other routes answer meanwhile; after clearing, the route answers again.
        QCOMPARE(get(_ports.backend, "/api/v2/config").code(), 0);
        QCOMPARE(request(_ports.backend, "DELETE", "/_control/faults").code(), 0);
        QCOMPARE(post(_ports.backend, "/api/v1/login", deviceLogin("d")).code(), 0);
    }

    void faultTruncatesTheAnswer()
    {
        // "times" is 1 so that the fault is gone after the raw request and the ordinary one at the
        // end gets a full answer.
        QCOMPARE(post(_ports.backend, "/_control/faults",
                      Json{{"listener", "ipInfo"}, {"path", "/json"}, {"truncate", true}, {"times", 1}})
                     .code(),
                 0);
        // Read the raw answer: the announced length and what came before the hang-up.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(_ports.ipInfo));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray raw;
        // The loop ends when the server closes the connection or nothing arrives for five seconds.
        // Data can still be buffered when the state changes, so one more read follows the loop.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            raw += socket.readAll();
        raw += socket.readAll();
        // The first empty line separates the headers from the body. It takes up four bytes, which
        // is why 4 is subtracted when the received bytes are counted.
        const qsizetype split = raw.indexOf("\r\n\r\n");
        QVERIFY(split > 0);
        // Header names may come in any case, so the copy that is searched is put in lower case.
        const QByteArray head = raw.left(split).toLower();
        const qsizetype at = head.indexOf("content-length:");
        QVERIFY(at > 0);
        // 15 is the length of "content-length:", so the slice runs from just after the colon to
        // the end of that header.
        const qsizetype announced = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        const qsizetype received = raw.size() - split - 4;
        // A very short body would prove little, since half of 0 or 1 is 0. The real answer has to
        // be longer than that.
        QVERIFY2(announced > 20, head.constData());
        // Half is rounded down, so an announced length of 101 would mean 50 bytes received.
        QCOMPARE(received, announced / 2);
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState); // the server hung up

        QCOMPARE(get(_ports.ipInfo, "/json").status, 200); // one use only
    }

    void faultCountsItsUses()
    {
        QCOMPARE(post(_ports.backend, "/_control/faults",
                      Json{{"listener", "mirror1"}, {"path", "/server2.json"}, {"status", 500}, {"times", 2}})
                     .code(),
                 0);
        QCOMPARE(get(_ports.mirror1, "/server2.json").status, 500);
        QCOMPARE(get(_ports.mirror1, "/server2.json").status, 500);
        QCOMPARE(get(_ports.mirror1, "/server2.json").status, 200);
        // A fault that has been used up disappears from the list; it is not kept with a count of
        // 0.
        QVERIFY(get(_ports.backend, "/_control/faults").data().empty());
    }

    void faultRefusals_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        // The rows follow the backend's error codes: 1000 for text that is not JSON, 1001 for a
        // missing field, 1002 for a wrong type and 1003 for a value that is not accepted.
        QTest::newRow("no effect") << R"({"listener":"backend","path":"/api/v2/config"})" << 1003;
        QTest::newRow("unknown listener") << R"({"listener":"nowhere","path":"/","status":500})" << 1003;
        QTest::newRow("relative path") << R"({"listener":"backend","path":"api","status":500})" << 1003;
        // Faults on control paths are refused, since one on the route that clears faults could not
        // be removed again.
        QTest::newRow("control path") << R"({"listener":"backend","path":"/_control/reset","status":500})" << 1003;
        // 99 is one below the lowest HTTP status.
        QTest::newRow("status out of range") << R"({"listener":"backend","path":"/","status":99})" << 1003;
        QTest::newRow("status as text") << R"({"listener":"backend","path":"/","status":"500"})" << 1002;
        QTest::newRow("no path") << R"({"listener":"backend","status":500})" << 1001;
        QTest::newRow("not json") << "{listener}" << 1000;
    }

    void faultRefusals()
    {
        QFETCH(QString, body);
        QFETCH(int, code);
        const Reply reply = request(_ports.backend, "POST", "/_control/faults", body.toStdString());
        QCOMPARE(reply.code(), code);
        // A refused fault must leave nothing behind, or it would disturb later requests despite
        // the error.
        QVERIFY(get(_ports.backend, "/_control/faults").data().empty());
    }

    void lastCodeAndReset()
    {
        // No code has been requested yet. The 404 is read from the answer's "code" field.
        QCOMPARE(get(_ports.backend, "/_control/last_code").code(), 404);
        post(_ports.backend, "/api/v1/device_code", Json{{"email", "a@example.org"}});
        post(_ports.backend, "/api/v1/device_code", Json{{"phone", "13800000000"}});
        const Json last = get(_ports.backend, "/_control/last_code").data();
        // The phone request came second, so it is the one returned when no account is named. The
        // earlier code can still be found by its account.
        QCOMPARE(last.at("channel").get<std::string>(), "phone");
        QCOMPARE(last.at("account").get<std::string>(), "13800000000");
        QCOMPARE(last.at("code").get<std::string>().size(), size_t(6));
        // '@' is written as %40 in the query, so the service has to decode it before it looks up
        // the account.
        QCOMPARE(get(_ports.backend, "/_control/last_code?account=a%40example.org").data().at("channel").get<std::string>(),
                 "email");

        QCOMPARE(post(_ports.backend, "/api/v1/login", deviceLogin("device-reset")).code(), 0);
        post(_ports.backend, "/_control/faults", Json{{"listener", "ipApi"}, {"path", "/json"}, {"status", 500}});
        // Both values differ from the defaults checked after the reset, US and 2, so those checks
        // cannot pass unless the reset worked.
        post(_ports.backend, "/_control/settings", Json{{"country", "CN"}, {"device_limit", 5}});
        QCOMPARE(post(_ports.backend, "/_control/reset", nullptr).code(), 0);

        // This must be read before other ordinary requests are sent, because the login and trace
        // calls below would add new entries.
        QVERIFY(journal().empty());
        QVERIFY(get(_ports.backend, "/_control/faults").data().empty());
        QCOMPARE(get(_ports.backend, "/_control/last_code").code(), 404);
        const Json settings = get(_ports.backend, "/_control/settings").data();
        QCOMPARE(settings.at("country").get<std::string>(), "US");
        QCOMPARE(settings.at("device_limit").get<int>(), 2);
        QCOMPARE(get(_ports.ipApi, "/json").status, 200);
        // The device account is gone: the same identifier is new again.
        QCOMPARE(post(_ports.backend, "/api/v1/login", deviceLogin("device-reset")).code(), 0);
    }

    void portsAreReported()
    {
        const Json ports = get(_ports.backend, "/_control/ports").data();
        QCOMPARE(ports.at("backend").get<int>(), _ports.backend);
        QCOMPARE(ports.at("cloudflareTrace").get<int>(), _ports.cloudflareTrace);
        // The nodes reported over HTTP are counted against the catalogue object inside the same
        // process.
        QCOMPARE(get(_ports.backend, "/_control/nodes").data().size(), _service->catalogue().nodes().size());
    }
};

QTEST_GUILESS_MAIN(DevserviceControlTest)
#include "test_devservice_control.moc"

// Bad and hostile input: every refusal is a clear answer, and the service stays up.

#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devservice_test_support.h"

#include "backend_api.h"

using namespace devtest;

namespace {

// Requests the client really sends, as seeds for the mutations below.
const std::vector<std::pair<std::string, std::string>> seedRequests = {
    {"/api/v1/login",
     R"({"account":"a@example.org","account_key":"0123456789abcdef0123456789abcdef","account_type":"email","platform":"Windows","device_id":"d"})"},
    {"/api/v1/login", R"({"account":"u","account_key":"u","account_type":"APPLE_UID","platform":"Windows","device_id":"u"})"},
    {"/api/v1/device_code", R"({"email":"a@example.org"})"},
    {"/api/v1/device_code", R"({"phone":"+86 138 0000 0000"})"},
    {"/api/v1/auth/user/bind",
     R"({"account":"a@example.org","account_key":"0123456789abcdef0123456789abcdef","account_type":"email","code":"123456"})"},
    {"/api/v1/forget",
     R"({"account":"a@example.org","account_key":"0123456789abcdef0123456789abcdef","account_type":"email","code":"123456"})"},
    {"/api/v1/apple_login", R"({"code":"c","email":null,"bind_user_id":""})"},
    {"/_control/faults", R"({"listener":"ipApi","path":"/json","status":500,"times":1})"},
    {"/_control/settings", R"({"country":"CN","remote_config":[{"name":"show_server_msg","val":" "}]})"},
    {"/_control/account", R"({"account":"u","net_speed":20,"expiration_at":"2030-01-31T00:00:00Z"})"},
};

// Applies one to eight random edits to its own copy of the text. All choices come from the
// generator passed in and are reduced with %, so the same seed gives the same texts on each run.
// Changing the number or order of the draws changes all later cases.
std::string mutate(std::string text, std::mt19937 &random)
{
    static const std::string alphabet = "{}[]\":,\\0123456789abcdefnulltrue \x00\xff\xc3\x28-+eE.";
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the length, which is valid for inserting at the end. For "abc" it
        // is 0 to 3; at 3 an insert appends, while delete and flip do nothing.
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
        case 0: // insert
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
            break;
        case 1: // delete
            // erase() accepts a count that runs past the end and stops there, so only the start
            // needs a check.
            if (!text.empty() && at < text.size())
                text.erase(at, 1 + random() % 4);
            break;
        case 2: // flip
            if (at < text.size())
                text[at] = static_cast<char>(random() % 256);
            break;
        default: // duplicate a slice
            if (!text.empty()) {
                // The slice has 0 to 15 bytes and is cut short at the end of the text. substr()
                // makes a copy, so inserting into the same string is fine.
                const size_t from = random() % text.size();
                text.insert(at, text.substr(from, random() % 16));
            }
            break;
        }
    }
    return text;
}

// An answer is well-formed when it is a JSON envelope with an integer code and a text message.
bool isEnvelope(const std::string &body)
{
    // Text that is not JSON gives a discarded value, which is not an object, so the test below is
    // false without an exception.
    const Json json = Json::parse(body, nullptr, false);
    // The order matters: contains() has to come before at(), which throws on a missing key.
    return json.is_object() && json.contains("code") && json.at("code").is_number_integer() && json.contains("message")
        && json.at("message").is_string();
}

} // namespace

// The tests send bad input at three depths: raw bytes on a socket, HTTP requests with bad bodies,
// and request objects passed straight to the route handlers. Most of them finish with an ordinary
// request to the running service, because a correct refusal is worth little if the service stops
// after it. The in-process route table is built on first use from the accounts, catalogue and
// settings of the same service that listens on _port.
class DevserviceHostileInputTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<devservice::DevService> _service;
    int _port = 0;

    // Sends raw bytes and reads the answer's status line. Without an expected answer
    // the sending side is closed, so the service sees the end at once and hangs up.
    // (With it, the socket stays open: a half-closed peer gets no answer from the
    // HTTP layer, which takes it for gone.)
    std::string rawExchange(const QByteArray &bytes, bool expectAnswer)
    {
        // A plain socket is used because an HTTP client would not send requests as broken as
        // these.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(_port));
        const timeval limit{10, 0}; // a safety net only: the service answers or hangs up at once
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        // The text stays empty when the connection fails, the service hangs up or ten seconds pass
        // without data. The caller cannot tell these apart, so it checks separately that the
        // service still answers.
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
            ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
            if (!expectAnswer)
                ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            ssize_t n = 0;
            // One recv() may return only part of the line, so reading goes on until its end is
            // found. More than the status line may be returned; the caller looks only at the
            // start.
            while (answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        return answer;
    }

private slots:
    void init()
    {
        _service = startService();
        QVERIFY(_service);
        _port = _service->ports().backend;
    }

    void cleanup()
    {
        // The order follows what was built from what: first the table with its handlers, then the
        // API object that added them, and last the service whose accounts, catalogue and settings
        // that object was given.
        _table.reset();
        _backend.reset();
        _service.reset();
    }

    void badBodiesGetClearRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("fragment");
        // A well-formed account key, so that the rows using it fail for the reason they name.
        const QByteArray key = "0123456789abcdef0123456789abcdef";
        // In these rows 1000 means that the body is not a usable JSON object, 1001 a missing
        // field, 1002 a field of the wrong type and 1003 a value that is not accepted.
        QTest::newRow("empty") << "/api/v1/login" << QByteArray() << 1000 << "empty";
        QTest::newRow("not json") << "/api/v1/login" << QByteArray("account=a") << 1000 << "not valid JSON";
        QTest::newRow("list") << "/api/v1/login" << QByteArray("[]") << 1000 << "JSON object";
        QTest::newRow("text") << "/api/v1/device_code" << QByteArray("\"a@b.c\"") << 1000 << "JSON object";
        QTest::newRow("truncated") << "/api/v1/login" << QByteArray("{\"account\":\"a") << 1000 << "not valid JSON";
        // The brackets are never closed, so "nested" in the message shows that depth is refused
        // ahead of the syntax error.
        QTest::newRow("deep nesting") << "/api/v1/login" << QByteArray(5000, '[') << 1000 << "nested";
        // The outer object and the 40 braces make 41 levels. The limit therefore applies inside a
        // field too, not just to a body made of brackets alone.
        QTest::newRow("deep in a field") << "/api/v1/login"
                                         << QByteArray("{\"account\":") + QByteArray(40, '{') + QByteArray(40, '}') + "}"
                                         << 1000 << "nested";
        // The bytes 0xff and 0xfe cannot occur in UTF-8, so the body is refused as invalid JSON
        // before any field is looked at.
        QTest::newRow("malformed utf-8") << "/api/v1/login" << QByteArray("{\"account\":\"\xff\xfe\"}") << 1000
                                         << "not valid JSON";
        QTest::newRow("missing account") << "/api/v1/login"
                                         << QByteArray(R"({"account_key":"k","account_type":"APPLE_UID"})") << 1001
                                         << "\"account\"";
        // A null field counts as missing, so the code is 1001 and not 1002 for a wrong type.
        QTest::newRow("account null") << "/api/v1/login"
                                      << QByteArray(R"({"account":null,"account_key":"k","account_type":"APPLE_UID"})")
                                      << 1001 << "\"account\"";
        QTest::newRow("account number") << "/api/v1/login"
                                        << QByteArray(R"({"account":7,"account_key":"k","account_type":"APPLE_UID"})")
                                        << 1002 << "\"account\" must be a string";
        QTest::newRow("device_id object") << "/api/v1/login"
                                          << QByteArray(R"({"account":"u","account_key":"u","account_type":"APPLE_UID","device_id":{}})")
                                          << 1002 << "\"device_id\"";
        QTest::newRow("unknown type") << "/api/v1/login"
                                      << QByteArray(R"({"account":"u","account_key":"u","account_type":"qq"})") << 1003
                                      << "\"account_type\"";
        QTest::newRow("empty account") << "/api/v1/login"
                                       << QByteArray(R"({"account":"","account_key":"u","account_type":"APPLE_UID"})")
                                       << 1003 << "must not be empty";
        QTest::newRow("account too long")
            << "/api/v1/login"
            << QByteArray("{\"account\":\"") + QByteArray(300, 'a') + "\",\"account_key\":\"u\",\"account_type\":\"APPLE_UID\"}"
            << 1003 << "longer than";
        // Only the case of the letters is wrong; the length and the digits are those of the valid
        // key.
        QTest::newRow("uppercase digest") << "/api/v1/login"
                                          << QByteArray("{\"account\":\"a@b.cn\",\"account_type\":\"email\",\"account_key\":\"")
                + key.toUpper() + "\"}" << 1003 << "account_key";
        QTest::newRow("email without @") << "/api/v1/login"
                                         << QByteArray("{\"account\":\"ab.cn\",\"account_type\":\"email\",\"account_key\":\"") + key
                + "\"}" << 1003 << "e-mail";
        // The message is the same as in the next row, but the code differs: with neither field
        // something is missing, with both the values are not accepted.
        QTest::newRow("code: neither") << "/api/v1/device_code" << QByteArray("{}") << 1001 << "exactly one";
        QTest::newRow("code: both") << "/api/v1/device_code" << QByteArray(R"({"email":"a@b.cn","phone":"123456789"})")
                                    << 1003 << "exactly one";
        QTest::newRow("code: phone letters") << "/api/v1/device_code" << QByteArray(R"({"phone":"call me"})") << 1003
                                             << "phone";
        QTest::newRow("forget device type")
            << "/api/v1/forget"
            << QByteArray(R"({"account":"u","account_key":"u","account_type":"APPLE_UID","code":"1"})") << 1003
            << "\"account_type\"";
        // The body is not JSON, yet the answer is 1400 instead of 1000, so the session is checked
        // before the body is parsed. The empty fragment is found in whatever message comes back.
        QTest::newRow("bind checks session first") << "/api/v1/auth/user/bind" << QByteArray("garbage") << 1400 << "";
        QTest::newRow("apple code missing") << "/api/v1/apple_login" << QByteArray("{}") << 1001 << "\"code\"";
        QTest::newRow("control: expiry beyond the clock")
            << "/_control/account" << QByteArray(R"({"account":"x","expiration_at":"3015-01-01T00:00:00Z"})") << 1003
            << "expiration_at";
        // The number is the largest unsigned 64-bit value. It does not fit a signed 64-bit integer
        // and must be refused instead of wrapping to -1.
        QTest::newRow("control: unsigned beyond range")
            << "/_control/account" << QByteArray(R"({"account":"x","net_speed":18446744073709551615})") << 1003
            << "net_speed";
    }

    void badBodiesGetClearRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, fragment);
        const Reply reply = request(_port, "POST", path.toStdString(), body.toStdString());
        // Refusals of the content travel as HTTP 200 with the error in the envelope. Only the
        // cases in refusalsAtTheHttpLevel() change the HTTP status.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), code);
        QVERIFY2(QString::fromStdString(reply.message()).contains(fragment), reply.message().c_str());
        QVERIFY(reply.json.at("data").is_null());
    }

    void refusalsAtTheHttpLevel_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("envelope");
        // 70 * 1024 is 71680 bytes of '{'. The 413 shows that the size is refused before the
        // content is parsed, which would have given 200 with code 1000.
        QTest::newRow("oversized body") << "POST" << "/api/v1/login" << 70 * 1024 << 413 << true;
        QTest::newRow("unknown api path") << "GET" << "/api/v9/anything" << 0 << 404 << true;
        QTest::newRow("wrong method") << "GET" << "/api/v1/login" << 0 << 405 << true;
        QTest::newRow("put on a get route") << "PUT" << "/api/v2/config" << 2 << 405 << true;
        QTest::newRow("unknown control path") << "GET" << "/_control/nothing" << 0 << 404 << true;
        // Outside the API and control paths a 404 is an ordinary page, so no envelope is expected.
        QTest::newRow("unknown page") << "GET" << "/no-such-page" << 0 << 404 << false;
    }

    void refusalsAtTheHttpLevel()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, bodyBytes);
        QFETCH(int, status);
        QFETCH(bool, envelope);
        const Reply reply = request(_port, method.toStdString(), path.toStdString(), std::string(bodyBytes, '{'));
        QCOMPARE(reply.status, status);
        QCOMPARE(isEnvelope(reply.body), envelope);
        // For these refusals the code inside the envelope repeats the HTTP status.
        if (envelope)
            QCOMPARE(reply.code(), status);
        QCOMPARE(get(_port, "/generate_204").status, 204);
    }

    void malformedRequestsDoNotStopTheService_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("answer"); // the start of the status line, or "" for a silent hang-up
        QTest::newRow("garbage line") << QByteArray("GARBAGE\r\n\r\n") << "HTTP/1.1 400";
        // The size is passed explicitly because the first byte is zero; without it the text would
        // be taken as empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80\r\n\r\n", 8) << "";
        QTest::newRow("negative length") << QByteArray("POST /api/v1/login HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << "";
        // The number has 20 digits and is larger than an unsigned 64-bit value can hold.
        QTest::newRow("huge length") << QByteArray("POST /api/v1/login HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") << "";
        QTest::newRow("long header") << QByteArray("GET /api/v2/config HTTP/1.1\r\nX-A: ") + QByteArray(20000, 'a')
                + "\r\n\r\n" << "";
        QTest::newRow("long path") << QByteArray("GET /") + QByteArray(20000, 'p') + " HTTP/1.1\r\n\r\n" << "HTTP/1.1 414";
        // "zz" stands where the hexadecimal size of the first chunk belongs.
        QTest::newRow("bad chunking") << QByteArray("POST /api/v1/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << "";
        // The request line itself is well-formed and the odd bytes appear only after decoding, so
        // it reaches the routes and gets an ordinary 404.
        QTest::newRow("control characters in path") << QByteArray("GET /api/%00%ff%0a HTTP/1.1\r\n\r\n") << "HTTP/1.1 404";
    }

    void malformedRequestsDoNotStopTheService()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, answer);
        // The socket stays open for sending only in rows that name an expected status line.
        const std::string reply = rawExchange(bytes, !answer.isEmpty());
        QVERIFY2(QString::fromStdString(reply).startsWith(answer), reply.substr(0, 80).c_str());
        // An empty expected text matches any reply, so for those rows these two requests carry the
        // check: one for the listener itself and one for the backend's API.
        QCOMPARE(get(_port, "/generate_204").status, 204);
        QCOMPARE(get(_port, "/api/v2/config").code(), 0);
    }

    // Seeded mutations of real request bodies through every backend and control
    // route, in-process: each answer must be a well-formed envelope.
    void mutatedBodiesAlwaysGetAnEnvelope()
    {
        // The seed is fixed and std::mt19937 gives the same numbers on each platform, so a body
        // that fails once fails again on the next run.
        std::mt19937 random(20240611);
        int answered = 0;
        for (int round = 0; round < 3000; ++round) {
            const auto &[path, seed] = seedRequests[random() % seedRequests.size()];
            devservice::ApiRequest request;
            request.method = "POST";
            request.path = path;
            request.body = mutate(seed, random);
            request.headers = {{"Authorization", std::string(64, 'f')}, {"Content-Language", "zh_CN"}};
            const Reply reply = toReplyOf(request);
            // Refused or accepted, a body must lead to HTTP 200. A path without a route would get
            // a 404 from the fallback and fail here, so each seed path needs a POST route. The
            // failing body is printed as the message.
            QVERIFY2(reply.status == 200 && isEnvelope(reply.body), request.body.c_str());
            ++answered;
        }
        QCOMPARE(answered, 3000);
        QCOMPARE(get(_port, "/generate_204").status, 204);
    }

    // A smaller share of the same over real HTTP, to include the HTTP layer.
    void mutatedBodiesOverHttp()
    {
        // Another seed, so these rounds are not just the first cases of the in-process test again.
        std::mt19937 random(77);
        for (int round = 0; round < 150; ++round) {
            const auto &[path, seed] = seedRequests[random() % seedRequests.size()];
            const Reply reply = request(_port, "POST", path, mutate(seed, random));
            QCOMPARE(reply.status, 200);
            QVERIFY(isEnvelope(reply.body));
        }
    }

private:
    // Does by hand what a listener would do: it finds the route, runs its handler through
    // runGuarded(), and uses the table's fallback when find() returns null. The result is put into
    // a Reply so that the checks are the same as for answers over HTTP. The content type is left
    // unset.
    Reply toReplyOf(const devservice::ApiRequest &request)
    {
        const auto *route = routeTable().find(request.method, request.path);
        const devservice::HttpAnswer answer = route ? devservice::runGuarded(route->handler, request)
                                                    : routeTable().fallback(request, 404);
        Reply reply;
        reply.status = answer.status;
        reply.body = answer.body;
        reply.json = Json::parse(answer.body, nullptr, false);
        return reply;
    }

    // The backend and control routes of an in-process service, without sockets.
    const devservice::RouteTable &routeTable()
    {
        // Built at most once per test, on the first call. cleanup() drops it, so the next test
        // gets a table that belongs to its own service.
        if (!_table) {
            _table = std::make_unique<devservice::RouteTable>();
            _backend = std::make_unique<devservice::BackendApi>(_service->accounts(), _service->catalogue(),
                                                                _service->settings(), _log, "plover-dz-ambitrex-quiltwing-bus");
            // Both sets of routes go into one table, so seeds for the backend and for the control
            // paths are found in the same way.
            _backend->addRoutes(*_table);
            _service->control().addRoutes(*_table);
        }
        return *_table;
    }

    // Declared before _backend, which is built with it. Members are destroyed in reverse order, so
    // the log is still there when _backend goes.
    devservice::ServiceLog _log{devservice::ServiceLog::Verbosity::silent};
    std::unique_ptr<devservice::BackendApi> _backend;
    std::unique_ptr<devservice::RouteTable> _table;
};

QTEST_GUILESS_MAIN(DevserviceHostileInputTest)
#include "test_devservice_hostile_input.moc"

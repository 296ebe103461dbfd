// The backend client against a loopback fake: envelopes, failures, headers, limits,
// TLS and the endpoint catalogue.
#include "logic/backend/api.h"
#include "client_world.h"
#include "fake_backend.h"
#include "loopback.h"
#include "raw_capture.h"
#include "logic/translation/all_translations.h"

#include <QRegularExpression>
#include <httplib.h>

using Json = nlohmann::ordered_json;

namespace {

// The body goes through std::string with its length, so zero bytes and wrong UTF-8 reach the
// client unchanged.
CannedReply reply(int status, QByteArray body, std::string contentType = "application/json")
{
    CannedReply r;
    r.status = status;
    r.body = body.toStdString();
    r.contentType = std::move(contentType);
    return r;
}

} // namespace

// Each test starts with its own FakeBackend and a ClientWorld built on its address. A test sets
// canned replies, awaits a client call, then checks the returned envelope, the last toast or the
// backend's journal of requests. Code 99999 marks the client's own failure envelope; other codes
// come from the reply. The HttpUtils instance is shared, so a test that moves the base URL must
// set it back before it uses the backend again.
class TestBackendHttp : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ClientWorld> world;

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        world = std::make_unique<ClientWorld>(backend->apiBase(), false);
    }

    void cleanup()
    {
        // Replies still held, as in timeOut(), are let go first. The world goes before the backend
        // because it was built on the backend's address.
        backend->releaseHeld();
        world.reset();
        backend.reset();
    }

    // Each row gives a reply and the envelope expected from it. An accepted status with a readable
    // JSON object passes its own code through; anything else ends as 99999. In the 99999 rows the
    // message column is not compared, and the data must be null.
    void envelopes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");

        const QString json = QStringLiteral("application/json");
        QTest::newRow("success with object") << 200 << QByteArray(R"({"code":0,"data":{"a":1}})") << json << 0 << ""
                                             << QByteArray(R"({"a":1})");
        QTest::newRow("no code is success") << 200 << QByteArray(R"({"data":1})") << json << 0 << "" << QByteArray("1");
        // A refusal is still a valid answer: code 1001 and its message reach the caller, and the
        // missing data reads as null.
        QTest::newRow("refusal passes") << 200 << QByteArray(R"({"code":1001,"message":"no"})") << json << 1001 << "no"
                                        << QByteArray("null");
        QTest::newRow("201 accepted") << 201 << QByteArray(R"({"code":0,"data":[1]})") << json << 0 << ""
                                      << QByteArray("[1]");
        // The body decides, not the declared type: valid JSON under text/plain is still read.
        QTest::newRow("JSON sent as text") << 200 << QByteArray(R"({"code":0,"data":"x"})") << "text/plain" << 0 << ""
                                           << QByteArray("\"x\"");
        // The text "0" is not converted to the number 0, so the envelope counts as unreadable.
        QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"0"})") << json << 99999 << "" << QByteArray("null");
        QTest::newRow("message as number") << 200 << QByteArray(R"({"message":1})") << json << 99999 << ""
                                           << QByteArray("null");
        QTest::newRow("list") << 200 << QByteArray("[1,2]") << json << 99999 << "" << QByteArray("null");
        QTest::newRow("plain page") << 200 << QByteArray("<html>hi</html>") << "text/html" << 99999 << ""
                                    << QByteArray("null");
        QTest::newRow("empty 200") << 200 << QByteArray() << json << 99999 << "" << QByteArray("null");
        // A success status alone is not enough: without a body there is no envelope to read, so
        // 204 fails as the empty 200 does.
        QTest::newRow("204") << 204 << QByteArray() << json << 99999 << "" << QByteArray("null");
        // The code 0 in the body cannot turn a rejected status into a success.
        QTest::newRow("404") << 404 << QByteArray(R"({"code":0})") << json << 99999 << "" << QByteArray("null");
        QTest::newRow("500") << 500 << QByteArray(R"({"code":0})") << json << 99999 << "" << QByteArray("null");
        QTest::newRow("1507 inside a rejected status") << 500 << QByteArray(R"({"code":1507,"message":"M"})") << json
                                                       << 99999 << "" << QByteArray("null");
        // The brackets balance and the code is 0, so only the nesting of 50,000 levels can cause
        // the refusal.
        QTest::newRow("deep nesting") << 200
                                      << (QByteArray(R"({"code":0,"data":)") + QByteArray(50000, '[') +
                                          QByteArray(50000, ']') + "}")
                                      << json << 99999 << "" << QByteArray("null");
        // Byte c3 opens a two-byte sequence, but 28 is a plain "(" and cannot continue it.
        QTest::newRow("wrong UTF-8") << 200 << QByteArray("{\"code\":0,\"message\":\"\xc3\x28\"}") << json << 99999
                                     << "" << QByteArray("null");
    }

    void envelopes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);

        backend->setReply("GET", "/probe", reply(status, body, contentType.toStdString()));

        const BaseResponse r = await(HttpUtils::getInstance()->get(QStringLiteral("/probe")));
        QCOMPARE(r.code, code);
        // The message is left out for 99999 because the failure envelope can carry text from an
        // earlier failure, as failedPostMessage() shows. Data is compared as compact JSON text, so
        // key order counts too.
        if (code != 99999) {
            QCOMPARE(r.message, message);
            QCOMPARE(QByteArray::fromStdString(r.data.dump()), data);
        } else {
            QVERIFY(r.data.is_null());
        }
    }

    // The steps build on each other: "oops" from the first reply is what the next two failures are
    // expected to return. Reordering them, or adding a failure with a text body between them,
    // changes the expected messages.
    void failedPostMessage()
    {
        auto *http = HttpUtils::getInstance();
        backend->setReply("POST", "/oops", reply(500, "oops", "text/plain"));
        BaseResponse r = await(http->post(QStringLiteral("/oops"), Json{{"a", 1}}));
        QCOMPARE(r.code, 99999);
        QCOMPARE(r.message, QStringLiteral("oops"));

        // A following failure without a reply returns the same envelope, message kept.
        http->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedLoopbackPort()));
        // Nothing listens on the closed port, so there is no reply body from which a new message
        // could be taken.
        r = await(http->get(QStringLiteral("/v2/config")));
        QCOMPARE(r.code, 99999);
        QCOMPARE(r.message, QStringLiteral("oops"));
        // The next replies are set on the fake backend, so the client must point there again.
        http->setBaseUrl(backend->apiBase());

        // A JSON object body leaves it unchanged; a JSON text is taken as text.
        backend->setReply("POST", "/object", reply(500, R"({"code":5,"message":"ignored"})"));
        QCOMPARE(await(http->post(QStringLiteral("/object"))).message, QStringLiteral("oops"));
        // The body is a JSON string, so its quotes are removed: the message is the bare words.
        backend->setReply("POST", "/quoted", reply(502, R"("down for maintenance")"));
        QCOMPARE(await(http->post(QStringLiteral("/quoted"))).message, QStringLiteral("down for maintenance"));

        // A huge error page is cut to a readable length.
        backend->setReply("POST", "/page", reply(503, QByteArray(300000, 'x'), "text/html"));
        // The 300,000 characters must come back as exactly the maximum length; a shorter cut fails
        // as well.
        QCOMPARE(await(http->post(QStringLiteral("/page"))).message.size(), HttpUtils::maxFailureMessageLength);
        QCOMPARE(http->failureEnvelope().code, 99999);
    }

    // Sends code 1507 twice, first with status 500 and then with 200. Only the second may set
    // limitLoginDone() on the controller; the first is an ordinary failure, and the code inside it
    // is ignored.
    void forcedLogoutOnlyWithAcceptedStatus()
    {
        auto *controller = world->makeController();
        backend->setReply("GET", "/v2/config", reply(500, R"({"code":1507,"message":"M"})"));
        QCOMPARE(await(CommonRequest::getConfig()).code, 99999);
        // Gives work started by the reply time to run, since the two checks below prove an absence
        // and would pass too early.
        SETTLE();
        QVERIFY(!controller->limitLoginDone());
        QCOMPARE(backend->requestsTo("/v1/auth/logout/1").size(), 0u);

        backend->setReply("GET", "/v2/config", reply(200, R"({"code":1507,"message":"M"})"));
        const BaseResponse r = await(CommonRequest::getConfig());
        QCOMPARE(r.code, 1507);
        QCOMPARE(r.message, QStringLiteral("M"));
        // The forced logout comes in addition to the normal result: the caller still receives 1507
        // and its message.
        QVERIFY(controller->limitLoginDone());
    }

    // The target would answer with code 0, so a client that followed the redirect would report
    // success. The journal check also rules out a request that was followed and then dropped.
    void redirectIsAFailure()
    {
        backend->setReply("GET", "/elsewhere", reply(200, R"({"code":0})"));
        CannedReply moved = reply(302, "");
        moved.headers = {{"Location", backend->apiBase().toStdString() + "/elsewhere"}};
        backend->setReply("GET", "/moved", moved);
        QCOMPARE(await(HttpUtils::getInstance()->get(QStringLiteral("/moved"))).code, 99999);
        QCOMPARE(backend->requestsTo("/elsewhere").size(), 0u);
    }

    void replySizeLimit()
    {
        // The wrapping adds 20 bytes around the filler: a size of 1024 * 1024 gives a body of
        // 1,048,596 bytes, and the oversized reply is 21 bytes over the limit.
        const auto envelope = [](qint64 size) {
            return QByteArray(R"({"code":0,"data":")") + QByteArray(size, 'x') + QByteArray(R"("})");
        };
        // Not compressed on the way, so the size limit sees the real size.
        backend->setReply("GET", "/big", reply(200, envelope(HttpUtils::maxReplyBytes + 1), "application/octet-stream"));
        QCOMPARE(await(HttpUtils::getInstance()->get(QStringLiteral("/big"))).code, 99999);
        // The counterpart to the refusal above: a reply of about one megabyte, sent with the same
        // content type, must still be read, so the type cannot be the cause.
        backend->setReply("GET", "/fits", reply(200, envelope(1024 * 1024), "application/octet-stream"));
        QCOMPARE(await(HttpUtils::getInstance()->get(QStringLiteral("/fits"))).code, 0);
    }

    // A held reply keeps the request open until the client's own limit ends it. GET and POST are
    // both tried, and each must show an error toast besides returning 99999.
    void timeOut()
    {
        // Shortened before the first request so that each wait ends after about 300 milliseconds.
        // current() returns a reference, so the assignment changes the shared object.
        Timeouts::current().backendTransfer = std::chrono::milliseconds(300);
        CannedReply silent = reply(200, R"({"code":0})");
        silent.hold = true;
        backend->setReply("GET", "/slow", silent);
        backend->setReply("POST", "/slow", silent);

        world->forgetToasts();
        QCOMPARE(await(HttpUtils::getInstance()->get(QStringLiteral("/slow"))).code, 99999);
        QCOMPARE(world->lastToast().kind, ToastRequest::Kind::Error);
        QCOMPARE(world->lastToast().text, translate(QStringLiteral("Network error, please try again")));

        // Cleared again, or the toast left by the GET would satisfy the check for the POST.
        world->forgetToasts();
        QCOMPARE(await(HttpUtils::getInstance()->post(QStringLiteral("/slow"), Json::object())).code, 99999);
        QCOMPARE(world->lastToast().kind, ToastRequest::Kind::Error);
    }

    // Covers an answer, a rejected status and a refused connection. In all three the last toast
    // must be a Dismiss, in contrast to timeOut(), where it is an Error.
    void overlayDismissedOnAnswersAndErrors()
    {
        world->forgetToasts();
        await(CommonRequest::getVersion());
        QCOMPARE(world->lastToast().kind, ToastRequest::Kind::Dismiss);

        backend->setReply("GET", "/v2/config", reply(500, "no"));
        world->forgetToasts();
        QCOMPARE(await(CommonRequest::getConfig()).code, 99999);
        QCOMPARE(world->lastToast().kind, ToastRequest::Kind::Dismiss); // no time-out, no toast

        // The closed port makes the connection fail at once, which is a network error but not a
        // time-out.
        HttpUtils::getInstance()->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedLoopbackPort()));
        world->forgetToasts();
        QCOMPARE(await(CommonRequest::getConfig()).code, 99999);
        QCOMPARE(world->lastToast().kind, ToastRequest::Kind::Dismiss);
    }

    // Uses a second fake backend with a self-signed certificate. The client must fail with 99999
    // and no request may reach the journal, which shows that the refusal happens before any header
    // or body is sent.
    void selfSignedCertificateIsRefused()
    {
        FakeBackend tls(FakeBackend::Scheme::HttpsSelfSigned);
        HttpUtils::getInstance()->setBaseUrl(tls.apiBase());
        QCOMPARE(await(CommonRequest::getVersion()).code, 99999);
        QVERIFY(tls.journal().empty()); // nothing got past the handshake

        // The server itself works: a client that skips verification gets its answer.
        httplib::SSLClient unchecked("127.0.0.1", tls.port());
        // Verification is off only for this separate control client on the loopback address; the
        // client under test keeps its own checks.
        unchecked.enable_server_certificate_verification(false);
        const auto answer = unchecked.Get("/api/v1/version/Windows");
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        // One entry now proves that the journal does record requests, so its being empty earlier
        // means something.
        QCOMPARE(tls.journal().size(), 1u);
    }

    // Reads the first request as raw bytes to tell an empty header from a missing one, then goes
    // back to the fake backend for the later requests.
    void headersWithoutSession()
    {
        // Looked at on the wire: a header with an empty value is still a header.
        RawCapture wire;
        HttpUtils::getInstance()->setBaseUrl(wire.apiBase());
        QCOMPARE(await(CommonRequest::getVersion()).code, 0);
        QCOMPARE(wire.requests.size(), 1);
        const QList<QByteArray> lines = wire.requests[0].split('\n');
        // Finds a header whatever its case and returns the whole line, or an empty array when it
        // is absent. Splitting at the line feed leaves a carriage return, which trimmed() removes
        // along with the space after an empty value; that is why the device header is expected as
        // "X-Device-Id:".
        const auto line = [&lines](const QByteArray &name) -> QByteArray {
            for (const QByteArray &l : lines) {
                if (l.toLower().startsWith(name.toLower() + ':'))
                    return l.trimmed();
            }
            return {};
        };
        QCOMPARE(line("X-Device-Id"), QByteArray("X-Device-Id:")); // present, empty: nothing generated yet
        QCOMPARE(line("X-CLIENT-PLATFORM"), QByteArray("X-CLIENT-PLATFORM: Windows"));
        QVERIFY(line("Content-Type").startsWith("Content-Type: application/json"));
        QCOMPARE(line("Authorization"), QByteArray());
        QCOMPARE(line("Content-Language"), QByteArray());
        QCOMPARE(line("Cookie"), QByteArray());
        QCOMPARE(line("X-CLIENT-VERSION"), QByteArray());
        // The checks that follow read the fake backend's journal, so requests have to go there
        // again.
        HttpUtils::getInstance()->setBaseUrl(backend->apiBase());

        // The identifier generated in the background meanwhile goes out from now on.
        QTRY_VERIFY(!DeviceUtil::getDeviceIdFromCache().isEmpty());
        await(CommonRequest::getVersion());
        QCOMPARE(backend->journal().back().header("X-Device-Id"), DeviceUtil::getDeviceIdFromCache().toStdString());

        // An empty "lan" adds neither language header.
        await(SpUtil::setData(QStringLiteral("lan"), QString()));
        await(CommonRequest::getVersion());
        QVERIFY(!backend->journal().back().hasHeader("Content-Language"));
        QVERIFY(!backend->journal().back().hasHeader("Cookie"));
    }

    // Token, language and version are each awaited into place before the request, because the
    // headers are built from them. The token is sent bare, with no scheme word before it, and the
    // language appears twice: in Content-Language and in the cookie.
    void headersWithSession()
    {
        auto *controller = world->makeController();
        LoginInfo info;
        info.token = QStringLiteral("token-abcdef-123456");
        await(controller->setLogin(info));
        await(SpUtil::setData(QStringLiteral("lan"), QStringLiteral("ja_JP")));
        await(SpUtil::setData(QStringLiteral("version"), QStringLiteral("2.1.0")));

        await(CommonRequest::getConfig());
        const RecordedRequest r = backend->journal().back();
        QCOMPARE(r.header("Authorization"), std::string("token-abcdef-123456"));
        QCOMPARE(r.header("Content-Language"), std::string("ja_JP"));
        QCOMPARE(r.header("Cookie"), std::string("i18n=ja_JP; dark_mode=1"));
        QCOMPARE(r.header("X-CLIENT-VERSION"), std::string("2.1.0"));
        QCOMPARE(r.header("X-CLIENT-PLATFORM"), std::string("Windows"));
    }

    // Runs the interceptor on a bare request without any network. The lists are compared element
    // by element, so both the set of headers and their order are fixed. X-CLIENT-PLATFORM is not
    // among them, so that header, seen in the other tests, is added elsewhere.
    void headerOrder()
    {
        auto *controller = world->makeController();
        LoginInfo info;
        info.token = QStringLiteral("token-abcdef-123456");
        await(controller->setLogin(info));
        await(SpUtil::setData(QStringLiteral("lan"), QStringLiteral("zh_CN")));
        await(SpUtil::setData(QStringLiteral("version"), QStringLiteral("1.0.0")));
        QNetworkRequest request;
        LogsInterceptors().onRequest(request);
        const QList<QByteArray> expected = {"Authorization", "Content-Language", "Cookie", "X-CLIENT-VERSION",
                                            "X-Device-Id"};
        QCOMPARE(request.rawHeaderList(), expected);
    }

    // Each row names a call and the exact request it must cause. An empty body column means that
    // nothing is sent. Bodies are compared as bytes, so their key order and spacing matter.
    void endpoints_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("logout") << "logout" << "POST" << "/v1/auth/logout/1" << QByteArray();
        QTest::newRow("user") << "getUserInfo" << "GET" << "/v1/auth/user" << QByteArray();
        QTest::newRow("device code") << "sendDeviceCode" << "POST" << "/v1/device_code"
                                     << QByteArray(R"({"email":"a@b.c"})");
        QTest::newRow("forget") << "forget" << "POST" << "/v1/forget"
                                << QByteArray(R"({"account":"a@b.c","account_key":"k","account_type":"email","code":"1"})");
        // The null email and the empty bind_user_id must go out as they are, not be left out.
        QTest::newRow("apple") << "appleLogin" << "POST" << "/v1/apple_login"
                               << QByteArray(R"({"code":"c","email":null,"bind_user_id":""})");
        QTest::newRow("config") << "getConfig" << "GET" << "/v2/config" << QByteArray();
        QTest::newRow("version") << "getVersion" << "GET" << "/v1/version/Windows" << QByteArray();
        QTest::newRow("config path") << "getConfigPath" << "POST" << "/v1/auth/get_config" << QByteArray();
        QTest::newRow("proxy list") << "getProxyList" << "GET" << "/v2/proxy_all" << QByteArray();
    }

    void endpoints()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const Json sent = body.isEmpty() ? Json() : Json::parse(body.toStdString());
        // Maps the name in a row to its call, since a data row holds only values. A new row needs
        // an entry here, or at() throws. Each call gets its own copy of the body.
        const std::map<QString, std::function<QCoro::Task<BaseResponse>()>> calls = {
            {"logout", [] { return UserRequest::logout(); }},
            {"getUserInfo", [] { return UserRequest::getUserInfo(); }},
            {"sendDeviceCode", [sent] { return UserRequest::sendDeviceCode(sent); }},
            {"forget", [sent] { return UserRequest::forget(sent); }},
            {"appleLogin", [sent] { return UserRequest::appleLogin(sent); }},
            {"getConfig", [] { return CommonRequest::getConfig(); }},
            {"getVersion", [] { return CommonRequest::getVersion(); }},
            {"getConfigPath", [] { return CommonRequest::getConfigPath(); }},
            {"getProxyList", [] { return ProxyRequest::getProxyList(); }},
        };
        await(calls.at(operation)());
        const auto journal = backend->journal();
        // Exactly one request: none of these calls may cause a second one, such as a retry or a
        // logout.
        QCOMPARE(journal.size(), 1u);
        QCOMPARE(QString::fromStdString(journal[0].method), method);
        QCOMPARE(QString::fromStdString(journal[0].path), path);
        QCOMPARE(QByteArray::fromStdString(journal[0].body), body);
    }

    // With a session present, login() first logs out and then sends the login. The logout must
    // still carry the old token, so it has to go out before the session is cleared.
    void loginCompletesBodyAfterLogOut()
    {
        auto *controller = world->makeController();
        LoginInfo info;
        info.token = QStringLiteral("token-before-login-1");
        await(controller->setLogin(info));
        // Drops whatever was recorded during the setup, so the two entries counted below belong to
        // login() alone.
        backend->clearJournal();

        Json body = {{"account", "a@b.c"}, {"account_key", md5Hex("pw").toStdString()}, {"account_type", "email"}};
        await(UserRequest::login(body));
        const QString id = DeviceUtil::getDeviceIdFromCache();
        QVERIFY(!id.isEmpty());

        const auto journal = backend->journal();
        QCOMPARE(journal.size(), 2u);
        QCOMPARE(journal[0].path, std::string("/v1/auth/logout/1"));
        QCOMPARE(journal[0].body, std::string());
        QCOMPARE(journal[0].header("Authorization"), std::string("token-before-login-1"));
        QCOMPARE(journal[1].path, std::string("/v1/login"));
        // The caller's three keys stay in front, with platform and device_id appended. The JSON
        // type keeps insertion order, so comparing the dumped text checks that order too.
        const Json expected = {{"account", "a@b.c"},           {"account_key", md5Hex("pw").toStdString()},
                               {"account_type", "email"},      {"platform", "Windows"},
                               {"device_id", id.toStdString()}};
        QCOMPARE(QString::fromStdString(journal[1].json().dump()), QString::fromStdString(expected.dump()));
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump())); // completed in place
    }

    // Binding adds the same two fields as login() but keeps the session: the single journal entry
    // shows that no logout came first.
    void bindCompletesBodyWithoutLogOut()
    {
        Json body = {{"account", "a@b.c"}, {"account_key", "k"}, {"account_type", "email"}, {"code", "1234"}};
        await(UserRequest::bindAccount(body));
        const auto journal = backend->journal();
        QCOMPARE(journal.size(), 1u);
        QCOMPARE(journal[0].path, std::string("/v1/auth/user/bind"));
        // The empty default makes a missing key fail the comparison instead of throwing.
        QCOMPARE(journal[0].json().value("platform", ""), std::string("Windows"));
        QCOMPARE(journal[0].json().value("device_id", ""), DeviceUtil::getDeviceIdFromCache().toStdString());
        // The four given keys plus platform and device_id make six, so the caller's object was
        // changed in place.
        QCOMPARE(body.size(), 6u);
    }
};

// Starts a QCoreApplication, which provides the event loop that networking needs, without
// requiring a display.
QTEST_GUILESS_MAIN(TestBackendHttp)
#include "test_backend_http.moc"

/*
 * Drives a real HTTP service inside the test process and offers it as a backend peer. Construction
 * takes the port of a service shared by the whole process and resets its state. After that call()
 * makes one request at a time, and expect() turns an unexpected answer into a test failure or
 * yields its data part. Setup helpers use the public API as a client would, while faults, journal,
 * settings and codes go through the control paths. The peer marks its own requests so that
 * journal() can drop them.
 */
#include "dev_service_peer.h"

#include "dev_service.h"

#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// Marks the peer's own requests on the public API so journal() can leave them out.
const std::string peerMarker = "x-orvane-test-peer";
const std::string apiPrefix = "/api";

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string queryValue(const std::string &text)
{
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The service lives until the process ends; a failed start is tried again by the next peer.
int sharedServicePort()
{
    // Filled only after start() succeeds. When start() fails, the exception leaves this null and
    // destroys the local instance, so the next call begins again with a new one.
    static std::unique_ptr<devservice::DevService> service;
    if (!service) {
        devservice::ServiceOptions options;
        options.portBase = 0;
        options.deviceLimit = DevServicePeer::deviceLimit;
        options.verbosity = devservice::ServiceLog::Verbosity::silent;
        auto started = std::make_unique<devservice::DevService>(options);
        std::string error;
        if (!started->start(error))
            throw std::runtime_error("development service did not start: " + error);
        service = std::move(started);
    }
    return service->ports().backend;
}

} // namespace

int DevServicePeer::Answer::code() const
{
    // A body that is not JSON, is no object or has no integer code gives -1, which matches none of
    // the codes expected here, so expect() reports it.
    return envelope.is_object() && envelope.contains("code") && envelope["code"].is_number_integer()
        ? envelope["code"].get<int>()
        : -1;
}

DevServicePeer::DevServicePeer() : _port(sharedServicePort())
{
    // Accounts, sessions, codes, journal, faults and settings as at start.
    expect("reset", call("POST", "/_control/reset"));
}

DevServicePeer::~DevServicePeer() = default;

QString DevServicePeer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port) + QString::fromStdString(apiPrefix);
}

DevServicePeer::Answer DevServicePeer::call(const std::string &method, const std::string &path, const Json &body,
                                            const std::string &token) const
{
    httplib::Client client("127.0.0.1", _port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    client.set_keep_alive(false);
    httplib::Headers headers{{peerMarker, "1"}};
    if (!token.empty())
        headers.emplace("Authorization", token);
    // A null body, the default, is sent as empty text, not as the word null that dump() would
    // give.
    const std::string text = body.is_null() ? std::string() : body.dump();
    httplib::Result result = method == "GET"      ? client.Get(path, headers)
                           : method == "DELETE" ? client.Delete(path, headers)
                                                : client.Post(path, headers, text, "application/json");
    Answer answer;
    if (result) {
        answer.status = result->status;
        // Parsing without exceptions yields a discarded value for a body such as HTML, so a bad
        // answer stays data for expect() to judge. With no result at all the status stays 0.
        answer.envelope = Json::parse(result->body, nullptr, false);
    }
    return answer;
}

Json DevServicePeer::expect(const std::string &what, const Answer &answer, std::initializer_list<int> codes) const
{
    // Both the HTTP status and the envelope code must match. A missing data field gives null, and
    // so does a failure, because qFail() records it and returns; callers therefore check the type
    // before reading.
    if (answer.status == 200 && std::find(codes.begin(), codes.end(), answer.code()) != codes.end())
        return answer.envelope.contains("data") ? answer.envelope["data"] : Json();
    const std::string failure = "development service: " + what + " answered status " + std::to_string(answer.status)
        + ": " + (answer.envelope.is_discarded() ? std::string("(not JSON)") : answer.envelope.dump());
    QTest::qFail(failure.c_str(), __FILE__, __LINE__);
    return Json();
}

std::vector<RecordedRequest> DevServicePeer::journal() const
{
    const Json entries = expect("journal", call("GET", "/_control/journal?listener=backend"));
    std::vector<RecordedRequest> out;
    if (!entries.is_array())
        return out;
    for (const Json &entry : entries) {
        RecordedRequest request;
        request.method = entry.value("method", "");
        request.path = entry.value("path", "");
        // Turns "/api/v1/login" into "/v1/login", the form the tests compare with. Control paths
        // lack the prefix and stay whole.
        if (request.path.rfind(apiPrefix + "/", 0) == 0)
            request.path.erase(0, apiPrefix.size());
        const Json headers = entry.value("headers", Json::object());
        for (const auto &[name, value] : headers.items())
            request.headers.emplace_back(lowercase(name), value.is_string() ? value.get<std::string>() : std::string());
        request.body = entry.value("body", "");
        if (!request.hasHeader(peerMarker))
            out.push_back(std::move(request));
    }
    return out;
}

void DevServicePeer::clearJournal()
{
    expect("clearing the journal", call("DELETE", "/_control/journal"));
}

void DevServicePeer::forceCode(const std::string &path, int code, std::optional<std::string> message, int count)
{
    if (code == 0 || code == 1503) {
        // Answers with these codes carry a record the fault could not keep.
        QTest::qFail(("a fault cannot force code " + std::to_string(code) + " with the data of the real answer").c_str(),
                     __FILE__, __LINE__);
        return;
    }
    Json answer = {{"code", code}};
    if (message)
        answer["message"] = *message;
    const Json fault = {{"listener", "backend"}, {"path", apiPrefix + path}, {"body", answer.dump()},
                        {"content_type", "application/json"}, {"times", count}};
    expect("fault on " + path, call("POST", "/_control/faults", fault));
}

void DevServicePeer::breakNextAnswer(const std::string &path, Breakage how)
{
    Json fault = {{"listener", "backend"}, {"path", apiPrefix + path}, {"times", 1}};
    // Garbage and ServerError supply a complete substitute answer; Cut supplies none, since the
    // real answer has to be produced before it can be cut off.
    switch (how) {
    case Breakage::Garbage:
        fault["status"] = 200;
        fault["body"] = "<html><body>gateway says hello</body></html>";
        fault["content_type"] = "text/html";
        break;
    case Breakage::Cut:
        fault["truncate"] = true;
        break;
    case Breakage::ServerError:
        fault["status"] = 500;
        fault["body"] = Json{{"code", 500}, {"message", "internal error"}}.dump();
        fault["content_type"] = "application/json";
        break;
    }
    expect("fault on " + path, call("POST", "/_control/faults", fault));
}

std::string DevServicePeer::deviceLogin(const std::string &identifier, const std::string &device, int expectedCode)
{
    const Json body = {{"account", identifier}, {"account_key", identifier}, {"account_type", "APPLE_UID"},
                       {"platform", "Windows"}, {"device_id", device}};
    // The caller names the code it counts on: 0 when the login creates the account, 1503 when the
    // account is known. Either way the token is read from the data record, and a failure gives an
    // empty string.
    const Json record = expect("device login", call("POST", apiPrefix + "/v1/login", body), {expectedCode});
    return record.is_object() ? record.value("token", "") : std::string();
}

void DevServicePeer::addEmailAccount(const std::string &email, const std::string &passwordDigest)
{
    // The device account must exist first, because the binding needs its token, and the code must
    // be requested before verificationCode() can read it back. The counter starts at 0 in each
    // peer, as the service is reset too, so the first name is "peer-device-1".
    const std::string device = "peer-device-" + std::to_string(++_devicesMade);
    const std::string token = deviceLogin(device, device, 0);
    expect("verification code request", call("POST", apiPrefix + "/v1/device_code", Json{{"email", email}}));
    const Json bind = {{"account", email}, {"account_key", passwordDigest}, {"account_type", "email"},
                       {"code", verificationCode(email)}};
    expect("binding " + email, call("POST", apiPrefix + "/v1/auth/user/bind", bind, token));
    expect("sign-out after registration", call("POST", apiPrefix + "/v1/auth/logout/1", nullptr, token));
}

void DevServicePeer::addDeviceAccount(const std::string &identifier)
{
    // Its first login creates the account; the sign-out leaves the account without a session.
    const std::string token = deviceLogin(identifier, identifier, 0);
    expect("sign-out of the device account", call("POST", apiPrefix + "/v1/auth/logout/1", nullptr, token));
}

void DevServicePeer::signInFromOtherDevices(const std::string &identifier)
{
    // The limit is read from the running service, not from the constant, so the number of logins
    // follows the setting in force. With a limit of 2, two further devices sign in, enough to push
    // out an earlier session.
    const Json settings = expect("settings", call("GET", "/_control/settings"));
    const int limit = settings.is_object() ? settings.value("device_limit", 0) : 0;
    if (limit <= 0) {
        QTest::qFail("the development service has no device limit", __FILE__, __LINE__);
        return;
    }
    // The account is known already, so each of these logins answers 1503.
    for (int i = 0; i < limit; ++i)
        deviceLogin(identifier, "peer-device-" + std::to_string(++_devicesMade), 1503);
}

std::string DevServicePeer::verificationCode(const std::string &address)
{
    const Answer answer = call("GET", "/_control/last_code?account=" + queryValue(address));
    // 404 means that no code is on record for the address; it gives an empty string here, before
    // expect() could make it a test failure.
    if (answer.code() == 404)
        return {};
    const Json sent = expect("last verification code", answer);
    return sent.is_object() ? sent.value("code", "") : std::string();
}

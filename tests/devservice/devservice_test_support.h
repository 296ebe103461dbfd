/*
 * Starts the development service inside the test process and talks to it over loopback HTTP.
 * startService gives the test an owned service, and the test passes one of its ports to get, post
 * or request. Each call opens a new client and turns the outcome into a Reply. A lost connection
 * or a body that is not JSON does not throw at that point; it shows up as code() being -1, so an
 * ordinary comparison on the code reports it.
 */
#pragma once

// Shared pieces of the development service suites: an in-process service on
// ephemeral ports and a small HTTP client over loopback.

#include <chrono>
#include <memory>
#include <string>

#include <QSignalSpy>
#include <QFloat16> // complete, for QCOMPARE on JSON values
#include <QTest>

#include <httplib.h>

#include "dev_service.h"

namespace devtest {

using devservice::Json;

struct Reply {
    int status = 0;          // 0: no answer (connection failed or timed out)
    std::string body;
    std::string contentType;
    Json json;               // the body decoded, or discarded when it is not JSON

    // Falls back to -1 rather than 0, since 0 is the service's success code and a broken answer
    // must not pass for success.
    int code() const
    {
        return json.is_object() && json.contains("code") && json.at("code").is_number_integer()
            ? json.at("code").get<int>()
            : -1;
    }
    std::string message() const
    {
        return json.is_object() && json.contains("message") && json.at("message").is_string()
            ? json.at("message").get<std::string>()
            : std::string();
    }
    // Json::at throws when the body is no object or has no "data", so compare code() first where a
    // refusal is possible.
    const Json &data() const { return json.at("data"); }
};

inline std::unique_ptr<devservice::DevService> startService(devservice::ServiceOptions options = {})
{
    // Overrides the caller's value: port 0 lets the system choose free ports, so read the real
    // ones from ports() after the start.
    options.portBase = 0;
    options.verbosity = devservice::ServiceLog::Verbosity::silent;
    auto service = std::make_unique<devservice::DevService>(options);
    std::string error;
    if (!service->start(error)) {
        qWarning("development service did not start: %s", error.c_str());
        return nullptr;
    }
    return service;
}

inline Reply toReply(const httplib::Result &result)
{
    Reply reply;
    // With no result the Reply keeps its defaults: status 0 and a null json.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.contentType = result->get_header_value("Content-Type");
    reply.json = Json::parse(reply.body, nullptr, false);
    return reply;
}

// One request on a fresh connection to 127.0.0.1:port.
inline Reply request(int port, const std::string &method, const std::string &path, const std::string &body = {},
                     const httplib::Headers &headers = {},
                     std::chrono::milliseconds readTimeout = std::chrono::seconds(10))
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(readTimeout);
    client.set_keep_alive(false);
    if (method == "GET")
        return toReply(client.Get(path, headers));
    if (method == "DELETE")
        return toReply(client.Delete(path, headers));
    if (method == "PUT")
        return toReply(client.Put(path, headers, body, "application/json"));
    // Every method name not matched above ends up as a POST, and only PUT and POST send the body.
    return toReply(client.Post(path, headers, body, "application/json"));
}

inline Reply get(int port, const std::string &path, const httplib::Headers &headers = {})
{
    return request(port, "GET", path, {}, headers);
}

inline Reply post(int port, const std::string &path, const Json &body, const httplib::Headers &headers = {})
{
    // A null Json, which callers write as nullptr, sends an empty body instead of the text "null".
    return request(port, "POST", path, body.is_null() ? std::string() : body.dump(), headers);
}

inline httplib::Headers bearer(const std::string &token)
{
    // The raw token is the whole header value; the accounts suite checks that a "Bearer " prefix
    // is refused.
    return {{"Authorization", token}};
}

inline Json deviceLogin(const std::string &identifier)
{
    return Json{{"account", identifier}, {"account_key", identifier}, {"account_type", "APPLE_UID"},
                {"platform", "Windows"}, {"device_id", identifier}};
}

// The lowercase hexadecimal MD5 the client sends for a password.
inline std::string passwordDigest(const std::string &password)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Md5).toHex().toStdString();
}

} // namespace devtest

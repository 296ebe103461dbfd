/*
 * Answers HTTP or HTTPS requests on a loopback port from a small in-memory account service that
 * tests can steer. A request is normalised and journaled, then answered by the route set for its
 * method and path, or else by the account service. A forced code may rewrite that answer
 * afterwards, and a held answer waits for release before it is sent. Tests change routes, accounts
 * and forced codes from their own thread while handlers run on the server's threads, so this
 * shared state is reached under one mutex.
 */
#include "fake_backend.h"

#include "http_server_thread.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <random>
#include <stdexcept>

using Json = nlohmann::ordered_json;

bool RecordedRequest::hasHeader(const std::string &name) const
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == lower; });
}

// Lowers just the requested name, because the stored names were lowered when the request was
// recorded. A repeated header yields its first value, and an absent one yields the same empty
// string as an empty one; hasHeader() tells those two apart.
std::string RecordedRequest::header(const std::string &name) const
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    for (const auto &h : headers) {
        if (h.first == lower)
            return h.second;
    }
    return {};
}

// Parses without exceptions: a malformed or empty body comes back as a null value, the same as a
// body holding a literal null.
Json RecordedRequest::json() const
{
    auto value = Json::parse(body, nullptr, false);
    return value.is_discarded() ? Json() : value;
}

namespace {

// A certificate for 127.0.0.1 that nobody vouches for.
std::unique_ptr<httplib::Server> selfSignedServer()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // Version numbers are stored from zero, so 2 means X.509 v3, which the extension added below
    // requires.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting an hour in the past keeps the certificate valid when clocks differ slightly; it
    // expires 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients that connect by IP address match it against this extension rather than the common
    // name. X509_add_ext stores a copy, so the extension is freed here.
    if (X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes after all fields and extensions are set, since the signature covers them and a
    // later change would invalidate it.
    X509_sign(cert, key, EVP_sha256());
    auto server = std::make_unique<httplib::SSLServer>(cert, key); // takes its own references
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server->is_valid())
        throw std::runtime_error("TLS server could not be set up");
    return server;
}

// Gives fixed dates, not ones relative to today: 1 gives 2030-01-02, 2 gives 2030-01-03, and any
// negative count gives 2024-01-01. The remainder by 9 keeps the day a single digit, as the literal
// "0" before it needs, so 9 wraps round to 2030-01-01.
std::string isoIn(int days)
{
    return days >= 0 ? "2030-01-0" + std::to_string(1 + days % 9) + "T08:00:00Z" : "2024-01-01T08:00:00Z";
}

CannedReply jsonReply(const Json &body, int status = 200)
{
    return {status, body.dump(), "application/json", false, {}};
}

} // namespace

// Sends GET, POST, PUT and DELETE on any path to handle(), so routes can be added or replaced
// after the server has started. Port 0 lets the system choose a free port, which is kept for
// origin().
FakeBackend::FakeBackend(Scheme scheme) : _scheme(scheme)
{
    _server = scheme == Scheme::Http ? std::make_unique<httplib::Server>() : selfSignedServer();
    // One request per connection: nothing lingers when the server stops.
    _server->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    _server->Get(".*", handler);
    _server->Post(".*", handler);
    _server->Put(".*", handler);
    _server->Delete(".*", handler);
    _serving = std::make_unique<HttpServerThread>(*_server);
    _port = _serving->serve("127.0.0.1", 0);
    if (_port <= 0)
        throw std::runtime_error("fake backend could not bind");
}

// Held answers are released before the server stops, because a handler still waiting on the
// condition would keep its server thread from finishing.
FakeBackend::~FakeBackend()
{
    releaseHeld();
    _serving->stop();
}

QString FakeBackend::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(_scheme == Scheme::Http ? "http" : "https").arg(_port);
}

std::vector<RecordedRequest> FakeBackend::journal() const
{
    std::lock_guard lock(_mutex);
    return _journal;
}

void FakeBackend::clearJournal()
{
    std::lock_guard lock(_mutex);
    _journal.clear();
}

// Applies to the path whatever the method, and replaces any earlier entry for it, including its
// remaining count. Without a message, the answer's own message field is removed rather than kept.
void FakeBackend::forceCode(const std::string &path, int code, std::optional<std::string> message, int count)
{
    std::lock_guard lock(_mutex);
    _forced[path] = Forced{code, std::move(message), count};
}

void FakeBackend::addEmailAccount(const std::string &email, const std::string &passwordDigest)
{
    std::lock_guard lock(_mutex);
    _emailAccounts[email] = passwordDigest;
}

void FakeBackend::addDeviceAccount(const std::string &identifier)
{
    std::lock_guard lock(_mutex);
    _deviceAccounts.insert(identifier);
}

// Marks the tokens the account holds at this moment; a token issued by a later login is not
// affected.
void FakeBackend::signInFromOtherDevices(const std::string &identifier)
{
    std::lock_guard lock(_mutex);
    for (const auto &[token, account] : _tokenAccount) {
        if (account == identifier)
            _pushedOut.insert(token);
    }
}

std::string FakeBackend::verificationCode(const std::string &address)
{
    std::lock_guard lock(_mutex);
    const auto it = _sentCodes.find(address);
    return it == _sentCodes.end() ? std::string() : it->second;
}

void FakeBackend::setRoute(const std::string &method, const std::string &path, Responder responder)
{
    std::lock_guard lock(_mutex);
    _routes[{method, path}] = std::move(responder);
}

void FakeBackend::setReply(const std::string &method, const std::string &path, CannedReply reply)
{
    setRoute(method, path, [reply](const RecordedRequest &) { return reply; });
}

// The flag is never set back, so after the first release later answers marked as held go out
// without waiting.
void FakeBackend::releaseHeld()
{
    {
        std::lock_guard lock(_mutex);
        _releaseAll = true;
    }
    _released.notify_all();
}

std::vector<std::string> FakeBackend::issuedTokens() const
{
    std::lock_guard lock(_mutex);
    return _tokens;
}

void FakeBackend::handle(const httplib::Request &req, httplib::Response &res)
{
    RecordedRequest request;
    request.method = req.method;
    // "/api/v1/login" becomes "/v1/login", the form that routes, forced codes and the journal use;
    // a path without the prefix is kept as it is. The query string is not part of this path.
    request.path = req.path.rfind("/api", 0) == 0 ? req.path.substr(4) : req.path;
    for (const auto &[name, value] : req.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        request.headers.emplace_back(lower, value);
    }
    request.body = req.body;

    Responder route;
    {
        std::lock_guard lock(_mutex);
        // Journaled before any answer is chosen, so a test can see that a request has arrived
        // while its answer is still held.
        _journal.push_back(request);
        if (auto it = _routes.find({request.method, request.path}); it != _routes.end())
            route = it->second;
    }
    CannedReply reply;
    // The responder is a copy and runs without the mutex, so it may call this object's locking
    // methods without deadlock. A route bypasses the account service entirely: a routed login, for
    // instance, issues no token unless the responder arranges it.
    if (route) {
        reply = route(request);
    } else {
        std::lock_guard lock(_mutex);
        reply = accountService(request);
    }

    {
        std::lock_guard lock(_mutex);
        // The answer has already been computed, so its side effects stand: a login forced to fail
        // still issues a token and raises the login count. With a count of 2, the next two answers
        // on the path are rewritten and the third passes unchanged. A body that is not a JSON
        // object is replaced by a new one, and the status becomes 200 even for a 404.
        if (auto it = _forced.find(request.path); it != _forced.end() && it->second.remaining > 0) {
            Json body = Json::parse(reply.body, nullptr, false);
            if (!body.is_object())
                body = Json::object();
            body["code"] = it->second.code;
            if (it->second.message)
                body["message"] = *it->second.message;
            else
                body.erase("message");
            reply.body = body.dump();
            reply.status = 200;
            --it->second.remaining;
        }
    }

    if (reply.hold) {
        // Waiting gives up the mutex, so other requests are still served while this one is held.
        std::unique_lock lock(_mutex);
        _released.wait(lock, [this] { return _releaseAll; });
    }
    res.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        res.set_header(name.c_str(), value);
    res.set_content(reply.body, reply.contentType.c_str());
}

// Makes "tk-" followed by 40 hex digits and appends it to the issue history, which logout leaves
// untouched. The caller must hold _mutex.
std::string FakeBackend::issueToken()
{
    static std::mt19937_64 random{std::random_device{}()};
    std::string token = "tk-";
    const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 40; ++i)
        token += digits[random() % 16];
    _tokens.push_back(token);
    return token;
}

// A small account service, enough for the client's flows. Runs under _mutex.
CannedReply FakeBackend::accountService(const RecordedRequest &request)
{
    const std::string &path = request.path;
    // The whole header value is the token; no "Bearer " prefix is stripped.
    const std::string token = request.header("Authorization");
    const bool validToken = !token.empty() && _tokenAccount.count(token);

    // Handled before the pushed-out check, so a device that was signed out elsewhere can still log
    // out. An unknown token gets the same success answer.
    if (request.method == "POST" && path == "/v1/auth/logout/1") {
        _tokenAccount.erase(token);
        _pushedOut.erase(token);
        return jsonReply({{"code", 0}, {"message", "ok"}});
    }
    if (path.rfind("/v1/auth/", 0) == 0 && _pushedOut.count(token))
        return jsonReply({{"code", 1507}, {"message", "too many devices are signed in; this one was signed out"}});
    if (request.method == "POST" && path == "/v1/login") {
        const Json body = request.json();
        const std::string account = body.value("account", "");
        const std::string key = body.value("account_key", "");
        const std::string type = body.value("account_type", "");
        bool accepted = false;
        // This type needs a non-empty account equal to its key, with no registration beforehand.
        // For email, the count() test comes first so that operator[] does not insert an entry for
        // an unknown address.
        if (type == "APPLE_UID")
            accepted = !account.empty() && account == key;
        else if (type == "email")
            accepted = _emailAccounts.count(account) && _emailAccounts[account] == key;
        if (!accepted)
            return jsonReply({{"code", 1001}, {"message", "账号或密码错误"}});
        const std::string issued = issueToken();
        _tokenAccount[issued] = account;
        ++_loginCount;
        // A known device still gets a working token and full data; just the code and message
        // differ. The identifier stays in the set, so later logins with it answer the same way.
        const bool knownDevice = type == "APPLE_UID" && _deviceAccounts.count(account);
        return jsonReply({{"code", knownDevice ? 1503 : 0},
                          {"message", knownDevice ? "device account exists" : "ok"},
                          {"data",
                           {{"id", "u" + std::to_string(_loginCount)},
                            {"username", type == "email" ? account : "guest"},
                            {"account", account},
                            {"is_vip", 0},
                            {"expiration_at", isoIn(1)},
                            {"status", 1},
                            {"create_at", isoIn(-1)},
                            {"token", issued},
                            {"device_count", 2}}}});
    }
    if (request.method == "GET" && path == "/v1/auth/user") {
        if (!validToken)
            return jsonReply({{"code", 1400}, {"message", "请先登录"}});
        // The numbered fields follow the latest login, not the token's account: after two logins,
        // either valid token gets "user-2".
        return jsonReply({{"code", 0},
                          {"data",
                           {{"id", "user-" + std::to_string(_loginCount)},
                            {"username", "name-" + std::to_string(_loginCount)},
                            {"is_vip", 1},
                            {"expiration_at", isoIn(2)},
                            {"login_at", isoIn(-1)},
                            {"state", 1},
                            {"create_at", isoIn(-1)},
                            {"update_at", isoIn(-1)},
                            {"show_id", "S" + std::to_string(_loginCount)},
                            {"net_speed", 100},
                            {"source", "US"}}}});
    }
    if (request.method == "POST" && path == "/v1/auth/user/bind") {
        if (!validToken)
            return jsonReply({{"code", 1400}, {"message", "请先登录"}});
        const Json body = request.json();
        // Adds the address or overwrites its key, so a later email login with this key succeeds.
        _emailAccounts[body.value("account", "")] = body.value("account_key", "");
        return jsonReply({{"code", 0}, {"message", "ok"}});
    }
    if (request.method == "POST" && path == "/v1/device_code") {
        const Json body = request.json();
        // The phone number serves as the address when the body has no email field.
        const std::string address = body.value("email", body.value("phone", ""));
        _sentCodes[address] = "246810";
        return jsonReply({{"code", 0}, {"message", "ok"}});
    }
    if (request.method == "POST" && (path == "/v1/forget" || path == "/v1/apple_login"))
        return jsonReply({{"code", 0}, {"message", "ok"}});
    if (request.method == "GET" && path == "/v2/config")
        return jsonReply({{"code", 0}, {"data", Json::array({{{"name", "show_client_version"}, {"val", "1.0.0"}}})}});
    if (request.method == "GET" && path == "/v1/version/Windows")
        return jsonReply({{"code", 0}, {"data", {{"version", "1.0.0"}}}});
    if (request.method == "POST" && path == "/v1/auth/get_config")
        return jsonReply({{"code", 0}, {"data", "http://127.0.0.1/server2.json"}});
    if (request.method == "GET" && path == "/v2/proxy_all")
        return jsonReply({{"code", 0}, {"data", {{"encrypted", ""}, {"iv", ""}}}});
    // Any method and path not matched above ends here, which makes an unexpected client call
    // visible as a 404.
    return {404, "not found", "text/plain", false, {}};
}

#pragma once

#include "backend_peer.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class HttpServerThread;
namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A canned answer of the fake backend.
struct CannedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool hold = false; // answer only when released (or when the server stops)
    std::vector<std::pair<std::string, std::string>> headers;
};

// The programmable loopback backend: an HTTP (or HTTPS with a self-signed certificate)
// server on 127.0.0.1 and an ephemeral port, serving a small account service under
// "/api" and whatever a test sets for a path. Handlers run on the server's threads;
// everything here is thread-safe.
class FakeBackend : public BackendPeer {
public:
    enum class Scheme { Http, HttpsSelfSigned };
    using Responder = std::function<CannedReply(const RecordedRequest &)>;

    explicit FakeBackend(Scheme scheme = Scheme::Http);
    ~FakeBackend() override;

    QString origin() const;
    int port() const { return _port; }
    QString apiBase() const override { return origin() + QStringLiteral("/api"); }
    std::vector<RecordedRequest> journal() const override;
    void clearJournal() override;
    void forceCode(const std::string &path, int code, std::optional<std::string> message = std::nullopt,
                   int count = 1) override;
    void addEmailAccount(const std::string &email, const std::string &passwordDigest) override;
    void addDeviceAccount(const std::string &identifier) override;
    void signInFromOtherDevices(const std::string &identifier) override;
    std::string verificationCode(const std::string &address) override;

    // Replaces the answer for `method` + `path` (relative to "/api").
    void setRoute(const std::string &method, const std::string &path, Responder responder);
    void setReply(const std::string &method, const std::string &path, CannedReply reply);
    // Lets every held answer go.
    void releaseHeld();
    // Tokens the account service has issued, in order.
    std::vector<std::string> issuedTokens() const;

private:
    struct Forced {
        int code;
        std::optional<std::string> message;
        int remaining;
    };

    void handle(const httplib::Request &req, httplib::Response &res);
    CannedReply accountService(const RecordedRequest &request);
    std::string issueToken();

    std::unique_ptr<httplib::Server> _server;
    std::unique_ptr<HttpServerThread> _serving;
    int _port = 0;
    Scheme _scheme;

    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _releaseAll = false;
    std::vector<RecordedRequest> _journal;
    std::map<std::pair<std::string, std::string>, Responder> _routes;
    std::map<std::string, Forced> _forced;
    std::map<std::string, std::string> _emailAccounts;
    std::vector<std::string> _tokens;
    std::map<std::string, std::string> _tokenAccount; // token -> account
    std::set<std::string> _deviceAccounts;            // identifiers whose next device login answers 1503
    std::set<std::string> _pushedOut;                 // tokens answered 1507 on "/v1/auth/..." paths
    std::map<std::string, std::string> _sentCodes;    // address -> verification code
    int _loginCount = 0;
};

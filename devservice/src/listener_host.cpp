/*
 * Connects a route table to an httplib server. Each route becomes a handler that converts the
 * request, journals it, applies a fault if one is set, and writes either the fault's answer or the
 * route's own. Requests that end without such an answer reach the error handler, which uses the
 * table's fallback. Routes are registered in the constructor; after that the caller binds, starts
 * and finally stops the listener.
 */
#include "listener_host.h"

#include <algorithm>
#include <cctype>

#include "http_server_thread.h"

#include <httplib.h>

namespace devservice {

namespace {

constexpr const char *loopback = "127.0.0.1";

// Literal path as a regular expression: everything but letters, digits and '/' escaped.
std::string literalPattern(const std::string &path)
{
    std::string out;
    for (const char c : path) {
        // "/server2.json" becomes "/server2\.json"; unescaped, the dot would match any character
        // there.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool isInternalHeader(const std::string &name)
{
    // The HTTP layer adds the socket's addresses as pseudo headers; the client never sent them.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

ApiRequest toApiRequest(const httplib::Request &req)
{
    ApiRequest request;
    request.method = req.method;
    request.path = req.path;
    // The query is cut from the raw target, so its escapes are still intact and queryParam decodes
    // them exactly once.
    if (const auto mark = req.target.find('?'); mark != std::string::npos)
        request.query = req.target.substr(mark + 1);
    for (const auto &[name, value] : req.headers) {
        if (!isInternalHeader(name))
            request.headers.emplace_back(name, value);
    }
    request.body = req.body;
    return request;
}

std::string guessContentType(const std::string &body)
{
    // Parsing runs without exceptions and accepts any JSON value, so a body of 123 counts as JSON
    // too. An empty body is plain text.
    const Json parsed = Json::parse(body, nullptr, false);
    return !body.empty() && !parsed.is_discarded() ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
}

// The answer's headers with its whole length, then half of its body, then the
// connection closes: a reply cut short on the way.
void writeTruncated(const HttpAnswer &answer, httplib::Response &res)
{
    res.status = answer.status;
    // An empty body is replaced by 64 spaces so that there is something to cut: 64 bytes are
    // announced and 32 sent.
    const std::string body = answer.body.empty() ? std::string(64, ' ') : answer.body;
    // The provider runs after the handler has returned and its answer is gone, so the body lives
    // in a shared pointer that the lambda keeps.
    const auto shared = std::make_shared<std::string>(body);
    res.set_content_provider(shared->size(), answer.contentType.empty() ? "application/octet-stream" : answer.contentType,
                             [shared](size_t offset, size_t, httplib::DataSink &sink) {
                                 const size_t half = shared->size() / 2;
                                 // For a 10-byte body the first call sends bytes 0 to 4 and
                                 // returns true; the next starts at offset 5 and returns false. A
                                 // 1-byte body has half 0 and fails at once.
                                 if (offset < half)
                                     sink.write(shared->data() + offset, half - offset);
                                 return offset < half; // false on the next call: the server hangs up
                             });
}

// With both content type and body empty, as noContent() gives, just the status is set. A body
// without a type goes out as a generic byte stream.
void writeAnswer(const HttpAnswer &answer, httplib::Response &res)
{
    res.status = answer.status;
    if (!answer.contentType.empty())
        res.set_content(answer.body, answer.contentType);
    else if (!answer.body.empty())
        res.set_content(answer.body, "application/octet-stream");
}

} // namespace

// The serving thread object is built on *_server, so _server must be declared before _serving;
// members are then also destroyed in the reverse order. The route table is held by reference and
// must outlive the listener.
ListenerHost::ListenerHost(std::string name, const RouteTable &routes, Shared shared)
    : _name(std::move(name))
    , _routes(routes)
    , _shared(shared)
    , _server(std::make_unique<httplib::Server>())
    , _serving(std::make_unique<HttpServerThread>(*_server))
{
    _server->set_payload_max_length(_shared.maxBodyBytes);
    // Timeouts are in seconds; the second argument of the read and write limits adds microseconds.
    _server->set_keep_alive_timeout(2);
    _server->set_read_timeout(5, 0);
    _server->set_write_timeout(5, 0);
    _server->set_tcp_nodelay(true);
    registerRoutes();
}

ListenerHost::~ListenerHost()
{
    // The handlers capture this object, so serving is stopped before its members go away.
    stop();
}

void ListenerHost::registerRoutes()
{
    for (const auto &route : _routes.routes()) {
        // The handler keeps this pointer, so the route must stay at its address while the server
        // can still take requests.
        const RouteTable::Route *entry = &route;
        httplib::Server::Handler handler = [this, entry](const httplib::Request &req, httplib::Response &res) {
            const ApiRequest request = toApiRequest(req);
            std::optional<FaultSpec> fault;
            // Journaling comes before the fault, so a request that is then held or delayed can
            // already be seen in the journal. Routes that are not journaled do not take faults
            // either.
            if (entry->journaled) {
                _shared.journal.record(_name, request);
                fault = _shared.faults.take(_name, request.method, request.path);
            }
            HttpAnswer answer;
            // The waits add up: a fault may be both gated and delayed, and the delay then starts
            // once the gate has let the request through.
            if (fault && fault->gated)
                _shared.faults.waitAtGate();
            if (fault && fault->delayMs > 0)
                _shared.faults.pause(std::chrono::milliseconds(fault->delayMs));
            // This takes precedence over a status or body in the same fault. The 503 is written
            // once hold() returns.
            if (fault && fault->noAnswer) {
                _shared.faults.hold();
                answer = HttpAnswer::text("held request released\n", 503);
            } else if (fault && (fault->status || fault->body)) {
                // A status or body replaces the route's handler, which then does not run. Giving
                // just a body means status 200; giving just a status means an empty body. A fault
                // that merely delays or truncates falls to the branch below and keeps the real
                // answer.
                const std::string body = fault->body.value_or("");
                answer = HttpAnswer{fault->status.value_or(200),
                                    fault->contentType.empty() ? guessContentType(body) : fault->contentType, body};
            } else {
                answer = runGuarded(entry->handler, request);
            }
            if (fault && fault->truncate)
                writeTruncated(answer, res);
            else
                writeAnswer(answer, res);
            _shared.log.request(_name, request.method, request.path, answer.status);
        };
        const std::string pattern = literalPattern(route.path);
        if (route.method == "GET")
            _server->Get(pattern, handler);
        else if (route.method == "POST")
            _server->Post(pattern, handler);
        else if (route.method == "PUT")
            _server->Put(pattern, handler);
        else if (route.method == "DELETE")
            _server->Delete(pattern, handler);
        else if (route.method == "PATCH")
            _server->Patch(pattern, handler);
        else if (route.method == "OPTIONS")
            _server->Options(pattern, handler);
    }

    // Requests without a route, and those the HTTP layer refused (oversized body,
    // malformed request). Answers our handlers produced carry a content type and
    // pass through untouched.
    const httplib::Server::HandlerWithResponse errorHandler = [this](const httplib::Request &req,
                                                                     httplib::Response &res) {
        if (res.has_header("Content-Type"))
            return httplib::Server::HandlerResponse::Unhandled;
        const ApiRequest request = toApiRequest(req);
        // rfind with position 0 is a prefix test, which keeps test-control paths out of the
        // journal.
        if (request.path.rfind("/_control", 0) != 0)
            _shared.journal.record(_name, request);
        int status = res.status;
        // A path that exists under another method is reported as 405 instead of 404, for example a
        // DELETE on a path registered for GET alone.
        if (status == 404 && _routes.hasPath(request.path))
            status = 405;
        writeAnswer(_routes.fallback(request, status), res);
        _shared.log.request(_name, request.method, request.path, res.status);
        return httplib::Server::HandlerResponse::Handled;
    };
    _server->set_error_handler(errorHandler);
}

bool ListenerHost::bind(int port, std::string &error)
{
    // The result is a port number, so anything not above 0 is a failure. `error` is written in
    // that case alone.
    if (_serving->bind(loopback, port) > 0)
        return true;
    error = "cannot listen on " + std::string(loopback) + ":" + std::to_string(port) + " for " + _name
        + " (is the port in use?)";
    return false;
}

void ListenerHost::start() { _serving->start(); }

bool ListenerHost::waitUntilRunning() { return _serving->waitUntilRunning(); }

void ListenerHost::stop() { _serving->stop(); }

// A negative port from the serving thread is reported as 0.
int ListenerHost::port() const { return std::max(0, _serving->port()); }

} // namespace devservice

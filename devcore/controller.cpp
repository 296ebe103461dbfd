/*
 * Answers the controller API over HTTP: start() registers the routes, binds and hands the server
 * to its own thread, and stop() wakes waiting handlers before that thread is joined. A check of
 * the secret runs ahead of the routes. Handlers run on the server's worker threads, so the current
 * choice and the count of refusals still to give share one lock, while the config and knobs are
 * copies they only read. A delay request fans out into one task per member, and each of those into
 * one task per node below it.
 */
#include "controller.h"

#include "http_server_thread.h"
#include "sockets.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <map>
#include <set>

using nlohmann::json;

namespace {

void answer(httplib::Response &res, int status, const std::string &message)
{
    res.status = status;
    res.set_content(json{{"message", message}}.dump(), "application/json");
}

// The loop ends with the shorter text, so the size test is what tells "abc" from "abcd". Differing
// bits are gathered in diff and stay there, which is why one unequal byte anywhere makes the
// result false.
bool sameSecret(const std::string &given, const std::string &expected)
{
    // Compares every byte whatever differs first.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size() && i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

// How long a node server may take to speak first after the connection opens. Node
// servers that greet are measured to their first bytes; silent ones by the connect.
constexpr std::chrono::milliseconds kGreetingWindow{500};

// Round trip to a node server in whole milliseconds, at least 1: the TCP connect, and
// the server's first bytes when it sends any within the greeting window.
std::optional<int> connectDelay(const Endpoint &server, std::chrono::milliseconds timeout)
{
    const auto begin = std::chrono::steady_clock::now();
    sockets::Handle fd = sockets::connectTo(server.host, server.port, timeout, nullptr);
    if (fd == sockets::invalidHandle)
        return std::nullopt;
    auto elapsed = std::chrono::steady_clock::now() - begin;
    const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    // The greeting wait must fit into what the connect left of the timeout: of 5000 ms, a connect
    // of 80 ms leaves the full 500 ms window, one of 4800 ms only 200 ms.
    const auto window = std::min(left, kGreetingWindow);
    if (window.count() > 0) {
        unsigned char byte;
        // The time moves on only when a byte has arrived, so a silent server is not charged for
        // the window spent waiting on it.
        if (sockets::waitReadable(fd, window) && sockets::peekByte(fd, byte))
            elapsed = std::chrono::steady_clock::now() - begin;
    }
    sockets::closeQuietly(fd);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // Rounds up, so 1200 us gives 2 ms; the floor of 1 keeps a connect too quick to measure from
    // reading as 0.
    return std::max<int>(1, static_cast<int>((us + 999) / 1000));
}

} // namespace

// Config and knobs are copied, but traffic is held by reference and must outlive the controller.
Controller::Controller(const CoreConfig &config, const FaultKnobs &knobs, Traffic &traffic)
    : _config(config), _knobs(knobs), _traffic(traffic), _server(std::make_unique<httplib::Server>()),
      _selected(config.selectDefault), _refusalsLeft(knobs.selectRefusals)
{
}

Controller::~Controller() { stop(); }

std::string Controller::start()
{
    // One request per connection: an idle kept-alive connection would hold up stop().
    _server->set_keep_alive_max_count(1);
    _server->set_read_timeout(2, 0);
    // Address reuse only: a second process must not share the controller's port.
    _server->set_socket_options([](socket_t sock) { sockets::reservePort(sock); });
    // Routes go in before the accept loop starts, since workers read them without a lock once
    // requests arrive.
    installRoutes();
    const std::string host = loopbackHost(_config.controller.host);
    _serving = std::make_unique<HttpServerThread>(*_server);
    if (_serving->bind(host, _config.controller.port) <= 0)
        return "controller listener " + host + ":" + std::to_string(_config.controller.port) +
               " cannot be bound";
    _serving->start();
    return "";
}

void Controller::stop()
{
    // Raised before the join: a handler sleeping out a slow delay or the pause between traffic
    // lines wakes up, where the join would otherwise have to wait for it. A second call, such as
    // the destructor's after an explicit stop, finds no thread left to join.
    _stopping.raise();
    if (_serving)
        _serving->stop();
}

void Controller::installRoutes()
{
    _server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // An empty secret switches the check off. Unhandled passes the request on to its route,
        // while Handled ends it with the 401.
        if (_config.secret.empty() ||
            sameSecret(req.get_header_value("Authorization"), "Bearer " + _config.secret))
            return httplib::Server::HandlerResponse::Unhandled;
        answer(res, 401, "Unauthorized");
        return httplib::Server::HandlerResponse::Handled;
    });

    _server->Put("/proxies/select", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard guard(_lock);
        // Refusals are used up before the body is looked at, so a malformed request spends one
        // too. With selectRefusals at 2, the first two requests get 503 and the third is judged on
        // its content.
        if (_refusalsLeft > 0) {
            --_refusalsLeft;
            answer(res, 503, "selector busy");
            return;
        }
        // Parsing without exceptions turns bad JSON into a discarded value, which is not an object
        // and so falls into the 400 below.
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
            answer(res, 400, "Body invalid");
            return;
        }
        const std::string name = body["name"].get<std::string>();
        const auto &members = _config.selectMembers();
        if (std::find(members.begin(), members.end(), name) == members.end()) {
            answer(res, 400, "Selector update error: not found");
            return;
        }
        _selected = name;
        res.status = 204;
    });

    _server->Get("/proxies/select", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard guard(_lock);
        res.set_content(json{{"name", "select"}, {"type", "Selector"}, {"now", _selected},
                             {"all", _config.selectMembers()}}
                            .dump(),
                        "application/json");
    });

    _server->Get("/group/select/delay", [this](const httplib::Request &req, httplib::Response &res) {
        int timeoutMs = 5000;
        if (req.has_param("timeout")) {
            try {
                // Out-of-range numbers are pulled in instead of refused: 0 becomes 1 and 90000
                // becomes 60000. Text that does not start with a number makes stoi throw.
                timeoutMs = std::clamp(std::stoi(req.get_param_value("timeout")), 1, 60000);
            } catch (...) {
                answer(res, 400, "timeout is not a number");
                return;
            }
        }
        // waitFor gives false when the controller is stopping, which cuts the artificial delay
        // short.
        if (_knobs.delaySlowMs > 0 && !_stopping.waitFor(std::chrono::milliseconds(_knobs.delaySlowMs))) {
            answer(res, 503, "stopping");
            return;
        }
        // Every member is measured at the same time; a group waits for its members.
        std::map<std::string, std::future<std::optional<int>>> pending;
        for (const std::string &member : _config.selectMembers()) {
            pending.emplace(member, std::async(std::launch::async, [this, member, timeoutMs] {
                                return delayOf(member, std::chrono::milliseconds(timeoutMs));
                            }));
        }
        json result = json::object();
        for (const std::string &member : _config.selectMembers()) {
            // Waiting on the members in turn costs as long as the slowest one, not the sum. A
            // member without a measurement is left out of the answer, so a missing key means it
            // was not reached.
            if (const auto delay = pending.at(member).get())
                result[member] = *delay;
        }
        res.set_content(result.dump(), "application/json");
    });

    _server->Get("/traffic", [this](const httplib::Request &, httplib::Response &res) {
        // A content type the server does not compress: a compressed stream would hold
        // the lines back until enough of them piled up.
        res.set_chunked_content_provider(
            "application/x-ndjson",
            [this, lastUp = _traffic.up.load(), lastDown = _traffic.down.load()](std::size_t,
                                                                                 httplib::DataSink &sink) mutable {
                // The wait comes before each line, so the first one covers a full second since the
                // request. The last totals live in the lambda, giving every stream its own
                // baseline: a total going from 1000 to 1500 is sent as 500.
                if (!_stopping.waitFor(std::chrono::seconds(1))) {
                    sink.done();
                    return true;
                }
                const std::uint64_t up = _traffic.up.load(), down = _traffic.down.load();
                const std::string line = json{{"up", up - lastUp}, {"down", down - lastDown}}.dump() + "\n";
                lastUp = up;
                lastDown = down;
                // The outcome of the write is handed back so that a client that has gone away ends
                // the stream.
                return sink.write(line.data(), line.size());
            });
    });
}

std::optional<int> Controller::delayOf(const std::string &tag, std::chrono::milliseconds timeout)
{
    // The nodes under `tag`, each measured once, in parallel.
    std::set<std::string> visited;
    // Pointers into _config.outbounds remain valid because the map is not changed after
    // construction.
    std::vector<const OutboundSpec *> nodes;
    std::vector<std::string> queue{tag};
    while (!queue.empty()) {
        const std::string current = queue.back();
        queue.pop_back();
        // Groups may contain each other or share nodes; skipping tags already seen ends such
        // cycles and keeps a shared node from being measured twice.
        if (!visited.insert(current).second)
            continue;
        // at() finds each tag because parseConfig refuses a group that names an unknown outbound.
        // An outbound with neither members nor a server adds no node.
        const OutboundSpec &entrySpec = _config.outbounds.at(current);
        if (entrySpec.isGroup())
            queue.insert(queue.end(), entrySpec.members.begin(), entrySpec.members.end());
        else if (entrySpec.server)
            nodes.push_back(&entrySpec);
    }
    std::vector<std::future<std::optional<int>>> measured;
    for (const OutboundSpec *node : nodes)
        measured.push_back(std::async(std::launch::async, [node, timeout] { return connectDelay(*node->server, timeout); }));
    std::optional<int> best;
    for (auto &m : measured) {
        // Failed nodes are passed over: results of 80, none and 35 give 35. With no node reached
        // the answer stays empty.
        if (const auto delay = m.get(); delay && (!best || *delay < *best))
            best = delay;
    }
    return best;
}

/*
 * Runs a local proxy with one accepting thread and one worker thread per connection. A worker
 * tells SOCKS5 from HTTP by the first byte, lets the matching handshake open the upstream socket,
 * then relays bytes both ways until both directions have ended, an error occurs or the proxy
 * stops. _lock guards the connection list and the changes to the socket handles in it, while
 * _stopping tells the threads to finish. An object is started once and stopped once; it cannot be
 * started again.
 */
#include "proxy_inbound.h"

#include "sockets.h"

#include <cstring>

namespace {

// Applied by connectTo to each resolved address, so a host with two dead addresses can take 20 s.
constexpr auto upstreamTimeout = std::chrono::seconds(10);
// Checked before each read of up to 4096 bytes, so a head can grow to 20480 bytes at most before
// it is refused.
constexpr std::size_t maxHeadSize = 16 * 1024;

bool sendText(sockets::Handle fd, const std::string &text) { return sockets::sendAll(fd, text.data(), text.size()); }

// "host:port", "[v6]:port" or, for plain requests, "host" with the default port.
bool splitAuthority(const std::string &authority, std::uint16_t defaultPort, std::string &host,
                    std::uint16_t &port)
{
    // No port was given: either there is no colon at all, or the colons belong to a bracketed IPv6
    // address. With default port 80, "[::1]" yields host "::1" and port 80.
    if (authority.find(':') == std::string::npos || (authority.front() == '[' && authority.back() == ']')) {
        host = authority.front() == '[' ? authority.substr(1, authority.size() - 2) : authority;
        port = defaultPort;
        // A default port of 0 makes the port compulsory, so CONNECT to plain "example.com" is
        // refused.
        return !host.empty() && defaultPort != 0;
    }
    const auto endpoint = parseHostPort(authority);
    if (!endpoint)
        return false;
    host = endpoint->host;
    port = endpoint->port;
    return true;
}

} // namespace

ProxyInbound::ProxyInbound(const InboundSpec &inboundSpec, Traffic &traffic, std::chrono::milliseconds handshakeTimeout)
    : _spec(inboundSpec), _traffic(traffic), _handshakeTimeout(handshakeTimeout)
{
}

// The threads use this object, so they have to be joined before its members go away. After an
// explicit stop() this call returns at once.
ProxyInbound::~ProxyInbound() { stop(); }

std::string ProxyInbound::start()
{
    std::string error;
    // The configured host passes through loopbackHost, so the listener stays on this machine even
    // when the configuration names a wildcard address.
    _listener = sockets::listenOn(loopbackHost(_spec.listen.host), _spec.listen.port, &error);
    if (_listener == sockets::invalidHandle)
        return "inbound " + _spec.tag + ": " + error;
    _acceptor = std::thread([this] { acceptLoop(); });
    return "";
}

void ProxyInbound::stop()
{
    // Set before anything is woken, so that the threads see it when they wake; the exchange makes
    // a repeated call return without doing the work twice.
    if (_stopping.exchange(true))
        return;
    if (_listener != sockets::invalidHandle)
        sockets::wakeAcceptor(_listener);
    // The acceptor is joined before the listener is closed, so accept never runs on a closed
    // handle. From here on no new connection can join the list.
    if (_acceptor.joinable())
        _acceptor.join();
    sockets::closeQuietly(_listener);

    std::list<std::unique_ptr<Connection>> connections;
    {
        // Workers close their handles under the same lock, so a handle seen here is still open.
        // The shutdown wakes a worker blocked in a receive or send; closing is left to the worker.
        std::lock_guard guard(_lock);
        for (auto &c : _connections) {
            if (c->client != sockets::invalidHandle)
                sockets::shutdownBoth(c->client);
            if (c->upstream != sockets::invalidHandle)
                sockets::shutdownBoth(c->upstream);
        }
        // The joins happen outside the lock because a worker needs it to close its sockets before
        // it ends; joining while holding it would deadlock.
        connections.swap(_connections);
    }
    for (auto &c : connections)
        c->worker.join();
}

void ProxyInbound::acceptLoop()
{
    while (!_stopping) {
        bool retry = false;
        sockets::Handle fd = sockets::acceptFrom(_listener, retry);
        if (fd == sockets::invalidHandle) {
            if (retry)
                continue;
            return; // the listener was shut down
        }
        // Finished workers are collected when the next client arrives, so ended connections do not
        // pile up; the last ones wait for stop().
        reapFinished();
        std::lock_guard guard(_lock);
        // A client accepted during shutdown is dropped here. On Windows this includes the
        // connection wakeAcceptor makes to unblock accept.
        if (_stopping) {
            sockets::closeQuietly(fd);
            return;
        }
        auto c = std::make_unique<Connection>();
        c->client = fd;
        // The list holds pointers, so the Connection itself stays in place when its entry is
        // moved, and raw remains valid until the worker has been joined.
        Connection *raw = c.get();
        _connections.push_back(std::move(c));
        raw->worker = std::thread([this, raw] { serve(*raw); });
    }
}

void ProxyInbound::reapFinished()
{
    // Entries are moved out under the lock and joined after it is released, so other workers are
    // not held up meanwhile.
    std::list<std::unique_ptr<Connection>> done;
    {
        std::lock_guard guard(_lock);
        for (auto it = _connections.begin(); it != _connections.end();) {
            if ((*it)->finished) {
                done.push_back(std::move(*it));
                it = _connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : done)
        c->worker.join();
}

void ProxyInbound::serve(Connection &c)
{
    // The limit applies to each receive during the handshake, not to the handshake as a whole.
    sockets::setReceiveTimeout(c.client, _handshakeTimeout);
    unsigned char first = 0;
    std::string pending; // bytes read past the request head, owed to the destination
    bool ready = false;
    // Peeking leaves the byte in the socket, so the chosen handshake reads its input from the
    // start. 0x05 is the SOCKS version number, which no HTTP method begins with.
    if (sockets::peekByte(c.client, first))
        ready = first == 0x05 ? handshakeSocks(c) : handshakeHttp(c, pending);
    if (ready) {
        // 0 removes the limit, so that an established but idle connection is not cut off.
        sockets::setReceiveTimeout(c.client, std::chrono::milliseconds(0));
        relay(c, pending);
    }
    {
        // closeQuietly also resets the handles, so stop() cannot shut down a number the system has
        // since given to another socket.
        std::lock_guard guard(_lock);
        sockets::closeQuietly(c.client);
        sockets::closeQuietly(c.upstream);
    }
    // Has to come last: once it is set, reapFinished may join this thread and destroy c.
    c.finished = true;
}

bool ProxyInbound::openUpstream(Connection &c, const std::string &host, std::uint16_t port)
{
    std::string error;
    const sockets::Handle fd = sockets::connectTo(host, port, upstreamTimeout, &error);
    if (fd == sockets::invalidHandle)
        return false;
    // The connect runs without the lock, so stop() may have passed over this connection meanwhile.
    // Either stop() finds the handle stored here, or this code sees _stopping and shuts the socket
    // down itself. serve() closes it in both cases.
    std::lock_guard guard(_lock);
    c.upstream = fd;
    if (_stopping)
        sockets::shutdownBoth(fd);
    return !_stopping;
}

bool ProxyInbound::handshakeHttp(Connection &c, std::string &pending)
{
    std::string head;
    char buffer[4096];
    std::size_t end = std::string::npos;
    // The head may arrive in pieces, so the search for the blank line is repeated over everything
    // read so far.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > maxHeadSize)
            return false;
        const long n = sockets::receive(c.client, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // For CONNECT these are bytes the client sent without waiting for the answer; for a plain
    // request they are the start of its body.
    pending = head.substr(end + 4);
    head.resize(end + 4);

    const auto lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    // Method, target and version need two separate spaces; "GET /" has only one and gets a 400.
    if (firstSpace == std::string::npos || lastSpace == firstSpace) {
        sendText(c.client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    const std::string method = requestLine.substr(0, firstSpace);
    const std::string target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string version = requestLine.substr(lastSpace + 1);

    std::string host;
    std::uint16_t port = 0;
    if (method == "CONNECT") {
        if (!splitAuthority(target, 0, host, port)) {
            sendText(c.client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return false;
        }
        if (!openUpstream(c, host, port)) {
            sendText(c.client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return false;
        }
        return sendText(c.client, "HTTP/1.1 200 Connection established\r\n\r\n");
    }

    // A plain request names its destination: "GET http://host[:port]/path HTTP/1.1".
    const std::string scheme = "http://";
    if (target.compare(0, scheme.size(), scheme) != 0) {
        sendText(c.client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    const auto pathStart = target.find('/', scheme.size());
    const std::string authority = target.substr(scheme.size(), pathStart - scheme.size());
    const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    if (!splitAuthority(authority, 80, host, port)) {
        sendText(c.client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    if (!openUpstream(c, host, port)) {
        sendText(c.client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    // The destination gets the path instead of the full URL. The headers follow unchanged, since
    // the text from lineEnd starts with the request line's own CRLF, and then any body bytes
    // already read. relay() sends this first.
    pending = method + " " + path + " " + version + head.substr(lineEnd) + pending;
    return true;
}

bool ProxyInbound::handshakeSocks(Connection &c)
{
    unsigned char greeting[2];
    if (!sockets::recvExact(c.client, greeting, 2) || greeting[0] != 0x05)
        return false;
    unsigned char methods[255];
    // The count is a single byte, so it cannot exceed the 255 places in methods.
    if (!sockets::recvExact(c.client, methods, greeting[1]))
        return false;
    bool noAuth = false;
    for (int i = 0; i < greeting[1]; ++i)
        noAuth = noAuth || methods[i] == 0x00;
    // 0xFF tells the client that none of its methods is accepted; only "no authentication" (0x00)
    // is.
    const unsigned char choice[2] = {0x05, static_cast<unsigned char>(noAuth ? 0x00 : 0xFF)};
    if (!sockets::sendAll(c.client, choice, 2) || !noAuth)
        return false;

    auto reply = [&](unsigned char code) {
        const unsigned char answer[10] = {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
        return sockets::sendAll(c.client, answer, sizeof(answer));
    };
    unsigned char request[4];
    if (!sockets::recvExact(c.client, request, 4) || request[0] != 0x05)
        return false;
    std::string host;
    if (request[3] == 0x01) {
        unsigned char a[4];
        if (!sockets::recvExact(c.client, a, 4) || !sockets::addressText(false, a, host))
            return false;
    } else if (request[3] == 0x04) {
        unsigned char a[16];
        if (!sockets::recvExact(c.client, a, 16) || !sockets::addressText(true, a, host))
            return false;
    } else if (request[3] == 0x03) {
        unsigned char length = 0;
        char name[256];
        if (!sockets::recvExact(c.client, &length, 1) || !sockets::recvExact(c.client, name, length))
            return false;
        // The name is not null-terminated, so its length has to be passed.
        host.assign(name, length);
    } else {
        reply(0x08); // address type not supported
        return false;
    }
    unsigned char portBytes[2];
    if (!sockets::recvExact(c.client, portBytes, 2))
        return false;
    // The port comes high byte first: 0x01 0xBB is 1 * 256 + 187 = 443.
    const std::uint16_t port = static_cast<std::uint16_t>(portBytes[0] << 8 | portBytes[1]);
    if (request[1] != 0x01) {
        reply(0x07); // only CONNECT
        return false;
    }
    // openUpstream gives no reason, so a failed lookup, a timeout and a refusal share this code.
    if (!openUpstream(c, host, port)) {
        reply(0x05); // connection refused
        return false;
    }
    return reply(0x00);
}

void ProxyInbound::relay(Connection &c, const std::string &pending)
{
    if (!pending.empty()) {
        if (!sockets::sendAll(c.upstream, pending.data(), pending.size()))
            return;
        _traffic.up += pending.size();
    }
    // Index 0 is the client and 1 the upstream, so 1 - i is the other side, and counters[i]
    // belongs to bytes read from side i.
    const sockets::Handle fds[2] = {c.client, c.upstream};
    std::atomic<std::uint64_t> *counters[2] = {&_traffic.up, &_traffic.down};
    bool open[2] = {true, true};
    char buffer[16 * 1024];
    while (open[0] || open[1]) {
        bool ready[2] = {false, false};
        // The wait is cut into slices so that _stopping is looked at even when neither side sends
        // anything.
        const int rc = sockets::waitEitherReadable(fds, open, ready, sockets::waitSliceMs);
        if (rc < 0)
            return;
        if (rc == 0) {
            if (_stopping)
                return;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!ready[i])
                continue;
            const long n = sockets::receive(fds[i], buffer, sizeof(buffer));
            if (n > 0) {
                if (!sockets::sendAll(fds[1 - i], buffer, static_cast<std::size_t>(n)))
                    return;
                *counters[i] += static_cast<std::uint64_t>(n);
            } else {
                // Only this direction ends; the other goes on, so a client that has finished
                // sending still receives its answer. A receive error is treated like an end of
                // stream.
                open[i] = false;
                sockets::shutdownSend(fds[1 - i]); // pass the end of stream on
            }
        }
    }
}

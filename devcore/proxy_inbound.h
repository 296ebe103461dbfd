#pragma once

#include "core_config.h"
#include "sockets.h"
#include "traffic.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The local proxy of the development core: accepts HTTP (CONNECT and plain
// absolute-form requests) and SOCKS5 CONNECT on one port and forwards each
// connection straight to its destination, counting the bytes both ways.
class ProxyInbound {
public:
    // How long a connection may take to send its first bytes.
    static constexpr std::chrono::milliseconds defaultHandshakeTimeout{10000};

    ProxyInbound(const InboundSpec &inboundSpec, Traffic &traffic,
                 std::chrono::milliseconds handshakeTimeout = defaultHandshakeTimeout);
    ~ProxyInbound();

    // Binds and starts accepting; "" or the reason it could not.
    std::string start();
    // Closes the listener and every open connection, and waits for their threads.
    void stop();

private:
    struct Connection {
        sockets::Handle client = sockets::invalidHandle;
        sockets::Handle upstream = sockets::invalidHandle;
        std::thread worker;
        std::atomic<bool> finished{false};
    };

    void acceptLoop();
    void serve(Connection &c);
    bool handshakeHttp(Connection &c, std::string &pending);
    bool handshakeSocks(Connection &c);
    bool openUpstream(Connection &c, const std::string &host, std::uint16_t port);
    void relay(Connection &c, const std::string &pending);
    void reapFinished();

    InboundSpec _spec;
    Traffic &_traffic;
    std::chrono::milliseconds _handshakeTimeout;
    sockets::Handle _listener = sockets::invalidHandle;
    std::thread _acceptor;
    std::atomic<bool> _stopping{false};
    std::mutex _lock;
    std::list<std::unique_ptr<Connection>> _connections;
};

#pragma once

#include <memory>
#include <string>

#include "fault_table.h"
#include "journal.h"
#include "route_table.h"
#include "service_log.h"

class HttpServerThread;
namespace httplib {
class Server;
}

namespace devservice {

// One HTTP listener on 127.0.0.1: it journals each request, applies the injected
// fault for its route, and answers through its route table.
class ListenerHost {
public:
    struct Shared {
        Journal &journal;
        FaultTable &faults;
        ServiceLog &log;
        size_t maxBodyBytes;
    };

    ListenerHost(std::string name, const RouteTable &routes, Shared shared);
    ~ListenerHost();
    ListenerHost(const ListenerHost &) = delete;
    ListenerHost &operator=(const ListenerHost &) = delete;

    // Binds 127.0.0.1:port; port 0 takes an ephemeral port.
    bool bind(int port, std::string &error);
    void start();
    bool waitUntilRunning();
    void stop();

    const std::string &name() const { return _name; }
    int port() const;

private:
    void registerRoutes();

    const std::string _name;
    const RouteTable &_routes;
    Shared _shared;
    std::unique_ptr<httplib::Server> _server;
    std::unique_ptr<HttpServerThread> _serving;
};

} // namespace devservice

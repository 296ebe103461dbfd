#pragma once

#include "core_config.h"
#include "fault_knobs.h"
#include "stop_signal.h"
#include "traffic.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class HttpServerThread;
namespace httplib {
class Server;
}

// The controller API of the development core on the configured listener:
//   PUT /proxies/select          {"name": tag} -> 204 for a member of "select"
//   GET /proxies/select          the selector's members and current choice
//   GET /group/select/delay      tag -> milliseconds of a TCP connect to the member's servers
//   GET /traffic                 one {"up":N,"down":N} line per second
// With a secret configured, every request must carry "Authorization: Bearer <secret>".
class Controller {
public:
    Controller(const CoreConfig &config, const FaultKnobs &knobs, Traffic &traffic);
    ~Controller();

    // Binds and serves; "" or the reason it could not.
    std::string start();
    void stop();

private:
    void installRoutes();
    // Milliseconds to reach `tag`: its server for a node, its fastest member for a group.
    std::optional<int> delayOf(const std::string &tag, std::chrono::milliseconds timeout);

    CoreConfig _config;
    FaultKnobs _knobs;
    Traffic &_traffic;
    std::unique_ptr<httplib::Server> _server;
    std::unique_ptr<HttpServerThread> _serving;
    StopSignal _stopping;
    std::mutex _lock;
    std::string _selected;
    int _refusalsLeft = 0;
};

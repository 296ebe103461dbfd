#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"
#include "backend_api.h"
#include "catalogue.h"
#include "control_api.h"
#include "fault_table.h"
#include "journal.h"
#include "listener_host.h"
#include "live_settings.h"
#include "node_listeners.h"
#include "service_log.h"
#include "service_options.h"

namespace devservice {

struct ServicePorts {
    int backend = 0;
    int mirror1 = 0;
    int mirror2 = 0;
    int ipApi = 0;
    int ipInfo = 0;
    int ipApiCo = 0;
    int cloudflareTrace = 0;
};

// The whole development service: seven HTTP listeners on 127.0.0.1 (backend with
// web pages and test control, two catalogue mirrors, four IP-information services)
// and one TCP listener per catalogue node. Runs in-process for tests and behind
// main() for the executable.
class DevService {
public:
    // Listener names, in port order from the port base.
    static const std::array<const char *, 7> listenerNames;

    explicit DevService(ServiceOptions options);
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Loads the node list, opens every listener and returns once all accept
    // connections. On failure, error says why and nothing is left listening.
    bool start(std::string &error);
    void stop();

    ServicePorts ports() const;
    Json portsJson() const;
    // {"ready":true,"backend":P,"mirror1":P,...,"nodes":N}
    std::string readyLine() const;
    std::string firstMirrorUrl() const;

    AccountStore &accounts() { return _accounts; }
    Journal &journal() { return _journal; }
    FaultTable &faults() { return _faults; }
    LiveSettings &settings() { return _settings; }
    NodeListeners &nodeListeners() { return _nodes; }
    const Catalogue &catalogue() const { return *_catalogue; }
    ControlApi &control() { return *_control; }
    const ServiceOptions &options() const { return _options; }

private:
    bool loadCatalogue(std::string &error);
    void buildRoutes();

    const ServiceOptions _options;
    ServiceLog _log;
    LiveSettings _settings;
    AccountStore _accounts;
    Journal _journal;
    FaultTable _faults;
    NodeListeners _nodes;
    std::optional<Catalogue> _catalogue;
    std::unique_ptr<BackendApi> _backendApi;
    std::unique_ptr<ControlApi> _control;
    std::array<RouteTable, 7> _tables;
    std::vector<std::unique_ptr<ListenerHost>> _hosts;
    bool _running = false;
};

} // namespace devservice

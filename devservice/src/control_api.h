#pragma once

#include <functional>

#include "account_store.h"
#include "catalogue.h"
#include "fault_table.h"
#include "journal.h"
#include "live_settings.h"
#include "node_listeners.h"
#include "route_table.h"

namespace devservice {

// Test control on the backend's port under "/_control": the journal, injected
// faults, the last verification code, live settings, account fields, node latency
// and a reset. Its own requests are neither journaled nor subject to faults.
// Answers use the backend's envelope {"code", "message", "data"}.
class ControlApi {
public:
    static constexpr const char *prefix = "/_control";

    struct Targets {
        AccountStore &accounts;
        Journal &journal;
        FaultTable &faults;
        LiveSettings &settings;
        NodeListeners &nodes;
        const Catalogue &catalogue;
        std::function<Json()> ports;
        std::vector<std::string> listenerNames;
    };

    explicit ControlApi(Targets targets);
    void addRoutes(RouteTable &table);
    // Back to the start-up state: accounts, sessions, codes, journal, faults, settings, latencies.
    void reset();

private:
    HttpAnswer journal(const ApiRequest &request);
    HttpAnswer addFault(const ApiRequest &request);
    HttpAnswer lastCode(const ApiRequest &request);
    HttpAnswer settings() const;
    HttpAnswer changeSettings(const ApiRequest &request);
    HttpAnswer changeAccount(const ApiRequest &request);
    HttpAnswer nodes() const;
    HttpAnswer changeNodeLatency(const ApiRequest &request);

    Targets _t;
};

} // namespace devservice

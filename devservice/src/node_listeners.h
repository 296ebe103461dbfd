#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace devservice {

// One loopback TCP listener per catalogue node, standing in for the node's server
// so that delay tests measure something real. The kernel completes a connect at
// once; after the node's latency the listener sends a greeting line, and it echoes
// every chunk it receives after the same latency. A round trip (connect, then read
// the greeting, or write and read the echo) therefore takes about the latency.
class NodeListeners {
public:
    static constexpr const char *greeting = "ORVANE-NODE READY\r\n";

    NodeListeners() = default;
    ~NodeListeners();
    NodeListeners(const NodeListeners &) = delete;
    NodeListeners &operator=(const NodeListeners &) = delete;

    // Binds one listener per latency on 127.0.0.1 with an ephemeral port.
    bool open(const std::vector<int> &latenciesMs, std::string &error);
    void start();
    void stop();

    std::vector<int> ports() const { return _ports; }
    size_t size() const { return _ports.size(); }
    void setLatency(size_t index, int latencyMs);
    int latency(size_t index) const;

private:
    void run();

    std::vector<int> _listenFds;
    std::vector<int> _ports;
    std::unique_ptr<std::atomic<int>[]> _latencies;
    int _wakeFds[2] = {-1, -1};
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

} // namespace devservice

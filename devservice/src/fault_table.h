#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_types.h"

namespace devservice {

// A fault injected on one route of one listener, for tests of the client's failure
// paths: a replaced answer, a delay, or no answer at all.
struct FaultSpec {
    uint64_t id = 0;
    std::string listener;
    std::string path;
    std::string method;          // "" matches every method
    std::optional<int> status;   // replace the answer with this status...
    std::optional<std::string> body; // ...and this body
    std::string contentType;     // of the replaced body; guessed when empty
    int delayMs = 0;             // wait before answering (real or replaced answer)
    bool noAnswer = false;       // hold the request until the fault is cleared
    bool truncate = false;       // announce the whole answer, send half of it, then hang up
    int times = 0;               // how many requests it hits; 0 = until cleared
    bool gated = false;          // a request waits at the gate (openGate()) before the fault acts

    static Json toJson(const FaultSpec &fault);
};

class FaultTable {
public:
    static constexpr auto longestHold = std::chrono::seconds(120);

    uint64_t add(FaultSpec fault);
    std::vector<FaultSpec> list() const;
    // Clears every fault and lets held requests go.
    void clear();
    // The fault for this request, if any; counts one use of it.
    std::optional<FaultSpec> take(const std::string &listener, const std::string &method, const std::string &path);

    // Waits up to `duration`; returns early when the service stops.
    void pause(std::chrono::milliseconds duration);
    // Holds until the faults are cleared, the service stops or the longest hold ends.
    void hold();
    // For tests in the same process that must see the client waiting on a fault: a
    // request that took a gated fault waits here until the gate opens (or as hold()).
    // The gate stays open until the faults are cleared.
    void waitAtGate();
    void openGate();
    int waitingAtGate() const;
    // Service shutdown: every wait ends now and later waits return at once.
    void releaseAll();

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<FaultSpec> _faults;
    uint64_t _nextId = 1;
    uint64_t _generation = 0;
    bool _released = false;
    bool _gateOpen = false;
    int _atGate = 0;
};

} // namespace devservice

#pragma once

#include <mutex>
#include <string>

namespace devservice {

// The service's log on standard error, one line at a time from any thread. Standard
// output is kept for the ready line. Tokens and credentials are never written here.
class ServiceLog {
public:
    enum class Verbosity {
        silent,   // nothing (in-process tests)
        events,   // sign-ins, bindings, verification codes
        requests, // events and one line per answered request
    };

    explicit ServiceLog(Verbosity verbosity = Verbosity::requests) : _verbosity(verbosity) {}

    void line(const std::string &text);
    // One line per answered request, at the "requests" verbosity.
    void request(const std::string &listener, const std::string &method, const std::string &path, int status);

private:
    std::mutex _mutex;
    const Verbosity _verbosity;
};

} // namespace devservice

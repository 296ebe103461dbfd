#pragma once

#include <mutex>
#include <string>

namespace devservice {

// The service's log on standard error, one line at a time from any thread. Standard
// output is kept for the ready line. Tokens and credentials are never written here.
class ServiceLog {
public:
    explicit ServiceLog(bool requests = true) : _requests(requests) {}

    void line(const std::string &text);
    // One line per answered request, when request logging is on.
    void request(const std::string &listener, const std::string &method, const std::string &path, int status);

private:
    std::mutex _mutex;
    const bool _requests;
};

} // namespace devservice

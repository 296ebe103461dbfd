/*
 * Writes whole log lines to standard error under one mutex, and formats request lines before
 * passing them to the same writer.
 */
#include "service_log.h"

#include <cstdio>

namespace devservice {

void ServiceLog::line(const std::string &text)
{
    if (_verbosity == Verbosity::silent)
        return;
    std::lock_guard lock(_mutex);
    std::fprintf(stderr, "orvane-devservice: %s\n", text.c_str());
    std::fflush(stderr);
}

void ServiceLog::request(const std::string &listener, const std::string &method, const std::string &path, int status)
{
    if (_verbosity != Verbosity::requests)
        return;
    // Paths come from the network: keep the line short and printable.
    std::string shown;
    // The cast keeps bytes from 0x80 up, such as UTF-8 text, which a signed char would put below
    // 0x20 and turn into '?'.
    for (const char c : path.substr(0, 200))
        shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    line(listener + " " + method + " " + shown + " -> " + std::to_string(status));
}

} // namespace devservice

#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http_types.h"

namespace devservice {

using RouteHandler = std::function<HttpAnswer(const ApiRequest &)>;

// The exact method-and-path routes of one listener. Paths are matched literally
// (no patterns), so a hostile path costs nothing to look up.
class RouteTable {
public:
    struct Route {
        std::string method;
        std::string path;
        RouteHandler handler;
        bool journaled = true; // test control is kept out of the journal and faults
    };

    // Answer for a path without a route: status 404, or 405 when the path has routes
    // for other methods. Also used for requests the HTTP layer rejects (413, 400).
    using Fallback = std::function<HttpAnswer(const ApiRequest &, int status)>;

    void add(std::string method, std::string path, RouteHandler handler, bool journaled = true);
    void setFallback(Fallback fallback) { _fallback = std::move(fallback); }

    const Route *find(const std::string &method, const std::string &path) const;
    bool hasPath(const std::string &path) const;
    const std::vector<Route> &routes() const { return _routes; }

    // Runs the route's handler, or the fallback when no route fits. Never throws:
    // a handler that throws answers 500.
    HttpAnswer dispatch(const ApiRequest &request) const;
    HttpAnswer fallback(const ApiRequest &request, int status) const;

private:
    std::vector<Route> _routes;
    std::map<std::pair<std::string, std::string>, size_t> _index;
    Fallback _fallback;
};

// Runs a handler, turning any exception into a 500 answer.
HttpAnswer runGuarded(const RouteHandler &handler, const ApiRequest &request);

} // namespace devservice

/*
 * Looks up and runs the handler for an exact method and path. The routes lie in a vector in order
 * of registration, and a map from method and path to the vector position finds them. A request
 * goes from dispatch to find, then either through runGuarded or to the fallback with 405 or 404.
 */
#include "route_table.h"

#include <exception>

#include "envelope.h"

namespace devservice {

void RouteTable::add(std::string method, std::string path, RouteHandler handler, bool journaled)
{
    // The strings are copied into the key here because the next line moves them away, and the size
    // before the push is the new route's position. Adding a pair again points the index at the
    // newer route.
    _index[{method, path}] = _routes.size();
    _routes.push_back(Route{std::move(method), std::move(path), std::move(handler), journaled});
}

// The pointer leads into the vector, so a later add may invalidate it.
const RouteTable::Route *RouteTable::find(const std::string &method, const std::string &path) const
{
    // HEAD is answered like GET, without the body (the HTTP layer drops it).
    const std::string &lookup = method == "HEAD" ? std::string("GET") : method;
    const auto it = _index.find({lookup, path});
    return it == _index.end() ? nullptr : &_routes[it->second];
}

bool RouteTable::hasPath(const std::string &path) const
{
    for (const auto &route : _routes) {
        if (route.path == path)
            return true;
    }
    return false;
}

HttpAnswer RouteTable::dispatch(const ApiRequest &request) const
{
    if (const Route *route = find(request.method, request.path))
        return runGuarded(route->handler, request);
    return fallback(request, hasPath(request.path) ? 405 : 404);
}

HttpAnswer RouteTable::fallback(const ApiRequest &request, int status) const
{
    if (_fallback)
        return _fallback(request, status);
    return HttpAnswer::text(status == 405 ? "405 method not allowed\n" : "404 page not found\n", status);
}

HttpAnswer runGuarded(const RouteHandler &handler, const ApiRequest &request)
{
    try {
        return handler(request);
    } catch (const std::exception &error) {
        return HttpAnswer::json(Json{{"code", 500}, {"message", std::string("internal error: ") + error.what()},
                                     {"data", nullptr}},
                                500);
    } catch (...) {
        return HttpAnswer::json(Json{{"code", 500}, {"message", "internal error"}, {"data", nullptr}}, 500);
    }
}

} // namespace devservice

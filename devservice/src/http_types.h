#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace devservice {

using Json = nlohmann::ordered_json;

// One received request, independent of the HTTP library, so the routes can be
// driven directly by tests and the fuzz target.
struct ApiRequest {
    std::string method;
    std::string path;  // decoded path, without the query
    std::string query; // raw text after '?', may be empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First value of a header, compared without regard to letter case; "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // Value of a query parameter (no percent-decoding beyond '+' and %XX); "" when absent.
    std::string queryParam(std::string_view name) const;
};

// What a route answers: status, content type and body.
struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;

    static HttpAnswer json(const Json &value, int status = 200);
    static HttpAnswer text(std::string body, int status = 200);
    static HttpAnswer html(std::string body, int status = 200);
    static HttpAnswer noContent();
};

// JSON text that never throws: malformed UTF-8 taken from the network is replaced.
std::string dumpJson(const Json &value, int indent = -1);

} // namespace devservice

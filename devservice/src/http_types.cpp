/*
 * Supplies the request lookups and answer builders that the routes share. Header names are matched
 * without regard to case by a linear scan, while query parameters are split out of the raw query
 * and decoded on each call, with nothing cached. JSON answers get their body from dumpJson.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace devservice {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // The sizes must match first, because std::equal reads b for as long as a lasts. The lambda
    // takes unsigned char since std::tolower is undefined for negative values.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes '+' and valid %XX in one pass, so "a%20b+c" becomes "a b c". A '%' without two hex
// digits after it is kept as it stands: "100%" stays "100%".
std::string decodeQueryComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string ApiRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoreCase(key, name))
            return value;
    }
    return {};
}

bool ApiRequest::hasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &entry) { return equalsIgnoreCase(entry.first, name); });
}

std::string ApiRequest::queryParam(std::string_view name) const
{
    std::string_view rest = query;
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        // Splitting comes before decoding, so an encoded "%26" inside a value does not end the
        // pair. The first matching key wins, and "name" without '=' gives "", just as an absent
        // one does.
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const size_t eq = pair.find('=');
        const std::string key = decodeQueryComponent(pair.substr(0, eq));
        if (key == name)
            return eq == std::string_view::npos ? std::string{} : decodeQueryComponent(pair.substr(eq + 1));
    }
    return {};
}

HttpAnswer HttpAnswer::json(const Json &value, int status)
{
    return {status, "application/json; charset=utf-8", dumpJson(value)};
}

HttpAnswer HttpAnswer::text(std::string body, int status)
{
    return {status, "text/plain; charset=utf-8", std::move(body)};
}

HttpAnswer HttpAnswer::html(std::string body, int status)
{
    return {status, "text/html; charset=utf-8", std::move(body)};
}

HttpAnswer HttpAnswer::noContent()
{
    return {204, "", ""};
}

std::string dumpJson(const Json &value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace devservice

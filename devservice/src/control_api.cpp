/*
 * Turns requests under the control prefix into reads and changes of the stores that Targets refers
 * to. addRoutes binds each path to a lambda or a private method, and handlers with a JSON body
 * read its fields through CONTROL_TRY, which leaves the handler with an error envelope at the
 * first bad field. Those handlers change a store only after their checks, so a refused request
 * alters nothing, and they answer with the resulting state. The handlers capture this, so the
 * object must outlive the route table.
 */
#include "control_api.h"

#include <algorithm>
#include <cctype>

#include "account_json.h"
#include "json_body.h"

namespace devservice {

namespace {

// One minute. The bound also keeps the later narrowing of delay_ms to int lossless.
constexpr long long maxDelayMs = 60000;

// Unwraps a Result inside a handler: returns its error as an envelope.
#define CONTROL_TRY(var, expr)                                                                                         \
    auto var = (expr);                                                                                                 \
    if (!var.ok())                                                                                                     \
        return envelope(var.error());

// Accepts upper case only, so callers run uppercase() first: "us" fails here, "US" passes, and ""
// or "U1" fails either way.
bool isCountryCode(const std::string &text)
{
    return text.size() == 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string uppercase(std::string text)
{
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// Targets holds references, so the stores and the catalogue must outlive this object.
ControlApi::ControlApi(Targets targets)
    : _t(std::move(targets))
{
}

void ControlApi::addRoutes(RouteTable &table)
{
    const std::string p = prefix;
    // This helper captures locals by reference, which is fine because it is called only while
    // addRoutes runs; the handlers it stores capture just this.
    const auto add = [&](const char *method, const char *path, RouteHandler handler) {
        table.add(method, p + path, std::move(handler), false);
    };
    add("GET", "/ports", [this](const ApiRequest &) { return success(_t.ports()); });
    add("GET", "/journal", [this](const ApiRequest &r) { return journal(r); });
    add("DELETE", "/journal", [this](const ApiRequest &) {
        _t.journal.clear();
        return success();
    });
    add("GET", "/faults", [this](const ApiRequest &) {
        Json list = Json::array();
        for (const auto &fault : _t.faults.list())
            list.push_back(FaultSpec::toJson(fault));
        return success(list);
    });
    add("POST", "/faults", [this](const ApiRequest &r) { return addFault(r); });
    add("DELETE", "/faults", [this](const ApiRequest &) {
        _t.faults.clear();
        return success();
    });
    add("GET", "/last_code", [this](const ApiRequest &r) { return lastCode(r); });
    add("GET", "/settings", [this](const ApiRequest &) { return settings(); });
    add("POST", "/settings", [this](const ApiRequest &r) { return changeSettings(r); });
    add("POST", "/account", [this](const ApiRequest &r) { return changeAccount(r); });
    add("GET", "/nodes", [this](const ApiRequest &) { return nodes(); });
    add("POST", "/node_latency", [this](const ApiRequest &r) { return changeNodeLatency(r); });
    add("POST", "/reset", [this](const ApiRequest &) {
        reset();
        return success();
    });
}

void ControlApi::reset()
{
    _t.accounts.reset();
    _t.journal.clear();
    _t.faults.clear();
    _t.settings.reset();
    // The catalogue is const here and keeps the original latencies, so they can be copied back
    // over whatever changeNodeLatency set. Both sides use the same node index.
    const auto latencies = _t.catalogue.latencies();
    for (size_t i = 0; i < latencies.size(); ++i)
        _t.nodes.setLatency(i, latencies[i]);
}

HttpAnswer ControlApi::journal(const ApiRequest &request)
{
    uint64_t since = 0;
    const std::string sinceText = request.queryParam("since");
    if (!sinceText.empty()) {
        // Eighteen digits stay below the 64-bit limit of about 1.8e19, so std::stoull cannot
        // overflow. The digit test also refuses "-1", which stoull would otherwise wrap to a huge
        // number. An empty text leaves since at 0.
        if (sinceText.size() > 18 || !std::all_of(sinceText.begin(), sinceText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return envelope(ResultCode::badValue, "query parameter \"since\" must be a sequence number");
        since = std::stoull(sinceText);
    }
    Json list = Json::array();
    for (const auto &entry : _t.journal.entries(since, request.queryParam("listener"), request.queryParam("path")))
        list.push_back(Journal::toJson(entry));
    return success(list);
}

HttpAnswer ControlApi::addFault(const ApiRequest &request)
{
    // Fields are checked in this order, so a body with several mistakes reports the first one
    // listed here.
    CONTROL_TRY(body, JsonBody::parse(request.body));
    const JsonBody &b = body.value();
    CONTROL_TRY(listener, b.requiredText("listener", 32));
    CONTROL_TRY(path, b.requiredText("path", 1024));
    CONTROL_TRY(method, b.optionalText("method", 16));
    CONTROL_TRY(status, b.optionalInteger("status", 100, 599));
    CONTROL_TRY(contentType, b.optionalText("content_type", 128));
    CONTROL_TRY(delay, b.optionalInteger("delay_ms", 0, maxDelayMs));
    CONTROL_TRY(noAnswer, b.optionalBool("no_answer"));
    CONTROL_TRY(truncate, b.optionalBool("truncate"));
    CONTROL_TRY(times, b.optionalInteger("times", 0, 1000000));
    const auto &names = _t.listenerNames;
    if (std::find(names.begin(), names.end(), listener.value()) == names.end())
        return envelope(ResultCode::badValue, "unknown listener \"" + listener.value() + "\"");
    // rfind with position 0 is a prefix test. It keeps faults off the control routes:
    // "/_control/faults" is refused, and so is any other path that begins with the prefix.
    if (path.value().empty() || path.value()[0] != '/' || path.value().rfind(prefix, 0) == 0)
        return envelope(ResultCode::badValue, "field \"path\" must be a route path starting with '/'");

    FaultSpec fault;
    fault.listener = listener.value();
    fault.path = path.value();
    // FaultTable::take compares methods exactly, so "post" is stored as "POST". An absent or empty
    // method stays empty and matches all methods.
    fault.method = uppercase(method.value());
    fault.status = status.value() ? std::optional<int>(static_cast<int>(*status.value())) : std::nullopt;
    // The optional is set only when the field is there, which keeps an empty replacement body
    // apart from no replacement: "body": "" counts as a fault of its own in the check below.
    if (b.has("body")) {
        CONTROL_TRY(text, b.optionalText("body", 1 << 20));
        fault.body = text.value();
    }
    fault.contentType = contentType.value();
    fault.delayMs = static_cast<int>(delay.value().value_or(0));
    fault.noAnswer = noAnswer.value().value_or(false);
    fault.truncate = truncate.value().value_or(false);
    fault.times = static_cast<int>(times.value().value_or(0));
    // Refuses a fault that would change nothing. A content_type or times alone is not enough, and
    // an explicit delay_ms of 0 counts as no delay.
    if (!fault.status && !fault.body && fault.delayMs == 0 && !fault.noAnswer && !fault.truncate)
        return envelope(ResultCode::badValue,
                        "a fault needs \"status\", \"body\", \"delay_ms\", \"no_answer\" or \"truncate\"");
    // add() takes its argument by value and numbers its own copy, so the id has to be written into
    // the local one before it is returned. The gated flag keeps its default, false, because no
    // field of the request sets it.
    const uint64_t id = _t.faults.add(fault);
    fault.id = id;
    return success(FaultSpec::toJson(fault));
}

HttpAnswer ControlApi::lastCode(const ApiRequest &request)
{
    // The 404 below goes into the envelope's code field, not the HTTP status.
    const auto sent = _t.accounts.lastCode(request.queryParam("account"));
    if (!sent)
        return envelope(404, "no verification code has been sent");
    return success(Json{{"channel", sent->channel}, {"account", sent->address}, {"code", sent->code}});
}

HttpAnswer ControlApi::settings() const
{
    // The answer joins two stores: device_limit belongs to the accounts, the rest to the live
    // settings.
    const auto values = _t.settings.current();
    return success(Json{{"country", values.country},
                        {"latest_version", values.latestVersion},
                        {"remote_config", values.remoteConfig},
                        {"config_path", values.configPath},
                        {"device_limit", _t.accounts.deviceLimit()}});
}

HttpAnswer ControlApi::changeSettings(const ApiRequest &request)
{
    CONTROL_TRY(body, JsonBody::parse(request.body));
    const JsonBody &b = body.value();
    // Edits are made on a copy and stored in one call at the end, so an error in a later field
    // discards the earlier ones, and fields missing from the request keep their current values.
    auto values = _t.settings.current();
    CONTROL_TRY(country, b.optionalText("country", 2));
    CONTROL_TRY(version, b.optionalText("latest_version", 32));
    CONTROL_TRY(deviceLimit, b.optionalInteger("device_limit", 0, 1000));
    if (b.has("country")) {
        const std::string code = uppercase(country.value());
        if (!isCountryCode(code))
            return envelope(ResultCode::badValue, "field \"country\" must be a two-letter country code");
        values.country = code;
    }
    if (b.has("latest_version"))
        values.latestVersion = version.value();
    if (b.has("remote_config")) {
        const Json &list = b.object().at("remote_config");
        // An empty list passes, since all_of is true for no elements. Members other than "name"
        // are not checked and are stored as sent.
        const bool valid = list.is_array() && std::all_of(list.begin(), list.end(), [](const Json &item) {
                               return item.is_object() && item.contains("name") && item.at("name").is_string();
                           });
        if (!valid)
            return envelope(ResultCode::wrongType,
                            "field \"remote_config\" must be a list of objects with a \"name\" string");
        values.remoteConfig = list;
    }
    // Looks the key up directly because null is a value here: an explicit null is stored, while an
    // absent key leaves the current path alone.
    if (const auto it = b.object().find("config_path"); it != b.object().end()) {
        if (!it->is_null() && !it->is_string())
            return envelope(ResultCode::wrongType, "field \"config_path\" must be a string or null");
        values.configPath = *it;
    }
    _t.settings.set(values);
    // Tests whether the field was given, not whether it is nonzero, so a limit of 0 is applied.
    if (deviceLimit.value())
        _t.accounts.setDeviceLimit(static_cast<int>(*deviceLimit.value()));
    return settings();
}

HttpAnswer ControlApi::changeAccount(const ApiRequest &request)
{
    CONTROL_TRY(body, JsonBody::parse(request.body));
    const JsonBody &b = body.value();
    CONTROL_TRY(account, b.requiredText("account", 254));
    CONTROL_TRY(netSpeed, b.optionalInteger("net_speed", 0, 100000));
    CONTROL_TRY(source, b.optionalText("source", 8));
    CONTROL_TRY(isVip, b.optionalInteger("is_vip", 0, 1));
    CONTROL_TRY(isKol, b.optionalInteger("is_kol", 0, 1));
    CONTROL_TRY(deviceLimit, b.optionalInteger("device_limit", 0, 1000));
    // Only fields present in the request are put into the patch. As the tests are for presence,
    // "is_vip": 0 sets the flag to 0 instead of being ignored.
    AccountPatch patch;
    if (netSpeed.value())
        patch.netSpeed = static_cast<int>(*netSpeed.value());
    if (b.has("source"))
        patch.source = source.value();
    if (isVip.value())
        patch.isVip = static_cast<int>(*isVip.value());
    if (isKol.value())
        patch.isKol = static_cast<int>(*isKol.value());
    if (deviceLimit.value())
        patch.deviceLimit = static_cast<int>(*deviceLimit.value());
    if (const auto it = b.object().find("expiration_at"); it != b.object().end()) {
        if (it->is_null()) {
            // Null assigns an empty time to the patch, which differs from leaving the key out,
            // where the patch member is not touched.
            patch.expirationAt = std::optional<TimePoint>();
        } else {
            // Only a string may reach get<std::string>(), which throws on other JSON types. A
            // number therefore becomes nullopt and ends in the same badValue answer as an
            // unreadable time.
            const auto at = it->is_string() ? parseTimestamp(it->get<std::string>()) : std::nullopt;
            if (!at)
                return envelope(ResultCode::badValue,
                                "field \"expiration_at\" must be null or a time like 2030-01-31T00:00:00Z");
            patch.expirationAt = at;
        }
    }
    const auto updated = _t.accounts.updateAccount(account.value(), patch);
    if (!updated)
        return envelope(404, "no account with this login name or id");
    return success(userInfoJson(*updated));
}

HttpAnswer ControlApi::nodes() const
{
    Json list = Json::array();
    const auto ports = _t.nodes.ports();
    const auto &catalogueNodes = _t.catalogue.nodes();
    // Ports and catalogue nodes are matched by index. Stopping at the shorter list keeps both
    // lookups in range.
    for (size_t i = 0; i < catalogueNodes.size() && i < ports.size(); ++i)
        list.push_back(Json{{"title", catalogueNodes[i].title}, {"port", ports[i]}, {"latency_ms", _t.nodes.latency(i)}});
    return success(list);
}

HttpAnswer ControlApi::changeNodeLatency(const ApiRequest &request)
{
    CONTROL_TRY(body, JsonBody::parse(request.body));
    const JsonBody &b = body.value();
    CONTROL_TRY(title, b.requiredText("title", 256));
    CONTROL_TRY(latency, b.optionalInteger("latency_ms", 0, Catalogue::maxLatencyMs));
    // The field is read as optional for its range check and then required here. A latency of 0 is
    // a given value and passes.
    if (!latency.value())
        return envelope(ResultCode::missingField, "missing field \"latency_ms\"");
    size_t changed = 0;
    const auto &catalogueNodes = _t.catalogue.nodes();
    // Titles need not be unique, so the loop does not stop at the first match: with two nodes of
    // the same title, both get the new latency.
    for (size_t i = 0; i < catalogueNodes.size(); ++i) {
        if (catalogueNodes[i].title == title.value()) {
            _t.nodes.setLatency(i, static_cast<int>(*latency.value()));
            ++changed;
        }
    }
    if (changed == 0)
        return envelope(404, "no node with this title");
    return nodes();
}

} // namespace devservice

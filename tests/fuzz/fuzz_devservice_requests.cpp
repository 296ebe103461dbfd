// Requests through every route of the development service, without sockets: the
// backend under "/api", the test control, and the four IP-information services.
//
// Input: byte 0 picks the route (past the last route: an unknown path), byte 1 holds
// flags (bit 0 a valid session token, bit 1 a Chinese Content-Language, bit 2 the
// header line below as X-Device-Id, bit 3 as Host and User-Agent); then the query up
// to the first line feed, a header value up to the next, and the body.
//
// Every backend and control answer must be an envelope that the client's own reader
// takes with the same code and message; every IP-service answer must give the client
// a valid region record for the service's current country.
#include "fuzz_support.h"

#include "logic/backend/reply_decoding.h"
#include "logic/catalogue/geo_record.h"

#include "account_store.h"
#include "backend_api.h"
#include "build_settings.h"
#include "catalogue.h"
#include "control_api.h"
#include "default_nodes.h"
#include "ip_info_routes.h"
#include "json_body.h"

#include <memory>

using namespace devservice;

namespace {

enum class Kind { envelope, ipApi, ipInfo, ipApiCo, cloudflareTrace };

struct Target {
    const RouteTable *table;
    const RouteTable::Route *route;
    Kind kind;
};

struct Harness {
    ServiceLog log{ServiceLog::Verbosity::silent};
    LiveSettings settings{LiveSettings::Values{"US", "1.0.0", LiveSettings::defaultRemoteConfig("1.0.0"), nullptr}};
    AccountStore accounts{AccountStore::Settings{}, [this] { return settings.country(); }};
    Journal journal;
    FaultTable faults;
    NodeListeners nodes; // never opened: no sockets here
    Catalogue catalogue = Catalogue::fromText(defaultNodesJson).value();
    std::unique_ptr<BackendApi> backend;
    std::unique_ptr<ControlApi> control;
    RouteTable api, ipApi, ipInfo, ipApiCo, trace;
    std::vector<Target> targets;
    std::string token;

    Harness()
    {
        backend = std::make_unique<BackendApi>(accounts, catalogue, settings, log, BuildSettings::catalogueKey);
        control = std::make_unique<ControlApi>(ControlApi::Targets{accounts, journal, faults, settings, nodes, catalogue,
                                                                   [] { return Json::object(); },
                                                                   {"backend", "ipApi"}});
        backend->addRoutes(api);
        control->addRoutes(api);
        api.setFallback([](const ApiRequest &request, int status) {
            return BackendApi::refusal(request, status, 64 * 1024);
        });
        addIpApiRoutes(ipApi, settings);
        addIpInfoRoutes(ipInfo, settings);
        addIpApiCoRoutes(ipApiCo, settings);
        addCloudflareTraceRoutes(trace, settings);
        for (const auto &[table, kind] : {std::pair{&api, Kind::envelope}, std::pair{&ipApi, Kind::ipApi},
                                          std::pair{&ipInfo, Kind::ipInfo}, std::pair{&ipApiCo, Kind::ipApiCo},
                                          std::pair{&trace, Kind::cloudflareTrace}}) {
            for (const auto &route : table->routes())
                targets.push_back(Target{table, &route, kind});
        }
        token = accounts.login(LoginKind::deviceUid, "fuzz-device", "fuzz-device", "fuzz-device").value().token;
    }
};

// The text up to the next line feed (all of it when there is none); `rest` moves past it.
std::string takeLine(std::string_view &rest)
{
    const size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

void checkEnvelope(const HttpAnswer &answer)
{
    fuzz::check(answer.status == 200 || answer.status == 404 || answer.status == 405, "an answer's status is 200, 404 or 405",
                QString::number(answer.status));
    const Json json = Json::parse(answer.body, nullptr, false);
    fuzz::check(json.is_object() && json.contains("code") && json.at("code").is_number_integer() &&
                    json.contains("message") && json.at("message").is_string(),
                "every answer is the envelope {code, message, data}", QString::fromStdString(answer.body));
    const auto read = ReplyDecoding::decode(answer.status, QByteArray::fromStdString(answer.body));
    fuzz::check(read.response && read.response->code == json.at("code").get<long long>() &&
                    read.response->message == QString::fromStdString(json.at("message").get<std::string>()),
                "the client reads the envelope with the same code and message", QString::fromStdString(answer.body));
}

void checkRegion(const Harness &h, const HttpAnswer &answer, Kind kind)
{
    fuzz::check(answer.status == 200, "an IP service always answers 200");
    const QByteArray body = QByteArray::fromStdString(answer.body);
    GeoInfo info;
    switch (kind) {
    case Kind::ipApi: info = GeoAnswer::fromJsonAnswer(body, "query", "countryCode", "isp"); break;
    case Kind::ipInfo:
    case Kind::ipApiCo: info = GeoAnswer::fromJsonAnswer(body, "ip", "country", "org"); break;
    default: info = GeoAnswer::fromCloudflareTrace(body); break;
    }
    fuzz::check(info.isValid() && info.countryCode == QString::fromStdString(h.settings.country()),
                "an IP service's answer gives the client the current country", QString::fromStdString(answer.body));
}

// The body reader on its own: an accepted body is an object, and each field reader
// agrees with the object.
void checkBodyReader(const std::string &body)
{
    const auto parsed = JsonBody::parse(body);
    if (!parsed.ok()) {
        fuzz::check(!parsed.error().message.empty(), "a refused body says why");
        return;
    }
    const Json &object = parsed.value().object();
    fuzz::check(object.is_object(), "an accepted body is an object");
    for (const char *key : {"account", "account_key", "code", "type", "email"}) {
        const auto text = parsed.value().optionalText(key, 64);
        const auto it = object.find(key);
        const bool fits = it == object.end() || it->is_null() || (it->is_string() && it->get<std::string>().size() <= 64);
        fuzz::check(text.ok() == fits, "a text field is read exactly when it is a text within its length", key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness h;
    if (size < 2)
        return 0;
    std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::string query = takeLine(rest);
    std::string headerValue = takeLine(rest);
    std::erase(headerValue, '\r'); // a header never holds a line break
    ApiRequest request;
    request.query = query;
    request.body.assign(rest);

    const size_t pick = data[0];
    const Target *target = pick < h.targets.size() ? &h.targets[pick] : nullptr;
    if (target) {
        request.method = target->route->method;
        request.path = target->route->path;
    } else {
        request.method = pick % 2 ? "GET" : "POST";
        request.path = "/api/v1/" + std::to_string(pick);
    }
    const uint8_t flags = data[1];
    if (flags & 1)
        request.headers.emplace_back("Authorization", h.token);
    if (flags & 2)
        request.headers.emplace_back("Content-Language", "zh_CN");
    if (flags & 4)
        request.headers.emplace_back("X-Device-Id", headerValue);
    if (flags & 8) {
        request.headers.emplace_back("Host", headerValue);
        request.headers.emplace_back("User-Agent", headerValue);
    }

    // Reset and log-out would end the harness's session; the suites cover them.
    if (request.path == "/_control/reset" || request.path == "/api/v1/auth/logout/1")
        return 0;

    checkBodyReader(request.body);
    const Kind kind = target ? target->kind : Kind::envelope;
    const HttpAnswer answer = (target ? *target->table : h.api).dispatch(request);
    if (kind == Kind::envelope)
        checkEnvelope(answer);
    else
        checkRegion(h, answer, kind);
    return 0;
}

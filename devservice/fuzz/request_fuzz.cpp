// libFuzzer target: arbitrary request bodies, tokens and paths through every route
// of the backend and the test control, without sockets. Any answer that is not a
// well-formed envelope (or a crash, or a sanitizer report) is a finding.
//
// Input layout: byte 0 picks the route (values past the last route give an unknown
// path), byte 1 bit 0 sends a valid session token, bit 1 a Chinese Content-Language;
// the rest is the body.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "account_store.h"
#include "backend_api.h"
#include "build_settings.h"
#include "catalogue.h"
#include "control_api.h"
#include "default_nodes.h"

using namespace devservice;

namespace {

struct Harness {
    ServiceLog log{ServiceLog::Verbosity::silent};
    LiveSettings settings{LiveSettings::Values{"US", "1.0.0", LiveSettings::defaultRemoteConfig("1.0.0"), nullptr}};
    AccountStore accounts{AccountStore::Settings{}, [this] { return settings.country(); }};
    Journal journal;
    FaultTable faults;
    NodeListeners nodes; // never opened: no sockets in the fuzzer
    Catalogue catalogue = Catalogue::fromText(defaultNodesJson).value();
    std::unique_ptr<BackendApi> backend;
    std::unique_ptr<ControlApi> control;
    RouteTable table;
    std::string token;

    Harness()
    {
        backend = std::make_unique<BackendApi>(accounts, catalogue, settings, log, BuildSettings::catalogueKey);
        control = std::make_unique<ControlApi>(ControlApi::Targets{accounts, journal, faults, settings, nodes, catalogue,
                                                                   [] { return Json::object(); },
                                                                   {"backend", "ipApi"}});
        backend->addRoutes(table);
        control->addRoutes(table);
        table.setFallback([](const ApiRequest &request, int status) {
            return BackendApi::refusal(request, status, 64 * 1024);
        });
        token = accounts.login(LoginKind::deviceUid, "fuzz-device", "fuzz-device", "fuzz-device").value().token;
    }
};

bool isEnvelope(const std::string &body)
{
    const Json json = Json::parse(body, nullptr, false);
    return json.is_object() && json.contains("code") && json.at("code").is_number_integer()
        && json.contains("message") && json.at("message").is_string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    if (size < 2)
        return 0;
    const auto &routes = harness.table.routes();
    ApiRequest request;
    const size_t pick = data[0];
    if (pick < routes.size()) {
        request.method = routes[pick].method;
        request.path = routes[pick].path;
    } else {
        request.method = pick % 2 ? "GET" : "POST";
        request.path = "/api/v1/" + std::to_string(pick);
    }
    if (data[1] & 1)
        request.headers.emplace_back("Authorization", harness.token);
    if (data[1] & 2)
        request.headers.emplace_back("Content-Language", "zh_CN");
    request.body.assign(reinterpret_cast<const char *>(data + 2), size - 2);
    request.query = request.body.substr(0, 64); // the journal and code look-ups read the query

    // Reset and log-out would end the fuzzer's session; they are exercised by the suites.
    if (request.path == "/_control/reset" || request.path == "/api/v1/auth/logout/1")
        return 0;

    const HttpAnswer answer = harness.table.dispatch(request);
    const bool fine = (answer.status == 200 || answer.status == 404 || answer.status == 405) && isEnvelope(answer.body);
    if (!fine)
        std::abort();
    return 0;
}

#pragma once

#include <string>

#include "account_store.h"
#include "catalogue.h"
#include "live_settings.h"
#include "route_table.h"
#include "service_log.h"

namespace devservice {

// The backend's operations under "/api": accounts and sessions, verification codes,
// remote configuration, client version, catalogue location and the node list.
// Every answer is the envelope {"code", "message", "data"} with HTTP status 200;
// unknown paths answer 404 (405 for a known path with another method) with an
// envelope whose code is that status.
class BackendApi {
public:
    static constexpr const char *prefix = "/api";

    BackendApi(AccountStore &accounts, const Catalogue &catalogue, LiveSettings &settings, ServiceLog &log,
               std::string catalogueKey);

    void addRoutes(RouteTable &table);
    // The envelope answer for a request without a route or refused by the HTTP layer.
    static HttpAnswer refusal(const ApiRequest &request, int status, size_t maxBodyBytes);

private:
    HttpAnswer login(const ApiRequest &request);
    HttpAnswer logout(const ApiRequest &request);
    HttpAnswer userRecord(const ApiRequest &request);
    HttpAnswer sendCode(const ApiRequest &request);
    HttpAnswer bind(const ApiRequest &request);
    HttpAnswer forget(const ApiRequest &request);
    HttpAnswer appleLogin(const ApiRequest &request);
    HttpAnswer remoteConfig(const ApiRequest &request);
    HttpAnswer version(const ApiRequest &request);
    HttpAnswer configPath(const ApiRequest &request);
    HttpAnswer nodeList(const ApiRequest &request);

    // The answer for a request whose token has no valid session (1400, or 1507 for a
    // session pushed out by newer devices); nullopt when the session is valid.
    std::optional<HttpAnswer> refuseSession(const ApiRequest &request, SessionLookup &lookup) const;

    AccountStore &_accounts;
    const Catalogue &_catalogue;
    LiveSettings &_settings;
    ServiceLog &_log;
    const std::string _catalogueKey;
};

} // namespace devservice

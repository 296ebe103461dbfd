/*
 * Builds the whole service and controls its life. start() loads the catalogue, opens the node
 * listeners, writes their ports into the catalogue, builds the routes, binds the HTTP listeners
 * and only then starts them, since each step needs what the one before produced. Routes and
 * listeners share the stores this object owns. stop() ends waiting requests first and then the
 * listeners.
 */
#include "dev_service.h"

#include <csignal>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "default_nodes.h"
#include "ip_info_routes.h"
#include "mirror_routes.h"
#include "site_pages.h"

namespace devservice {

namespace {

// Used as index into listenerNames, _tables and _hosts, so the order must match listenerNames. It
// also fixes the port offset: ipInfo is 4, so it gets port base + 4.
enum ListenerIndex { backend, mirror1, mirror2, ipApi, ipInfo, ipApiCo, cloudflareTrace };

constexpr size_t maxNodeFileBytes = 1 << 20;

// The start-up config path is not set here because it contains the first mirror's port, which is
// known only after binding; start() adds it.
LiveSettings::Values startUpValues(const ServiceOptions &options)
{
    LiveSettings::Values values;
    values.country = options.country;
    values.latestVersion = BuildSettings::appVersion;
    values.remoteConfig = LiveSettings::defaultRemoteConfig(BuildSettings::appVersion);
    return values;
}

AccountStore::Settings accountSettings(const ServiceOptions &options)
{
    AccountStore::Settings settings;
    settings.deviceLimit = options.deviceLimit;
    return settings;
}

} // namespace

const std::array<const char *, 7> DevService::listenerNames = {"backend", "mirror1", "mirror2", "ipApi",
                                                                 "ipInfo",  "ipApiCo", "cloudflareTrace"};

// The lambda reads _settings on demand, so accounts see a country changed later. _settings is
// declared before _accounts and thus outlives it.
DevService::DevService(ServiceOptions options)
    : _options(std::move(options))
    , _log(_options.verbosity)
    , _settings(startUpValues(_options))
    , _accounts(accountSettings(_options), [this] { return _settings.country(); })
{
}

DevService::~DevService()
{
    stop();
}

bool DevService::loadCatalogue(std::string &error)
{
    std::string text = defaultNodesJson;
    if (!_options.nodesFile.empty()) {
        std::ifstream file(_options.nodesFile, std::ios::binary);
        if (!file) {
            error = "cannot read node file " + _options.nodesFile;
            return false;
        }
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
        // Exactly 1048576 bytes still pass; one more is refused. The built-in list skips this
        // check.
        if (text.size() > maxNodeFileBytes) {
            error = "node file " + _options.nodesFile + " is larger than 1 MiB";
            return false;
        }
    }
    auto catalogue = Catalogue::fromText(text);
    if (!catalogue.ok()) {
        error = "node file " + (_options.nodesFile.empty() ? std::string("(built in)") : _options.nodesFile) + ": "
            + catalogue.error().message;
        return false;
    }
    _catalogue = std::move(catalogue.value());
    return true;
}

void DevService::buildRoutes()
{
    const std::string &key = _options.catalogueKey;
    _backendApi = std::make_unique<BackendApi>(_accounts, *_catalogue, _settings, _log, key);
    // ControlApi keeps a reference to *_catalogue, so the catalogue must be loaded first and stay
    // in place. Ports are passed as a function because no listener is bound yet at this point.
    _control = std::make_unique<ControlApi>(ControlApi::Targets{
        _accounts, _journal, _faults, _settings, _nodes, *_catalogue, [this] { return portsJson(); },
        std::vector<std::string>(listenerNames.begin(), listenerNames.end())});

    RouteTable &api = _tables[backend];
    _backendApi->addRoutes(api);
    addSitePages(api);
    _control->addRoutes(api);
    const size_t maxBody = _options.maxBodyBytes;
    api.setFallback([maxBody](const ApiRequest &request, int status) {
        // Matches whole path segments: "/_control" and "/_control/x" get a JSON refusal, while
        // "/_controlled" gets the web page.
        const auto under = [&](const std::string &prefix) {
            return request.path == prefix || request.path.rfind(prefix + "/", 0) == 0;
        };
        if (under(BackendApi::prefix) || under(ControlApi::prefix))
            return BackendApi::refusal(request, status, maxBody);
        return pageNotFound(status);
    });

    addFirstMirrorRoutes(_tables[mirror1], *_catalogue, key);
    addSecondMirrorRoutes(_tables[mirror2], *_catalogue, key);
    addIpApiRoutes(_tables[ipApi], _settings);
    addIpInfoRoutes(_tables[ipInfo], _settings);
    addIpApiCoRoutes(_tables[ipApiCo], _settings);
    addCloudflareTraceRoutes(_tables[cloudflareTrace], _settings);
}

bool DevService::start(std::string &error)
{
    if (_running)
        return true;
    // A client that hangs up mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (!loadCatalogue(error))
        return false;
    if (!_nodes.open(_catalogue->latencies(), error))
        return false;
    // The routes are built from the catalogue, so the real node ports must be in it before
    // buildRoutes() runs.
    _catalogue->assignListenerPorts(_nodes.ports());
    buildRoutes();

    const ListenerHost::Shared shared{_journal, _faults, _log, _options.maxBodyBytes};
    for (size_t i = 0; i < listenerNames.size(); ++i) {
        auto host = std::make_unique<ListenerHost>(listenerNames[i], _tables[i], shared);
        // Port 0 lets the system pick a free port for each listener. With a base of 18000, the
        // seven listeners take 18000 to 18006.
        const int port = _options.portBase == 0 ? 0 : _options.portBase + static_cast<int>(i);
        if (!host->bind(port, error)) {
            // No host has been started yet, so dropping the bound ones and stopping the nodes is
            // the whole cleanup.
            _hosts.clear();
            _nodes.stop();
            return false;
        }
        _hosts.push_back(std::move(host));
    }
    // Needs all hosts in _hosts, or ports() would return zeros, and comes before they start so
    // that the first request already sees the path.
    _settings.setStartUpConfigPath(firstMirrorUrl());

    _nodes.start();
    // All hosts are started before any is waited for, so they come up side by side.
    for (auto &host : _hosts)
        host->start();
    for (auto &host : _hosts) {
        if (!host->waitUntilRunning()) {
            error = "listener " + host->name() + " did not start";
            stop();
            return false;
        }
    }
    _running = true;
    _log.line("listening on 127.0.0.1: " + dumpJson(portsJson()));
    return true;
}

void DevService::stop()
{
    // Must come first: a request in hold() could otherwise keep its listener busy for up to 120
    // seconds.
    _faults.releaseAll(); // held and delayed requests end now
    for (auto &host : _hosts)
        host->stop();
    _nodes.stop();
    _running = false;
}

ServicePorts DevService::ports() const
{
    ServicePorts p;
    // A partly filled list gives all zeros, which also keeps the indexing below in range.
    if (_hosts.size() != listenerNames.size())
        return p;
    p.backend = _hosts[backend]->port();
    p.mirror1 = _hosts[mirror1]->port();
    p.mirror2 = _hosts[mirror2]->port();
    p.ipApi = _hosts[ipApi]->port();
    p.ipInfo = _hosts[ipInfo]->port();
    p.ipApiCo = _hosts[ipApiCo]->port();
    p.cloudflareTrace = _hosts[cloudflareTrace]->port();
    return p;
}

Json DevService::portsJson() const
{
    Json out = Json::object();
    for (size_t i = 0; i < listenerNames.size(); ++i)
        out[listenerNames[i]] = i < _hosts.size() ? _hosts[i]->port() : 0;
    return out;
}

std::string DevService::readyLine() const
{
    Json line = Json::object();
    line["ready"] = true;
    line.update(portsJson());
    line["nodes"] = _nodes.size();
    return dumpJson(line);
}

std::string DevService::firstMirrorUrl() const
{
    return "http://127.0.0.1:" + std::to_string(ports().mirror1) + "/server2.json";
}

} // namespace devservice

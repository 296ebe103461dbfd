// The catalogue road against the development peers: the development service's
// catalogue fetched through the backend client, generated with each template, the
// development core started from the stored result, and a region group selected, its
// delay measured and its traffic stream opened through the controller.
#include "dev_service.h"

#include "logic/catalogue/region_question.h"
#include "logic/backend/http_utils.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/system_proxy.h"
#include "logic/catalogue/catalogue_backend.h"
#include "logic/core/clash_api_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/core/singbox_service_pc.h"
#include "logic/core/controller_secret.h"
#include "logic/catalogue/geo_detector.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <set>
#include <qcoro/qcoronetworkreply.h>

using nlohmann::ordered_json;

namespace {

class QuietSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;
    // Does nothing, so stopping the core during a test leaves the machine's own proxy settings as
    // they were.
    QCoro::Task<void> clear() override { co_return; }
};

// The account record the region question and the bandwidth read.
struct Account : UserSource {
    // The slots change this record directly, and both accessors return its value at the time of
    // the call. A new region therefore takes effect with the next fetch, without registering the
    // account again.
    AccountRecord record;
    std::optional<AccountRecord> currentUser() override { return record; }
    QCoro::Task<AccountRecord> userForGeneration() override { co_return AccountRecord(record); }
};

// Ends without a slash; callers append "/api" or "/" as the receiver needs.
QString origin(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

// A controller request sent without the bearer secret.
QCoro::Task<int> statusWithoutSecret()
{
    QNetworkAccessManager client;
    // Keeps the request on the loopback interface even when an application or system proxy is set.
    client.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(ClashApiService::controllerOrigin() + QStringLiteral("/proxies/select")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The reply is declared after its client and so destroyed before it. That order matters
    // because the client is the reply's parent and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(client.put(request, QByteArray(R"({"name":"auto"})")));
    // The wrapper and the task are named locals so that both live in the coroutine frame until the
    // wait is over.
    auto wrapper = qCoro(reply.get());
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
    // The attribute is present for refused requests too, so a 401 comes back as 401. Without any
    // HTTP response it is invalid and converts to 0.
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class CatalogueIntegrationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _tmp;
    std::unique_ptr<devservice::DevService> _service;
    Account _account;
    GlobalService *_global = nullptr;
    // Filled in by the factory given to GlobalService, and null until that factory has run.
    SingBoxServicePc *_core = nullptr;
    ProxyNodeController *_controller = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        // The path has to be set before the store is first opened, so that the preferences are
        // kept in the temporary directory.
        SpUtil::setStorePath(_tmp.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(SpUtil::getInstance());

        devservice::ServiceOptions options;
        options.portBase = 0;
        options.verbosity = devservice::ServiceLog::Verbosity::silent;
        _service = std::make_unique<devservice::DevService>(options);
        std::string error;
        QVERIFY2(_service->start(error), error.c_str());
        // The ports are read back after the start, so nothing here depends on fixed numbers.
        const devservice::ServicePorts ports = _service->ports();
        HttpUtils::getInstance()->setBaseUrl(origin(ports.backend) + QStringLiteral("/api"));
        // The country lookups go to the development peers as well, which keeps the result
        // independent of where the test runs.
        GeoDetector::setOrigins({origin(ports.ipApi), origin(ports.ipInfo), origin(ports.ipApiCo),
                                 origin(ports.cloudflareTrace)});
        // Pinned so that the locale of the machine can't influence the answer to the region
        // question.
        RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));

        SingBoxServicePc::Options coreOptions;
        coreOptions.appSupportDir = _tmp.filePath(QStringLiteral("support"));
        // With ORVANE_BIN_DIR unset the path becomes "/libcore.so"; the isLoaded() check below
        // reports a library that was not loaded.
        coreOptions.libraryPath = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/libcore.so");
        coreOptions.systemProxy = new QuietSystemProxy;
        // The options are captured by copy, so the factory doesn't depend on this function's
        // locals. It also keeps the created core in _core for the slots.
        _global = new GlobalService(this, [this, coreOptions](QObject *parent) {
            return _core = SingBoxServicePc::create(parent, coreOptions);
        });
        ServiceRegistry::put(_global);
        ServiceRegistry::put<UserSource>(&_account);
        QCoro::waitFor(_global->listenCoreConnection());
        QVERIFY(_core->isLoaded());

        // The real backend requests: no CatalogueBackend is registered before this.
        _controller = new ProxyNodeController(this);
        // Nothing was registered before the controller was built, so finding a backend here shows
        // that its construction supplied one.
        QVERIFY(ServiceRegistry::find<CatalogueBackend>());
        _controller->setMirrorUrls(QString::fromStdString(_service->firstMirrorUrl()), origin(ports.mirror2) + QStringLiteral("/"));
    }

    void cleanupTestCase()
    {
        // The core is missing when the setup failed before the factory ran. Otherwise this also
        // stops a core left running by a slot that returned early on a failed check.
        if (_core)
            QCoro::waitFor(_core->stopCore());
        _service->stop();
    }

    void roadOfTheRegion_data()
    {
        QTest::addColumn<bool>("mainland");
        QTest::addColumn<QString>("mirror");
        QTest::addColumn<QString>("localDns");
        QTest::newRow("mainland: first mirror, cn-win.json") << true << "mirror1" << "223.5.5.5";
        QTest::newRow("elsewhere: second mirror, g-win.json") << false << "mirror2" << "1.0.0.1";
    }

    // Runs once for each data row. A row leaves the core stopped and the proxy flag cleared, so
    // that the next one starts from the same state.
    void roadOfTheRegion()
    {
        QFETCH(bool, mainland);
        QFETCH(QString, mirror);
        QFETCH(QString, localDns);
        // The detected country stays out of it: the account's region tag decides.
        QCoro::waitFor(SpUtil::setData(QStringLiteral("cached_geo_info"),
                                       QStringLiteral(R"({"ip":"192.0.2.1","countryCode":"DE","isp":"x"})")));
        // The cached country is DE in both rows. In the mainland row the tag CN contradicts it, so
        // the expected first mirror can only come from the tag.
        _account.record.source = QString::fromLatin1(mainland ? "CN" : "DE");
        _account.record.netSpeed = 20;
        // Cleared so that the exact counts below cover this row's fetch alone.
        _service->journal().clear();

        const NodeListResult fetched = QCoro::waitFor(_controller->fetchProxyByQueryType());
        QVERIFY2(fetched.ok(), qPrintable(fetched.error));
        QCOMPARE(fetched.nodes.size(), static_cast<qsizetype>(_service->catalogue().nodes().size()));
        QCOMPARE(_service->journal().entries(0, mirror.toStdString()).size(), std::size_t(1));
        // Checked for the mainland row only; the other row makes no claim about this request.
        if (mainland)
            QCOMPARE(_service->journal().entries(0, "backend", "/api/v1/auth/get_config").size(), std::size_t(1));

        // Parsed with exceptions on: a missing or malformed stored configuration throws here.
        const ordered_json config =
            ordered_json::parse(SpUtil::getData<QString>(QStringLiteral("current_config")).toStdString());
        QCOMPARE(QString::fromStdString(config["dns"]["servers"][1]["server"].get<std::string>()), localDns);
        const ordered_json &select = config["outbounds"][0];
        QCOMPARE(select["tag"].get<std::string>(), std::string("select"));
        // Also guards the next line, because indexing a const JSON array past its end is undefined
        // behaviour.
        QVERIFY(select["outbounds"].size() > 2);
        const std::string region = select["outbounds"][1].get<std::string>(); // the first region group

        // The development core takes the stored configuration and serves its controller.
        QVERIFY(QCoro::waitFor(_core->start()));
        QVERIFY(_global->proxyActive());
        QVERIFY(QCoro::waitFor(_core->selectOutbound(QStringLiteral("select"), QString::fromStdString(region))));
        // The refused request asks for "auto", yet the region chosen above is meant to stay
        // selected.
        QCOMPARE(QCoro::waitFor(statusWithoutSecret()), 401); // the secret guards the controller

        const DelayAnswer delays = QCoro::waitFor(_global->refreshNodeDelays());
        QVERIFY2(delays.ok(), qPrintable(delays.error));
        QVERIFY(_global->nodeDelays().contains(QString::fromStdString(region)));

        auto traffic = QCoro::waitFor(ClashApiService::fetchTrafficStream([](const QString &, const QString &) {}));
        QVERIFY(traffic);
        // Releases the stream while the core is still running, before the controller behind it
        // goes away.
        traffic.reset();

        QVERIFY(QCoro::waitFor(_core->stopCore()));
        // Reset by hand, so that the proxyActive() check after the next start can't pass on a
        // leftover value.
        _global->setProxyActive(false);
    }

    // A catalogue that repeats a title (two servers named alike, and one named like
    // another region's group): the configuration still starts the core, every region
    // group can be chosen through the controller, and each distinct server is in it.
    void repeatedTitlesStillStartAndSwitch()
    {
        QFile nodesFile(_tmp.filePath(QStringLiteral("repeated_nodes.json")));
        QVERIFY(nodesFile.open(QIODevice::WriteOnly));
        // The title doubles as the outbound's tag, so equal titles produce equal tags in the
        // published catalogue. Each port is 0 in the file, while the passwords differ and keep the
        // servers distinct.
        const auto node = [](int id, const char *title, const char *source, const char *password) {
            return ordered_json{{"id", id}, {"title", title}, {"source", source}, {"is_free", 0}, {"state", 1},
                                {"latency_ms", 20},
                                {"c_json", {{"type", "shadowsocks"}, {"tag", title}, {"server", "127.0.0.1"},
                                            {"server_port", 0}, {"method", "aes-256-gcm"}, {"password", password}}}};
        };
        const ordered_json published = ordered_json::array(
            {node(901, "美国-01", "US", "a"), node(902, "美国-01", "US", "b"), node(903, "日本-01", "JP", "c"),
             node(904, "JP-auto", "US", "d")});
        nodesFile.write(QByteArray::fromStdString(published.dump()));
        // Closing flushes the data to disk before the second service is started on this file.
        nodesFile.close();

        devservice::ServiceOptions options;
        options.portBase = 0;
        options.verbosity = devservice::ServiceLog::Verbosity::silent;
        options.nodesFile = nodesFile.fileName().toStdString();
        devservice::DevService repeating(options);
        std::string error;
        QVERIFY2(repeating.start(error), error.c_str());
        const auto pointAt = [this](devservice::DevService &service) {
            const devservice::ServicePorts ports = service.ports();
            HttpUtils::getInstance()->setBaseUrl(origin(ports.backend) + QStringLiteral("/api"));
            _controller->setMirrorUrls(QString::fromStdString(service.firstMirrorUrl()),
                                       origin(ports.mirror2) + QStringLiteral("/"));
        };
        pointAt(repeating);
        // Restores the shared service's addresses on every way out, a failed check included. Being
        // declared after the repeating service, the guard runs before that service is destroyed.
        const auto back = qScopeGuard([this, &pointAt] { pointAt(*_service); });
        _account.record.source = QStringLiteral("DE");

        const NodeListResult fetched = QCoro::waitFor(_controller->fetchProxyByQueryType());
        QVERIFY2(fetched.ok(), qPrintable(fetched.error));
        QCOMPARE(fetched.nodes.size(), qsizetype(4));
        const ordered_json config =
            ordered_json::parse(SpUtil::getData<QString>(QStringLiteral("current_config")).toStdString());
        std::set<std::string> tags;
        std::set<int> ports;
        for (const auto &outbound : config["outbounds"]) {
            // insert() reports false for a tag already seen, so a duplicate fails here and is
            // named in the message.
            QVERIFY2(tags.insert(outbound["tag"].get<std::string>()).second, outbound["tag"].dump().c_str());
            if (outbound.value("type", std::string()) == "shadowsocks")
                ports.insert(outbound["server_port"].get<int>());
        }
        // The set drops equal ports, so four entries mean four servers on different ports; a
        // server lost to a repeated title would leave three.
        QCOMPARE(ports.size(), std::size_t(4)); // every server the catalogue names
        for (const auto &outbound : config["outbounds"]) {
            // Node 901 keeps its title, and 902 with the same title gets " #2". Node 904 is titled
            // "JP-auto", which is the name of Japan's group, so it becomes "JP-auto #2" while
            // staying in the US group. Comparing the dumps checks the order too.
            if (outbound["tag"] == "US-auto")
                QCOMPARE(outbound["outbounds"].dump(), (ordered_json{"美国-01", "美国-01 #2", "JP-auto #2"}).dump());
            if (outbound["tag"] == "JP-auto")
                QCOMPARE(outbound["outbounds"].dump(), ordered_json::array({"日本-01"}).dump());
        }

        // The core takes it; each region group, the repeated title's among them, can be chosen.
        QVERIFY(QCoro::waitFor(_core->start()));
        // The status may follow the start with a delay, so it is waited for and not read once.
        QTRY_COMPARE(_global->connectionStatus(), QStringLiteral("Started"));
        QVERIFY(_global->proxyActive());
        for (const QString region : {QStringLiteral("US-auto"), QStringLiteral("JP-auto"), QStringLiteral("auto")})
            QVERIFY2(QCoro::waitFor(_core->selectOutbound(QStringLiteral("select"), region)), qPrintable(region));
        const DelayAnswer delays = QCoro::waitFor(_global->refreshNodeDelays());
        QVERIFY2(delays.ok(), qPrintable(delays.error));
        QVERIFY(_global->nodeDelays().contains(QStringLiteral("US-auto")));

        QVERIFY(QCoro::waitFor(_core->stopCore()));
        _global->setProxyActive(false);
        // The status is put back by hand along with the proxy flag, leaving the shared
        // GlobalService as a stopped connection would.
        _global->setConnectionStatus(QStringLiteral("Stopped"));
        repeating.stop();
    }
};

// No window is involved, so a core application is enough; its event loop drives the network
// replies and coroutines, and no display is needed.
QTEST_GUILESS_MAIN(CatalogueIntegrationTest)
#include "test_catalogue_integration.moc"

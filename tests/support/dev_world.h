#pragma once

// The client's services wired to the development service running in this process on
// ephemeral ports, and, when asked for, to the development core: the world of the
// suites that go the whole road (journeys, the fault matrix).

#include "dev_service.h"

#include "logic/catalogue/region_question.h"
#include "logic/backend/http_utils.h"
#include "client_world.h"
#include "screen_fakes.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/system_proxy.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/core/singbox_service_pc.h"
#include "logic/account/user_controller.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/controller_secret.h"
#include "logic/catalogue/geo_detector.h"
#include "logic/base/theme_manager.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace devworld {

class CountingSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;
    int clears = 0;
    QCoro::Task<void> clear() override
    {
        ++clears;
        co_return;
    }
};

inline QString origin(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

// A port on which nothing listens: connections to it are refused.
inline int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// The selector's current member, as the core's controller reports it ("" when the
// controller does not answer).
inline QCoro::Task<QString> selectorNow()
{
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(ClashApiService::controllerOrigin() + QStringLiteral("/proxies/select")));
    request.setRawHeader("Authorization", "Bearer " + ControllerSecret::current().toUtf8());
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    auto wrapper = qCoro(reply.get());
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
    const auto answer = nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
    co_return answer.is_object() && answer.contains("now") && answer["now"].is_string()
        ? QString::fromStdString(answer["now"].get<std::string>())
        : QString();
}

class DevWorld {
public:
    struct Options {
        bool withCore = false; // the development core loaded and listened to; else none is loaded
        // The secret store the client finds; null: FakeSecureStorage answering "unavailable".
        SecureStorage *secretStore = nullptr;
        // Runs once the service is up, before the client's services start (stored data
        // that names the service's accounts).
        std::function<void(DevWorld &)> beforeClient;
        bool waitForSession = true; // start() answers whether a session came within 10 s
    };

    FreshStore store; // first: the preferences of this world only
    QTemporaryDir tmp;
    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<AppBus> events;
    FixedDarkMode desktop;
    std::unique_ptr<ThemeManager> theme;
    CountingSystemProxy *systemProxy = nullptr;
    GlobalService *global = nullptr;
    UserController *user = nullptr;
    ProxyNodeController *nodes = nullptr;

    // Starts the service and the client's services; the device account is signed in
    // when it returns true (unless the options say not to wait for it).
    bool start(QObject *owner, Options options)
    {
        QCoro::waitFor(SpUtil::getInstance());
        events = std::make_unique<AppBus>();
        // A store the test set up keeps its script; otherwise none is there.
        if (!options.secretStore)
            FakeSecureStorage::instance().reset(false);
        ServiceRegistry::put<SecureStorage>(options.secretStore ? options.secretStore : &FakeSecureStorage::instance());

        devservice::ServiceOptions serviceOptions;
        serviceOptions.portBase = 0;
        serviceOptions.verbosity = devservice::ServiceLog::Verbosity::silent;
        service = std::make_unique<devservice::DevService>(serviceOptions);
        std::string error;
        if (!service->start(error)) {
            qWarning("development service: %s", error.c_str());
            return false;
        }
        if (options.beforeClient)
            options.beforeClient(*this);
        RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
        theme = std::make_unique<ThemeManager>(ThemeManager::Light, &desktop);
        ServiceRegistry::put<DarkModeSetting>(&desktop);
        ServiceRegistry::put(theme.get());

        SingBoxServicePc::Options coreOptions;
        coreOptions.appSupportDir = tmp.filePath(QStringLiteral("support"));
        coreOptions.libraryPath = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/libcore.so");
        coreOptions.systemProxy = systemProxy = new CountingSystemProxy;
        global = new GlobalService(owner, [coreOptions](QObject *parent) {
            return SingBoxServicePc::create(parent, coreOptions);
        });
        ServiceRegistry::put(global);
        if (options.withCore)
            QCoro::waitFor(global->listenCoreConnection());

        user = new UserController(owner);
        ServiceRegistry::put(user);
        ServiceRegistry::put<BackendSession>(user);
        nodes = new ProxyNodeController(owner);
        ServiceRegistry::put(nodes);
        pointClientAtService();

        QCoro::waitFor(user->init());
        if (!options.waitForSession)
            return true;
        return QTest::qWaitFor([this] { return user->isLogin(); }, 10000); // a device account
    }

    void stop()
    {
        if (global && global->coreService())
            QCoro::waitFor(global->coreService()->stopCore());
        if (service)
            service->stop();
    }

    // Every address the client asks, pointed at the service's listeners.
    void pointClientAtService()
    {
        const devservice::ServicePorts ports = service->ports();
        HttpUtils::getInstance()->setBaseUrl(origin(ports.backend) + QStringLiteral("/api"));
        GeoDetector::setOrigins({origin(ports.ipApi), origin(ports.ipInfo), origin(ports.ipApiCo),
                                 origin(ports.cloudflareTrace)});
        nodes->setMirrorUrls(QString::fromStdString(service->firstMirrorUrl()),
                             origin(ports.mirror2) + QStringLiteral("/"));
    }

    // The verification code the service sent to `address` last.
    QString lastCode(const QString &address)
    {
        const auto sent = service->accounts().lastCode(address.toStdString());
        return sent ? QString::fromStdString(sent->code) : QString();
    }
};

} // namespace devworld

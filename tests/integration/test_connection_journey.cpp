// The connection road through the real window, the development service and the
// development core, nothing faked on the way: a device account signs in, a press on
// the connect button starts the core with the fetched catalogue and selects the stored
// choice, real bytes through the core's local proxy show up as rates, and a second
// press stops the core and clears the system proxy.
#include "dev_service.h"
#include "quick_items.h"

#include "api/http_utils.h"
#include "client_world.h"
#include "component/sp_util.h"
#include "model/node_card.h"
#include "platform/dark_mode_setting.h"
#include "platform/system_proxy.h"
#include "service/clash_api_service.h"
#include "service/global.h"
#include "service/proxy_node_controller.h"
#include "service/singbox_service_pc.h"
#include "service/user_controller.h"
#include "utils/controller_secret.h"
#include "translation/all_translations.h"
#include "utils/geo_info.h"
#include "utils/theme_manager.h"
#include "window_setup.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <qcoro/qcoronetworkreply.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using nlohmann::ordered_json;

namespace {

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

class LightDesktop : public DarkModeSetting {
public:
    bool isDark() const override { return false; }
};

QString origin(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

// The first region row (not the automatic choice) of the node screen.
QQuickItem *firstRegionRow(QQuickItem *root)
{
    if (!root)
        return nullptr;
    if (root->objectName().startsWith(QLatin1String("proxyRow_")) && root->objectName() != QLatin1String("proxyRow_auto")
        && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = firstRegionRow(child))
            return found;
    }
    return nullptr;
}

// The selector's current member, as the core's controller reports it.
QCoro::Task<QString> selectorNow()
{
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(ClashApiService::controllerOrigin() + QStringLiteral("/proxies/select")));
    request.setRawHeader("Authorization", "Bearer " + ControllerSecret::current().toUtf8());
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    auto wrapper = qCoro(reply.get());
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
    const auto answer = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
    co_return answer.is_object() && answer.contains("now") ? QString::fromStdString(answer["now"].get<std::string>())
                                                           : QString();
}

} // namespace

class ConnectionJourneyTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<devservice::DevService> _service;
    std::unique_ptr<AppBus> _events;
    LightDesktop _desktop;
    std::unique_ptr<ThemeManager> _theme;
    CountingSystemProxy *_systemProxy = nullptr;
    GlobalService *_global = nullptr;
    UserController *_user = nullptr;
    ProxyNodeController *_nodes = nullptr;
    std::unique_ptr<QQuickView> _view;

    QQuickItem *item(const char *name) { return findItem(_view->contentItem(), QLatin1String(name)); }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QString status() const { return _global->connectionStatus(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        QCoro::waitFor(SpUtil::getInstance());
        _events = std::make_unique<AppBus>();
        FakeSecureStorage::instance().reset(false);
        SecureStorage::setInstance(&FakeSecureStorage::instance());

        devservice::ServiceOptions options;
        options.portBase = 0;
        options.verbosity = devservice::ServiceLog::Verbosity::silent;
        _service = std::make_unique<devservice::DevService>(options);
        std::string error;
        QVERIFY2(_service->start(error), error.c_str());
        const devservice::ServicePorts ports = _service->ports();
        HttpUtils::getInstance()->setBaseUrl(origin(ports.backend) + QStringLiteral("/api"));
        GeoDetector::setOrigins({origin(ports.ipApi), origin(ports.ipInfo), origin(ports.ipApiCo),
                                 origin(ports.cloudflareTrace)});
        GlobalService::setLocaleNameForTesting(QStringLiteral("en_US"));

        _theme = std::make_unique<ThemeManager>(ThemeManager::Light, &_desktop);
        ServiceRegistry::put<DarkModeSetting>(&_desktop);
        ServiceRegistry::put(_theme.get());

        SingBoxServicePc::Options coreOptions;
        coreOptions.appSupportDir = _tmp.filePath(QStringLiteral("support"));
        coreOptions.libraryPath = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/libcore.so");
        coreOptions.systemProxy = _systemProxy = new CountingSystemProxy;
        _global = new GlobalService(this, [coreOptions](QObject *parent) { return SingBoxServicePc::create(parent, coreOptions); });
        ServiceRegistry::put(_global);
        QCoro::waitFor(_global->listenCoreConnection());

        _user = new UserController(this);
        ServiceRegistry::put(_user);
        ServiceRegistry::put<BackendSession>(_user);
        QCoro::waitFor(_user->init());
        QTRY_VERIFY_WITH_TIMEOUT(_user->isLogin(), 10000); // a device account

        _nodes = new ProxyNodeController(this);
        ServiceRegistry::put(_nodes);
        _nodes->setMirrorUrls(QString::fromStdString(_service->firstMirrorUrl()), origin(ports.mirror2) + QStringLiteral("/"));

        _view = std::make_unique<QQuickView>();
        WindowSetup::prepareEngine(_view->engine());
        _view->setSource(QUrl(QStringLiteral("qrc:/Orvane/qml/PcMainApp.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().value(0).toString()));
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        QTRY_VERIFY(item("connectionBtn"));
    }

    void cleanupTestCase()
    {
        _view.reset();
        if (_global && _global->coreService())
            QCoro::waitFor(_global->coreService()->stopCore());
        _service->stop();
    }

    void pressConnectsWithTheStoredChoice()
    {
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("auto")));
        click("connectionBtnArea");
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Started"), 20000);
        QVERIFY(_global->proxyActive());
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(selectorNow()), QStringLiteral("auto"), 10000);
        QTRY_VERIFY(item("rippleClock")); // the button shows the connected look
    }

    void bytesThroughTheCoreShowAsRates()
    {
        QVERIFY(_global->proxyActive());
        // Requests through the core's local proxy until a rate other than zero shows.
        QNetworkAccessManager client;
        client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 13565));
        const QUrl target(origin(_service->ports().backend) + QStringLiteral("/api/v2/config"));
        QTimer traffic;
        QObject::connect(&traffic, &QTimer::timeout, &client, [&client, target] {
            QNetworkReply *reply = client.get(QNetworkRequest(target));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        traffic.start(50);
        QQuickItem *down = item("downloadRate");
        QVERIFY(down);
        QTRY_VERIFY_WITH_TIMEOUT(down->property("text").toString() != QStringLiteral("0.00 kb/s"), 15000);
        traffic.stop();
        const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        _view->grabWindow().save(dir + QStringLiteral("/journey_connected.png"));
    }

    void aRegionChosenOnTheNodeScreenSwitchesTheCore()
    {
        QVERIFY(_global->proxyActive());
        click("proxyNodeView");
        QTRY_VERIFY(item("changeProxyPage"));
        QTRY_VERIFY(!item("pageStack")->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(firstRegionRow(_view->contentItem()), 10000);
        QQuickItem *row = firstRegionRow(_view->contentItem());
        const QString source = row->objectName().mid(QStringLiteral("proxyRow_").size());
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());

        const QString tag = source + QStringLiteral("-auto");
        QTRY_COMPARE_WITH_TIMEOUT(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), tag, 10000);
        QCOMPARE(QCoro::waitFor(selectorNow()), tag);
        QTRY_VERIFY(_events->messages().contains(translate(QStringLiteral("切换成功"))));
        const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
        _view->grabWindow().save(dir + QStringLiteral("/journey_node_screen.png"));

        click("topBarBack");
        QTRY_VERIFY(!item("changeProxyPage"));
        // The card shows the choice: the region's name and its flag (or the generic picture).
        const QString stored = SpUtil::getData<QString>(QStringLiteral("currentProxy"));
        QCOMPARE(stored.section(QLatin1Char(','), 1, 1), tag);
        QTRY_COMPARE(item("nodeTitle")->property("text").toString(), translate(NodeCard::getTitle(stored.section(QLatin1Char(','), 0, 0))));
    }

    void secondPressStopsAndClearsTheSystemProxy()
    {
        const int clearsBefore = _systemProxy->clears;
        click("connectionBtnArea");
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
        QTRY_VERIFY(!_global->proxyActive());
        QTRY_VERIFY(_systemProxy->clears > clearsBefore); // the core reports "Stopped" before the service clears
        QTRY_VERIFY(!item("rippleClock"));
    }
};

QTEST_MAIN(ConnectionJourneyTest)
#include "test_connection_journey.moc"

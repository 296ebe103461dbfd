// The connection road through the real window, the development service and the
// development core, nothing faked on the way: a device account signs in, a press on
// the connect button starts the core with the fetched catalogue and selects the stored
// choice, real bytes through the core's local proxy show up as rates, and a second
// press stops the core and clears the system proxy.
#include "dev_world.h"
#include "quick_items.h"
#include "window_driver.h"

#include "logic/model/node_card.h"
#include "logic/translation/all_translations.h"
#include "app/window_setup.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using devworld::origin;
using devworld::selectorNow;

namespace {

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

// The number a rate shows ("12.5 k/s" is 12.5); 0 for a text without one.
double rateFigure(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0).toDouble();
}

} // namespace

class ConnectionJourneyTest : public QObject {
    Q_OBJECT

    devworld::DevWorld _w;
    devservice::DevService *_service = nullptr;
    AppBus *_events = nullptr;
    devworld::CountingSystemProxy *_systemProxy = nullptr;
    GlobalService *_global = nullptr;
    MainWindowFixture _window;

    QQuickItem *item(const char *name) { return _window.item(name); }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTest::mouseClick(_window.view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QString status() const { return _global->connectionStatus(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_w.tmp.isValid());
        QVERIFY(_w.start(this, {true}));
        _service = _w.service.get();
        _events = _w.events.get();
        _systemProxy = _w.systemProxy;
        _global = _w.global;

        QVERIFY(_window.open());
        QTRY_VERIFY(item("connectionBtn"));
    }

    void cleanupTestCase()
    {
        _window.close();
        _w.stop();
    }

    void pressConnectsWithTheStoredChoice()
    {
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("auto")));
        click("connectionBtn");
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
        // The figure, not the text: "0.00 kb/s" before the first report and "0.0 k/s"
        // while idle both say that nothing moved.
        QTRY_VERIFY2_WITH_TIMEOUT(rateFigure(down->property("text").toString()) > 0,
                                  qPrintable(down->property("text").toString()), 15000);
        traffic.stop();
        _window.screenshot(QStringLiteral("journey_connected.png"));
    }

    void aRegionChosenOnTheNodeScreenSwitchesTheCore()
    {
        QVERIFY(_global->proxyActive());
        click("proxyNodeView");
        QTRY_VERIFY(item("changeProxyPage"));
        QTRY_VERIFY(_window.stackAtRest());
        QTRY_VERIFY_WITH_TIMEOUT(firstRegionRow(_window.view->contentItem()), 10000);
        QQuickItem *row = firstRegionRow(_window.view->contentItem());
        const QString source = row->objectName().mid(QStringLiteral("proxyRow_").size());
        _window.clickAt(row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());

        const QString tag = source + QStringLiteral("-auto");
        QTRY_COMPARE_WITH_TIMEOUT(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), tag, 10000);
        QCOMPARE(QCoro::waitFor(selectorNow()), tag);
        QTRY_VERIFY(_events->messages().contains(translate(QStringLiteral("切换成功"))));
        _window.screenshot(QStringLiteral("journey_node_screen.png"));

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
        click("connectionBtn");
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
        QTRY_VERIFY(!_global->proxyActive());
        QTRY_VERIFY(_systemProxy->clears > clearsBefore); // the core reports "Stopped" before the service clears
        QTRY_VERIFY(!item("rippleClock"));
    }
};

QTEST_MAIN(ConnectionJourneyTest)
#include "test_connection_journey.moc"

// Fetching the node catalogue: the two roads by region, the mirror time limit, the
// backend fallback, "Net Error, Try Again", the error guard, and the fetch that
// regenerates the configuration.
#include "catalogue_fixtures.h"
#include "fake_http.h"
#include "test_support.h"

#include "logic/catalogue/proxy_node_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/service_registry.h"
#include "logic/core/controller_secret.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// Answers with whatever reply the test has put in and counts the calls, so a test can prove which
// road was taken. A reply that was not set counts as no usable data, which the failure tests below
// rely on.
struct FakeCatalogueBackend : CatalogueBackend {
    CatalogueReply pathReply;
    CatalogueReply listReply;
    int pathCalls = 0;
    int listCalls = 0;
    QCoro::Task<CatalogueReply> getConfigPath() override
    {
        ++pathCalls;
        co_return CatalogueReply(pathReply); // a copy: co_return moves from a named lvalue
    }
    QCoro::Task<CatalogueReply> fetchNodeList() override
    {
        ++listCalls;
        co_return CatalogueReply(listReply);
    }
};

// The good body that the mirrors serve in most tests. It is the text of a JSON object and so ends
// in a closing brace, which the padded bodies further down rely on when they insert an extra key.
const std::string usJpEnvelope = fixtures::envelopeOf(fixtures::usJpCatalogue()).dump();

// Joins two local HTTP mirrors, a fake backend and a fake user source around one controller. The
// flag picks the region: mainland goes to mirror1, after asking the backend for an address, and
// any other region goes to mirror2.
struct Fixture {
    FreshStore store;
    AppBus events;
    fixtures::FakeUsers users;
    FakeCatalogueBackend backend;
    FakeHttp mirror1, mirror2;
    ProxyNodeController controller;

    explicit Fixture(bool mainland = false)
    {
        // The controller member already exists when this body runs, so the limit and the registry
        // entries have to be in place before the first fetch, not before construction. The 300 ms
        // also keep the "too slow" rows short.
        Timeouts::current().mirrorRequest = std::chrono::milliseconds(300);
        ServiceRegistry::put<UserSource>(&users);
        ServiceRegistry::put<CatalogueBackend>(&backend);
        fixtures::settleRegion(mainland);
    }

    // Tests add their routes first and then call this. It also sets the mirror addresses, so a
    // test that wants others has to set them afterwards.
    void start()
    {
        mirror1.start();
        mirror2.start();
        controller.setMirrorUrls(mirror1.origin() + QStringLiteral("/server2.json"), mirror2.origin() + QStringLiteral("/"));
    }
    // Forced by default, so that repeated fetches in a test really go out and are not answered
    // from memory.
    QList<ProxyNode> fetch(bool force = true) { return QCoro::waitFor(controller.fetchProxyInfo(force)); }
};

QStringList titlesOf(const QList<ProxyNode> &nodes)
{
    QStringList titles;
    for (const ProxyNode &n : nodes)
        titles << n.title.value_or(QString());
    return titles;
}

const QStringList usJpTitles{"A1", "A2", "B1"};

CatalogueReply reply(int code, ordered_json data) { return CatalogueReply{code, std::move(data)}; }

} // namespace

class NodeFetchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unforcedCallsAreServedFromMemory();
    void mainlandUsesTheAddressFromTheBackend();
    void mainlandFallsBackToTheDefaultMirror_data();
    void mainlandFallsBackToTheDefaultMirror();
    void mirrorFailuresFallBackToTheBackendList_data();
    void mirrorFailuresFallBackToTheBackendList();
    void noEnvelopeAnywhereShowsNetError_data();
    void noEnvelopeAnywhereShowsNetError();
    void malformedCatalogueEmptiesTheList_data();
    void malformedCatalogueEmptiesTheList();
    void fetchProxyByQueryTypeRegenerates();
    void fetchProxyByQueryTypeKeepsTheConfigurationWhenNothingComes();
    void fetchProxyByQueryTypeReportsAFailedGeneration();
};

void NodeFetchTest::unforcedCallsAreServedFromMemory()
{
    Fixture f;
    serveGet(f.mirror2, "/", 200, usJpEnvelope);
    f.start();
    // This is also a check: QtTest fails the test if an announced message does not arrive. Each
    // call covers one message, so the forced fetch below has to announce it again.
    QTest::ignoreMessage(QtDebugMsg, "loading form cp cdn");
    QCOMPARE(titlesOf(f.fetch(false)), usJpTitles);
    // Served from memory, so the mirror count stays at 1. The forced call further down raises it
    // to 2.
    QCOMPARE(titlesOf(f.fetch(false)), usJpTitles);
    QCOMPARE(f.mirror2.count(), 1);
    QTest::ignoreMessage(QtDebugMsg, "loading form cp cdn");
    QCOMPARE(titlesOf(f.fetch(true)), usJpTitles);
    QCOMPARE(f.mirror2.count(), 2);
    QCOMPARE(f.mirror1.count() + f.backend.pathCalls + f.backend.listCalls, 0);
}

void NodeFetchTest::mainlandUsesTheAddressFromTheBackend()
{
    Fixture f(true);
    // Only the custom path has a route. A request to the default address would find nothing, so
    // the titles prove that the backend's address was used.
    serveGet(f.mirror1, "/custom.json", 200, usJpEnvelope);
    f.start();
    const QString url = f.mirror1.origin() + QStringLiteral("/custom.json");
    f.backend.pathReply = reply(0, url.toStdString());
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("get config path: ") + url));
    QTest::ignoreMessage(QtDebugMsg, "loading form ali cdn");
    QCOMPARE(titlesOf(f.fetch()), usJpTitles);
    QCOMPARE(f.mirror1.requests().front().path, std::string("/custom.json"));
    QCOMPARE(f.mirror2.count() + f.backend.listCalls, 0);
}

void NodeFetchTest::mainlandFallsBackToTheDefaultMirror_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("no usable reply") << 99999 << QByteArray("null");
    QTest::newRow("success without data") << 0 << QByteArray("null");
    // Carries an address together with a failure code. The address has to be ignored, since the
    // test expects the first request at the default path.
    QTest::newRow("failure code") << 1400 << QByteArray(R"("http://127.0.0.1:1/x")");
}

void NodeFetchTest::mainlandFallsBackToTheDefaultMirror()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    Fixture f(true);
    serveGet(f.mirror1, "/server2.json", 200, usJpEnvelope);
    f.start();
    f.backend.pathReply = reply(code, ordered_json::parse(data.toStdString()));
    QCOMPARE(titlesOf(f.fetch()), usJpTitles);
    // The backend is asked for the address once, and a bad answer is not retried before the
    // default mirror is used.
    QCOMPARE(f.backend.pathCalls, 1);
    QCOMPARE(f.mirror1.requests().front().path, std::string("/server2.json"));
}

void NodeFetchTest::mirrorFailuresFallBackToTheBackendList_data()
{
    QTest::addColumn<bool>("mainland");
    QTest::addColumn<QString>("failure");
    // Two roads with nine failures each make 18 rows, and the road's name keeps the row names
    // distinct.
    for (bool mainland : {true, false}) {
        const char *road = mainland ? "first mirror" : "second mirror";
        for (const char *failure : {"204", "500", "not JSON", "JSON array", "empty object", "refused", "too slow", "too large",
                                    "nested too deep"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(road), QLatin1String(failure))))
                << mainland << QString::fromLatin1(failure);
    }
}

void NodeFetchTest::mirrorFailuresFallBackToTheBackendList()
{
    QFETCH(bool, mainland);
    QFETCH(QString, failure);
    Fixture f(mainland);
    // Has to be a reference, so that the routes land on the mirror that the controller will really
    // ask.
    FakeHttp &mirror = mainland ? f.mirror1 : f.mirror2;
    const std::string path = mainland ? "/server2.json" : "/";
    // Each body is bad in one respect only. The 500 row sends a valid envelope, so just the status
    // can rule it out. The two padded rows cut off the closing brace, add a "pad" key and close
    // the object again, which leaves size or nesting depth as the only fault. "refused" has no
    // branch here because it needs no route.
    if (failure == QLatin1String("204"))
        serveGet(mirror, path, 204, "");
    else if (failure == QLatin1String("500"))
        serveGet(mirror, path, 500, usJpEnvelope);
    else if (failure == QLatin1String("not JSON"))
        serveGet(mirror, path, 200, "<html>busy</html>", "text/html");
    else if (failure == QLatin1String("JSON array"))
        serveGet(mirror, path, 200, "[" + usJpEnvelope + "]");
    else if (failure == QLatin1String("empty object"))
        serveGet(mirror, path, 200, "{}");
    else if (failure == QLatin1String("too large")) // a valid envelope, padded past the mirror limit
        serveGet(mirror, path, 200,
                 usJpEnvelope.substr(0, usJpEnvelope.size() - 1) + R"(,"pad":")" +
                     std::string(ProxyNodeController::maxMirrorReplyBytes, ' ') + "\"}");
    else if (failure == QLatin1String("nested too deep")) // a valid envelope with a key nested past any limit
        serveGet(mirror, path, 200,
                 usJpEnvelope.substr(0, usJpEnvelope.size() - 1) + R"(,"pad":)" + std::string(200000, '[') +
                     std::string(200000, ']') + "}");
    else if (failure == QLatin1String("too slow"))
        mirror.server.Get(path, [&mirror](const httplib::Request &, httplib::Response &res) {
            // The body sent after the hold is valid, so only the mirror time limit can turn this
            // reply into a failure.
            mirror.hold();
            res.set_content(usJpEnvelope, "application/json");
        });
    f.start();
    if (failure == QLatin1String("refused")) {
        // Has to follow f.start(), which would otherwise overwrite these addresses with those of
        // the running mirrors.
        const QString nowhere = refusedOrigin();
        f.controller.setMirrorUrls(nowhere + QStringLiteral("/server2.json"), nowhere + QStringLiteral("/"));
    }
    // The backend offers the same catalogue in each row, so the titles alone do not show where it
    // came from. The announced message and the call count below do.
    f.backend.listReply = reply(0, fixtures::envelopeOf(fixtures::usJpCatalogue()));

    QTest::ignoreMessage(QtDebugMsg, "loading form server cdn");
    QCOMPARE(titlesOf(f.fetch()), usJpTitles);
    QCOMPARE(f.backend.listCalls, 1);
}

void NodeFetchTest::noEnvelopeAnywhereShowsNetError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("no usable reply") << 99999 << QByteArray("null");
    // The code reports success, but an empty object holds no envelope, so it has to end in the
    // same error as a failed call.
    QTest::newRow("empty node list") << 0 << QByteArray("{}");
}

void NodeFetchTest::noEnvelopeAnywhereShowsNetError()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    Fixture f;
    // The first request gets a good catalogue and later ones a 503. The controller thus has a list
    // to keep when both the mirror and the backend fail.
    int served = 0;
    f.mirror2.server.Get("/", [&served](const httplib::Request &, httplib::Response &res) {
        if (served++ == 0)
            res.set_content(usJpEnvelope, "application/json");
        else
            res.status = 503;
    });
    f.start();
    QCOMPARE(titlesOf(f.fetch()), usJpTitles);

    f.backend.listReply = reply(code, ordered_json::parse(data.toStdString()));
    // The failed fetch returns an empty list, while nodes() still holds the earlier one. A caller
    // must not take the empty result to mean that the stored catalogue is gone.
    QVERIFY(f.fetch().isEmpty());
    const ToastRequest toast = f.events.lastToast();
    QCOMPARE(toast.kind, ToastRequest::Kind::Error);
    QCOMPARE(toast.text, translate(QStringLiteral("Net Error, Try Again")));
    QCOMPARE(titlesOf(f.controller.nodes()), usJpTitles); // kept
}

void NodeFetchTest::malformedCatalogueEmptiesTheList_data()
{
    QTest::addColumn<bool>("mainland");
    QTest::addColumn<QByteArray>("mirrorBody");   // empty: the mirror fails
    QTest::addColumn<QByteArray>("backendData"); // the node list's data
    QTest::addColumn<QByteArray>("pathData");    // the mainland configuration path's data

    const QByteArray iv = fixtures::iv();
    // Encrypts any text properly, so that the rows using it pass decryption and fail only on the
    // content inside.
    auto sealed = [&](const QByteArray &plain) {
        return QByteArray::fromStdString(CatalogueEnvelope::encrypt(plain, iv).dump());
    };
    ordered_json badPadding = fixtures::envelopeOf(fixtures::usJpCatalogue());
    // The encrypted text is decoded, shortened by its last 16 bytes and encoded again. The base64
    // therefore stays valid, and the fault is met only at decryption.
    badPadding["encrypted"] = QByteArray::fromBase64(QByteArray::fromStdString(badPadding["encrypted"].get<std::string>()))
                                  .chopped(16)
                                  .toBase64()
                                  .toStdString();
    ordered_json wrongIv = fixtures::envelopeOf(fixtures::usJpCatalogue());
    // Still 16 bytes in valid base64, so the form is right and only the value does not match the
    // one used to encrypt.
    wrongIv["iv"] = QByteArray("fedcba9876543210").toBase64().toStdString();

    QTest::newRow("bad padding") << false << QByteArray::fromStdString(badPadding.dump()) << QByteArray() << QByteArray();
    QTest::newRow("wrong IV") << false << QByteArray::fromStdString(wrongIv.dump()) << QByteArray() << QByteArray();
    QTest::newRow("iv missing") << false << QByteArray(R"({"encrypted":"AAAA"})") << QByteArray() << QByteArray();
    QTest::newRow("bad JSON") << false << sealed("[{") << QByteArray() << QByteArray();
    // This is valid JSON, but the title is a number, so the failure comes when the node is read
    // and not when the text is parsed.
    QTest::newRow("wrongly typed node") << false << sealed(R"([{"title":1}])") << QByteArray() << QByteArray();
    // The empty mirror body makes the mirror answer 404, which sends the fetch on to the backend,
    // where the malformed data waits.
    QTest::newRow("backend data not an object") << false << QByteArray() << QByteArray(R"("abc")") << QByteArray();
    QTest::newRow("configuration path not text") << true << QByteArray() << QByteArray() << QByteArray("42");
}

// The counterpart of the net error test. Data that arrives but cannot be read empties the stored
// list and shows no error toast, whereas a fetch that finds no envelope keeps the list and does
// show one.
void NodeFetchTest::malformedCatalogueEmptiesTheList()
{
    QFETCH(bool, mainland);
    QFETCH(QByteArray, mirrorBody);
    QFETCH(QByteArray, backendData);
    QFETCH(QByteArray, pathData);
    Fixture f(mainland);
    int served = 0;
    // One handler and one counter serve both mirrors. That works because a row uses a single
    // region, so its first fetch gets the good catalogue by either road.
    auto serve = [&served, mirrorBody](const httplib::Request &, httplib::Response &res) {
        // A good catalogue first, so there is a list to lose.
        if (served++ == 0)
            res.set_content(usJpEnvelope, "application/json");
        else if (!mirrorBody.isEmpty())
            res.set_content(mirrorBody.toStdString(), "application/json");
        else
            res.status = 404;
    };
    f.mirror1.server.Get("/server2.json", serve);
    f.mirror2.server.Get("/", serve);
    f.start();
    QCOMPARE(titlesOf(f.fetch()), usJpTitles);

    // Backend replies are set only after the first fetch, which would otherwise meet the malformed
    // data before there is a list to lose.
    if (!backendData.isEmpty())
        f.backend.listReply = reply(0, ordered_json::parse(backendData.toStdString()));
    if (!pathData.isEmpty())
        f.backend.pathReply = reply(0, ordered_json::parse(pathData.toStdString()));
    // The pattern asks for some reason after the prefix but leaves its wording open, as it differs
    // from row to row.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^loading fail: .+")));
    QVERIFY(f.fetch().isEmpty());
    QVERIFY(f.controller.nodes().isEmpty());
    QVERIFY(f.events.lastToast().kind != ToastRequest::Kind::Error);
}

void NodeFetchTest::fetchProxyByQueryTypeRegenerates()
{
    Fixture f;
    // Two regions and two node types, so that the result shows both the grouping by region and the
    // bandwidth written into a node.
    const ordered_json catalogue = ordered_json::array(
        {fixtures::node(1, "H1", "US", "hysteria2"), fixtures::node(2, "V1", "JP")});
    serveGet(f.mirror2, "/", 200, fixtures::envelopeOf(catalogue).dump());
    f.start();
    f.users.record.netSpeed = 20;

    const NodeListResult result = QCoro::waitFor(f.controller.fetchProxyByQueryType());
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(titlesOf(result.nodes), QStringList({"H1", "V1"}));
    QCOMPARE(f.users.fetches, 1);
    const ordered_json stored = ordered_json::parse(SpUtil::getData<QString>(QStringLiteral("current_config")).toStdString());
    // The selector lists "auto" first and then one group for each region, in the order of the
    // nodes: US from the first, JP from the second.
    QCOMPARE(stored["outbounds"][0]["outbounds"].dump(), std::string(R"(["auto","US-auto","JP-auto"])"));
    // The in-memory catalogue keeps the bandwidth it was given.
    QCOMPARE((*f.controller.nodes().front().cJson)["down_mbps"].get<int>(), 20);
}

void NodeFetchTest::fetchProxyByQueryTypeKeepsTheConfigurationWhenNothingComes()
{
    Fixture f;
    // The mirror fails and the backend reply is left unset, so neither road yields a node.
    serveGet(f.mirror2, "/", 500, "");
    f.start();
    QCoro::waitFor(SpUtil::setData(QStringLiteral("current_config"), QStringLiteral("previous")));
    const NodeListResult result = QCoro::waitFor(f.controller.fetchProxyByQueryType());
    // An empty fetch is not reported as an error by the result. Callers have to look at the node
    // list to notice it, and the stored configuration stays as it was.
    QVERIFY(result.ok());
    QVERIFY(result.nodes.isEmpty());
    QCOMPARE(SpUtil::getData<QString>(QStringLiteral("current_config")), QStringLiteral("previous"));
}

void NodeFetchTest::fetchProxyByQueryTypeReportsAFailedGeneration()
{
    Fixture f;
    // The second entry has nothing but a source. That is enough to be listed as a node, but
    // generating a configuration from it fails.
    const ordered_json catalogue = ordered_json::array({fixtures::node(1, "A1", "US"), ordered_json{{"source", "US"}}});
    serveGet(f.mirror2, "/", 200, fixtures::envelopeOf(catalogue).dump());
    f.start();
    QCoro::waitFor(SpUtil::setData(QStringLiteral("current_config"), QStringLiteral("previous")));
    const NodeListResult result = QCoro::waitFor(f.controller.fetchProxyByQueryType());
    QVERIFY(!result.ok());
    // The result carries both the error and the two fetched nodes, so a failed generation does not
    // hide the catalogue. The old configuration may not be overwritten by a partial one.
    QCOMPARE(result.nodes.size(), 2);
    QCOMPARE(SpUtil::getData<QString>(QStringLiteral("current_config")), QStringLiteral("previous"));
}

QTEST_GUILESS_MAIN(NodeFetchTest)
#include "test_node_fetch.moc"

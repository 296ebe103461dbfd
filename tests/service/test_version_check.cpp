// The version check against the published version, and the maintenance notices the
// remote configuration carries.
#include "test_support.h"

#include "logic/connection/version_check.h"
#include "logic/backend/http_utils.h"
#include "logic/prefs/sp_util.h"
#include "fake_backend.h"
#include "logic/model/remote_config.h"
#include "logic/connection/global.h"

#include <QCoreApplication>
#include <QTest>

namespace {

using Json = nlohmann::ordered_json;

// Serves prepared answers from a fake backend and checks what the version check makes of them.
// `published` wraps the data in an envelope whose code defaults to 0, the value for success. World
// points the HTTP client at the fake, and its check sets the installed version, runs the request
// to its end and returns the resulting flag. Two data-driven tests cover usable and unusable
// answers; the last needs no backend and hands configuration JSON straight to the parser.
CannedReply published(const Json &data, int code = 0)
{
    CannedReply reply;
    reply.body = Json{{"code", code}, {"data", data}}.dump();
    return reply;
}

struct World {
    FreshStore store;
    AppBus events;
    FakeBackend backend;
    VersionCheck version;

    World() { HttpUtils::getInstance()->setBaseUrl(backend.apiBase()); }
    // The application version is global to the process, so it is cleared to keep one row's value
    // from reaching the next.
    ~World() { QCoreApplication::setApplicationVersion({}); }
    bool check(const QString &installed)
    {
        QCoreApplication::setApplicationVersion(installed);
        QCoro::waitFor(version.checkVersion());
        return version.hasNewVersion();
    }
};

} // namespace

class VersionCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newerPublishedVersionIsNoticed_data();
    void newerPublishedVersionIsNoticed();
    void unusableAnswersChangeNothing_data();
    void unusableAnswersChangeNothing();
    void maintenanceTexts();
};

void VersionCheckTest::newerPublishedVersionIsNoticed_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("newer");
    // Parts compare as numbers: 10 is above 9, although as text "1.2.10" sorts before "1.2.9".
    QTest::newRow("1.2.10 is not older than 1.2.9") << "1.2.10" << "1.2.9" << false;
    QTest::newRow("1.2.9 is older than 1.2.10") << "1.2.9" << "1.2.10" << true;
    QTest::newRow("same") << "1.0.0" << "1.0.0" << false;
}

void VersionCheckTest::newerPublishedVersionIsNoticed()
{
    QFETCH(QString, installed);
    QFETCH(QString, published);
    QFETCH(bool, newer);
    World w;
    // The local `published` from QFETCH hides the helper of the same name, hence the leading `::`.
    w.backend.setReply("GET", "/v1/version/Windows", ::published(Json{{"version", published.toStdString()}}));
    QCOMPARE(w.check(installed), newer);
    // The check also stores the installed version under "version", whether or not a newer one was
    // found.
    QCOMPARE(SpUtil::getData<QString>(QStringLiteral("version")), installed);
}

void VersionCheckTest::unusableAnswersChangeNothing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("installed");
    QTest::newRow("two parts") << QByteArray(R"({"version":"1.2"})") << 0 << "1.0.0";
    QTest::newRow("letters") << QByteArray(R"({"version":"x.y.z"})") << 0 << "1.0.0";
    QTest::newRow("a number") << QByteArray(R"({"version":2})") << 0 << "1.0.0";
    QTest::newRow("empty") << QByteArray(R"({"version":""})") << 0 << "1.0.0";
    QTest::newRow("not an object") << QByteArray(R"(["9.9.9"])") << 0 << "1.0.0";
    // The data alone would count as newer than 1.0.0; the non-zero code has to rule it out.
    QTest::newRow("failure code") << QByteArray(R"({"version":"9.9.9"})") << 1001 << "1.0.0";
    QTest::newRow("installed version unknown") << QByteArray(R"({"version":"9.9.9"})") << 0 << "";
    QTest::newRow("installed version malformed") << QByteArray(R"({"version":"9.9.9"})") << 0 << "dev";
}

void VersionCheckTest::unusableAnswersChangeNothing()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QFETCH(QString, installed);
    // Both starting values are needed: false exposes an answer wrongly taken as newer, true
    // exposes a flag wrongly cleared. A new World each time keeps the runs apart.
    for (const bool before : {false, true}) {
        World w;
        w.version.setHasNewVersion(before);
        w.backend.setReply("GET", "/v1/version/Windows", published(Json::parse(data.toStdString()), code));
        QCOMPARE(w.check(installed), before);
    }
}

void VersionCheckTest::maintenanceTexts()
{
    // Of the eight entries, the last two survive. The others fall to a different name, a blank,
    // null or numeric value, an entry that is not an object, and a missing `val`. In the raw
    // literal `\t` reaches the JSON parser as an escape and becomes a tab there.
    const Json data = Json::parse(R"([
        {"name":"show_client_version","val":"1.0.0"},
        {"name":"show_server_msg","val":"  \t "},
        {"name":"show_server_msg","val":null},
        {"name":"show_server_msg","val":5},
        "show_server_msg",
        {"name":"show_server_msg"},
        {"name":"show_server_msg","val":"  服务器维护中，请稍后  "},
        {"name":"show_server_msg","val":"<b>not markup</b> ✓"}
    ])");
    // Blank texts are dropped, yet kept ones are not trimmed: the outer spaces stay, markup passes
    // through verbatim, and the order is that of the array.
    QCOMPARE(RemoteConfig::maintenanceTexts(data),
             QStringList({QStringLiteral("  服务器维护中，请稍后  "), QStringLiteral("<b>not markup</b> ✓")}));
    // An object or null in place of the array gives an empty list instead of an exception.
    QVERIFY(RemoteConfig::maintenanceTexts(Json::object()).isEmpty());
    QVERIFY(RemoteConfig::maintenanceTexts(Json()).isEmpty());
}

QTEST_GUILESS_MAIN(VersionCheckTest)
#include "test_version_check.moc"

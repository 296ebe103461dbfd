// Region detection: the four services in order, the cache and force rules, the probe
// time limit, the Cloudflare trace lines and the region question isFromCN.
#include "catalogue_fixtures.h"
#include "fake_http.h"
#include "test_support.h"

#include "logic/catalogue/region_question.h"
#include "logic/connection/global.h"
#include "logic/base/service_registry.h"
#include "logic/catalogue/cloudflare_trace.h"
#include "logic/catalogue/geo_detector.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// Tests region detection against four local HTTP fakes instead of the real services. A test fills
// Services with Answers and calls start(), which makes the fakes the detector's origins; it may
// also put a record in the cache. It then compares the detected GeoInfo, the cached text and the
// number of requests each fake received. The isFromCN rows work from the cache alone, and the
// trace and record tests need no server. Origins, probe limit, cache, registry and locale are
// reached through static calls and shared by the whole process, so each test starts with a fresh
// store.
struct Answer {
    // A service that a test leaves out answers 404 with an empty body, which the detector passes
    // over.
    int status = 404;
    std::string body;
};

// The four services as local fakes, each answering its one path.
struct Services {
    // This is the asking order; the constructor, start() and calls() all keep to it.
    FakeHttp ipApi, ipInfo, ipApiCo, trace;

    // Three services share the path "/json" without clashing because each has a server of its own.
    Services(Answer a = {}, Answer b = {}, Answer c = {}, Answer d = {})
    {
        serveGet(ipApi, "/json", a.status, a.body);
        serveGet(ipInfo, "/json", b.status, b.body);
        serveGet(ipApiCo, "/json", c.status, c.body);
        serveGet(trace, "/cdn-cgi/trace", d.status, d.body, "text/plain");
    }
    // Must run before a detection. The origins are handed over in asking order; swapped entries
    // would make the counts in calls() belong to other services.
    void start()
    {
        for (FakeHttp *f : {&ipApi, &ipInfo, &ipApiCo, &trace})
            f->start();
        GeoDetector::setOrigins({ipApi.origin(), ipInfo.origin(), ipApiCo.origin(), trace.origin()});
    }
    // Counts add up over the whole test and are not reset between detections, so a second full
    // pass turns {1, 1, 1, 1} into {2, 2, 2, 2}.
    QList<int> calls() const { return {ipApi.count(), ipInfo.count(), ipApiCo.count(), trace.count()}; }
};

// Returns the raw stored text, so that tests can compare the written form and not only the parsed
// record.
QString cached() { return SpUtil::getData<QString>(QStringLiteral("cached_geo_info")); }

// Waits for the write to finish, so that a detection started next finds this text.
void setCache(const QString &text) { QCoro::waitFor(SpUtil::setData(QStringLiteral("cached_geo_info"), text)); }

// waitFor runs an event loop until the coroutine ends, so network replies and timers are still
// handled while the test waits.
GeoInfo detect(bool force) { return QCoro::waitFor(GeoDetector::detect(force)); }

// IP-API calls the address "query"; the detector stores it as "ip".
const Answer ipApiJp{200, R"({"query":"203.0.113.9","countryCode":"JP","isp":"Example Net"})"};

} // namespace

// QTest uses one object for all tests and data rows, so the store is an optional that init() fills
// and cleanup() empties around each of them.
class RegionDetectionTest : public QObject {
    Q_OBJECT
    std::optional<FreshStore> _store;

private Q_SLOTS:
    // Each test in a world of its own, with short probes: long enough that a loaded
    // machine still answers from loopback in time, short enough for the silent cases.
    void init()
    {
        _store.emplace();
        // slowServiceIsSkipped reads this value back for its lower time bound, so that bound
        // follows a change made here.
        Timeouts::current().geoProbe = std::chrono::milliseconds(1500);
    }
    // QTest calls this after a failed test too, so the next one does not inherit its store.
    void cleanup() { _store.reset(); }

    void validCacheWithoutForceAsksNobody();
    void forceSkipsTheCacheAndOverwritesIt();
    void corruptCacheIsIgnored_data();
    void corruptCacheIsIgnored();
    void servicesAreAskedInOrder_data();
    void servicesAreAskedInOrder();
    void slowServiceIsSkipped();
    void allServicesFailing();
    void questionsDuringADetectionShareIt();
    void traceLines_data();
    void traceLines();
    void isFromCN_data();
    void isFromCN();
    void recordForms();
};

void RegionDetectionTest::validCacheWithoutForceAsksNobody()
{
    // IP-API would answer JP, so the US expected below can only come from the cached record.
    Services services(ipApiJp, ipApiJp, ipApiJp, {200, "ip=1.1.1.1\nloc=JP\n"});
    services.start();
    setCache(fixtures::geoRecord("US"));
    const GeoInfo info = detect(false);
    QCOMPARE(info.countryCode, QStringLiteral("US"));
    QCOMPARE(info.ip, QStringLiteral("198.51.100.7"));
    QCOMPARE(services.calls(), QList<int>({0, 0, 0, 0}));
}

void RegionDetectionTest::forceSkipsTheCacheAndOverwritesIt()
{
    // Only IP-API has an answer; the other three keep the 404 default.
    Services services(ipApiJp);
    services.start();
    setCache(fixtures::geoRecord("US"));
    const GeoInfo info = detect(true);
    QCOMPARE(info.countryCode, QStringLiteral("JP"));
    QCOMPARE(services.calls(), QList<int>({1, 0, 0, 0}));
    QCOMPARE(services.ipApi.requests().front().path, std::string("/json"));
    // The comparison is on exact text: the key order ip, countryCode, isp and the absence of
    // spaces are part of the stored form.
    QCOMPARE(cached(), QStringLiteral(R"({"ip":"203.0.113.9","countryCode":"JP","isp":"Example Net"})"));
    QCOMPARE(detect(false).isp, QStringLiteral("Example Net")); // from the cache now
    // Still one request in all: the unforced detection above was served from the record that the
    // forced one wrote.
    QCOMPARE(services.calls(), QList<int>({1, 0, 0, 0}));
}

// Each row spoils the cache in another way: text that does not parse, JSON of the wrong shape, a
// record without a country, and a number where text belongs. The last is refused as a whole
// although its country is usable.
void RegionDetectionTest::corruptCacheIsIgnored_data()
{
    QTest::addColumn<QString>("cacheText");
    QTest::newRow("not JSON") << "{ip";
    QTest::newRow("not a map") << "[1,2]";
    QTest::newRow("empty country") << R"({"ip":"1.2.3.4","countryCode":""})";
    QTest::newRow("field not text") << R"({"ip":1234,"countryCode":"US"})";
}

void RegionDetectionTest::corruptCacheIsIgnored()
{
    QFETCH(QString, cacheText);
    Services services(ipApiJp);
    services.start();
    setCache(cacheText);
    // Not forced, so the cache is consulted first and the service is asked only because its text
    // is refused.
    QCOMPARE(detect(false).countryCode, QStringLiteral("JP"));
    QCOMPARE(services.calls(), QList<int>({1, 0, 0, 0}));
    // The new record replaces the unusable one even without force.
    QVERIFY(cached().contains(QStringLiteral("\"JP\"")));
}

void RegionDetectionTest::servicesAreAskedInOrder_data()
{
    QTest::addColumn<Answer>("a");
    QTest::addColumn<Answer>("b");
    QTest::addColumn<Answer>("c");
    QTest::addColumn<Answer>("d");
    QTest::addColumn<QStringList>("expected"); // ip, country, isp
    QTest::addColumn<QList<int>>("calls");

    const Answer fail{500, "{}"};
    // A 500 moves the detector on to IPinfo, whose "org" becomes the isp. The services after the
    // first usable answer are not contacted, hence {1, 1, 0, 0}.
    QTest::newRow("IP-API fails, IPinfo answers")
        << fail << Answer{200, R"({"ip":"192.0.2.4","country":"DE","org":"AS1 Org"})"} << Answer{} << Answer{}
        << QStringList{"192.0.2.4", "DE", "AS1 Org"} << QList<int>{1, 1, 0, 0};
    // An address alone does not count as an answer, so the detector goes on past the empty
    // country. A null "org" does not disqualify the third service: the isp may be empty, the
    // country may not.
    QTest::newRow("address without country is skipped")
        << Answer{200, R"({"query":"192.0.2.1","countryCode":"","isp":"x"})"} << Answer{404, ""}
        << Answer{200, R"({"ip":"192.0.2.5","country":"FR","org":null})"} << Answer{}
        << QStringList{"192.0.2.5", "FR", ""} << QList<int>{1, 1, 1, 0};
    // A number in "query" spoils the whole answer, even though its country is valid. The next
    // answer has no "org" at all and is still accepted with an empty isp.
    QTest::newRow("wrongly typed field is skipped")
        << Answer{200, R"({"query":5,"countryCode":"US","isp":"x"})"}
        << Answer{200, R"({"ip":"192.0.2.6","country":"NL"})"} << Answer{} << Answer{}
        << QStringList{"192.0.2.6", "NL", ""} << QList<int>{1, 1, 0, 0};
    QTest::newRow("the trace is the last resort")
        << Answer{200, "not json"} << Answer{200, R"(["ip","country"])"}
        << Answer{200, R"({"ip":"192.0.2.7","country":null})"}
        << Answer{200, "fl=1\nip=192.0.2.8\nloc=SG\nip=192.0.2.9\n"}
        << QStringList{"192.0.2.9", "SG", "Cloudflare"} << QList<int>{1, 1, 1, 1};
    // A valid answer padded past 64 KiB is no answer: it is never read whole.
    const std::string padded = R"({"query":"192.0.2.10","countryCode":"US","isp":")" + std::string(64 * 1024, 'x') + R"("})";
    // The x's alone are 65,536 bytes, so with the JSON around them the body exceeds 64 KiB.
    QTest::newRow("oversized answer is skipped")
        << Answer{200, padded} << Answer{200, R"({"ip":"192.0.2.11","country":"CA"})"} << Answer{} << Answer{}
        << QStringList{"192.0.2.11", "CA", ""} << QList<int>{1, 1, 0, 0};
}

void RegionDetectionTest::servicesAreAskedInOrder()
{
    QFETCH(Answer, a);
    QFETCH(Answer, b);
    QFETCH(Answer, c);
    QFETCH(Answer, d);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, calls);
    Services services(a, b, c, d);
    services.start();
    const GeoInfo info = detect(true);
    QCOMPARE((QStringList{info.ip, info.countryCode, info.isp}), expected);
    QCOMPARE(services.calls(), calls);
    // The path can only be checked when the trace was asked, since front() needs at least one
    // request; otherwise the expected text is compared with itself.
    QCOMPARE(services.trace.count() ? services.trace.requests().front().path : std::string("/cdn-cgi/trace"),
             std::string("/cdn-cgi/trace"));
    // expected[1] is the country; the result is cached whichever service supplied it.
    QVERIFY(cached().contains(expected[1]));
}

void RegionDetectionTest::slowServiceIsSkipped()
{
    // The first answer is never used here, because the slow server takes IP-API's place below.
    Services services({}, {200, R"({"ip":"192.0.2.10","country":"KR","org":"K"})"});
    // IP-API would answer correctly, but only after the probe limit.
    FakeHttp slow;
    // The handler refers to slow by reference, which is sound because the server it runs on
    // belongs to that same object.
    slow.server.Get("/json", [&slow](const httplib::Request &, httplib::Response &res) {
        slow.hold();
        res.set_content(R"({"query":"192.0.2.11","countryCode":"US","isp":"late"})", "application/json");
    });
    slow.start();
    services.start();
    // Must follow services.start(), which sets all four origins itself and would put the unused
    // IP-API fake back.
    GeoDetector::setOrigins({slow.origin(), services.ipInfo.origin(), services.ipApiCo.origin(), services.trace.origin()});

    // With the 1500 ms limit set in init(), the lower bound checked below is 1500 * 9 / 10 = 1350
    // ms.
    QElapsedTimer clock;
    clock.start();
    const GeoInfo info = detect(true);
    QCOMPARE(info.countryCode, QStringLiteral("KR"));
    // One request: the slow service is not tried again after its time is up.
    QCOMPARE(slow.count(), 1);
    // It was waited for (coarse timers may fire up to 5 % early).
    QVERIFY(clock.elapsed() >= Timeouts::current().geoProbe.count() * 9 / 10);
    // The answer that came too late must not reach the cache either.
    QVERIFY(!cached().contains(QStringLiteral("late")));
}

void RegionDetectionTest::allServicesFailing()
{
    // Each service fails differently: an error status, an array, a country with an empty address,
    // and a trace without a "loc" line. A record needs both address and country.
    Services services({500, ""}, {200, "[]"}, {200, R"({"ip":"","country":"US"})"}, {200, "ip=192.0.2.1\nfl=2\n"});
    services.start();
    setCache(fixtures::geoRecord("JP"));
    const GeoInfo info = detect(true);
    QVERIFY(info.ip.isEmpty() && info.countryCode.isEmpty() && info.isp.isEmpty());
    QCOMPARE(cached(), fixtures::geoRecord("JP")); // a failed forced detection keeps the cache

    // With nothing cached and nothing detected, the account's region tag decides.
    QCoro::waitFor(SpUtil::remove(QStringLiteral("cached_geo_info")));
    // The registry is given the address of this local, so it must outlive the questions asked
    // below.
    fixtures::FakeUsers users;
    ServiceRegistry::put<UserSource>(&users);
    // Fixes the locale so that the machine's own setting cannot decide the answer.
    RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
    // The odd capitals check that the region tag is compared without regard to case.
    users.record.source = QStringLiteral("cN");
    QCOMPARE(QCoro::waitFor(RegionQuestion::isFromCN()), true);
    users.record.source = QStringLiteral("US");
    QCOMPARE(QCoro::waitFor(RegionQuestion::isFromCN()), false);
    // One pass for the forced detection and one for each isFromCN() call: a failure is not
    // remembered, so every question tries all four services again.
    QCOMPARE(services.calls(), QList<int>({3, 3, 3, 3}));
}

void RegionDetectionTest::questionsDuringADetectionShareIt()
{
    Services services({404, ""}, {404, ""}, {404, ""}, {200, "ip=192.0.2.7\nloc=DE\n"});
    services.start();
    // QCoro tasks start running when called, so this detection is already under way when the next
    // calls are made.
    auto forced = GeoDetector::detect(true);     // start-up's detection
    auto cachedFirst = GeoDetector::detect();    // nothing cached yet: joins it
    auto forcedAgain = GeoDetector::detect(true); // joins it too
    RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
    auto region = RegionQuestion::isFromCN();
    for (GeoInfo info : {QCoro::waitFor(std::move(forced)), QCoro::waitFor(std::move(cachedFirst)),
                         QCoro::waitFor(std::move(forcedAgain))})
        QCOMPARE(info.countryCode, QStringLiteral("DE"));
    QCOMPARE(QCoro::waitFor(std::move(region)), false);
    // Three detections and the region question together cost one pass over the services.
    QCOMPARE(services.calls(), QList<int>({1, 1, 1, 1}));

    // Once it is over, a forced question asks again.
    QCOMPARE(detect(true).countryCode, QStringLiteral("DE"));
    QCOMPARE(services.calls(), QList<int>({2, 2, 2, 2}));
}

void RegionDetectionTest::traceLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("loc");
    QTest::newRow("one = per line") << QByteArray("ip=192.0.2.1\nloc=GB\n") << "192.0.2.1" << "GB";
    // A line with a second "=" is dropped whole rather than cut, so the address is empty while
    // "loc" is still read.
    QTest::newRow("two = signs ignored") << QByteArray("ip=192.0.2.1=x\nloc=GB") << "" << "GB";
    QTest::newRow("later line wins") << QByteArray("loc=GB\nloc=IE\nip=a\nip=b") << "b" << "IE";
    QTest::newRow("lines without = ignored") << QByteArray("ip\nloc\nwarp=off\n\n") << "" << "";
    QTest::newRow("empty value kept") << QByteArray("ip=\nloc=CN") << "" << "CN";
    // The colons of an IPv6 address do not split the line, and a last line without a line feed
    // still counts.
    QTest::newRow("no trailing line feed") << QByteArray("ip=2001:db8::1") << "2001:db8::1" << "";
}

void RegionDetectionTest::traceLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, ip);
    QFETCH(QString, loc);
    const auto fields = CloudflareTrace::parse(body);
    // value() gives an empty string for a missing key, so "" in a row also stands for an absent
    // field.
    QCOMPARE(fields.value(QStringLiteral("ip")), ip);
    QCOMPARE(fields.value(QStringLiteral("loc")), loc);
}

void RegionDetectionTest::isFromCN_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("detected");
    QTest::addColumn<QString>("source"); // "-" for none
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("expected");
    QTest::newRow("language code cn") << "cn" << "US" << "US" << true << true;
    // The locale is compared as a whole, so the CN half of zh_CN does not match, while "cn" in the
    // row above does.
    QTest::newRow("zh_CN alone is not enough") << "zh_CN" << "US" << "US" << true << false;
    QTest::newRow("detected cn in any case") << "en_US" << "cn" << "-" << true << true;
    QTest::newRow("account source Cn") << "en_US" << "US" << "Cn" << true << true;
    QTest::newRow("missing source") << "de_DE" << "DE" << "-" << true << false;
    // Without a registered UserSource the answer is false, although both the detected country and
    // the account say CN.
    QTest::newRow("no account source registered") << "en_US" << "CN" << "CN" << false << false;
    // A missing controller also gives false, even with all three signs pointing to CN.
    QTest::newRow("no account controller yet") << "cn" << "CN" << "CN" << true << false;
}

void RegionDetectionTest::isFromCN()
{
    QFETCH(QString, locale);
    QFETCH(QString, detected);
    QFETCH(QString, source);
    QFETCH(bool, registered);
    QFETCH(bool, expected);
    // All origins refuse connections, so the country can only come from the cached record.
    const QString nowhere = refusedOrigin();
    GeoDetector::setOrigins({nowhere, nowhere, nowhere, nowhere});
    setCache(fixtures::geoRecord(qPrintable(detected)));
    fixtures::FakeUsers users;
    if (source != QLatin1String("-"))
        users.record.source = source;
    if (registered)
        ServiceRegistry::put<UserSource>(&users);
    // Switched by the row's name: renaming that row without changing this text would give it a
    // controller and turn its result.
    users.controllerExists = QByteArray(QTest::currentDataTag()) != "no account controller yet";
    RegionQuestion::setLocaleNameForTesting(locale);
    QCOMPARE(QCoro::waitFor(RegionQuestion::isFromCN()), expected);
}

void RegionDetectionTest::recordForms()
{
    const GeoInfo info{QStringLiteral("192.0.2.1"), QStringLiteral("SG"), QStringLiteral("Cloudflare")};
    QCOMPARE(info.toString(), QStringLiteral("IP: 192.0.2.1, Country: SG, ISP: Cloudflare"));
    // The key order is part of the check, as this is the form that is written to the cache.
    QCOMPARE(QString::fromStdString(info.toJson().dump()),
             QStringLiteral(R"({"ip":"192.0.2.1","countryCode":"SG","isp":"Cloudflare"})"));
    // A null and a missing field both read as empty text, and without a country the record is not
    // valid.
    const GeoInfo back = GeoInfo::fromJson(ordered_json::parse(R"({"ip":"x","countryCode":null})"));
    QCOMPARE(back.ip, QStringLiteral("x"));
    QVERIFY(back.countryCode.isEmpty() && back.isp.isEmpty() && !back.isValid());
}

// Makes Answer known to Qt's meta-type system, through which QTest stores and fetches the columns
// a to d.
Q_DECLARE_METATYPE(Answer)
QTEST_GUILESS_MAIN(RegionDetectionTest)
#include "test_region_detection.moc"

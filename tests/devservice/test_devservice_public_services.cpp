// The four IP-information services and the web pages on the backend's port.

#include <QHostAddress>

#include "devservice_test_support.h"

using namespace devtest;

namespace {

// The trace as the client reads it: key=value lines, lines with more than one '=' ignored.
std::map<std::string, std::string> parseTrace(const std::string &text)
{
    std::map<std::string, std::string> out;
    const QStringList lines = QString::fromStdString(text).split('\n');
    for (const QString &line : lines) {
        const QStringList parts = line.split('=');
        if (parts.size() == 2)
            out[parts[0].toStdString()] = parts[1].toStdString();
    }
    return out;
}

} // namespace

// Qt Test runs a slot once per row of the table that its "_data" partner fills. Each test calls
// startService() itself and takes the ports from the result, so no port number is fixed here.
class DevservicePublicServicesTest : public QObject {
    Q_OBJECT

private slots:
    void ipServicesReportTheCountry_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("service");
        // Two countries by four services give eight rows, named like "CN ipInfo". The QByteArray
        // is needed because two plain C strings cannot be joined with "+".
        for (const char *country : {"US", "CN"}) {
            for (const char *service : {"ipApi", "ipInfo", "ipApiCo", "cloudflareTrace"})
                QTest::newRow(QByteArray(country) + " " + service) << country << service;
        }
    }

    void ipServicesReportTheCountry()
    {
        QFETCH(QString, country);
        QFETCH(QString, service);
        devservice::ServiceOptions options;
        options.country = country.toStdString();
        const auto running = startService(options);
        // QVERIFY leaves the slot on failure, so the dereference below is not reached without a
        // running service.
        QVERIFY(running);
        const auto ports = running->ports();

        // Each branch maps its service's own field names onto these three, so the checks at the
        // end serve all four services.
        std::string ip, countryCode, isp;
        if (service == "ipApi") {
            const Reply reply = get(ports.ipApi, "/json");
            QCOMPARE(reply.status, 200);
            ip = reply.json.at("query");
            countryCode = reply.json.at("countryCode");
            isp = reply.json.at("isp");
        } else if (service == "ipInfo" || service == "ipApiCo") {
            // These two services differ only in port here; both are read through "ip", "country"
            // and "org".
            const Reply reply = get(service == "ipInfo" ? ports.ipInfo : ports.ipApiCo, "/json");
            QCOMPARE(reply.status, 200);
            ip = reply.json.at("ip");
            countryCode = reply.json.at("country");
            isp = reply.json.at("org");
        } else {
            const Reply reply = get(ports.cloudflareTrace, "/cdn-cgi/trace");
            QCOMPARE(reply.status, 200);
            // A prefix test, so a charset parameter after the type is accepted.
            QVERIFY(reply.contentType.rfind("text/plain", 0) == 0);
            const auto trace = parseTrace(reply.body);
            // A missing key becomes empty text, which then fails the checks below instead of
            // throwing from at().
            ip = trace.count("ip") ? trace.at("ip") : "";
            countryCode = trace.count("loc") ? trace.at("loc") : "";
            // No provider is read from the trace, so this fixed name satisfies the shared
            // non-empty check.
            isp = "Cloudflare";
        }
        QCOMPARE(QString::fromStdString(countryCode), country);
        // setAddress() returns false for text that is not an IP address, the empty string
        // included.
        QVERIFY(QHostAddress().setAddress(QString::fromStdString(ip)));
        QVERIFY(!isp.empty());
    }

    void countryChangesWhileRunning()
    {
        const auto running = startService();
        QVERIFY(running);
        const auto ports = running->ports();
        // Pins the starting country, so that the "CN" answers below can only come from the change.
        QCOMPARE(get(ports.ipInfo, "/json").json.at("country").get<std::string>(), "US");
        // Sent in lower case on purpose: the answers below must carry "CN".
        QCOMPARE(post(ports.backend, "/_control/settings", Json{{"country", "cn"}}).code(), 0);
        QCOMPARE(get(ports.ipInfo, "/json").json.at("country").get<std::string>(), "CN");
        QCOMPARE(parseTrace(get(ports.cloudflareTrace, "/cdn-cgi/trace").body).at("loc"), "CN");
        // New device accounts take the service's country as their region tag.
        const std::string token = post(ports.backend, "/api/v1/login", deviceLogin("device-cn")).data().at("token");
        // The login has to follow the country change, since the account's tag is expected to be
        // the new country.
        QCOMPARE(get(ports.backend, "/api/v1/auth/user", bearer(token)).data().at("source").get<std::string>(), "CN");
        QCOMPARE(post(ports.backend, "/_control/settings", Json{{"country", "China"}}).code(), 1003);
    }

    void webPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("site") << "/site/" << "Orvane";
        QTest::newRow("download") << "/download/" << "Download";
        QTest::newRow("terms zh") << "/agreements/terms_zh.html" << "服务条款";
        QTest::newRow("terms en") << "/agreements/terms_en.html" << "Terms of Service";
        QTest::newRow("privacy zh") << "/agreements/privacy_zh.html" << "隐私协议";
        QTest::newRow("privacy en") << "/agreements/privacy_en.html" << "Privacy Policy";
        QTest::newRow("store review") << "/store/review" << "review";
    }

    void webPages()
    {
        QFETCH(QString, path);
        QFETCH(QString, fragment);
        const auto running = startService();
        QVERIFY(running);
        const Reply reply = get(running->ports().backend, path.toStdString());
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.contentType.rfind("text/html", 0) == 0);
        // The body is decoded as UTF-8, so the Chinese fragments match only if the page is sent in
        // that encoding.
        QVERIFY(QString::fromStdString(reply.body).contains(fragment));
    }

    void delayTargetAnswers204()
    {
        const auto running = startService();
        QVERIFY(running);
        const Reply reply = get(running->ports().backend, "/generate_204");
        QCOMPARE(reply.status, 204);
        QVERIFY(reply.body.empty());
    }
};

// The tests need an event loop but no GUI. The moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DevservicePublicServicesTest)
#include "test_devservice_public_services.moc"

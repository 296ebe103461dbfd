/*
 * Feeds sequences of reachability and medium readings to ConnectivityChanges and compares the
 * reports it makes with the expected ones. The data function fills a table, and QTest runs the
 * test function once per row. Each row gets a fresh ConnectivityChanges, so order matters within a
 * row but nothing carries over between rows.
 */
#include "logic/platform/connectivity_changes.h"

#include <QSignalSpy>
#include <QTest>

using Kind = Connectivity::Kind;
using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

struct Sample {
    R reachability;
    M medium;
};
Q_DECLARE_METATYPE(QList<Sample>)
Q_DECLARE_METATYPE(QList<QList<Kind>>)

class ConnectivityChangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportsOnlyRealChanges_data();
    void reportsOnlyRealChanges();
};

void ConnectivityChangesTest::reportsOnlyRealChanges_data()
{
    QTest::addColumn<QList<Sample>>("samples"); // what the backend shows after each of its signals
    QTest::addColumn<QList<QList<Kind>>>("reports");

    // The first reading is reported even when it is Disconnected; the third repeats the second and
    // adds nothing.
    QTest::newRow("coming on-line moves both values: one report")
        << QList<Sample>{{R::Disconnected, M::Unknown}, {R::Online, M::Ethernet}, {R::Online, M::Ethernet}}
        << QList<QList<Kind>>{{Kind::None}, {Kind::Ethernet}};
    // Expects no report at all, not Kind::None: unknown reachability stays silent even as the
    // first reading, whatever the medium.
    QTest::newRow("unknown reachability is not on-line")
        << QList<Sample>{{R::Unknown, M::WiFi}, {R::Unknown, M::Unknown}}
        << QList<QList<Kind>>{};
    QTest::newRow("unknown in between changes nothing")
        << QList<Sample>{{R::Online, M::WiFi}, {R::Unknown, M::WiFi}, {R::Online, M::WiFi}}
        << QList<QList<Kind>>{{Kind::Wifi}};
    QTest::newRow("local and site reachability count as connected")
        << QList<Sample>{{R::Local, M::Ethernet}, {R::Site, M::Ethernet}, {R::Online, M::Ethernet}}
        << QList<QList<Kind>>{{Kind::Ethernet}};
    QTest::newRow("switching medium is a change")
        << QList<Sample>{{R::Online, M::WiFi}, {R::Online, M::Cellular}, {R::Online, M::Bluetooth}}
        << QList<QList<Kind>>{{Kind::Wifi}, {Kind::Mobile}, {Kind::Bluetooth}};
    // Being connected outweighs the missing medium, so the result is Other rather than None.
    QTest::newRow("medium unknown while connected")
        << QList<Sample>{{R::Online, M::Unknown}}
        << QList<QList<Kind>>{{Kind::Other}};
    // Disconnected gives None though the medium still says WiFi; the medium's later move to
    // Unknown makes no second None.
    QTest::newRow("off and on again")
        << QList<Sample>{{R::Online, M::WiFi}, {R::Disconnected, M::WiFi}, {R::Disconnected, M::Unknown},
                         {R::Online, M::WiFi}}
        << QList<QList<Kind>>{{Kind::Wifi}, {Kind::None}, {Kind::Wifi}};
}

void ConnectivityChangesTest::reportsOnlyRealChanges()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(QList<QList<Kind>>, reports);
    ConnectivityChanges changes;
    QList<QList<Kind>> made;
    for (const Sample &s : samples) {
        // An empty result means nothing to report, so a surplus report fails the comparison just
        // as a missing one does.
        if (auto report = changes.next(s.reachability, s.medium))
            made << *report;
    }
    QCOMPARE(made, reports);
}

QTEST_GUILESS_MAIN(ConnectivityChangesTest)
#include "test_connectivity_changes.moc"

// Published versions: parsing, ordering and the text form.
#include "logic/base/version_com.h"

#include <QSignalSpy>
#include <QTest>

// Checks that VersionCom reads a version as exactly three numbers, compares them from major to
// patch, and writes them back without leading zeros. Text of any other form listed here must end
// in a FormatError. The tests keep no state, as every version is parsed from its row.
class VersionComTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ordering_data();
    void ordering();
    void textForm();
    void malformedVersionsAreRefused_data();
    void malformedVersionsAreRefused();
};

void VersionComTest::ordering_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("patch compared as a number") << "1.0.10" << "1.0.9" << 1;
    QTest::newRow("1.2.10 after 1.2.9") << "1.2.10" << "1.2.9" << 1;
    // As text "2" would sort after "10"; as numbers it comes before.
    QTest::newRow("major compared as a number") << "2.0.0" << "10.0.0" << -1;
    QTest::newRow("minor decides before patch") << "1.3.0" << "1.2.99" << 1;
    QTest::newRow("equal") << "1.2.3" << "01.2.3" << 0;
    // 4294967296 is 2 to the power of 32; cut to 32 bits it would become 0 and sort first.
    QTest::newRow("beyond 32 bits") << "1.0.4294967296" << "1.0.4294967295" << 1;
}

void VersionComTest::ordering()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // The result must be exactly 1, 0 or -1, and swapping the sides must turn its sign.
    QCOMPARE(VersionCom::parse(a).compareTo(VersionCom::parse(b)), order);
    QCOMPARE(VersionCom::parse(b).compareTo(VersionCom::parse(a)), -order);
}

void VersionComTest::textForm()
{
    QCOMPARE(VersionCom::parse(QStringLiteral("01.2.3")).toString(), QStringLiteral("1.2.3"));
    QCOMPARE(VersionCom::parse(QStringLiteral("1.0.10")).toString(), QStringLiteral("1.0.10"));
}

void VersionComTest::malformedVersionsAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: any message
    QTest::newRow("two parts") << "1.2" << "Invalid version format";
    QTest::newRow("four parts") << "1.0.3.4" << "Invalid version format";
    QTest::newRow("empty") << "" << "Invalid version format";
    QTest::newRow("empty middle part") << "1..3" << "";
    QTest::newRow("letter prefix") << "v1.0.3" << "";
    QTest::newRow("letters") << "x.y.z" << "";
    // Twenty nines exceed even an unsigned 64-bit number, so the part is refused rather than
    // wrapped.
    QTest::newRow("too large") << "99999999999999999999.0.0" << "";
}

void VersionComTest::malformedVersionsAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        VersionCom::parse(text);
        // Reached only when parse() did not throw.
        QFAIL("parsed");
    } catch (const VersionCom::FormatError &e) {
        if (!message.isEmpty())
            QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

QTEST_GUILESS_MAIN(VersionComTest)
#include "test_version_com.moc"

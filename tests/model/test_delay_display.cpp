// The node screen's rules for a row: the delay figure, its colour and bars, the row's
// name and selection, the random figure, and which region rows exist in which order.
#include "logic/model/delay_display.h"

#include <QTest>

#include <climits>
#include <set>

using namespace DelayDisplay;

// Lets a Tone pass through the QVariant that holds a test table's cells. The macro has to stand
// outside any namespace and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(DelayDisplay::Tone)

namespace {

// The source is an optional so that a test can tell a node with no source from one whose source is
// empty.
ProxyNode node(const char *title, std::optional<QString> source)
{
    ProxyNode n;
    n.title = QString::fromUtf8(title);
    n.source = std::move(source);
    return n;
}

// Flattens the rows to "source=title", so one comparison covers their order, sources and titles,
// and a failure prints them readably.
QStringList describe(const std::vector<Region> &regions)
{
    QStringList out;
    for (const Region &r : regions)
        out << r.source + QLatin1Char('=') + r.title;
    return out;
}

} // namespace

// The functions under test take all they need as arguments, so the slots can run in any order. The
// region tests build up a list of their own through addRegions and compare it by way of describe.
class DelayDisplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Text, colour and bars change at different delays, so the rows sit on both sides of their
    // separate limits. From 299 to 300 a bar goes and the colour stays; from 499 to 500 the colour
    // changes and the bars stay.
    void figureColourAndBars_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<int>("level");
        QTest::newRow("not measured yet") << 0 << "loading..." << Tone::Secondary << 0;
        QTest::newRow("1 ms") << 1 << "1ms" << Tone::Green << 5;
        QTest::newRow("header fallback") << headerFallbackDelay << "80ms" << Tone::Green << 5;
        QTest::newRow("199") << 199 << "199ms" << Tone::Green << 5;
        QTest::newRow("200") << 200 << "200ms" << Tone::Orange << 5;
        QTest::newRow("299") << 299 << "299ms" << Tone::Orange << 5;
        QTest::newRow("300") << 300 << "300ms" << Tone::Orange << 4;
        QTest::newRow("499") << 499 << "499ms" << Tone::Orange << 4;
        QTest::newRow("500") << 500 << "500ms" << Tone::Red << 4;
        QTest::newRow("600") << 600 << "600ms" << Tone::Red << 3;
        QTest::newRow("1000") << 1000 << "1000ms" << Tone::Red << 2;
        // Seconds begin above 1000, with one decimal: 1001 ms is 1.001 s and shows as "1.0s".
        QTest::newRow("1001") << 1001 << "1.0s" << Tone::Red << 2;
        // 1199 and 1200 both round to "1.2s" but differ in colour, so the colour must come from
        // the raw milliseconds and not from the rounded figure.
        QTest::newRow("1199") << 1199 << "1.2s" << Tone::Red << 2;
        QTest::newRow("1200") << 1200 << "1.2s" << Tone::Secondary << 2;
        QTest::newRow("1499") << 1499 << "1.5s" << Tone::Secondary << 2;
        QTest::newRow("1500") << 1500 << "1.5s" << Tone::Secondary << 1;
        QTest::newRow("3000") << 3000 << "3.0s" << Tone::Secondary << 1;
        // Past 3000 the text becomes "-1" while one bar remains. Negative delays show the same
        // text with no bar.
        QTest::newRow("3001") << 3001 << "-1" << Tone::Secondary << 1;
        QTest::newRow("huge") << INT_MAX << "-1" << Tone::Secondary << 1;
        QTest::newRow("negative") << -5 << "-1" << Tone::Secondary << 0;
        // INT_MIN has no positive counterpart in an int, so code that negates the delay or takes
        // its absolute value would overflow here.
        QTest::newRow("most negative") << INT_MIN << "-1" << Tone::Secondary << 0;
    }

    void figureColourAndBars()
    {
        QFETCH(int, delay);
        QFETCH(QString, title);
        QFETCH(Tone, tone);
        QFETCH(int, level);
        QCOMPARE(delayTitle(delay), title);
        QCOMPARE(delayTone(delay), tone);
        QCOMPARE(signalLevel(delay), level);
    }

    void tonesHaveDistinctFixedColours()
    {
        QCOMPARE(toneArgb(Tone::Secondary), 0u); // the view's palette colour
        // A set drops duplicates, so a size of 3 proves that no two of the tones share a colour.
        const std::set<unsigned> fixed{toneArgb(Tone::Green), toneArgb(Tone::Orange), toneArgb(Tone::Red)};
        QCOMPARE(fixed.size(), size_t(3));
        for (unsigned argb : fixed)
            QCOMPARE(argb >> 24, 0xFFu); // opaque
    }

    void displayNameIsTheTitleUpToItsFirstDash_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("region and number") << "美国-01" << "US" << "美国";
        QTest::newRow("several dashes") << "Hong Kong-IPLC-2" << "HK" << "Hong Kong";
        QTest::newRow("no dash") << "日本" << "JP" << "日本";
        // Nothing stands before the dash, so the name would be empty and the source takes its
        // place. The next row does the same with a source that is itself "-".
        QTest::newRow("leading dash") << "-01" << "SG" << "SG";
        QTest::newRow("dash only") << "-" << "-" << "-";
        QTest::newRow("no title") << "" << "DE" << "DE";
    }

    void displayNameIsTheTitleUpToItsFirstDash()
    {
        QFETCH(QString, title);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QCOMPARE(regionDisplayName(title, source), name);
    }

    // The header's key is matched against the stored choice as it is; a region's key is matched
    // with "-auto" appended. So "US-auto" lights the US row but not the header, and a bare "US"
    // lights nothing.
    void rowSelection_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("groupKey");
        QTest::addColumn<bool>("selected");
        QTest::newRow("header, auto stored") << "auto" << "auto" << true;
        QTest::newRow("header, region stored") << "US-auto" << "auto" << false;
        QTest::newRow("region, its group stored") << "US-auto" << "US" << true;
        QTest::newRow("region, auto stored") << "auto" << "US" << false;
        QTest::newRow("region, other group stored") << "JP-auto" << "US" << false;
        QTest::newRow("region, bare source stored") << "US" << "US" << false;
        QTest::newRow("CN lit like the others") << "CN-auto" << "CN" << true;
        QTest::newRow("CN, its name stored") << "CN" << "CN" << false;
    }

    void rowSelection()
    {
        QFETCH(QString, current);
        QFETCH(QString, groupKey);
        QFETCH(bool, selected);
        QCOMPARE(isRowSelected(current, groupKey), selected);
        // The header is left out because its tag is "auto" itself, not "auto-auto".
        if (groupKey != autoTag)
            QCOMPARE(regionTag(groupKey), groupKey + QStringLiteral("-auto"));
    }

    void randomFigureCoversTwentyToSixty()
    {
        // The fixed seed makes the draws the same on every run, so the coverage check below cannot
        // fail by chance now and then.
        QRandomGenerator generator(42);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int d = randomDelay(generator);
            QVERIFY2(d >= 20 && d <= 60, qPrintable(QString::number(d)));
            seen.insert(d);
        }
        // 60 - 20 + 1 = 41 values. With 2000 draws each is expected about 49 times, which leaves
        // ample room for all of them to turn up.
        QCOMPARE(seen.size(), size_t(41)); // both ends included

        // The generator is the only source: the same seed draws the same figures.
        QRandomGenerator a(7), b(7);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(randomDelay(a), randomDelay(b));
    }

    void regionsFollowSourceOrderOncePerSource()
    {
        std::vector<Region> regions;
        addRegions(regions, {node("美国-1", QStringLiteral("US")), node("日本-1", QStringLiteral("JP")),
                             node("美国-2", QStringLiteral("US")), node("香港-1", QStringLiteral("HK"))});
        // The rows are sorted by source, not in catalogue order, and the first node of a source
        // names its row: US keeps 美国-1 and 美国-2 adds nothing.
        QCOMPARE(describe(regions), (QStringList{"HK=香港-1", "JP=日本-1", "US=美国-1"}));
    }

    void laterSourcesComeAfterTheRowsPresent()
    {
        std::vector<Region> regions;
        addRegions(regions, {node("美国-1", QStringLiteral("US")), node("日本-1", QStringLiteral("JP"))});
        // The refresh brings a source that sorts first, and renamed nodes of known ones.
        addRegions(regions, {node("德国-1", QStringLiteral("DE")), node("美国-9", QStringLiteral("US")),
                             node("香港-1", QStringLiteral("HK"))});
        // Rows already present keep their place and title, so US is still 美国-1. The new sources
        // are sorted among themselves and appended: DE comes before HK, but after US.
        QCOMPARE(describe(regions), (QStringList{"JP=日本-1", "US=美国-1", "DE=德国-1", "HK=香港-1"}));
        addRegions(regions, {}); // an empty catalogue removes nothing
        QCOMPARE(regions.size(), size_t(4));
    }

    void regionsByCharacterCodes()
    {
        std::vector<Region> regions;
        // Upper case sorts before lower case, and "-" before letters.
        addRegions(regions, {node("b", QStringLiteral("b")), node("B", QStringLiteral("B")),
                             node("dash", QStringLiteral("-")), node("a", QStringLiteral("a"))});
        // The codes are "-" 2D, "B" 42, "a" 61 and "b" 62. A locale-aware or case-insensitive sort
        // could put "a" ahead of "B".
        QCOMPARE(describe(regions), (QStringList{"-=dash", "B=B", "a=a", "b=b"}));
    }

    void nodesWithoutASourceGiveNoRow()
    {
        std::vector<Region> regions;
        // Covers a source that is unset and one that is set but empty; neither may leave a blank
        // row behind.
        addRegions(regions, {node("nowhere", std::nullopt), node("empty", QString()), node("美国-1", QStringLiteral("US"))});
        QCOMPARE(describe(regions), QStringList{"US=美国-1"});
    }
};

QTEST_GUILESS_MAIN(DelayDisplayTest)
#include "test_delay_display.moc"

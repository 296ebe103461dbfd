// The program's own pictures: read without loading every image plugin, tinted and
// round ones made ready on the CPU as the screens ask for them, and nothing for a
// reference that is not one of the program's resources.
#include "test_support.h"

#include "ui/effects/picture_provider.h"
#include "ui/effects/resource_picture.h"

#include <QFile>
#include <QImageReader>
#include <QTest>

namespace {

// Asks the picture provider for images by ids made of a kind, sometimes a colour, and a resource
// address, and checks their size and pixels. The expected pixels come from the same resource read
// by Qt's own reader through this helper, then tinted or cropped by the tests' own arithmetic.
// Images are converted to ARGB32 first, so colours are compared without the alpha multiplied in.
// The plugin test looks at what the whole process has loaded, so it has to run before the tests
// that use the stock reader.
QImage plain(const QString &path, QSize size)
{
    QImageReader reader(path);
    reader.setScaledSize(size);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class PictureProviderTest : public QObject {
    Q_OBJECT

private:
    // One provider serves all the tests, so a result must not depend on what was asked of it
    // before.
    PictureProvider _provider;

private Q_SLOTS:
    // Keep this slot first: QTest runs the slots in the order they are declared, and a plugin
    // loaded by an earlier one would still be in the process.
    void picturesLoadOnlyTheirOwnImagePlugin();
    void tintedKeepsTheShapeInOneColour_data();
    void tintedKeepsTheShapeInOneColour();
    void roundFillsTheCircleWithTheMiddle_data();
    void roundFillsTheCircleWithTheMiddle();
    void onlyResourcesAreRead_data();
    void onlyResourcesAreRead();
};

void PictureProviderTest::picturesLoadOnlyTheirOwnImagePlugin()
{
    const QString png = QStringLiteral(":/assets/images/icon.png");
    const QImage icon = readResourcePicture(png);
    QCOMPARE(icon.size(), QSize(256, 256));
    QCOMPARE(readResourcePicture(png, QSize(32, 32)).size(), QSize(32, 32));
    const QImage lan = readResourcePicture(QStringLiteral(":/assets/images/lan.svg"), QSize(76, 76));
    QCOMPARE(lan.size(), QSize(76, 76));
    QSize size;
    // The kind "plain" must give the same pixels as reading the resource directly, and report the
    // size through the pointer.
    QCOMPARE(_provider.requestImage(QStringLiteral("plain/qrc:/assets/images/lan.svg"), &size, QSize(76, 76)), lan);
    QCOMPARE(size, QSize(76, 76));
    // Of the image plugins, the SVG one at most is in the process (nothing in this
    // suite reads a PNG another way before this point).
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Linux lists here the files mapped into the process, loaded plugins among them, each path at
    // the end of its line. On a system without this file the test fails at this point.
    QVERIFY(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            QVERIFY2(line.endsWith("/libqsvg.so"), line.constData());
    }
    // The same pixels as the stock reader's (which asks every plugin).
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32), QImage(png).convertToFormat(QImage::Format_ARGB32));
}

void PictureProviderTest::tintedKeepsTheShapeInOneColour_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QRgb>("expected");
    // Six digits carry no alpha, so the colour counts as opaque.
    QTest::newRow("opaque") << QStringLiteral("4384c5") << qRgba(0x43, 0x84, 0xC5, 255);
    // With eight digits the alpha comes first: 80, then 4c, af and 50.
    QTest::newRow("with alpha") << QStringLiteral("804caf50") << qRgba(0x4C, 0xAF, 0x50, 0x80);
}

void PictureProviderTest::tintedKeepsTheShapeInOneColour()
{
    QFETCH(QString, colour);
    QFETCH(QRgb, expected);
    const QString source = QStringLiteral(":/assets/images/start_btn.svg");
    QSize size;
    // The source already begins with a colon, so adding it to "/qrc" gives
    // "tinted/4384c5/qrc:/assets/images/start_btn.svg".
    const QImage tinted = _provider.requestImage(QStringLiteral("tinted/") + colour + QStringLiteral("/qrc") + source, &size,
                                                 QSize(96, 96))
                              .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(size, QSize(96, 96));
    QCOMPARE(tinted.size(), QSize(96, 96));
    const QImage original = plain(source, QSize(96, 96));
    // Where the picture is, the colour, as opaque as the picture there times the
    // colour's own alpha; where it is not, nothing.
    int covered = 0, empty = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            const QRgb got = tinted.pixel(x, y);
            const int alpha = qAlpha(original.pixel(x, y));
            // A picture alpha of 200 under a colour alpha of 128 gives 200 × 128 / 255 = 100. One
            // step either way is allowed for rounding.
            QVERIFY2(std::abs(qAlpha(got) - alpha * qAlpha(expected) / 255) <= 1,
                     qPrintable(QStringLiteral("alpha %1 at %2,%3, picture's %4").arg(qAlpha(got)).arg(x).arg(y).arg(alpha)));
            // Colours are compared only where enough of them is left, as rounding at a low alpha
            // shifts them. The limit must stay below 128, or the row with alpha would have no
            // pixels to compare.
            if (qAlpha(got) > 100) {
                ++covered;
                QVERIFY2(std::abs(qRed(got) - qRed(expected)) <= 2 && std::abs(qGreen(got) - qGreen(expected)) <= 2
                             && std::abs(qBlue(got) - qBlue(expected)) <= 2,
                         qPrintable(QStringLiteral("#%1 at %2,%3").arg(got, 8, 16, QLatin1Char('0')).arg(x).arg(y)));
            }
            empty += alpha == 0;
        }
    }
    // Of the 9216 pixels, enough must be covered and enough empty; otherwise a blank or a
    // completely filled picture could pass.
    QVERIFY(covered > 500);
    QVERIFY(empty > 500);
}

void PictureProviderTest::roundFillsTheCircleWithTheMiddle_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    // Not square, so the sides have to be cropped; the square picture below needs only the round
    // mask.
    QTest::newRow("a flag, wider than high") << QStringLiteral(":/flags/us.svg") << QSize(96, 96);
    QTest::newRow("a square picture") << QStringLiteral(":/assets/images/start_btn.svg") << QSize(64, 64);
}

void PictureProviderTest::roundFillsTheCircleWithTheMiddle()
{
    QFETCH(QString, source);
    QFETCH(QSize, size);
    QSize reported;
    const QImage round = _provider.requestImage(QStringLiteral("round/qrc") + source, &reported, size)
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(reported, size);
    QCOMPARE(round.size(), size);
    // The picture scaled to cover the circle, keeping its proportions, centred.
    const QSize natural = QImageReader(source).size();
    // The shorter side is made to fit and the longer one sticks out: a 4:3 picture for 96 × 96
    // becomes 128 × 96.
    const QSize covering = natural.scaled(size, Qt::KeepAspectRatioByExpanding);
    const QImage covered = plain(source, covering);
    // Half of what sticks out on each side, 16 across in that example, is where the visible middle
    // begins.
    const QPoint shift((covering.width() - size.width()) / 2, (covering.height() - size.height()) / 2);
    // Taken from the width alone, so the sizes in the table must be square.
    const int r = size.width() / 2;
    for (int y = 0; y < size.height(); y += 3) {
        for (int x = 0; x < size.width(); x += 3) {
            // Measured from the pixel's centre, hence the 0.5: in a 96 wide picture, pixels 47 and
            // 48 are equally far from the middle.
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            const QRgb got = round.pixel(x, y);
            // Pixels within 1 of the circle's edge are checked by neither branch, since the
            // smoothed edge covers them only in part.
            if (d > r + 1) {
                QVERIFY2(qAlpha(got) == 0, qPrintable(QStringLiteral("outside at %1,%2").arg(x).arg(y)));
            } else if (d < r - 1) {
                const QRgb want = covered.pixel(QPoint(x, y) + shift);
                QVERIFY2(std::abs(qAlpha(got) - qAlpha(want)) <= 1 && std::abs(qRed(got) - qRed(want)) <= 2
                             && std::abs(qGreen(got) - qGreen(want)) <= 2 && std::abs(qBlue(got) - qBlue(want)) <= 2,
                         qPrintable(QStringLiteral("#%1 against #%2 at %3,%4").arg(got, 8, 16, QLatin1Char('0'))
                                        .arg(want, 8, 16, QLatin1Char('0')).arg(x).arg(y)));
            }
        }
    }
}

void PictureProviderTest::onlyResourcesAreRead_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("a file") << QStringLiteral("round/file:///etc/hostname");
    QTest::newRow("a file, as it is") << QStringLiteral("plain/file:///etc/hostname");
    QTest::newRow("a plain path") << QStringLiteral("round//etc/hostname");
    QTest::newRow("a web address") << QStringLiteral("tinted/ff0000/http://127.0.0.1:9/x.svg");
    // The address has the right form, but nothing is stored under it, so it is the reading that
    // fails.
    QTest::newRow("a missing resource") << QStringLiteral("round/qrc:/flags/zz.svg");
    QTest::newRow("not a colour") << QStringLiteral("tinted/nothex/qrc:/assets/images/start_btn.svg");
    QTest::newRow("no picture after the colour") << QStringLiteral("tinted/ff0000");
    QTest::newRow("an unknown kind") << QStringLiteral("blurred/qrc:/assets/images/start_btn.svg");
    QTest::newRow("nothing") << QString();
}

void PictureProviderTest::onlyResourcesAreRead()
{
    QFETCH(QString, id);
    // Starts at a size that is neither empty nor the one asked for, so the last check shows that
    // the provider itself set it to 0 × 0.
    QSize size(5, 5);
    QVERIFY(_provider.requestImage(id, &size, QSize(32, 32)).isNull());
    QCOMPARE(size, QSize(0, 0));
}

QTEST_MAIN(PictureProviderTest)
#include "test_picture_provider.moc"

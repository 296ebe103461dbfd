// The about page (its version line and document links) and the advanced settings
// dialog (the theme selector, the network reset and its confirmation, the ways to
// close it), in the real main window, driven with the mouse.
#include "page_world.h"
#include "test_support.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "window_driver.h"

#include "build_settings.h"
#include "ui/controls/animation_curves.h"
#include "ui/pages/mine/advanced_settings.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"
#include "logic/platform/session_autostart.h"
#include "logic/base/log_file.h"
#include "logic/base/logger.h"
#include "logic/prefs/pref_keys.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/translation/all_translations.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QEasingCurve>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <QtQml/qqmlextensionplugin.h>

// Drives the about page and the advanced settings dialog with mouse clicks, then checks what is
// drawn, what the fakes recorded and what the preferences hold. Each test starts from a new world;
// it calls load() first where it needs the window, because the page and the dialog are both built
// with that window's engine. Clicks and stored settings take effect through the event loop, so
// most results are awaited with QTRY checks and plain checks follow once the awaited change is in.
// The plugin import links the QML module into the test binary, which lets the inline QML snippets
// import it.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// How far apart two colours are: the sum of the channel differences.
int distance(QColor a, QColor b)
{
    // Runs from 0 for equal colours to 765 for black against white; alpha does not count. White
    // against 0x1A1F2E gives 229 + 224 + 209 = 662.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Relative luminance, 0 for black to 1 for white, since the three weights add up to 1. Alpha is
// ignored, so a translucent colour has to be blended with its background first.
double luminance(QColor c)
{
    // Turns an sRGB channel into linear light: a straight line near black, a power curve above it.
    // A channel of 0.5 becomes about 0.214.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two opaque colours, 1 (none) to 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // The larger luminance goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero and sets the upper end: 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A strong cyan: hue between 180 and 200 degrees, saturated and bright.
bool cyan(QColor c)
{
    // Greys have no hue and report -1, so they fail at the first comparison.
    return c.hsvHue() >= 180 && c.hsvHue() <= 200 && c.hsvSaturationF() > 0.6 && c.valueF() > 0.7;
}

// The pixels of `image` inside the scene rectangle of `item`.
QList<QColor> pixelsOf(const QImage &image, QQuickItem *item)
{
    // Rounds outwards to whole pixels: an item from 10.5 to 30.5 covers columns 10 to 30, so the
    // border may hold pixels blended with the background. Scene coordinates index the image
    // directly, which needs a grab at one pixel per unit.
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    QList<QColor> pixels;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            pixels << QColor(image.pixel(x, y));
    return pixels;
}

// An autostart entry that cannot be written (a read-only config folder, say).
class RefusingAutostart : public SessionAutostart {
public:
    // Both answers are needed: setEnabled() reports the failed write, and isEnabled() still says
    // off when the state is read again.
    bool isEnabled() const override { return false; }
    bool setEnabled(bool) override { return false; }
};

// The file whose presence tells whether autostart is on. The name has to match the one the
// application writes, or the switch test waits for a file that never appears.
QString autostartEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/com.orvane.Orvane.desktop");
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so no row sees another's world, window
// or dialog. The helpers use check macros, which on failure record it and return from the helper
// alone; the calling test goes on to its next line.
class AboutAndSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    // Set by the factory in init() and handed to the parent given there, so it is only watched
    // here: the pointer turns null when the core is destroyed.
    QPointer<RecordingCore> _core;
    MainWindowFixture _window;
    // Owned by the test, because an object created from a component in C++ belongs to the caller.
    // It has to go before the window whose engine made it.
    std::unique_ptr<QObject> _dialog;

    QQuickItem *item(const char *name) { return _window.item(name); }
    void click(const char *name)
    {
        // Looked up anew for each click, since items come and go with pages and popups. The
        // visibility check keeps a hidden item from receiving a click that would land on whatever
        // lies at that place.
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), name);
        _window.clickAt(centreOf(target));
    }
    int depth() { return item("mainPage")->property("depth").toInt(); }
    void load()
    {
        QVERIFY(_window.open());
        // The stack's page is what pushAboutPage() and depth() work on, so nothing may go on
        // before it exists.
        QTRY_VERIFY(item("mainPage"));
    }
    void screenshot(const QString &name) { _window.screenshot(name); }
    void pushAboutPage()
    {
        // The component lives only as long as this function while the stack gets a bare pointer to
        // it, so the page has to exist before the function returns.
        QQmlComponent about(_window.view->engine());
        about.setData("import Orvane\nAboutPage {}", QUrl());
        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(&about)));
        QTRY_VERIFY(item("aboutPage"));
        // A page still sliding in has its items at passing positions, and a click aimed at their
        // centres could miss.
        QTRY_VERIFY(_window.stackAtRest());
    }
    void openDialog()
    {
        QQmlComponent component(_window.view->engine());
        component.setData("import Orvane\nAdvancedSettingsDialog {}", QUrl());
        // A popup created from C++ has no item around it to take its window from, so the root item
        // is given as its visual parent at creation. This does not pass ownership to the root.
        _dialog.reset(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue<QObject *>(_window.view->rootObject())}}));
        QVERIFY2(_dialog, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(_dialog.get(), "open");
        QTRY_VERIFY(item("networkResetButton") && item("networkResetButton")->isVisible());
        // Popped in: "opened" comes when the entrance has ended (its elastic scale passes
        // 1.0 several times on the way, so the scale alone does not tell).
        QTRY_VERIFY(_dialog->property("opened").toBool());
        // Click positions are computed from the items' scene geometry, which is final only at full
        // size.
        QCOMPARE(_dialog->property("scale").toDouble(), 1.0);
    }
    // True only while the popup stands fully open: it is false during the entrance and already
    // false when the exit begins.
    bool dialogOpen() { return _dialog->property("opened").toBool(); }
    bool selected(const char *option) { return item(option)->property("selected").toBool(); }

private Q_SLOTS:
    // The theme starts at System, which the theme test and the closing test both take as their
    // starting point.
    void init()
    {
        PageWorld::Options options;
        options.theme = ThemeManager::System;
        // Called by the world when it makes its core; keeping the pointer lets the tests read the
        // recorded calls.
        options.core = [this](QObject *parent) -> CoreService * {
            _core = new RecordingCore(parent);
            return _core;
        };
        _world = std::make_unique<PageWorld>(options);
        // Delays of a few milliseconds, so that what depends on them ends well within the five
        // seconds a QTRY check waits by default.
        Timeouts::current().statusPoll = std::chrono::milliseconds(5);
        Timeouts::current().coreInitSettle = std::chrono::milliseconds(1);
        // Runs the event loop until the coroutine has finished, so each test begins with the core
        // connection set up.
        QCoro::waitFor(_world->global->listenCoreConnection());
    }
    void cleanup()
    {
        // Taken down in reverse order of use: the dialog hangs on the window's root and engine,
        // and the window's pages use the world's services.
        _dialog.reset();
        _window.close();
        _world.reset();
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("line");
        QTest::newRow("with build number") << "1.0.3.12" << "1.0.3.12";
        QTest::newRow("another") << "2.4.0.301" << "2.4.0.301";
        // A version without a build number is shown with a zero in the fourth place.
        QTest::newRow("three parts") << "1.2.9" << "1.2.9.0";
    }

    void versionLine()
    {
        QFETCH(QString, installed);
        QFETCH(QString, line);
        // Set before the page is created, because the page reads the version soon after its
        // creation.
        QCoreApplication::setApplicationVersion(installed);
        load();
        QQmlComponent component(_window.view->engine());
        // This page is not on the stack, so nothing gives it a size; it is set here.
        component.setData("import Orvane\nAboutPage { width: 400; height: 600 }", QUrl());
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        auto *version = page->findChild<QObject *>(QStringLiteral("aboutVersion"));
        // Checked without waiting, as the event loop would let the real version replace this text.
        // In the first row the two differ only by the leading "v", which is enough to tell that
        // the version was read.
        QCOMPARE(version->property("text").toString(), QStringLiteral("v1.0.3.12")); // before it is read
        QTRY_COMPARE(version->property("text").toString(), line);
    }

    // The diagnostics rows: the summary goes to the clipboard (with the log's last lines),
    // and the log's folder opens in the desktop's file manager.
    void diagnosticsRows()
    {
        QTemporaryDir state;
        LogFile::Options options;
        options.folder = state.filePath(QStringLiteral("Orvane"));
        // Installed before the line below is logged, so that the line is in the log the summary
        // quotes.
        QVERIFY(LogFile::install(options));
        logger.info(QStringLiteral("a line before the copy"));
        load();
        pushAboutPage();
        // Clipboard and messages are emptied first, so what the checks find comes from this click.
        QGuiApplication::clipboard()->clear();
        _world->events.forgetToasts();
        click("aboutCopyDiagnostics");
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("a line before the copy")));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Orvane ")));
        QCOMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("诊断信息已复制"))});
        click("aboutOpenLogFolder");
        // Comparing the whole list also shows that the folder was opened once and nothing else
        // was.
        QTRY_COMPARE(_world->links.folders, QStringList{options.folder});
        QVERIFY(item("aboutPage"));
        screenshot(QStringLiteral("about_page_diagnostics.png"));
        // Ends the logging while the temporary folder still exists; the folder is deleted when the
        // function returns.
        LogFile::uninstall();
    }

    void documentLinksOpenTheBrowserAndStay_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("url");
        // The same item is used with two languages below, so a link that ignored the stored
        // language would fail in one of the rows.
        QTest::newRow("terms") << QByteArray("aboutTerms") << "zh_CN" << QString::fromLatin1(BuildSettings::termsZhUrl);
        QTest::newRow("policy") << QByteArray("aboutPolicy") << "zh_CN" << QString::fromLatin1(BuildSettings::privacyZhUrl);
        QTest::newRow("policy, en") << QByteArray("aboutPolicy") << "en_US" << QString::fromLatin1(BuildSettings::privacyEnUrl);
    }

    void documentLinksOpenTheBrowserAndStay()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, lan);
        QFETCH(QString, url);
        // Stored before the window loads, so the page finds the language in place.
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("lan"), lan)));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3.12"));
        load();
        pushAboutPage();
        const int before = depth();
        // The pictures in both themes are taken in one row only. Waiting for the version keeps the
        // placeholder text out of them.
        if (row == "aboutTerms") {
            QTRY_COMPARE(item("aboutVersion")->property("text").toString(), QStringLiteral("1.0.3.12"));
            screenshot(QStringLiteral("about_page_light.png"));
            QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
            // Waits for the dark background itself, so the picture is not taken before the change
            // has reached the page.
            QTRY_COMPARE(item("aboutPage")->property("color").value<QColor>(), QColor(0xFF232A45));
            screenshot(QStringLiteral("about_page_dark.png"));
        }
        click(row.constData());
        QTRY_COMPARE(_world->links.opened, QStringList{url});
        // The document opens in the browser, not as a page of the app. The depth is compared once
        // the stack is at rest, so a page that was just being pushed would be counted.
        QTRY_VERIFY(!item("agreementPage"));
        QTRY_VERIFY(_window.stackAtRest());
        QCOMPARE(depth(), before);
        QVERIFY(item("aboutPage"));

        // Going back still works after the link, and removes the about page.
        click("topBarBack");
        QTRY_VERIFY(!item("aboutPage"));
    }

    void themeSelectorTurnsTheAppDarkAndStaysOpen()
    {
        load();
        openDialog();
        QVERIFY(selected("themeSystem"));
        QVERIFY(!selected("themeDark"));
        screenshot(QStringLiteral("advanced_settings_light.png"));
        // A point of the page beside the dialog, taken in the light theme to compare with after
        // the switch.
        const QRgb page = _window.view->grabWindow().pixel(100, 400);

        click("themeDark");
        QTRY_COMPARE(_world->theme->themeMode(), ThemeManager::Dark);
        QTRY_VERIFY(selected("themeDark"));
        QVERIFY(!selected("themeSystem"));
        QCOMPARE(_world->theme->toolkitMode(), int(ThemeManager::Dark));
        // The choice is stored as a number, 2 for dark.
        QCOMPARE(SpUtil::getDynamic(QStringLiteral("theme_mode")).toLongLong(), 2);
        QTRY_VERIFY(_window.view->grabWindow().pixel(100, 400) != page); // the page behind as well
        // Samples 150 pixels right of the close button's centre, at the same height, to read the
        // surface and not the button's label.
        QTRY_COMPARE(QColor(_window.view->grabWindow().pixel(centreOf(item("settingsCloseButton")) + QPoint(150, 0))),
                     QColor(0xFF1A1F2E)); // the dialog's surface
        QVERIFY(dialogOpen());
        // The options' colours fade over 200 ms: the one left behind is plain again.
        QTRY_COMPARE(item("themeLabel0")->property("color").value<QColor>(), QColor(0xFFB0B8C1));
        screenshot(QStringLiteral("advanced_settings_dark.png"));

        // The selected option again: stored again, nothing else changes.
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), qint64(1)))); // to see it stored
        click("themeDark");
        QTRY_COMPARE(SpUtil::getDynamic(QStringLiteral("theme_mode")).toLongLong(), 2);
        QVERIFY(selected("themeDark"));
        QVERIFY(dialogOpen());
    }

    // The start-up switches: the session one writes the desktop's autostart entry and
    // takes it away, the other stores the preference; each shows its state in its track.
    void startupSwitches()
    {
        // An entry left by an earlier run would make the switch start on.
        QFile::remove(autostartEntry());
        load();
        openDialog();
        QVERIFY(!item("startAtLoginSwitch")->property("checked").toBool());
        // Kept to compare with at the end, where the other switch's track has to return to this
        // same colour.
        const QColor off = item("startAtLoginSwitchTrack")->property("color").value<QColor>();

        click("startAtLoginSwitch");
        QTRY_VERIFY(QFile::exists(autostartEntry()));
        QTRY_VERIFY(item("startAtLoginSwitch")->property("checked").toBool());
        click("connectOnStartSwitch");
        // The fallback is the opposite of the expected value, here and in the check for switching
        // off, so a preference that was never stored cannot pass.
        QTRY_VERIFY(SpUtil::getData<bool>(PrefKeys::connectOnStart, false));
        QTRY_VERIFY(item("connectOnStartSwitch")->property("checked").toBool());
        QTRY_VERIFY(cyan(item("connectOnStartSwitchTrack")->property("color").value<QColor>()));
        // Looks at the drawn pixel, 8 to the left of the track's centre, where the check above
        // reads only the colour property.
        QTRY_VERIFY(cyan(QColor(_window.view->grabWindow().pixel(centreOf(item("startAtLoginSwitchTrack")) - QPoint(8, 0)))));
        screenshot(QStringLiteral("advanced_settings_switches_on.png"));

        click("startAtLoginSwitch");
        QTRY_VERIFY(!QFile::exists(autostartEntry()));
        QTRY_VERIFY(!item("startAtLoginSwitch")->property("checked").toBool());
        click("connectOnStartSwitch");
        QTRY_VERIFY(!SpUtil::getData<bool>(PrefKeys::connectOnStart, true));
        QTRY_COMPARE(item("connectOnStartSwitchTrack")->property("color").value<QColor>(), off);
        QVERIFY(dialogOpen());
    }

    // An entry that cannot be written: the switch stays off and says so.
    void startAtLoginRefused()
    {
        RefusingAutostart refusing;
        // Registered before the window loads, so the dialog meets this entry when it asks for the
        // service.
        ServiceRegistry::put<SessionAutostart>(&refusing);
        load();
        openDialog();
        _world->events.forgetToasts();
        click("startAtLoginSwitch");
        // The message shows that the attempt is over, so the switch is read after the refusal and
        // not before it.
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("无法更改开机启动设置"))});
        QVERIFY(!item("startAtLoginSwitch")->property("checked").toBool());
        // The registry was given the address of a local object, so it is withdrawn before that
        // object goes out of scope.
        ServiceRegistry::put<SessionAutostart>(nullptr);
    }

    // The header's settings icon is cyan in a halo that fades towards its rim; the network
    // card's icon stands out from the card, in both themes.
    void iconsShowOnTheirBackgrounds_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void iconsShowOnTheirBackgrounds()
    {
        QFETCH(bool, dark);
        // The theme is set before the dialog exists, so no colour fade is running when the pixels
        // are read.
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(dark ? ThemeManager::Dark : ThemeManager::Light)));
        load();
        openDialog();
        screenshot(dark ? QStringLiteral("advanced_settings_icons_dark.png") : QStringLiteral("advanced_settings_icons_light.png"));
        // All measurements below use this one grab, so they belong to the same frame.
        const QImage shot = _window.view->grabWindow();
        QQuickItem *halo = item("settingsHalo");
        QQuickItem *wrench = item("settingsIcon");
        QQuickItem *network = item("networkIcon");
        QVERIFY(halo && wrench && network);

        // Faults are collected and reported together, so one run shows every part that is hard to
        // see.
        QStringList faults;
        const auto wrenchPixels = pixelsOf(shot, wrench);
        const qsizetype cyanPixels = std::count_if(wrenchPixels.cbegin(), wrenchPixels.cend(), cyan);
        // A count and not a share, because the icon's rectangle also holds background and blended
        // edge pixels.
        if (cyanPixels < 20)
            faults << QStringLiteral("%1 cyan pixels in the settings icon").arg(cyanPixels);

        // Along the halo's horizontal radius, left of the icon: strong near the middle,
        // faint near the rim.
        const QPoint centre = centreOf(halo);
        const double radius = halo->width() / 2;
        // Taken 4 pixels outside the rim, where the halo no longer tints the surface.
        const QColor surface(shot.pixel(centre - QPoint(int(radius) + 4, 0)));
        // The share runs from 0 at the centre to 1 at the rim; the result is how far the halo
        // moves the colour away from the plain surface.
        auto tint = [&](double share) { return distance(QColor(shot.pixel(centre - QPoint(int(share * radius), 0))), surface); };
        const int inner = tint(0.4), outer = tint(0.75);
        // The inner tint has to reach 30 and the outer one stay below two thirds of it, written
        // with whole numbers. With 60 inside, 39 outside passes (117 < 120) and 40 fails.
        if (inner < 30 || outer * 3 >= inner * 2)
            faults << QStringLiteral("halo tint %1 near the middle, %2 near the rim").arg(inner).arg(outer);

        const QRectF networkArea = network->mapRectToScene(QRectF(0, 0, network->width(), network->height()));
        // The card's colour is read 6 pixels left of the icon, at half its height.
        const QColor card(shot.pixel(QPoint(int(networkArea.left()) - 6, int(networkArea.center().y()))));
        // Starts at 1, the lowest possible ratio. The best pixel counts, since edge pixels blend
        // into the card and would pull an average down.
        double best = 1;
        for (const QColor &pixel : pixelsOf(shot, network))
            best = std::max(best, contrast(pixel, card));
        if (best < 3)
            faults << QStringLiteral("network icon contrast %1 on %2").arg(best).arg(card.name());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The dialog's own colours, by theme: the settings icon and outlines in cyan, the
    // halo from the pulse's opacity at its centre to nothing at its rim, and the cards'
    // icons in a colour that stands out from the card.
    void dialogColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dialogColours()
    {
        QFETCH(bool, dark);
        // The dialog's surface for each theme; the dark one is the colour the theme test finds on
        // screen. No window is needed, as the colours come from static functions.
        const QColor surface = QColor::fromRgba(dark ? 0xFF1A1F2E : 0xFFFFFFFF);
        const QColor accent = AdvancedSettings::accentColor(dark);
        QVERIFY(cyan(accent));
        QVERIFY2(contrast(accent, surface) >= 2.5, qPrintable(QString::number(contrast(accent, surface))));

        // The second argument is the pulse's position from 0 to 1. Opacity becomes a byte by
        // rounding: 0.3 * 255 = 76.5 gives 77, and 0.5 * 255 = 127.5 gives 128.
        QCOMPARE(AdvancedSettings::haloColor(dark, 0).alpha(), 77);  // 30 %
        QCOMPARE(AdvancedSettings::haloColor(dark, 1).alpha(), 128); // 50 %
        // rgb() leaves the opacity out, so this compares the hue alone: the pulse may change only
        // the alpha.
        QCOMPARE(AdvancedSettings::haloColor(dark, 0.5).rgb(), accent.rgb());
        QCOMPARE(AdvancedSettings::haloEdgeColor(dark).alpha(), 0);

        // The card as it shows: its colour over the dialog's surface.
        const QColor card = AdvancedSettings::cardColor(dark);
        // contrast() ignores alpha, so the card is blended with the surface first: each channel is
        // card * a + surface * (1 - a). With a = 0.5, a channel of 1.0 over 0.1 shows as 0.55.
        const double a = card.alphaF();
        const QColor shown = QColor::fromRgbF(card.redF() * a + surface.redF() * (1 - a), card.greenF() * a + surface.greenF() * (1 - a),
                                              card.blueF() * a + surface.blueF() * (1 - a));
        const double iconContrast = contrast(AdvancedSettings::cardIconColor(dark), shown);
        QVERIFY2(iconContrast >= 4.5, qPrintable(QString::number(iconContrast)));
    }

    // The dialog pops in along the program's elastic curve: period 0.4, amplitude 1.
    void popInCurve()
    {
        load();
        openDialog();
        auto *enter = _dialog->property("enter").value<QObject *>();
        QVERIFY(enter);
        // The transition's animations are a QML list property, which C++ reaches through a list
        // reference. Exactly one is expected, so no second animation can alter the entrance.
        QQmlListReference animations(enter, "animations");
        QVERIFY(animations.isValid() && animations.count() == 1);
        const auto curve = animations.at(0)->property("easing").value<QEasingCurve>();
        QCOMPARE(curve.type(), QEasingCurve::OutElastic);
        QCOMPARE(curve.period(), 0.4);
        QCOMPARE(curve.amplitude(), 1.0);
        // Matching parameters do not prove a matching formula, so the curve is also compared with
        // the program's own function at six points, more closely spaced at the start where it
        // swings most.
        for (double t : {0.05, 0.1, 0.2, 0.35, 0.5, 0.8})
            QVERIFY2(std::abs(curve.valueForProgress(t) - AnimationCurves::elasticOut(t)) < 1e-9, qPrintable(QString::number(t)));
    }

    void networkResetOnConfirmation_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("coreCalls");
        // The calls are compared in order. While connected, the reset also stops the core and
        // clears the system proxy once more than in the other row.
        QTest::newRow("connected") << "Started" << QStringList{"stop", "clearSystemProxy", "clearSystemProxy"};
        QTest::newRow("not connected") << "Stopped" << QStringList{"clearSystemProxy"};
    }

    void networkResetOnConfirmation()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, coreCalls);
        // The factory may run later than init(), so the core is awaited before its calls are used.
        QTRY_VERIFY(_core);
        // The first two keys have to be gone after the reset and the last two have to survive it,
        // so all four start with a value.
        for (const char *key : {"cached_geo_info", "current_config", "currentProxy", "lan"})
            QVERIFY(QCoro::waitFor(SpUtil::setData(QString::fromLatin1(key), QStringLiteral("x"))));
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), qint64(1))));
        _world->global->setConnectionStatus(status);
        load();
        openDialog();

        click("networkResetButton");
        QTRY_VERIFY(item("resetConfirm") && item("resetConfirm")->isVisible());
        if (status == QLatin1String("Started"))
            screenshot(QStringLiteral("network_reset_confirmation_light.png"));
        click("resetConfirm");
        QTRY_COMPARE(_world->events.messages(), QStringList{translate(QStringLiteral("网络设置已重置"))});
        QCOMPARE(_core->calls, coreCalls);
        // A running connection ends as stopped; any other status stays as it was.
        QCOMPARE(_world->global->connectionStatus(), status == QLatin1String("Started") ? QStringLiteral("Stopped") : status);
        // An invalid value means the key itself is gone, not merely emptied.
        QVERIFY(!SpUtil::getDynamic(QStringLiteral("cached_geo_info")).isValid());
        QVERIFY(!SpUtil::getDynamic(QStringLiteral("current_config")).isValid());
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxy")), QStringLiteral("x"));
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("lan")), QStringLiteral("x"));
        QCOMPARE(SpUtil::getData<qint64>(QStringLiteral("theme_mode")), 1);
        QVERIFY(dialogOpen());
        // A closed alert may have been destroyed or only hidden; either will do.
        QVERIFY(!item("resetConfirm") || !item("resetConfirm")->isVisible());
    }

    void networkResetDeclined_data()
    {
        QTest::addColumn<bool>("outside"); // a tap outside the alert, else "取消"
        QTest::newRow("取消") << false;
        QTest::newRow("tap outside") << true;
    }

    void networkResetDeclined()
    {
        QFETCH(bool, outside);
        QTRY_VERIFY(_core);
        // Gives the reset something to delete, so that declining can be seen to leave it alone.
        QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("current_config"), QStringLiteral("{}"))));
        _world->global->setConnectionStatus(QStringLiteral("Started"));
        load();
        openDialog();
        click("networkResetButton");
        QTRY_VERIFY(item("resetCancel") && item("resetCancel")->isVisible());
        // Fully open: a tap during its entrance passes on to the dialog beneath.
        QObject *confirmation = _dialog->findChild<QObject *>(QStringLiteral("networkResetConfirmation"));
        QVERIFY(confirmation);
        QTRY_VERIFY(confirmation->property("opened").toBool());
        // This point lies outside the dialog too, and in dialogCloses() a tap there closes it.
        // Here the alert has to take the tap for itself, which the check that the dialog is still
        // open confirms.
        if (outside)
            _window.clickAt(QPoint(20, 20));
        else
            click("resetCancel");
        QTRY_VERIFY(!item("resetCancel") || !item("resetCancel")->isVisible());
        QVERIFY(dialogOpen());
        // Declining leaves no trace: no message, no core call, and the same status and
        // configuration.
        QCOMPARE(_world->events.messages(), QStringList());
        QVERIFY(_core->calls.isEmpty());
        QCOMPARE(_world->global->connectionStatus(), QStringLiteral("Started"));
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("current_config")), QStringLiteral("{}"));
    }

    void dialogCloses_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("close icon") << QByteArray("settingsCloseIcon");
        QTest::newRow("关闭") << QByteArray("settingsCloseButton");
        // The row without an item name stands for the tap outside, which has no item to click.
        QTest::newRow("tap outside") << QByteArray();
    }

    void dialogCloses()
    {
        QFETCH(QByteArray, how);
        load();
        openDialog();
        if (how.isEmpty())
            _window.clickAt(QPoint(20, 20));
        else
            click(how.constData());
        // "opened" falls as soon as the exit begins and "visible" only when it has ended, so the
        // two waits cover the start and the end of closing.
        QTRY_VERIFY(!dialogOpen());
        QTRY_VERIFY(!_dialog->property("visible").toBool());
        // Closing the dialog, whichever way, leaves the theme as it was.
        QCOMPARE(_world->theme->themeMode(), ThemeManager::System);
    }
};

// Supplies main() with the application object the window needs. The class is declared in a source
// file, so its generated meta-object code has to be included below.
QTEST_MAIN(AboutAndSettingsTest)
#include "test_about_and_settings.moc"

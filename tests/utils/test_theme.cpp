// The theme mode, its stored form and the palette chosen by it.
#include "test_support.h"
#include "screen_fakes.h"

#include "logic/prefs/sp_util.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/base/color_utils.h"
#include "logic/base/theme_manager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The operating system's setting, as a test sets it.
// A started client: the platform's setting and the theme manager registered, dark
// until the stored mode is loaded.
struct Client {
    // Declaration order matters: the theme manager is given the platform's address, so the
    // platform must be built before it and destroyed after it, and the store's world encloses
    // both.
    FreshStore world;
    FixedDarkMode platform;
    ThemeManager theme{ThemeManager::Dark, &platform};

    // Sets the platform before anything can ask it. The stored mode is deliberately not loaded
    // here, so that a test can store one first or look at the state before load().
    explicit Client(bool platformDark = false)
    {
        platform.dark = platformDark;
        QCoro::waitFor(SpUtil::getInstance());
        // Registered under the interface type, which is the type paletteBeforeTheThemeManager uses
        // as well.
        ServiceRegistry::put<DarkModeSetting>(&platform);
        ServiceRegistry::put(&theme);
    }
    // QVERIFY returns from this helper only; the calling test goes on, though it is marked as
    // failed.
    void store(int mode) { QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), mode))); }
    void load() { QCoro::waitFor(theme._loadThemeMode()); }
};

// The two surface colours differ, so comparing surfaceColor() with them tells which palette is in
// force.
constexpr quint32 darkSurface = 0xFF1A1F2E, lightSurface = 0xFFFFFFFF;
constexpr quint32 darkFont = 0xFFE0E6ED, lightFont = 0xFF303D49;

} // namespace

// Follows the path from the stored number through ThemeManager's mode to the colours of
// ColorUtils. Light and Dark decide the palette themselves, while System leaves it to the
// platform's setting. There is no init(): each test builds the world it needs as locals, which go
// away at its end.
class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paletteHasBothValuesOfEveryRole();
    void storedModeDecidesThePalette_data();
    void storedModeDecidesThePalette();
    void darkUntilTheStoredModeIsLoaded();
    void outOfRangeModeKeepsDark();
    void setThemeModeStoresSwitchesAndNotifies();
    void failedStoreSwitchesNothing();
    void logOutBringsBackSystemMode();
    void platformChangeReachesOnlySystemMode();
    void paletteBeforeTheThemeManager();
    void gnomeAnswers_data();
    void gnomeAnswers();
};

void ThemeTest::paletteHasBothValuesOfEveryRole()
{
    using R = ColorUtils::Role;
    const struct {
        R role;
        quint32 dark, light;
    } rows[] = {
        {R::font, darkFont, lightFont},
        {R::secondaryFont, 0xFFB0B8C1, 0xFF6B7280},
        {R::surface, darkSurface, lightSurface},
        {R::pri, 0xFF00D4FF, 0xFF4384C5},
        {R::bg, 0xFF232A45, 0xFFF6F8FA},
        {R::warning, 0xFFFF6B35, 0xFFFF6E40},
        {R::shadow, 0x66000000, 0x1A000000},
        {R::divider, 0xFF2A3441, 0xFFE5E5E5},
        {R::border, 0xFF374151, 0xFFD1D5DB},
    };
    for (const auto &row : rows) {
        // The second argument selects the dark value when true, the light one when false.
        QCOMPARE(ColorUtils::value(row.role, true), row.dark);
        QCOMPARE(ColorUtils::value(row.role, false), row.light);
    }
}

void ThemeTest::storedModeDecidesThePalette_data()
{
    QTest::addColumn<int>("stored"); // -1: nothing stored
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("surface");
    // Nothing stored behaves like a stored 0: the mode is System and the platform decides. The
    // rows below also fix the stored numbers, 0 for System, 1 for Light and 2 for Dark.
    QTest::newRow("nothing stored, platform dark") << -1 << true << int(ThemeManager::System) << darkSurface;
    QTest::newRow("nothing stored, platform light") << -1 << false << int(ThemeManager::System) << lightSurface;
    QTest::newRow("system, platform dark") << 0 << true << int(ThemeManager::System) << darkSurface;
    // An explicit mode overrides a platform that says the opposite, here and in the next row.
    QTest::newRow("light, platform dark") << 1 << true << int(ThemeManager::Light) << lightSurface;
    QTest::newRow("dark, platform light") << 2 << false << int(ThemeManager::Dark) << darkSurface;
}

void ThemeTest::storedModeDecidesThePalette()
{
    QFETCH(int, stored);
    QFETCH(bool, platformDark);
    QFETCH(int, mode);
    QFETCH(quint32, surface);
    Client client(platformDark);
    // For -1 the key is left unwritten, so the load meets a store without it.
    if (stored >= 0)
        client.store(stored);
    client.load();
    QCOMPARE(int(client.theme.themeMode()), mode);
    QCOMPARE(ColorUtils::surfaceColor(), surface);
    // The font must come from the same palette as the surface; a mixture would be unreadable.
    QCOMPARE(ColorUtils::fontColor(), surface == darkSurface ? darkFont : lightFont);
}

void ThemeTest::darkUntilTheStoredModeIsLoaded()
{
    // The platform is light, so a dark surface before load() can only come from the mode given to
    // the constructor.
    Client client(false);
    QSignalSpy changed(&client.theme, &ThemeManager::themeChanged);
    // A fresh installation: the first frames are dark.
    QCOMPARE(client.theme.themeMode(), ThemeManager::Dark);
    QCOMPARE(ColorUtils::surfaceColor(), darkSurface);
    client.load();
    QCOMPARE(client.theme.themeMode(), ThemeManager::System);
    QCOMPARE(ColorUtils::surfaceColor(), lightSurface);
    // Going from Dark to System notifies exactly once.
    QCOMPARE(changed.size(), 1);
}

void ThemeTest::outOfRangeModeKeepsDark()
{
    Client client(false);
    // 7 lies outside the stored modes 0 to 2. The platform is light, so falling back to System
    // would show up as a change.
    client.store(7);
    QSignalSpy changed(&client.theme, &ThemeManager::themeChanged);
    // Must be announced before load(); QTest also fails the test if the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("theme_mode 7 is out of range")));
    client.load();
    QCOMPARE(client.theme.themeMode(), ThemeManager::Dark);
    QCOMPARE(changed.size(), 0);
}

void ThemeTest::setThemeModeStoresSwitchesAndNotifies()
{
    Client client(true);
    client.load();
    // Both handlers write to one list, which shows the order across the two signals.
    QStringList order;
    connect(&client.theme, &ThemeManager::toolkitModeChanged, this, [&] { order << QStringLiteral("toolkit"); });
    connect(&client.theme, &ThemeManager::themeChanged, this, [&] {
        // Reads the store inside the handler: "notify:1" proves that Light was stored before the
        // signal, whereas a missing key would give "notify:-1".
        order << QStringLiteral("notify:%1").arg(SpUtil::getData<int>(QStringLiteral("theme_mode"), -1));
    });
    QVERIFY(QCoro::waitFor(client.theme.setThemeMode(ThemeManager::Light)));
    QCOMPARE(order, QStringList({QStringLiteral("toolkit"), QStringLiteral("notify:1")}));
    QCOMPARE(client.theme.toolkitMode(), int(ThemeManager::Light));
    QCOMPARE(ColorUtils::surfaceColor(), lightSurface); // light although the platform is dark
}

void ThemeTest::failedStoreSwitchesNothing()
{
    // The store's file cannot be written: a plain file stands where its folder should be.
    TestWorld world;
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-dir")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a plain file, so the folder for the preferences cannot be made.
    SpUtil::setStorePath(dir.filePath(QStringLiteral("not-a-dir/preferences.json")));
    FixedDarkMode platform;
    ThemeManager theme(ThemeManager::Dark, &platform);
    ServiceRegistry::put(&theme);
    QSignalSpy changed(&theme, &ThemeManager::themeChanged);
    QSignalSpy toolkit(&theme, &ThemeManager::toolkitModeChanged);

    // Two messages are expected, one from the store and one from the theme manager; each must
    // appear or the test fails.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("preferences: cannot")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("theme: the mode could not be stored")));
    QVERIFY(!QCoro::waitFor(theme.setThemeMode(ThemeManager::Light)));
    QCOMPARE(theme.themeMode(), ThemeManager::Light); // in force for this run
    // Only themeMode() takes the new value; the toolkit's mode stays Dark and neither signal is
    // sent.
    QCOMPARE(theme.toolkitMode(), int(ThemeManager::Dark));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(toolkit.size(), 0);
}

void ThemeTest::logOutBringsBackSystemMode()
{
    Client client(true);
    client.load();
    QVERIFY(QCoro::waitFor(client.theme.setThemeMode(ThemeManager::Light)));
    // Emptying the store does not reach the running manager, which keeps the mode it holds.
    QCoro::waitFor(SpUtil::clear()); // the log-out clean-up empties the store
    QCOMPARE(client.theme.themeMode(), ThemeManager::Light); // unchanged for the rest of the run

    // A second manager over the same platform stands for the next start; it finds no stored mode
    // and so ends in System.
    ThemeManager nextRun(ThemeManager::Dark, &client.platform);
    QCoro::waitFor(nextRun._loadThemeMode());
    QCOMPARE(nextRun.themeMode(), ThemeManager::System);
}

void ThemeTest::platformChangeReachesOnlySystemMode()
{
    Client client(false);
    client.load();
    QSignalSpy changed(&client.theme, &ThemeManager::themeChanged);
    // In System mode a platform change is passed on as one notification and changes the palette at
    // once.
    client.platform.set(true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(ColorUtils::surfaceColor(), darkSurface);

    QVERIFY(QCoro::waitFor(client.theme.setThemeMode(ThemeManager::Light)));
    // Drops the signals caused by setThemeMode(), so that only platform changes are counted from
    // here.
    changed.clear();
    // The platform is dark at this point, so both calls are real changes, and neither may get
    // through in Light mode.
    client.platform.set(false);
    client.platform.set(true);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(ColorUtils::surfaceColor(), lightSurface);
}

void ThemeTest::paletteBeforeTheThemeManager()
{
    TestWorld world;
    // Without a theme manager the palette follows the registered platform setting, and without
    // that too it is light.
    QCOMPARE(ColorUtils::surfaceColor(), lightSurface); // nothing registered at all
    FixedDarkMode platform;
    platform.dark = true;
    ServiceRegistry::put<DarkModeSetting>(&platform);
    QCOMPARE(ColorUtils::surfaceColor(), darkSurface);
    QCOMPARE(ColorUtils::fontColor(), darkFont);
}

void ThemeTest::gnomeAnswers_data()
{
    QTest::addColumn<QString>("colorScheme");
    QTest::addColumn<QString>("gtkTheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("prefers dark") << "'prefer-dark'" << "'Adwaita'" << true;
    // "default" expresses no preference, so the theme's name decides.
    QTest::newRow("default, dark theme") << "'default'" << "'Adwaita-dark'" << true;
    // An empty colour scheme also falls back to the theme name, and "Dark" is found whatever its
    // capitals.
    QTest::newRow("older GNOME: no colour scheme") << "" << "'Yaru-Dark'" << true;
    QTest::newRow("prefers light") << "'prefer-light'" << "'Adwaita'" << false;
    // Light is the result when neither setting answers.
    QTest::newRow("nothing answered") << "" << "" << false;
}

void ThemeTest::gnomeAnswers()
{
    QFETCH(QString, colorScheme);
    QFETCH(QString, gtkTheme);
    QFETCH(bool, dark);
    QCOMPARE(DarkModeSetting::darkFromGnome(colorScheme, gtkTheme), dark);
}

QTEST_GUILESS_MAIN(ThemeTest)
#include "test_theme.moc"

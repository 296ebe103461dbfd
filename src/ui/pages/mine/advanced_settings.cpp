/*
 * Carries out the advanced settings dialog's choices by handing them to other services, and
 * supplies the colours it draws with. No setting is kept here: the start-up getters ask
 * StartupOptions on each read, and the setters signal after writing so that the view reads the
 * value back.
 */
#include "ui/pages/mine/advanced_settings.h"

#include "logic/connection/connection_control.h"
#include "logic/connection/startup_options.h"
#include "logic/base/color_utils.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"

#include <algorithm>
#include <cmath>

QColor AdvancedSettings::accentColor(bool dark) { return QColor::fromRgba(dark ? 0xFF00D4FF : 0xFF0AA5C8); }

QColor AdvancedSettings::haloColor(bool dark, double glow)
{
    QColor colour = accentColor(dark);
    // The clamp holds the opacity between 0.3 and 0.5 whatever glow is passed. A glow of 0.5 gives
    // 0.4 × 255 = 102; a glow of 1 or more gives 127.5, rounded to 128.
    colour.setAlpha(int(std::lround((0.3 + 0.2 * std::clamp(glow, 0.0, 1.0)) * 255.0)));
    return colour;
}

QColor AdvancedSettings::haloEdgeColor(bool dark)
{
    QColor colour = accentColor(dark);
    // Keeping the accent's red, green and blue means that only the opacity changes along the fade;
    // plain transparent is a transparent black.
    colour.setAlpha(0);
    return colour;
}

// The dark card is white with alpha 10 of 255, about 4 %, so what lies behind shows through; the
// light card is opaque.
QColor AdvancedSettings::cardColor(bool dark) { return QColor::fromRgba(dark ? 0x0AFFFFFF : 0xFFF6F8FA); }

QColor AdvancedSettings::cardIconColor(bool dark)
{
    return QColor::fromRgba(ColorUtils::value(ColorUtils::Role::font, dark));
}

void AdvancedSettings::setThemeMode(int mode)
{
    ThemeManager *theme = ServiceRegistry::find<ThemeManager>();
    // The mode arrives as a plain number, so it is checked before the cast. The test relies on
    // System being the lowest value and Dark the highest.
    if (!theme || mode < ThemeManager::System || mode > ThemeManager::Dark)
        return;
    theme->setThemeMode(static_cast<ThemeManager::Mode>(mode)); // a failure is ThemeManager's to report
}

void AdvancedSettings::performNetworkReset()
{
    ConnectionControl::resetNetwork(); // started; runs to its end even when the dialog goes
}

bool AdvancedSettings::startAtLogin() const { return StartupOptions::startsAtLogin(); }

void AdvancedSettings::setStartAtLogin(bool enabled)
{
    StartupOptions::setStartsAtLogin(enabled); // a failure is told there
    Q_EMIT startupOptionsChanged();            // shows what the entry now is
}

bool AdvancedSettings::connectOnStart() const { return StartupOptions::connectsWhenStarted(); }

void AdvancedSettings::setConnectOnStart(bool enabled)
{
    StartupOptions::setConnectsWhenStarted(enabled); // started: the value reads back at once
    Q_EMIT startupOptionsChanged();
}

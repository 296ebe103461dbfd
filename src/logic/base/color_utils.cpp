/*
 * Resolves a colour role to a 32-bit ARGB value in two steps: the role selects a pair, then the
 * mode selects one half of it. The mode comes from the theme manager if there is one, otherwise
 * from the platform setting.
 */
#include "logic/base/color_utils.h"

#include "logic/platform/dark_mode_setting.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"

namespace {

// Dark comes first, and the table below relies on that order: pri is 0xFF00D4FF in dark mode and
// 0xFF4384C5 in light.
struct Pair {
    quint32 dark;
    quint32 light;
};

Pair pairOf(ColorUtils::Role role)
{
    switch (role) {
    case ColorUtils::Role::font: return {0xFFE0E6ED, 0xFF303D49};
    case ColorUtils::Role::secondaryFont: return {0xFFB0B8C1, 0xFF6B7280};
    case ColorUtils::Role::surface: return {0xFF1A1F2E, 0xFFFFFFFF};
    case ColorUtils::Role::pri: return {0xFF00D4FF, 0xFF4384C5};
    case ColorUtils::Role::bg: return {0xFF232A45, 0xFFF6F8FA};
    case ColorUtils::Role::warning: return {0xFFFF6B35, 0xFFFF6E40};
    case ColorUtils::Role::shadow: return {0x66000000, 0x1A000000}; // black at 40 % and at 10 %
    case ColorUtils::Role::divider: return {0xFF2A3441, 0xFFE5E5E5};
    case ColorUtils::Role::border: return {0xFF374151, 0xFFD1D5DB};
    }
    // Reached only by a value outside the listed roles; a new role needs its own case above.
    return {0xFF000000, 0xFFFFFFFF};
}

} // namespace

quint32 ColorUtils::value(Role role, bool dark)
{
    const Pair pair = pairOf(role);
    return dark ? pair.dark : pair.light;
}

ThemeManager *ColorUtils::_themeManager() { return ThemeManager::to(); }

bool ColorUtils::_isDarkMode()
{
    if (const ThemeManager *theme = _themeManager())
        return theme->isDarkMode();
    // Before start-up registers the theme manager: the platform's setting (light
    // before that is registered too).
    const DarkModeSetting *platform = ServiceRegistry::find<DarkModeSetting>();
    return platform && platform->isDark();
}

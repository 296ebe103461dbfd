#pragma once

#include <QtGlobal>

class ThemeManager;

// The app's palette: each role has a dark and a light colour (32-bit ARGB), chosen on
// every call by the same rule: the registered theme manager's mode when it is light
// or dark, else (system mode, or no theme manager yet) the platform's setting.
class ColorUtils {
public:
    enum class Role { font, secondaryFont, surface, pri, bg, warning, shadow, divider, border };

    static quint32 fontColor() { return pick(Role::font); }
    static quint32 secondaryFontColor() { return pick(Role::secondaryFont); }
    static quint32 surfaceColor() { return pick(Role::surface); }
    static quint32 priColor() { return pick(Role::pri); }
    static quint32 bgColor() { return pick(Role::bg); }
    static quint32 warningColor() { return pick(Role::warning); }
    static quint32 shadowColor() { return pick(Role::shadow); }
    static quint32 dividerColor() { return pick(Role::divider); }
    static quint32 borderColor() { return pick(Role::border); }

    // The colour of `role` in the dark or the light palette.
    static quint32 value(Role role, bool dark);
    // The colour of `role` for this moment.
    static quint32 pick(Role role) { return value(role, _isDarkMode()); }

    static ThemeManager *_themeManager();
    static bool _isDarkMode();
};

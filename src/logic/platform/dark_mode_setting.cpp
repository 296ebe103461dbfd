/*
 * Judges dark mode by substring, so the quotes around gsettings values do not matter.
 */
#include "logic/platform/dark_mode_setting.h"

bool DarkModeSetting::darkFromGnome(const QString &colorScheme, const QString &gtkTheme)
{
    if (colorScheme.contains(QLatin1String("prefer-dark")))
        return true;
    return gtkTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive);
}

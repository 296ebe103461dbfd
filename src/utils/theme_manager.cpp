/*
 * Takes over the stored theme mode, 0 when none is stored, signalling only a change.
 */
#include "utils/theme_manager.h"

#include "component/sp_util.h"

void ThemeManager::loadThemeMode()
{
    const int stored = SpUtil::getData<int>(QStringLiteral("theme_mode"), 0);
    if (stored != _themeMode) {
        _themeMode = stored;
        Q_EMIT themeModeChanged();
    }
}

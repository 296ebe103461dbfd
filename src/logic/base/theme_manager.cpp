/*
 * Keeps the theme mode, works out whether it means dark, and announces changes. _loadThemeMode()
 * reads the stored mode through SpUtil; setThemeMode() stores a new one and then switches the
 * toolkit. _themeMode can run ahead of _toolkitMode until applyToToolkit() brings them level.
 */
#include "logic/base/theme_manager.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

#include <QPointer>

namespace {

const QString &kThemeMode = PrefKeys::themeMode;

} // namespace

ThemeManager::ThemeManager(Mode mode, DarkModeSetting *platform, QObject *parent)
    : QObject(parent), _themeMode(mode), _toolkitMode(mode), _platform(platform)
{
    // In system mode the colours follow the platform: its change is a theme change.
    if (_platform) {
        connect(_platform, &DarkModeSetting::changed, this, [this] {
            if (_themeMode == System)
                Q_EMIT themeChanged();
        });
    }
}

ThemeManager *ThemeManager::to() { return ServiceRegistry::find<ThemeManager>(); }

bool ThemeManager::platformIsDark() const { return _platform && _platform->isDark(); }

bool ThemeManager::isDarkMode() const { return _themeMode == System ? platformIsDark() : _themeMode == Dark; }

QCoro::Task<bool> ThemeManager::setThemeMode(Mode mode)
{
    _themeMode = mode;
    // The manager may be destroyed while the coroutine is suspended, so members are touched again
    // only after self is checked; the store call uses the parameter, not _themeMode.
    QPointer<ThemeManager> self(this);
    co_await SpUtil::getInstance();
    const bool stored = co_await SpUtil::setData(kThemeMode, static_cast<int>(mode));
    if (!self)
        co_return stored;
    if (!stored) {
        logger.error(QStringLiteral("theme: the mode could not be stored"));
        co_return false;
    }
    applyToToolkit();
    Q_EMIT themeChanged();
    co_return true;
}

QCoro::Task<void> ThemeManager::_loadThemeMode()
{
    QPointer<ThemeManager> self(this);
    co_await SpUtil::getInstance();
    if (!self)
        co_return;
    const qint64 stored = SpUtil::getData<qint64>(kThemeMode, 0);
    if (stored < System || stored > Dark) {
        logger.error(QStringLiteral("theme: stored theme_mode %1 is out of range").arg(stored));
        co_return;
    }
    _themeMode = static_cast<Mode>(stored);
    // _toolkitMode is not changed here; it keeps its earlier value until applyToToolkit() is
    // called.
    Q_EMIT themeChanged();
}

void ThemeManager::applyToToolkit()
{
    // A root view rebuild with the mode unchanged ends here, without another toolkitModeChanged().
    if (_toolkitMode == _themeMode)
        return;
    _toolkitMode = _themeMode;
    Q_EMIT toolkitModeChanged();
}

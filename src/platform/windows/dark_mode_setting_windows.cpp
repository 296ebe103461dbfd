// Windows keeps the apps' light or dark choice in the registry; reading it is cheap,
// so it is read on every call.
#include "platform/dark_mode_setting.h"

#include <QSettings>

namespace {

class WindowsDarkModeSetting : public DarkModeSetting {
public:
    explicit WindowsDarkModeSetting(QObject *parent) : DarkModeSetting(parent)
    {
        QMetaObject::invokeMethod(this, &DarkModeSetting::answered, Qt::QueuedConnection);
    }

    bool isDark() const override
    {
        const QSettings personalize(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        // Absent means light, as on a system that predates the setting.
        return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
    }
};

} // namespace

DarkModeSetting *DarkModeSetting::create(QObject *parent) { return new WindowsDarkModeSetting(parent); }

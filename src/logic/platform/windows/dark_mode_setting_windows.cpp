// Windows keeps the apps' light or dark choice in the registry; reading it is cheap,
// so it is read on every call.
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/windows/win32/win32_dark_mode.h"

namespace {

class WindowsDarkModeSetting : public DarkModeSetting {
public:
    explicit WindowsDarkModeSetting(QObject *parent) : DarkModeSetting(parent)
    {
        QMetaObject::invokeMethod(this, &DarkModeSetting::answered, Qt::QueuedConnection);
    }

    bool isDark() const override { return win32::appsUseDarkTheme(); }
};

} // namespace

DarkModeSetting *DarkModeSetting::create(QObject *parent) { return new WindowsDarkModeSetting(parent); }

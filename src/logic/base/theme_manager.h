#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class DarkModeSetting;

// The theme mode of the whole app: light, dark, or following the platform's dark-mode
// setting. It is dark from creation until the stored mode ("theme_mode", absent:
// system) is loaded. The views that follow it rebuild on themeChanged(); the root
// view passes toolkitMode() to the toolkit.
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY themeChanged)
    Q_PROPERTY(int toolkitMode READ toolkitMode NOTIFY toolkitModeChanged)

public:
    // Stored as its number: system = 0, light = 1, dark = 2.
    enum Mode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(Mode)

    // `platform`: the operating system's setting (null: light). Not owned.
    explicit ThemeManager(Mode mode, DarkModeSetting *platform = nullptr, QObject *parent = nullptr);

    // The registered instance, or null before start-up registers it.
    static ThemeManager *to();

    Mode themeMode() const { return _themeMode; }
    // The dark rule: in system mode the platform's setting at this moment, else the mode.
    bool isDarkMode() const;
    // The mode the toolkit was last told (by the root view's rebuild or setThemeMode).
    int toolkitMode() const { return _toolkitMode; }

    // Sets the mode, stores it, switches the toolkit and notifies, in this order. When
    // storing fails the mode is set but the toolkit is not switched and nobody is
    // notified; the answer is false.
    QCoro::Task<bool> setThemeMode(Mode mode);
    // Reads the stored mode (run once when registered, not awaited). A stored value
    // outside 0 to 2 leaves the mode as it is, logged as an error, without a notice.
    QCoro::Task<void> _loadThemeMode();

    // The root view passes the mode in force to the toolkit when it rebuilds.
    void applyToToolkit();

    // The platform's setting, or false without one.
    bool platformIsDark() const;

Q_SIGNALS:
    // Every view that follows the theme rebuilds.
    void themeChanged();
    void toolkitModeChanged();

private:
    Mode _themeMode;
    int _toolkitMode;
    DarkModeSetting *_platform;
};

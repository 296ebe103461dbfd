#pragma once

#include <QObject>

// Theme mode holder: 0 follows the system, 1 light, 2 dark.
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeModeChanged)
public:
    enum Mode { System = 0, Light = 1, Dark = 2 };

    explicit ThemeManager(int mode, QObject *parent = nullptr) : QObject(parent), _themeMode(mode) {}

    int themeMode() const { return _themeMode; }
    // Reads the stored mode; called when the manager is registered.
    void loadThemeMode();

Q_SIGNALS:
    void themeModeChanged();

private:
    int _themeMode;
};

#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The operating system's dark-mode setting, kept up to date so that reading it is
// cheap (the palette reads it on every colour in system mode).
//   Linux: the desktop portal's org.freedesktop.appearance "color-scheme", following
//   its change signal; where no portal answers, GNOME's "color-scheme" and GTK theme
//   name; light when neither answers.
//   Windows: HKCU\...\Themes\Personalize "AppsUseLightTheme".
class DarkModeSetting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The platform's implementation; it starts asking at once.
    static DarkModeSetting *create(QObject *parent);

    virtual bool isDark() const = 0;

    // The portal's "color-scheme": 1 prefers dark; 0 (no preference) and 2 do not.
    static bool darkFromPortal(uint colorScheme) { return colorScheme == 1; }
    // GNOME's answers as `gsettings get` prints them ("'prefer-dark'", "'Adwaita-dark'"):
    // dark when the colour scheme prefers dark, else when the GTK theme's name says dark.
    static bool darkFromGnome(const QString &colorScheme, const QString &gtkTheme);

Q_SIGNALS:
    void changed();
    // The first answer is in (the portal's, GNOME's, or none: light).
    void answered();
};

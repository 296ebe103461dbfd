#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the advanced settings dialog does: the theme mode, the start-up switches and
// the network reset.
class AdvancedSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Started with the desktop session (the platform's autostart entry, read when the
    // dialog opens), and connecting once started.
    Q_PROPERTY(bool startAtLogin READ startAtLogin WRITE setStartAtLogin NOTIFY startupOptionsChanged)
    Q_PROPERTY(bool connectOnStart READ connectOnStart WRITE setConnectOnStart NOTIFY startupOptionsChanged)

public:
    using QObject::QObject;

    // The dialog's own colours beside the palette, for the dark or the light theme.
    // The accent (cyan): the header's settings icon, outlines, the selected option.
    Q_INVOKABLE static QColor accentColor(bool dark);
    // The header icon's halo at its centre: the accent at 30 % opacity, up to 50 % at the
    // top of the pulse (`glow` 0 to 1); it fades to haloEdgeColor at the rim.
    Q_INVOKABLE static QColor haloColor(bool dark, double glow);
    Q_INVOKABLE static QColor haloEdgeColor(bool dark);
    // The settings cards and the icons drawn on them.
    Q_INVOKABLE static QColor cardColor(bool dark);
    Q_INVOKABLE static QColor cardIconColor(bool dark);

    // Stores and applies a theme mode (0 system, 1 light, 2 dark).
    Q_INVOKABLE void setThemeMode(int mode);
    // Starts the reset; it runs to its end even when the dialog closes meanwhile.
    Q_INVOKABLE void performNetworkReset();

    bool startAtLogin() const;
    void setStartAtLogin(bool enabled);
    bool connectOnStart() const;
    void setConnectOnStart(bool enabled);

Q_SIGNALS:
    void startupOptionsChanged();
};

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// What the advanced settings dialog does: the theme mode, and the network reset.
class AdvancedSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Stores and applies a theme mode (0 system, 1 light, 2 dark).
    Q_INVOKABLE void setThemeMode(int mode);
    // Starts the reset; it runs to its end even when the dialog closes meanwhile.
    Q_INVOKABLE void performNetworkReset();

    // Stops a running connection the way the connect button does, clears the system
    // proxy, forgets the detected region and the generated configuration, then says so.
    // The theme, the session and the node choice stay.
    static QCoro::Task<void> resetNetwork();
};

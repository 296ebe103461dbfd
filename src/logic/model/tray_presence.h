#pragma once

#include <QObject>

// Whether the desktop shows the program's tray icon (the registry's instance). Without
// one, a hidden window could only come back by starting the program again, so the
// window minimises instead of hiding. A tray that appears later is used from then on.
class TrayPresence : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    explicit TrayPresence(QObject *parent = nullptr) : QObject(parent) {}

    bool available() const { return _available; }
    void setAvailable(bool available)
    {
        if (available == _available)
            return;
        _available = available;
        Q_EMIT availableChanged();
    }

Q_SIGNALS:
    void availableChanged();

private:
    bool _available = true; // until the tray is looked for: hiding is what a tray desktop expects
};

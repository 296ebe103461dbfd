#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Follows the machine's network connections and reports the list of live
// connection kinds on every change.
class Connectivity : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other };
    Q_ENUM(Kind)

    using QObject::QObject;

    // The platform's implementation.
    static Connectivity *create(QObject *parent);
    static QString kindName(Kind kind);

    // Starts reporting; the first report may come at once.
    virtual void start() = 0;

Q_SIGNALS:
    void changed(const QList<Connectivity::Kind> &kinds);
};

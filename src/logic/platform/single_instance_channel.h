#pragma once

#include <QLocalServer>
#include <QObject>

// The local socket over which a later copy asks the first to come to the front.
// Shared by the platform guards; it carries no data beyond the connection itself.
class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    SingleInstanceChannel(const QString &name, QObject *parent);

    // First copy: listen for later ones.
    void listen();
    // Later copy: knock once.
    void knock() const;

Q_SIGNALS:
    void knocked();

private:
    QString _name;
    QLocalServer _server;
};

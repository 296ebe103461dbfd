/*
 * Turns a bare connection into a signal: the first copy listens, a later one connects and hangs
 * up, and each accepted connection emits knocked().
 */
#include "logic/platform/single_instance_channel.h"

#include <QLocalSocket>

SingleInstanceChannel::SingleInstanceChannel(const QString &name, QObject *parent)
    : QObject(parent), _name(name)
{
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be waiting by now, so the queue is drained.
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            Q_EMIT knocked();
        }
    });
}

void SingleInstanceChannel::listen()
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(_name); // a stale socket left by a crashed first copy
    _server.listen(_name);
}

void SingleInstanceChannel::knock() const
{
    QLocalSocket socket;
    socket.connectToServer(_name);
    // Blocks for at most 500 ms; without a connection the knock is dropped silently.
    if (socket.waitForConnected(500))
        socket.disconnectFromServer();
}

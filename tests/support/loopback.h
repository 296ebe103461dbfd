#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QtGlobal>

// A loopback port nobody listens on: bound to port 0, then released.
inline quint16 closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    return probe.serverPort();
}

// An origin on loopback where nothing listens.
inline QString refusedOrigin() { return QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()); }

#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback server that keeps each request exactly as it came over the wire (header
// lines with empty values included, which the fake backend's parser drops) and answers
// {"code":0}. Runs on the test's own event loop.
class RawCapture : public QObject {
public:
    RawCapture()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _pending += socket->readAll();
                    if (!_pending.contains("\r\n\r\n"))
                        return;
                    requests.append(_pending.left(_pending.indexOf("\r\n\r\n") + 2));
                    _pending.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n"
                                  "Connection: close\r\n\r\n{\"code\":0}");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString apiBase() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(_server.serverPort()); }

    // The header lines of each request, "Name: value" as sent.
    QList<QByteArray> headerLines(qsizetype index) const { return requests.at(index).split('\n'); }

    QList<QByteArray> requests;

private:
    QTcpServer _server;
    QByteArray _pending;
};

#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

/// A WebSocket client from a chosen local address (127.0.0.2 stands for another machine):
/// `QWebSocket` cannot bind one, so the handshake goes out by hand over a bound TCP socket
/// and nothing after it is spoken. Opening does not wait, so that hundreds can be opened
/// while the server, in the same thread, takes them.
class BoundWebSocketClient
{
public:
    static QTcpSocket *open(const char *local, quint16 port, QObject *owner, const QByteArray &path = "/")
    {
        auto *socket = new QTcpSocket(owner);
        if (!socket->bind(QHostAddress(QLatin1String(local))))
            return socket;
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                      + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return socket;
    }

    /// True when the server answered the handshake.
    static bool upgraded(QTcpSocket *socket) { return socket->peek(12) == "HTTP/1.1 101"; }
    static bool closed(QTcpSocket *socket) { return socket->state() == QAbstractSocket::UnconnectedState; }

    /// Waits until the server answered `socket` and, when `stays`, kept it open, or closed it.
    static bool settles(QTcpSocket *socket, bool stays)
    {
        return QTest::qWaitFor([socket, stays] { return stays ? upgraded(socket) && !closed(socket) : closed(socket); },
                               5000);
    }
};

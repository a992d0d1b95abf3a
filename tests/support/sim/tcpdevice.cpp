/*
 * Accepts any number of loopback clients, gathers their bytes in one shared buffer and writes to
 * all that are connected. The waiting methods run the event loop, which lets the socket handlers
 * fill the buffer and the counter meanwhile. Closed sockets delete themselves, and their list
 * entries stay behind as null pointers.
 */
#include "tcpdevice.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

TcpDevice::TcpDevice(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpDevice::onNewConnection);
}

TcpDevice::~TcpDevice()
{
    dropConnections();
}

bool TcpDevice::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 TcpDevice::port() const
{
    return m_server->serverPort();
}

void TcpDevice::stopListening()
{
    m_server->close();
}

int TcpDevice::liveConnections() const
{
    int live = 0;
    for (const QPointer<QTcpSocket> &client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++live;
    }
    return live;
}

bool TcpDevice::waitForConnections(int count, int timeoutMs)
{
    // Counts accepted connections, so one that has already closed still satisfies the wait.
    return QTest::qWaitFor([&] { return m_accepted >= count; }, timeoutMs);
}

QByteArray TcpDevice::takeReceived()
{
    // Emptying the buffer keeps a later waitForReceived() from matching old bytes.
    const QByteArray bytes = m_received;
    m_received.clear();
    return bytes;
}

bool TcpDevice::waitForReceived(const QByteArray &bytes, int timeoutMs)
{
    // Searches the whole buffer, so "AB" followed by "C" matches "ABC".
    return QTest::qWaitFor([&] { return m_received.contains(bytes); }, timeoutMs);
}

void TcpDevice::write(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &client : qAsConst(m_clients)) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            client->write(bytes);
    }
}

void TcpDevice::dropConnections()
{
    for (const QPointer<QTcpSocket> &client : qAsConst(m_clients)) {
        if (client)
            client->disconnectFromHost();
    }
}

void TcpDevice::onNewConnection()
{
    // One signal may stand for several waiting connections.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        ++m_accepted;
        m_clients << client;
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            const QByteArray bytes = client->readAll();
            m_received += bytes;
            emit bytesReceived(bytes);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

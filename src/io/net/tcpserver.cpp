#include "tcpserver.h"

#include <QDebug>
#include <QTcpSocket>

TcpServer::TcpServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &TcpServer::processConnections);
}

TcpServer::TcpServer()
    : TcpServer(nullptr)
{
}

QHostAddress TcpServer::listenAddress() const
{
    return m_acceptList.listenAddress(m_host);
}

void TcpServer::setPort(int port)
{
    m_wantedPort = port;
    if (isListening())
        close();
    if (listen(listenAddress(), quint16(port)))
        emit portChanged(serverPort());
}

// Settings that change where the server may be reached take effect at once.
void TcpServer::relisten()
{
    if (m_wantedPort >= 0 && (!isListening() || serverAddress() != listenAddress()))
        setPort(m_wantedPort);
}

void TcpServer::setHost(QString host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged(host);
    relisten();
}

QString TcpServer::acceptList() const
{
    return m_acceptList.text();
}

void TcpServer::setAcceptList(QString acceptList)
{
    if (!m_acceptList.setText(acceptList, objectName()))
        return;
    emit acceptListChanged(this->acceptList());
    relisten();
}

void TcpServer::processConnections()
{
    while (hasPendingConnections()) {
        QTcpSocket *client = nextPendingConnection();
        if (!m_acceptList.admit(objectName(), client->peerAddress())) {
            client->disconnect();
            client->abort();
            client->deleteLater();
            continue;
        }
        qDebug() << objectName() << "Connection accepted, from " << client->peerAddress();
        connect(client, &QTcpSocket::readyRead, this, &TcpServer::socketReadyRead);
        connect(client, &QTcpSocket::disconnected, this, &TcpServer::socketDisconnect);
        addSocket(client);
    }
}

void TcpServer::addSocket(QTcpSocket *socket)
{
    qDebug() << objectName() << "Socket connected " << socket->peerAddress();
    m_clients.append(socket);
}

void TcpServer::removeSocket(QTcpSocket *socket)
{
    qDebug() << objectName() << "Socket disconnected " << socket->peerAddress();
    m_clients.removeAll(socket);
    socket->deleteLater();
}

void TcpServer::socketReadyRead()
{
    auto *client = qobject_cast<QTcpSocket *>(sender());
    if (!client) {
        qWarning() << "ERROR Y";
        return;
    }
    read(client->readAll());
}

void TcpServer::socketDisconnect()
{
    auto *client = qobject_cast<QTcpSocket *>(sender());
    if (!client) {
        qWarning() << "Disconnected socket not found";
        return;
    }
    removeSocket(client);
}

void TcpServer::read(const QByteArray &data)
{
    emit received(data);
}

void TcpServer::write(const QByteArray &data)
{
    const QList<QTcpSocket *> clients = m_clients;
    for (QTcpSocket *client : clients) {
        client->write(data);
        client->flush();
    }
    emit sent(data);
}

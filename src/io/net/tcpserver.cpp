#include "tcpserver.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

TcpServer::TcpServer(QObject *parent)
    : QTcpServer(parent)
    , m_limits(new ClientLimits(this))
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
    if (!listen(listenAddress(), quint16(port)))
        return;
    m_acceptList.warnWhenOpen(objectName(), serverAddress());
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

void TcpServer::setMaxClients(int maxClients)
{
    if (m_limits->setMaxClients(maxClients))
        emit maxClientsChanged(maxClients);
}

void TcpServer::setMaxClientsPerPeer(int maxClientsPerPeer)
{
    if (m_limits->setMaxClientsPerPeer(maxClientsPerPeer))
        emit maxClientsPerPeerChanged(maxClientsPerPeer);
}

void TcpServer::setIdleTimeout(int ms)
{
    if (m_idleTimeout == ms)
        return;
    m_idleTimeout = ms;
    emit idleTimeoutChanged(ms);
}

// A client's timer starts over with every byte it sends.
void TcpServer::watchIdle(QTcpSocket *client)
{
    if (m_idleTimeout <= 0)
        return;
    auto *timer = new QTimer(client);
    timer->setSingleShot(true);
    timer->setInterval(m_idleTimeout);
    connect(timer, &QTimer::timeout, client, [this, client] {
        qWarning() << objectName() << "Veza bez prometa zatvorena" << client->peerAddress().toString() << "posle"
                   << m_idleTimeout << "ms";
        client->abort();
    });
    connect(client, &QTcpSocket::readyRead, timer, QOverload<>::of(&QTimer::start));
    timer->start();
}

void TcpServer::processConnections()
{
    while (hasPendingConnections()) {
        QTcpSocket *client = nextPendingConnection();
        if (!m_acceptList.admit(objectName(), client->peerAddress()) || !m_limits->admit(client->peerAddress())) {
            client->disconnect();
            client->abort();
            client->deleteLater();
            continue;
        }
        qDebug() << objectName() << "Connection accepted, from " << client->peerAddress();
        m_limits->hold(client, client->peerAddress());
        connect(client, &QTcpSocket::readyRead, this, &TcpServer::socketReadyRead);
        connect(client, &QTcpSocket::disconnected, this, &TcpServer::socketDisconnect);
        watchIdle(client);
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

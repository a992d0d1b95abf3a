#include "websocketserver.h"

#include "core/object.h"
#include "core/peerexcerpt.h"
#include "net/compressedmessage.h"
#include "net/websocket.h"

#include <QDebug>
#include <QUrl>
#include <QWebSocket>

int WebSocketServer::s_poolNames = 0;

WebSocketServer::WebSocketServer(QObject *parent)
    : QWebSocketServer(QStringLiteral("WebSocketServer"), QWebSocketServer::NonSecureMode, parent)
    , m_limits(new ClientLimits(this))
{
    setHandshakeTimeout(kHandshakeTimeoutMs);
    // Configuration may connect `received` across threads and by name.
    qRegisterMetaType<QWebSocket *>();
    connect(this, &QWebSocketServer::newConnection, this, &WebSocketServer::processConnections);
}

void WebSocketServer::setPort(int port)
{
    if (isListening())
        return;
    if (!listen(m_acceptList.listenAddress(m_host), quint16(port))) {
        qCritical() << objectName() << "Port busy";
        return;
    }
    m_acceptList.warnWhenOpen(objectName(), serverAddress());
    qInfo() << objectName() << tr("Otvoren ws port %1").arg(port);
    emit portChanged(port);
}

// Settings that change where a server may be reached take effect at once, on the port it
// already has; connections made so far stay.
bool WebSocketServer::relisten(QWebSocketServer *server, const QHostAddress &address)
{
    if (!server->isListening() || server->serverAddress() == address)
        return true;
    const quint16 port = server->serverPort();
    server->close();
    return server->listen(address, port);
}

void WebSocketServer::relisten()
{
    if (!relisten(this, m_acceptList.listenAddress(m_host)))
        qCritical() << objectName() << "Port busy";
    else if (isListening())
        m_acceptList.warnWhenOpen(objectName(), serverAddress());
}

void WebSocketServer::setHost(QString host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged(host);
    relisten();
}

void WebSocketServer::setAcceptList(QString acceptList)
{
    if (!m_acceptList.setText(acceptList, objectName()))
        return;
    emit acceptListChanged(m_acceptList.text());
    relisten();
}

void WebSocketServer::setCompression(bool compression)
{
    if (m_compression == compression)
        return;
    m_compression = compression;
    emit compressionChanged(compression);
}

void WebSocketServer::setMaxMessageSize(int bytes)
{
    if (m_maxMessageSize == bytes)
        return;
    m_maxMessageSize = bytes;
    emit maxMessageSizeChanged(bytes);
}

void WebSocketServer::setMaxClients(int maxClients)
{
    if (m_limits->setMaxClients(maxClients))
        emit maxClientsChanged(maxClients);
}

void WebSocketServer::setMaxClientsPerPeer(int maxClientsPerPeer)
{
    if (m_limits->setMaxClientsPerPeer(maxClientsPerPeer))
        emit maxClientsPerPeerChanged(maxClientsPerPeer);
}

void WebSocketServer::wait(const QString &path)
{
    auto *port = qobject_cast<WebSocket *>(Object::findObject(path, QStringLiteral("WebSocket")));
    if (!port) {
        qCritical() << tr("Nije pronadjen objekat %1, klase WebSocket").arg(path);
        return;
    }
    m_routes.insert(path, port);
}

void WebSocketServer::processConnections()
{
    while (hasPendingConnections()) {
        QWebSocket *socket = nextPendingConnection();
        if (!socket)
            continue;
        WebSocket::limitIncoming(socket, m_maxMessageSize);
        socket->setObjectName(QStringLiteral("WS Connection") + QString::number(m_pool.size()));
        if (!m_acceptList.admit(objectName(), socket->peerAddress()) || !m_limits->admit(socket->peerAddress())) {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_limits->hold(socket, socket->peerAddress());
        if (m_routes.isEmpty())
            pool(socket);
        else
            route(socket);
    }
}

void WebSocketServer::pool(QWebSocket *socket)
{
    qInfo() << objectName()
            << tr("Accepted connection from %1 to connection pool of %2 connections")
                   .arg(socket->peerAddress().toString())
                   .arg(m_pool.size());
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketServer::readText);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &data) { read(data, socket); });
    connect(socket, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnect);
    addSocket(socket);
}

void WebSocketServer::route(QWebSocket *socket)
{
    const QString path = socket->requestUrl().path(QUrl::FullyDecoded);
    WebSocket *port = m_routes.value(path);
    if (!port) {
        qWarning() << tr("Refused connection from %1 to unknown object %2").arg(socket->peerAddress().toString(), path);
        delete socket;
        return;
    }
    qDebug() << objectName() << tr("Accepted connection from %1 to %2").arg(socket->peerAddress().toString(), path);
    port->offer(socket);
}

void WebSocketServer::addSocket(QWebSocket *socket)
{
    socket->setParent(this);
    socket->setObjectName(QStringLiteral("WebSocketConnection") + QString::number(++s_poolNames));
    qDebug() << objectName() << "QWebSocket connected " << socket->peerAddress().toString();
    m_pool.append(socket);
}

void WebSocketServer::removeSocket(QWebSocket *socket)
{
    qDebug() << objectName() << "QWebSocket disconnected " << socket->peerAddress().toString();
    m_pool.removeAll(socket);
    socket->deleteLater();
}

void WebSocketServer::socketDisconnect()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket) {
        qWarning() << "Disconnected websocket not found";
        return;
    }
    removeSocket(socket);
}

void WebSocketServer::read(const QByteArray &data, QWebSocket *socket)
{
    if (!socket)
        socket = qobject_cast<QWebSocket *>(sender());
    if (!m_compression) {
        emit received(data, socket);
        return;
    }
    QByteArray unpacked;
    if (CompressedMessage::unpackFrom(socket, data, m_maxMessageSize, objectName(), &unpacked))
        emit received(unpacked, socket);
}

// Text frames cannot carry compressed bytes, so text passes untouched whatever
// `compression` says.
void WebSocketServer::readText(const QString &message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    qDebug() << (sender() ? sender()->objectName() : QString()) << " received: \n " << PeerExcerpt::of(message);
    emit received(message.toUtf8(), socket);
}

// A snapshot, so that a connection closing while the message goes out does not disturb
// the walk.
QList<QWebSocket *> WebSocketServer::targets(QWebSocket *socket) const
{
    return socket ? QList<QWebSocket *> { socket } : m_pool;
}

void WebSocketServer::write(const QByteArray &data, QWebSocket *socket)
{
    const QByteArray payload = m_compression ? qCompress(data) : data;
    for (QWebSocket *target : targets(socket)) {
        const qint64 n = target->sendBinaryMessage(payload);
        if (n != payload.size())
            qCritical() << objectName() << "Sent " << n << " of " << payload.size();
    }
    emit sent(payload);
}

void WebSocketServer::writeText(const QString &message, QWebSocket *socket)
{
    const QByteArray utf8 = message.toUtf8();
    for (QWebSocket *target : targets(socket)) {
        const qint64 n = target->sendTextMessage(message);
        if (n != utf8.size())
            qCritical() << objectName() << "Sent " << n << " of " << utf8.size();
    }
    emit sent(utf8);
}

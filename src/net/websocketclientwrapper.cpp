#include "websocketclientwrapper.h"

#include "net/websocket.h"
#include "net/websockettransport.h"

#include <QWebSocket>
#include <QWebSocketServer>

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::handleNewConnection()
{
    QWebSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    WebSocket::limitIncoming(socket, m_maxMessageSize);
    const QString owner = parent() ? parent()->objectName() : m_server->serverName();
    if (!m_acceptList.admit(owner, socket->peerAddress()) || (m_limits && !m_limits->admit(socket->peerAddress()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (m_limits)
        m_limits->hold(socket, socket->peerAddress());
    // Accepted sockets come without a parent; the server keeps them, so that none outlives it.
    socket->setParent(m_server);
    emit clientConnected(new WebSocketTransport(socket));
}

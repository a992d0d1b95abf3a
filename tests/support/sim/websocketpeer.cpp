#include "websocketpeer.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

WebSocketPeer::WebSocketPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("WebSocketPeer"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketPeer::onNewConnection);
}

WebSocketPeer::~WebSocketPeer()
{
    dropConnections();
}

bool WebSocketPeer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 WebSocketPeer::port() const
{
    return m_server->serverPort();
}

QString WebSocketPeer::url(const QString &path) const
{
    return QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path);
}

QList<QWebSocket *> WebSocketPeer::live() const
{
    QList<QWebSocket *> sockets;
    for (const QPointer<QWebSocket> &client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            sockets << client;
    }
    return sockets;
}

int WebSocketPeer::liveConnections() const
{
    return live().size();
}

bool WebSocketPeer::waitForConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return accepted() >= count; }, timeoutMs);
}

bool WebSocketPeer::waitForBinaryMessages(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_binary.size() >= count; }, timeoutMs);
}

void WebSocketPeer::sendBinary(const QByteArray &payload)
{
    for (QWebSocket *client : live())
        client->sendBinaryMessage(payload);
}

void WebSocketPeer::sendText(const QString &message)
{
    for (QWebSocket *client : live())
        client->sendTextMessage(message);
}

void WebSocketPeer::dropConnections()
{
    for (QWebSocket *client : live())
        client->abort();
}

void WebSocketPeer::onNewConnection()
{
    while (QWebSocket *client = m_server->nextPendingConnection()) {
        m_clients << client;
        m_paths << client->requestUrl().path();
        m_origins << client->origin();
        connect(client, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &m) { m_binary << m; });
        connect(client, &QWebSocket::textMessageReceived, this, [this](const QString &m) { m_text << m; });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_lastClose = QStringLiteral("%1 %2").arg(int(client->closeCode())).arg(client->closeReason());
            client->deleteLater();
        });
    }
}

#pragma once

#include "io/net/acceptlist.h"

#include <QObject>

class QWebSocketServer;
class WebSocketTransport;

/// Turns each connection of a WebSocket server that passes the accept list into a
/// `WebSocketTransport` and announces it, so a web channel can take it as a client. Each
/// socket takes messages of at most `setMaxMessageSize` bytes (0: any).
/// Lives in the server's thread.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT

public:
    WebSocketClientWrapper(QWebSocketServer *server, QObject *parent = nullptr);

    void setAcceptList(const AcceptList &acceptList) { m_acceptList = acceptList; }
    void setMaxMessageSize(int bytes) { m_maxMessageSize = bytes; }

signals:
    void clientConnected(WebSocketTransport *client);

private slots:
    void handleNewConnection();

private:
    QWebSocketServer *m_server;
    AcceptList m_acceptList;
    int m_maxMessageSize = 0;
};

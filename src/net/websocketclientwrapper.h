#pragma once

#include "io/net/acceptlist.h"
#include "io/net/clientlimits.h"

#include <QObject>
#include <QPointer>

class QWebSocketServer;
class WebSocketTransport;

/// Turns each connection of a WebSocket server that passes the accept list into a
/// `WebSocketTransport` and announces it, so a web channel can take it as a client. Each
/// socket takes messages of at most `setMaxMessageSize` bytes (0: any); with limits set, a
/// connection over them is closed at once.
/// Lives in the server's thread.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT

public:
    WebSocketClientWrapper(QWebSocketServer *server, QObject *parent = nullptr);

    void setAcceptList(const AcceptList &acceptList) { m_acceptList = acceptList; }
    void setMaxMessageSize(int bytes) { m_maxMessageSize = bytes; }
    /// Shared by every server of one owner; the owner keeps it.
    void setLimits(ClientLimits *limits) { m_limits = limits; }

signals:
    void clientConnected(WebSocketTransport *client);

private slots:
    void handleNewConnection();

private:
    QWebSocketServer *m_server;
    AcceptList m_acceptList;
    int m_maxMessageSize = 0;
    QPointer<ClientLimits> m_limits;
};

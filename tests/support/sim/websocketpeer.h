#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebSocket;
class QWebSocketServer;

/// Plays the far end of a WebSocket link on loopback (a remote checkpoint, a server that
/// restarts) for tests of client ports: accepts connections, records each handshake's path
/// and origin and every message that arrives, answers on the live connections and can drop
/// them. Lives in the test's thread; never blocks it.
class WebSocketPeer : public QObject
{
    Q_OBJECT

public:
    explicit WebSocketPeer(QObject *parent = nullptr);
    ~WebSocketPeer() override;

    /// Listens on 127.0.0.1, on `port` or a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    /// "ws://127.0.0.1:<port><path>".
    QString url(const QString &path = QStringLiteral("/")) const;

    /// Connections accepted so far, the closed ones included.
    int accepted() const { return m_clients.size(); }
    int liveConnections() const;
    bool waitForConnections(int count, int timeoutMs = 10000);
    /// The request path and origin of each accepted connection, in order.
    QStringList paths() const { return m_paths; }
    QStringList origins() const { return m_origins; }
    /// The close code and reason the peer's last closed connection got, as "1000 Manual close".
    QString lastClose() const { return m_lastClose; }

    QList<QByteArray> binaryMessages() const { return m_binary; }
    QStringList textMessages() const { return m_text; }
    bool waitForBinaryMessages(int count, int timeoutMs = 10000);

    /// Sends to every live connection.
    void sendBinary(const QByteArray &payload);
    void sendText(const QString &message);
    /// Drops every live connection from the peer's side, without a closing handshake.
    void dropConnections();

private:
    void onNewConnection();
    QList<QWebSocket *> live() const;

    QWebSocketServer *m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QStringList m_paths;
    QStringList m_origins;
    QString m_lastClose;
    QList<QByteArray> m_binary;
    QStringList m_text;
};

#pragma once

#include "io/net/acceptlist.h"
#include "io/net/clientlimits.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWebSocketServer>

class QWebSocket;
class WebSocket;

/// Accepts WebSocket connections on a configured port. Once `wait` has registered
/// `WebSocket` ports by path, each connection goes to the port whose path is its request
/// path (others are refused); until then connections join a pool whose messages leave as
/// `received` with their socket, and `write`/`writeText` reach one socket or the whole pool.
/// Listens where `TcpServer` does: on `host` when set, else on every address when an accept
/// list restricts peers, and on loopback alone otherwise. Every accepted socket holds
/// `maxMessageSize` (10 MB unless set; 0 takes any; a routed one its port's): a message over
/// it closes the connection with "too much data" (1009), and with `compression` so does one
/// whose uncompressed bytes would pass it. A routed connection is `offer`ed to its port.
/// Holds `maxClients` connections and `maxClientsPerPeer` from one address, pooled and routed
/// together, as `TcpServer` does; a connection that has not finished its handshake in 10 s is
/// dropped. Owns its pooled sockets; lives and works in its owner's thread.
class WebSocketServer : public QWebSocketServer
{
    Q_OBJECT
    Q_PROPERTY(int port READ getPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString acceptList READ acceptList WRITE setAcceptList NOTIFY acceptListChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int socketCount READ socketCount)
    Q_PROPERTY(bool compression READ compression WRITE setCompression NOTIFY compressionChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)
    Q_PROPERTY(int maxClients READ maxClients WRITE setMaxClients NOTIFY maxClientsChanged)
    Q_PROPERTY(int maxClientsPerPeer READ maxClientsPerPeer WRITE setMaxClientsPerPeer NOTIFY maxClientsPerPeerChanged)

public:
    Q_INVOKABLE explicit WebSocketServer(QObject *parent = nullptr);

    QString acceptList() const { return m_acceptList.text(); }
    QString host() const { return m_host; }
    int socketCount() const { return m_pool.size(); }
    bool compression() const { return m_compression; }
    int maxMessageSize() const { return m_maxMessageSize; }
    int maxClients() const { return m_limits->maxClients(); }
    int maxClientsPerPeer() const { return m_limits->maxClientsPerPeer(); }
    QList<QWebSocket *> sockets() const { return m_pool; }

    /// How long a connection may take to finish its handshake before it is dropped; until
    /// then it holds a descriptor that no limit counts yet.
    static constexpr int kHandshakeTimeoutMs = 10 * 1000;

    /// Moves a listening server to `address` on its present port; false when that fails,
    /// leaving it not listening.
    static bool relisten(QWebSocketServer *server, const QHostAddress &address);

signals:
    void received(const QByteArray &data, QWebSocket *socket = nullptr);
    void sent(const QByteArray &data);
    void portChanged(int port);
    void acceptListChanged(QString acceptList);
    void hostChanged(QString host);
    void compressionChanged(bool compression);
    void maxMessageSizeChanged(int bytes);
    void maxClientsChanged(int maxClients);
    void maxClientsPerPeerChanged(int maxClientsPerPeer);

public slots:
    void setPort(int port);
    int getPort() const { return isListening() ? serverPort() : 0; }
    void wait(const QString &path);
    void processConnections();
    void read(const QByteArray &data, QWebSocket *socket = nullptr);
    void readText(const QString &message);
    void write(const QByteArray &data, QWebSocket *socket = nullptr);
    void writeText(const QString &message, QWebSocket *socket = nullptr);
    void setAcceptList(QString acceptList);
    void setHost(QString host);
    void setCompression(bool compression);
    void setMaxMessageSize(int bytes);
    void setMaxClients(int maxClients);
    void setMaxClientsPerPeer(int maxClientsPerPeer);
    virtual void addSocket(QWebSocket *socket);
    virtual void removeSocket(QWebSocket *socket);
    void socketDisconnect();

private:
    void relisten();
    void route(QWebSocket *socket);
    void pool(QWebSocket *socket);
    QList<QWebSocket *> targets(QWebSocket *socket) const;

    QMap<QString, QPointer<WebSocket>> m_routes;
    QList<QWebSocket *> m_pool;
    AcceptList m_acceptList;
    ClientLimits *m_limits;
    QString m_host;
    bool m_compression = false;
    int m_maxMessageSize = 10 * 1024 * 1024;
    static int s_poolNames;
};

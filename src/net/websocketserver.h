#pragma once

#include "io/net/acceptlist.h"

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
/// Owns its pooled sockets; lives and works in its owner's thread.
class WebSocketServer : public QWebSocketServer
{
    Q_OBJECT
    Q_PROPERTY(int port READ getPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString acceptList READ acceptList WRITE setAcceptList NOTIFY acceptListChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int socketCount READ socketCount)
    Q_PROPERTY(bool compression READ compression WRITE setCompression NOTIFY compressionChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)

public:
    Q_INVOKABLE explicit WebSocketServer(QObject *parent = nullptr);

    QString acceptList() const { return m_acceptList.text(); }
    QString host() const { return m_host; }
    int socketCount() const { return m_pool.size(); }
    bool compression() const { return m_compression; }
    int maxMessageSize() const { return m_maxMessageSize; }
    QList<QWebSocket *> sockets() const { return m_pool; }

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
    QString m_host;
    bool m_compression = false;
    int m_maxMessageSize = 10 * 1024 * 1024;
    static int s_poolNames;
};

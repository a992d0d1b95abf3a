#pragma once

#include "io/port.h"

#include <QAbstractSocket>
#include <QPointer>

class QTimer;
class QWebSocket;

/// A `Port` whose byte stream runs over one WebSocket connection. In client mode (after the
/// first `open`) it connects to the URL in `address` and reconnects a while after every
/// drop; in server-side mode a `WebSocketServer` hands it an accepted connection through
/// `setSocket`, and a drop makes it forget the connection and wait for the next one.
/// Every `write` is one binary message in qCompress form; binary messages that arrive are
/// uncompressed, text messages go up as UTF-8. A ping keeps a connection alive. The socket
/// itself holds `maxMessageSize` (10 MB unless set; 0 takes any): a message or frame over it
/// closes the connection with "too much data" (1009) before it is assembled. A message that
/// would uncompress over it is refused before it is uncompressed; the connection stays. Log
/// lines show the start of a peer's message and its size.
/// The port owns its current socket; it lives and works in its owner's thread.
class WebSocket : public Port
{
    Q_OBJECT
    Q_PROPERTY(QWebSocket *socket READ socket WRITE setSocket NOTIFY socketChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize)

public:
    Q_INVOKABLE explicit WebSocket(QObject *parent = nullptr);

    QWebSocket *socket() const;

    int pingInterval() const;
    /// Milliseconds between pings while connected (30000 by default).
    void setPingInterval(int ms);
    int reconnectInterval() const;
    /// Milliseconds from a drop to the next connection attempt in client mode (5000 by default).
    void setReconnectInterval(int ms);
    int maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(int bytes);

    /// Sets the largest message and frame `socket` takes to `bytes`, the most Qt takes for 0.
    static void limitIncoming(QWebSocket *socket, int bytes);

signals:
    void socketChanged(QWebSocket *socket);

public slots:
    void open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    void setSocket(QWebSocket *socket);
    void stateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void textReceived(const QString &message);
    void dataReceived(const QByteArray &payload);

private:
    void ping();
    bool refuseOversize(qint64 size, const char *what);

    QPointer<QWebSocket> m_socket;
    bool m_clientMode = false;
    QTimer *m_pingTimer;
    QTimer *m_reconnectTimer;
    int m_maxMessageSize = 10 * 1024 * 1024;
};

#pragma once

#include "io/port.h"

#include <QAbstractSocket>
#include <QList>
#include <QPointer>

#include <functional>

class QTimer;
class QWebSocket;

/// A `Port` whose byte stream runs over one WebSocket connection. In client mode (after the
/// first `open`) it connects to the URL in `address` and reconnects a while after every
/// drop; in server-side mode a `WebSocketServer` hands it an accepted connection through
/// `setSocket`, and a drop makes it forget the connection and wait for the next one.
/// Every `write` is one binary message in qCompress form; binary messages that arrive are
/// uncompressed, text messages go up as UTF-8. A ping keeps a connection alive. The socket
/// itself holds `maxMessageSize` (10 MB unless set; 0 takes any): a message or frame over it
/// closes the connection with "too much data" (1009) before it is assembled, and so does a
/// message whose uncompressed bytes would pass it (unpacking stops there). Log lines show
/// the start of a message and its size, never the whole.
///
/// A consumer that must know who is at the other end first (a checkpoint with a token)
/// sets a candidate check: then a connection the server `offer`s stays a candidate, and the
/// connection in place stays, until the candidate's first message passes the check; one that
/// fails it, says nothing within `candidateTimeout`, or is pushed out by newer candidates, is
/// closed as a policy violation (1008). Without a check an offered connection replaces the
/// one in place at once.
/// The port owns its current socket and its candidates; it lives and works in its owner's
/// thread.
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

    /// Whether a candidate's first message (uncompressed) lets it take over.
    using CandidateCheck = std::function<bool(const QByteArray &first)>;
    /// Holds while `owner` lives; an empty check (or none) hands connections over at once.
    void setCandidateCheck(QObject *owner, CandidateCheck check);
    int candidateCount() const { return m_candidates.size(); }
    int candidateTimeout() const { return m_candidateTimeoutMs; }
    /// Milliseconds a candidate has for its first message (10000 by default).
    void setCandidateTimeout(int ms) { m_candidateTimeoutMs = ms; }

signals:
    void socketChanged(QWebSocket *socket);

public slots:
    void open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    void setSocket(QWebSocket *socket);
    /// A connection a server accepted for this port: a candidate while a check is set, else
    /// the current socket at once.
    void offer(QWebSocket *socket);
    void stateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void textReceived(const QString &message);
    void dataReceived(const QByteArray &payload);

private:
    void ping();
    bool refuseOversize(qint64 size, const char *what);
    void candidateSpoke(QWebSocket *socket, const QByteArray &payload, bool binary);
    /// Closes a candidate (when `reason` is given) and lets it go.
    void dismiss(QWebSocket *socket, const QString &reason);
    bool checking() const { return m_checkOwner && m_candidateCheck; }

    QPointer<QWebSocket> m_socket;
    bool m_clientMode = false;
    QTimer *m_pingTimer;
    QTimer *m_reconnectTimer;
    int m_maxMessageSize = 10 * 1024 * 1024;
    QList<QWebSocket *> m_candidates;
    QPointer<QObject> m_checkOwner;
    CandidateCheck m_candidateCheck;
    int m_candidateTimeoutMs = 10000;
};

#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

/// How many connections a server holds: at most `maxClients` in all (64; 0 takes any) and
/// `maxClientsPerPeer` from one address (8; 0 takes any), so that one peer's idle
/// connections cannot use up the process's descriptors. The program's own machine
/// (127.0.0.1 and ::1) counts toward `maxClients` only: the browser, the tester and the
/// second instance all come from there, and a few stalled local connections must not lock
/// out every local client. Every other address counts per peer, the rest of 127/8 included
/// (a namespace or a container on the machine is another peer). A connection is counted
/// from its acceptance until it disconnects or is destroyed, wherever it went. One per
/// server, a child of it; lives in the server's thread.
class ClientLimits : public QObject
{
    Q_OBJECT

public:
    explicit ClientLimits(QObject *server);

    int maxClients() const { return m_maxClients; }
    int maxClientsPerPeer() const { return m_maxClientsPerPeer; }
    /// False when the value is the present one.
    bool setMaxClients(int maxClients);
    bool setMaxClientsPerPeer(int maxClientsPerPeer);

    /// Connections counted now.
    int held() const { return m_held.size(); }

    /// True when one more connection from `peer` stays within the limits; otherwise logs the
    /// refusal as the server's warning, once a minute for one address whatever their number.
    bool admit(const QHostAddress &peer);
    /// Counts `connection` from `peer` until its `disconnected` signal or its end.
    template <typename Socket>
    void hold(Socket *connection, const QHostAddress &peer)
    {
        m_held.insert(connection, peer);
        connect(connection, &Socket::disconnected, this, [this, connection] { m_held.remove(connection); });
        connect(connection, &QObject::destroyed, this, [this, connection] { m_held.remove(connection); });
    }

    static bool isLocalMachine(const QHostAddress &peer);

private:
    QHash<QObject *, QHostAddress> m_held;
    int m_maxClients = 64;
    int m_maxClientsPerPeer = 8;
    /// When each address's last refusal was logged, ms since the epoch.
    QHash<QString, qint64> m_refusalLogged;
};

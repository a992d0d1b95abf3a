#pragma once

#include "io/net/acceptlist.h"
#include "io/net/clientlimits.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

/// Lets devices and programs connect over TCP and treats them all as one byte stream:
/// bytes from any client leave as `received`, a `write` goes to every client. Listens on the
/// configured `host`; without one, on every address when an accept list limits the clients,
/// and on loopback alone otherwise, so an unrestricted server is never open to the network
/// by accident. A connection beyond `maxClients` in all or `maxClientsPerPeer` from one
/// address is closed at once, as `ClientLimits` counts them, so idle peers cannot use up the
/// process's descriptors; with `idleTimeout` set a client that sends nothing for that long is
/// closed. Lives and works in its owner's thread.
class TcpServer : public QTcpServer
{
    Q_OBJECT
    Q_PROPERTY(int port READ getPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString acceptList READ acceptList WRITE setAcceptList NOTIFY acceptListChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int socketCount READ socketCount)
    /// Clients at most (64; 0 takes any), and from one address (8; 0 takes any).
    Q_PROPERTY(int maxClients READ maxClients WRITE setMaxClients NOTIFY maxClientsChanged)
    Q_PROPERTY(int maxClientsPerPeer READ maxClientsPerPeer WRITE setMaxClientsPerPeer NOTIFY maxClientsPerPeerChanged)
    /// Milliseconds a client may send nothing before it is closed; 0 (the default) keeps it,
    /// as devices hold their links open without a word for hours.
    Q_PROPERTY(int idleTimeout READ idleTimeout WRITE setIdleTimeout NOTIFY idleTimeoutChanged)

public:
    Q_INVOKABLE explicit TcpServer(QObject *parent);
    Q_INVOKABLE TcpServer();

    QString acceptList() const;
    QString host() const { return m_host; }
    int socketCount() const { return m_clients.size(); }
    int maxClients() const { return m_limits->maxClients(); }
    int maxClientsPerPeer() const { return m_limits->maxClientsPerPeer(); }
    int idleTimeout() const { return m_idleTimeout; }
    /// The address the server listens on for the current settings.
    QHostAddress listenAddress() const;

signals:
    void portChanged(int port);
    void sent(const QByteArray &data);
    void received(const QByteArray &data);
    void acceptListChanged(QString acceptList);
    void hostChanged(QString host);
    void maxClientsChanged(int maxClients);
    void maxClientsPerPeerChanged(int maxClientsPerPeer);
    void idleTimeoutChanged(int ms);

public slots:
    void read(const QByteArray &data);
    void write(const QByteArray &data);
    int getPort() const { return serverPort(); }
    void setPort(int port);
    void processConnections();
    void socketDisconnect();
    void setAcceptList(QString acceptList);
    void setHost(QString host);
    void setMaxClients(int maxClients);
    void setMaxClientsPerPeer(int maxClientsPerPeer);
    void setIdleTimeout(int ms);
    virtual void socketReadyRead();
    virtual void addSocket(QTcpSocket *socket);
    virtual void removeSocket(QTcpSocket *socket);

protected:
    QList<QTcpSocket *> m_clients;

private:
    void relisten();
    void watchIdle(QTcpSocket *client);

    AcceptList m_acceptList;
    QString m_host;
    int m_wantedPort = -1;
    ClientLimits *m_limits;
    int m_idleTimeout = 0;
};

#pragma once

#include "io/net/acceptlist.h"

#include <QHostAddress>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

/// Lets devices and programs connect over TCP and treats them all as one byte stream:
/// bytes from any client leave as `received`, a `write` goes to every client. Listens on the
/// configured `host`; without one, on every address when an accept list limits the clients,
/// and on loopback alone otherwise, so an unrestricted server is never open to the network
/// by accident. Lives and works in its owner's thread.
class TcpServer : public QTcpServer
{
    Q_OBJECT
    Q_PROPERTY(int port READ getPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString acceptList READ acceptList WRITE setAcceptList NOTIFY acceptListChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int socketCount READ socketCount)

public:
    Q_INVOKABLE explicit TcpServer(QObject *parent);
    Q_INVOKABLE TcpServer();

    QString acceptList() const;
    QString host() const { return m_host; }
    int socketCount() const { return m_clients.size(); }
    /// The address the server listens on for the current settings.
    QHostAddress listenAddress() const;

signals:
    void portChanged(int port);
    void sent(const QByteArray &data);
    void received(const QByteArray &data);
    void acceptListChanged(QString acceptList);
    void hostChanged(QString host);

public slots:
    void read(const QByteArray &data);
    void write(const QByteArray &data);
    int getPort() const { return serverPort(); }
    void setPort(int port);
    void processConnections();
    void socketDisconnect();
    void setAcceptList(QString acceptList);
    void setHost(QString host);
    virtual void socketReadyRead();
    virtual void addSocket(QTcpSocket *socket);
    virtual void removeSocket(QTcpSocket *socket);

protected:
    QList<QTcpSocket *> m_clients;

private:
    void relisten();

    AcceptList m_acceptList;
    QString m_host;
    int m_wantedPort = -1;
};

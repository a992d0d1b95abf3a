#pragma once

#include "core/object.h"
#include "io/net/acceptlist.h"

class ClientLimits;

class QWebChannel;

/// Publishes configured objects to web clients over Qt WebChannel: `setPort` opens a
/// WebSocket server whose connections become clients of one channel, and `add` registers
/// the object at a registry path on that channel under a name. A client reads every
/// property and calls every slot of what is published, so the application's own objects,
/// a table reader, the program's servers (and objects holding one) and any object with a
/// secret property are refused. Listens where `TcpServer`
/// does: on `host` when set, else on every address when an accept list restricts peers, and
/// on loopback alone otherwise. Every accepted socket holds `maxMessageSize` (10 MB unless
/// set; 0 takes any): a message over it closes the connection with "too much data" (1009).
/// Holds `maxClients` connections and `maxClientsPerPeer` from one address over all its
/// servers, as `TcpServer` does. Owns its servers and channels; lives in the GUI thread.
class WebChannelServer : public Object
{
    Q_OBJECT
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString acceptList READ acceptList WRITE setAcceptList NOTIFY acceptListChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)
    Q_PROPERTY(int maxClients READ maxClients WRITE setMaxClients NOTIFY maxClientsChanged)
    Q_PROPERTY(int maxClientsPerPeer READ maxClientsPerPeer WRITE setMaxClientsPerPeer NOTIFY maxClientsPerPeerChanged)

public:
    Q_INVOKABLE explicit WebChannelServer(QObject *parent = nullptr);

    int port() const { return m_port; }
    QString acceptList() const { return m_acceptList.text(); }
    QString host() const { return m_host; }
    int maxMessageSize() const { return m_maxMessageSize; }
    int maxClients() const;
    int maxClientsPerPeer() const;

signals:
    void portChanged(int port);
    void acceptListChanged(QString acceptList);
    void hostChanged(QString host);
    void maxMessageSizeChanged(int bytes);
    void maxClientsChanged(int maxClients);
    void maxClientsPerPeerChanged(int maxClientsPerPeer);

public slots:
    void setPort(int port);
    void add(const QString &path, const QString &name);
    void setAcceptList(QString acceptList);
    void setHost(QString host);
    void setMaxMessageSize(int bytes);
    void setMaxClients(int maxClients);
    void setMaxClientsPerPeer(int maxClientsPerPeer);

private:
    void applyAccess();
    /// Why `object` may not be published, or empty.
    static QString refusal(const QObject *object);

    int m_port = 0;
    QWebChannel *m_channel = nullptr;
    AcceptList m_acceptList;
    ClientLimits *m_limits;
    QString m_host;
    int m_maxMessageSize = 10 * 1024 * 1024;
};

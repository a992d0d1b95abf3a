#include "webchannelserver.h"

#include "core/secretproperty.h"
#include "io/net/clientlimits.h"
#include "net/websocketclientwrapper.h"
#include "net/websocketserver.h"
#include "net/websockettransport.h"

#include <QDebug>
#include <QMetaProperty>
#include <QTcpServer>
#include <QWebChannel>
#include <QWebSocketServer>

WebChannelServer::WebChannelServer(QObject *parent)
    : Object(parent)
    , m_limits(new ClientLimits(this))
{
    qRegisterMetaType<WebSocketTransport *>();
}

// Each new port opens a further server with its own channel; the earlier ones stay open
// with what was published on them, and `add` publishes on the newest.
void WebChannelServer::setPort(int port)
{
    if (port == m_port)
        return;
    auto *server = new QWebSocketServer(QStringLiteral("QWebChannel Standalone Example Server"),
                                        QWebSocketServer::NonSecureMode, this);
    server->setHandshakeTimeout(WebSocketServer::kHandshakeTimeoutMs);
    if (!server->listen(m_acceptList.listenAddress(m_host), quint16(port))) {
        qCritical() << "Failed to open web socket server.";
        delete server;
        return;
    }
    m_acceptList.warnWhenOpen(objectName(), server->serverAddress());
    auto *wrapper = new WebSocketClientWrapper(server, this);
    wrapper->setAcceptList(m_acceptList);
    wrapper->setLimits(m_limits);
    wrapper->setMaxMessageSize(m_maxMessageSize);
    m_channel = new QWebChannel(this);
    connect(wrapper, &WebSocketClientWrapper::clientConnected, m_channel, &QWebChannel::connectTo);
    m_port = port;
    emit portChanged(port);
}

void WebChannelServer::add(const QString &path, const QString &name)
{
    if (!m_channel) {
        qCritical() << objectName() << "Nije pokrenut server ";
        return;
    }
    QObject *object = Object::objectMap.value(path);
    if (!object) {
        qCritical() << objectName() << "Nije pronađen objekat " << path;
        return;
    }
    const QString reason = refusal(object);
    if (!reason.isEmpty()) {
        qCritical() << objectName() << "Objekat" << path << "se ne objavljuje:" << reason;
        return;
    }
    m_channel->registerObject(name, object);
    qDebug() << objectName() << "Created webchannel " << name << " for object " << object->objectName();
}

// Qt's web channel cannot hide a single property or slot: the objects that run the
// application (its database, updates, tools and object tree), a table reader (it returns
// any table, the users' hashes included), the program's servers and whatever holds one (a
// client could call `setHost` and open it to every address) and every object holding a
// password, token or key stay off it whole.
QString WebChannelServer::refusal(const QObject *object)
{
    static const char *const applicationClasses[] = { "MainApp", "Baza", "Updater", "ToolsMenu", "ObjectModel" };
    for (const char *name : applicationClasses) {
        if (object->inherits(name))
            return QStringLiteral("klasa %1 upravlja aplikacijom").arg(QLatin1String(name));
    }
    const QString className = QString::fromLatin1(object->metaObject()->className());
    if (object->inherits("TableJSON"))
        return QStringLiteral("klasa %1 cita tabele baze").arg(className);
    if (object->inherits("QTcpServer") || object->inherits("QWebSocketServer"))
        return QStringLiteral("klasa %1 je mrezni server").arg(className);
    // A WebSocket server holds a TCP server of its own: the outer one is named.
    const QObject *held = object->findChild<QWebSocketServer *>();
    if (!held)
        held = object->findChild<QTcpServer *>();
    if (held)
        return QStringLiteral("klasa %1 drzi mrezni server klase %2")
            .arg(className, QString::fromLatin1(held->metaObject()->className()));
    QStringList names;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    for (const QByteArray &name : object->dynamicPropertyNames())
        names << QString::fromLatin1(name);
    for (const QString &name : qAsConst(names)) {
        if (SecretProperty::isSecret(name))
            return QStringLiteral("osobina %1 je tajna").arg(name);
    }
    return QString();
}

void WebChannelServer::setAcceptList(QString acceptList)
{
    if (!m_acceptList.setText(acceptList, objectName()))
        return;
    emit acceptListChanged(m_acceptList.text());
    applyAccess();
}

void WebChannelServer::setMaxMessageSize(int bytes)
{
    if (m_maxMessageSize == bytes)
        return;
    m_maxMessageSize = bytes;
    emit maxMessageSizeChanged(bytes);
    applyAccess();
}

int WebChannelServer::maxClients() const
{
    return m_limits->maxClients();
}

int WebChannelServer::maxClientsPerPeer() const
{
    return m_limits->maxClientsPerPeer();
}

void WebChannelServer::setMaxClients(int maxClients)
{
    if (m_limits->setMaxClients(maxClients))
        emit maxClientsChanged(maxClients);
}

void WebChannelServer::setMaxClientsPerPeer(int maxClientsPerPeer)
{
    if (m_limits->setMaxClientsPerPeer(maxClientsPerPeer))
        emit maxClientsPerPeerChanged(maxClientsPerPeer);
}

void WebChannelServer::setHost(QString host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged(host);
    applyAccess();
}

// Every server opened so far follows the new settings at once.
void WebChannelServer::applyAccess()
{
    const auto wrappers = findChildren<WebSocketClientWrapper *>(QString(), Qt::FindDirectChildrenOnly);
    for (WebSocketClientWrapper *wrapper : wrappers) {
        wrapper->setAcceptList(m_acceptList);
        wrapper->setMaxMessageSize(m_maxMessageSize);
    }
    const auto servers = findChildren<QWebSocketServer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWebSocketServer *server : servers) {
        if (!WebSocketServer::relisten(server, m_acceptList.listenAddress(m_host)))
            qCritical() << "Failed to open web socket server.";
        else
            m_acceptList.warnWhenOpen(objectName(), server->serverAddress());
    }
}

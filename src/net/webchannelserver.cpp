#include "webchannelserver.h"

#include "core/secretproperty.h"
#include "net/websocketclientwrapper.h"
#include "net/websocketserver.h"
#include "net/websockettransport.h"

#include <QDebug>
#include <QMetaProperty>
#include <QWebChannel>
#include <QWebSocketServer>

WebChannelServer::WebChannelServer(QObject *parent)
    : Object(parent)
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
    if (!server->listen(m_acceptList.listenAddress(m_host), quint16(port))) {
        qCritical() << "Failed to open web socket server.";
        delete server;
        return;
    }
    auto *wrapper = new WebSocketClientWrapper(server, this);
    wrapper->setAcceptList(m_acceptList);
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
// application (its database, updates, tools and object tree) and every object holding a
// password, token or key stay off it whole.
QString WebChannelServer::refusal(const QObject *object)
{
    static const char *const applicationClasses[] = { "MainApp", "Baza", "Updater", "ToolsMenu", "ObjectModel" };
    for (const char *name : applicationClasses) {
        if (object->inherits(name))
            return QStringLiteral("klasa %1 upravlja aplikacijom").arg(QLatin1String(name));
    }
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
    }
}

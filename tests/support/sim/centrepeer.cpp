#include "centrepeer.h"

#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

CentrePeer::CentrePeer(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("CentrePeer"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &CentrePeer::onNewConnection);
}

CentrePeer::~CentrePeer()
{
    dropConnections();
}

bool CentrePeer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 CentrePeer::port() const
{
    return m_server->serverPort();
}

int CentrePeer::liveConnections() const
{
    int live = 0;
    for (const QPointer<QWebSocket> &client : m_clients)
        live += (client && client->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    return live;
}

bool CentrePeer::waitForConnections(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_clients.size() >= count; }, timeoutMs);
}

void CentrePeer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_clients << socket;
        m_paths << socket->requestUrl().path();
        connect(socket, &QWebSocket::binaryMessageReceived, this, &CentrePeer::onMessage);
    }
}

void CentrePeer::onMessage(const QByteArray &payload)
{
    const QJsonObject message = QJsonDocument::fromJson(qUncompress(payload)).object();
    m_messages << message;
    const QString command = message.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("clone")) {
        if (m_clone.isEmpty())
            return;
        QJsonObject answer = m_clone;
        answer.insert(QStringLiteral("command"), QStringLiteral("clone"));
        send(answer);
    } else if (m_answerCommands && command != QLatin1String("push") && message.contains(QStringLiteral("index"))) {
        send(QJsonObject { { QStringLiteral("index"), message.value(QStringLiteral("index")) },
                           { QStringLiteral("answer"), true } });
    }
}

void CentrePeer::send(const QJsonObject &message)
{
    sendCompressed(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void CentrePeer::sendNotify(const QJsonObject &members)
{
    QJsonObject message = members;
    message.insert(QStringLiteral("command"), QStringLiteral("notify"));
    send(message);
}

void CentrePeer::sendCompressed(const QByteArray &bytes)
{
    sendUncompressed(qCompress(bytes));
}

void CentrePeer::sendUncompressed(const QByteArray &bytes)
{
    for (const QPointer<QWebSocket> &client : qAsConst(m_clients)) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            client->sendBinaryMessage(bytes);
    }
}

void CentrePeer::dropConnections()
{
    for (const QPointer<QWebSocket> &client : qAsConst(m_clients)) {
        if (client)
            client->abort();
    }
}

QList<QJsonObject> CentrePeer::messages(const QString &command) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &message : m_messages) {
        if (message.value(QStringLiteral("command")).toString() == command)
            found << message;
    }
    return found;
}

bool CentrePeer::waitFor(const QString &command, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return messages(command).size() >= count; }, timeoutMs);
}

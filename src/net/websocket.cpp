#include "websocket.h"

#include "net/peerexcerpt.h"

#include <QDebug>
#include <QMetaEnum>
#include <QtEndian>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

WebSocket::WebSocket(QObject *parent)
    : Port(parent)
    , m_pingTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
{
    qRegisterMetaType<QWebSocket *>();
    m_pingTimer->setInterval(30000);
    connect(m_pingTimer, &QTimer::timeout, this, &WebSocket::ping);
    m_reconnectTimer->setInterval(5000);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &WebSocket::open);
}

QWebSocket *WebSocket::socket() const
{
    return m_socket;
}

int WebSocket::pingInterval() const
{
    return m_pingTimer->interval();
}

void WebSocket::setPingInterval(int ms)
{
    m_pingTimer->setInterval(ms);
}

int WebSocket::reconnectInterval() const
{
    return m_reconnectTimer->interval();
}

void WebSocket::setReconnectInterval(int ms)
{
    m_reconnectTimer->setInterval(ms);
}

void WebSocket::setMaxMessageSize(int bytes)
{
    m_maxMessageSize = bytes;
    if (m_socket)
        limitIncoming(m_socket, bytes);
}

// Qt checks both while the bytes arrive: a frame's announced length before its payload is
// read, a message's as its frames add up. Checked after assembly, a peer's one message
// would already be held whole.
void WebSocket::limitIncoming(QWebSocket *socket, int bytes)
{
    if (bytes <= 0) {
        socket->setMaxAllowedIncomingMessageSize(QWebSocket::maxIncomingMessageSize());
        socket->setMaxAllowedIncomingFrameSize(QWebSocket::maxIncomingFrameSize());
        return;
    }
    socket->setMaxAllowedIncomingMessageSize(quint64(bytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(bytes));
}

void WebSocket::setSocket(QWebSocket *socket)
{
    if (socket == m_socket)
        return;
    if (m_socket) {
        const bool removed = disconnect(m_socket, nullptr, this, nullptr);
        qDebug() << objectName() << "Disconnecting signals" << removed;
        // Released later: this may run inside one of the old socket's own signals.
        m_socket->deleteLater();
        m_pingTimer->stop();
    }
    m_socket = socket;
    if (socket) {
        socket->setParent(this);
        limitIncoming(socket, m_maxMessageSize);
        qInfo() << objectName() << "Povezan sa " << (m_clientMode ? address() : socket->peerAddress().toString());
        connect(socket, &QWebSocket::stateChanged, this, &WebSocket::stateChanged);
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &WebSocket::onError);
        connect(socket, &QWebSocket::textMessageReceived, this, &WebSocket::textReceived);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &WebSocket::dataReceived);
        // An accepted connection is live already, so the port opens at once. One whose peer
        // has left in the meantime is forgotten again at once, and that has been announced.
        if (!m_clientMode) {
            stateChanged(socket->state());
            if (m_socket != socket)
                return;
        }
    }
    emit socketChanged(socket);
}

void WebSocket::open()
{
    m_clientMode = true;
    qDebug() << objectName() << "open()";
    // A reconnect still pending would throw away the connection this call makes.
    m_reconnectTimer->stop();
    auto *socket = new QWebSocket(address(), QWebSocketProtocol::Version13, this);
    setSocket(socket);
    socket->open(QUrl(address(), QUrl::TolerantMode));
}

void WebSocket::close()
{
    qDebug() << objectName() << "close()";
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Manual close"));
}

// The ping runs exactly while the current socket is connected, so a dropped or replaced
// connection is never pinged.
void WebSocket::stateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << objectName() << "Socket state changed "
             << QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state);
    if (state == QAbstractSocket::ConnectedState) {
        setIsOpen(true);
        m_pingTimer->start();
        return;
    }
    setIsOpen(false);
    m_pingTimer->stop();
    if (state != QAbstractSocket::UnconnectedState)
        return;
    if (m_clientMode) {
        qWarning() << objectName() << "Prekinuta veza otvori ponovo (za 5 sec)";
        m_reconnectTimer->start();
    } else {
        qWarning() << objectName() << "Connection dropped, waiting for new connection";
        setSocket(nullptr);
    }
}

void WebSocket::onError(QAbstractSocket::SocketError error)
{
    setLastError(tr("SocketError %1, %2")
                     .arg(QString::fromLatin1(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error)),
                          m_socket ? m_socket->errorString() : QString()));
}

qint64 WebSocket::write(const QByteArray &data)
{
    qDebug() << objectName() << " data sent: " << data;
    if (!m_socket) {
        setLastError(QStringLiteral("::sendBinaryMessage nullptr Socket"));
        return 0;
    }
    const QByteArray payload = qCompress(data);
    const qint64 n = m_socket->sendBinaryMessage(payload);
    emit sent(n == payload.size() ? data : QByteArray());
    return n;
}

bool WebSocket::refuseOversize(qint64 size, const char *what)
{
    if (m_maxMessageSize <= 0 || size <= m_maxMessageSize)
        return false;
    setLastError(QStringLiteral("Poruka prevelika (%1 %2 bajtova), odbacena").arg(QLatin1String(what)).arg(size));
    qCritical() << objectName() << lastError();
    return true;
}

void WebSocket::dataReceived(const QByteArray &payload)
{
    // qCompress puts the uncompressed size in front: a small message that would unpack
    // into gigabytes is refused before it is unpacked. Like any message that does not
    // unpack, it goes up as empty bytes.
    if (refuseOversize(payload.size(), "primljeno")
        || (payload.size() >= 4 && refuseOversize(qFromBigEndian<quint32>(payload.constData()), "raspakovano"))) {
        read(QByteArray());
        return;
    }
    const QByteArray data = qUncompress(payload);
    qDebug() << objectName() << " data received: " << PeerExcerpt::of(data);
    read(data);
}

void WebSocket::textReceived(const QString &message)
{
    const QByteArray data = message.toUtf8();
    if (refuseOversize(data.size(), "tekst")) {
        read(QByteArray());
        return;
    }
    qDebug() << objectName() << "text received " << PeerExcerpt::of(message);
    read(data);
}

void WebSocket::ping()
{
    if (!m_socket)
        return;
    qDebug() << objectName() << "PING";
    m_socket->ping(QByteArrayLiteral("{}"));
}

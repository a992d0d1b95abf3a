#include "websocket.h"

#include "core/peerexcerpt.h"
#include "net/compressedmessage.h"

#include <QDebug>
#include <QMetaEnum>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {
// Candidates held at once; a newer one pushes the oldest out.
const int kCandidates = 4;
// What a dismissed candidate has to answer the close before it is cut.
const int kDismissMs = 2000;

QString webSocketPeer(const QWebSocket *socket)
{
    if (!socket)
        return QStringLiteral("-");
    return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}
} // namespace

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

void WebSocket::setCandidateCheck(QObject *owner, CandidateCheck check)
{
    m_checkOwner = owner;
    m_candidateCheck = std::move(check);
}

void WebSocket::offer(QWebSocket *socket)
{
    if (!socket || socket == m_socket)
        return;
    if (!checking()) {
        if (m_socket) {
            qWarning()
                << objectName()
                << tr("Nova veza sa %1 zamjenjuje vezu sa %2").arg(webSocketPeer(socket), webSocketPeer(m_socket));
        }
        setSocket(socket);
        return;
    }
    socket->setParent(this);
    limitIncoming(socket, m_maxMessageSize);
    while (m_candidates.size() >= kCandidates) {
        QWebSocket *oldest = m_candidates.first();
        qWarning() << objectName() << tr("Kandidat %1 istisnut novijim").arg(webSocketPeer(oldest));
        dismiss(oldest, QStringLiteral("candidate"));
    }
    m_candidates << socket;
    qInfo() << objectName()
            << tr("Veza sa %1 ceka prvu poruku, veza sa %2 ostaje").arg(webSocketPeer(socket), webSocketPeer(m_socket));
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &payload) { candidateSpoke(socket, payload, true); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { candidateSpoke(socket, message.toUtf8(), false); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { dismiss(socket, QString()); });
    QTimer::singleShot(m_candidateTimeoutMs, socket, [this, socket] {
        if (!m_candidates.contains(socket))
            return;
        qWarning() << objectName() << tr("Kandidat %1 nije se javio na vrijeme").arg(webSocketPeer(socket));
        dismiss(socket, QStringLiteral("timeout"));
    });
    if (socket->state() != QAbstractSocket::ConnectedState)
        dismiss(socket, QString());
}

void WebSocket::candidateSpoke(QWebSocket *socket, const QByteArray &payload, bool binary)
{
    if (!m_candidates.contains(socket))
        return;
    QByteArray first = payload;
    if (binary && !CompressedMessage::unpackFrom(socket, payload, m_maxMessageSize, objectName(), &first)) {
        dismiss(socket, QString());
        return;
    }
    if (checking() && !m_candidateCheck(first)) {
        qWarning() << objectName()
                   << tr("Veza sa %1 odbijena, veza sa %2 ostaje").arg(webSocketPeer(socket), webSocketPeer(m_socket));
        dismiss(socket, QStringLiteral("refused"));
        return;
    }
    disconnect(socket, nullptr, this, nullptr);
    m_candidates.removeAll(socket);
    qInfo() << objectName()
            << tr("Veza sa %1 prihvacena, zamjenjuje vezu sa %2").arg(webSocketPeer(socket), webSocketPeer(m_socket));
    setSocket(socket);
    if (m_socket != socket)
        return;
    qDebug() << objectName() << " data received: " << PeerExcerpt::of(first);
    read(first);
}

void WebSocket::dismiss(QWebSocket *socket, const QString &reason)
{
    if (!m_candidates.removeAll(socket))
        return;
    disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // Released once the peer has answered the close, or cut when it does not; deleting it
    // at once could drop the close frame unsent.
    if (!reason.isEmpty())
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kDismissMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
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
    qDebug() << objectName() << " data sent: " << PeerExcerpt::of(data);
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
    auto *socket = qobject_cast<QWebSocket *>(sender());
    QByteArray data;
    if (!CompressedMessage::unpackFrom(socket ? socket : m_socket.data(), payload, m_maxMessageSize, objectName(),
                                       &data))
        return;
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

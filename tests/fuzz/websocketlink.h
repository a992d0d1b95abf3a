#pragma once

#include "fuzzdriver.h"

#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

/// The far end of a WebSocket link for fuzz targets, over loopback: the first byte of an
/// input picks how the rest goes out, as a text frame, as a binary frame in qCompress form
/// (what the program's own ports send), or as a binary frame as it is (bytes that do not
/// unpack, a size in front that lies). `settle` then pings and waits for the answer: a
/// WebSocket answers a ping after the frames before it, so the class under test has read
/// the input by then. Everything runs in the fuzz driver's thread.
namespace FuzzLink {

enum Frame { Text, Compressed, Raw, FrameKinds };

/// The seed form of `payload` sent as `frame`.
inline QByteArray seed(Frame frame, const QByteArray &payload)
{
    return char(frame) + payload;
}

inline void send(QWebSocket &socket, const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const QByteArray payload = input.mid(1);
    switch (quint8(input.at(0)) % FrameKinds) {
    case Text:
        socket.sendTextMessage(QString::fromUtf8(payload));
        break;
    case Compressed:
        socket.sendBinaryMessage(qCompress(payload));
        break;
    default:
        socket.sendBinaryMessage(payload);
        break;
    }
    socket.flush();
}

/// True when the far end answered a ping sent after everything before it.
inline bool settle(QWebSocket &socket, int timeoutMs = 2000)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    bool answered = false;
    const auto connection = QObject::connect(&socket, &QWebSocket::pong, [&answered] { answered = true; });
    socket.ping(QByteArrayLiteral("fuzz"));
    const bool done = Fuzz::pumpUntil([&] { return answered || socket.state() != QAbstractSocket::ConnectedState; },
                                      timeoutMs);
    QObject::disconnect(connection);
    return done && answered;
}

/// Listens on loopback for the client under test and holds its latest connection; records
/// what the client sends (uncompressed where it unpacks).
class ServerEnd
{
public:
    ServerEnd()
        : m_server(QStringLiteral("fuzz"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                if (m_socket)
                    m_socket->deleteLater();
                m_socket = socket;
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &data) {
                    const QByteArray plain = qUncompress(data);
                    received << (plain.isEmpty() ? data : plain);
                });
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this](const QString &text) { received << text.toUtf8(); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    bool waitForClient(int timeoutMs = 5000)
    {
        return Fuzz::pumpUntil([this] { return connected(); }, timeoutMs);
    }
    QWebSocket *socket() const { return m_socket; }
    /// Sends the input and waits until the client has read it; what the client sent
    /// before is forgotten.
    void feed(const QByteArray &input)
    {
        received.clear();
        if (!connected())
            return;
        send(*m_socket, input);
        settle(*m_socket);
    }

    QList<QByteArray> received;

private:
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_socket;
};

/// A client of the server under test; reconnects when the server dropped it. Records what
/// the server sends (uncompressed where it unpacks).
class ClientEnd
{
public:
    ClientEnd()
    {
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &data) {
            const QByteArray plain = qUncompress(data);
            received << (plain.isEmpty() ? data : plain);
        });
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { received << text.toUtf8(); });
    }
    bool connectTo(const QString &url, int timeoutMs = 5000)
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            return true;
        m_socket.abort();
        m_socket.open(QUrl(url));
        return Fuzz::pumpUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    }
    QWebSocket &socket() { return m_socket; }
    void feed(const QByteArray &input)
    {
        received.clear();
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        send(m_socket, input);
        settle(m_socket);
    }

    QList<QByteArray> received;

private:
    QWebSocket m_socket;
};

} // namespace FuzzLink

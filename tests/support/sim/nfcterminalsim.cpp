/*
 * Keeps one WebSocket client and a list of what it has received. Each binary message is unpacked,
 * parsed and appended to that list from the event loop, so the waiting methods run the loop until
 * the list or the socket state satisfies them. Outgoing JSON objects pass through send() to
 * sendRaw(), the one place that compresses.
 */
#include "nfcterminalsim.h"

#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>

NfcTerminalSim::NfcTerminalSim(QObject *parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QStringLiteral("nfc-terminal"), QWebSocketProtocol::VersionLatest, this))
{
    m_clock.start();
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &payload) {
        Message message;
        message.at = m_clock.elapsed();
        // A payload that does not unpack or parse is still recorded, with an empty json, so it
        // counts in waitForMessages() but matches no member name.
        message.bytes = qUncompress(payload);
        message.json = QJsonDocument::fromJson(message.bytes).object();
        m_messages << message;
    });
}

NfcTerminalSim::~NfcTerminalSim()
{
    // The socket is a child that ~QObject deletes after m_messages is gone, so the link is ended
    // here while the members still exist.
    m_socket->abort();
}

bool NfcTerminalSim::connectTo(const QString &url, int timeoutMs)
{
    m_socket->open(QUrl(url));
    return QTest::qWaitFor([this] { return isConnected(); }, timeoutMs);
}

bool NfcTerminalSim::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

int NfcTerminalSim::closeCode() const
{
    return int(m_socket->closeCode());
}

bool NfcTerminalSim::drop(int timeoutMs)
{
    m_socket->close();
    return QTest::qWaitFor([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void NfcTerminalSim::send(const QJsonObject &message)
{
    sendRaw(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void NfcTerminalSim::sendCode(const QString &code, bool typed)
{
    QJsonObject message { { QStringLiteral("code"), code } };
    if (typed)
        message.insert(QStringLiteral("type"), QStringLiteral("mifare"));
    send(message);
}

void NfcTerminalSim::sendCapture(const QString &name, const QByteArray &bytes)
{
    send(QJsonObject { { QStringLiteral("capture"),
                         QJsonObject { { QStringLiteral("name"), name },
                                       { QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64()) } } } });
}

void NfcTerminalSim::sendRaw(const QByteArray &bytes)
{
    m_socket->sendBinaryMessage(qCompress(bytes));
}

QList<NfcTerminalSim::Message> NfcTerminalSim::messages(const QString &member) const
{
    QList<Message> found;
    for (const Message &message : m_messages) {
        if (message.json.contains(member))
            found << message;
    }
    return found;
}

bool NfcTerminalSim::waitForMessages(int count, int timeoutMs)
{
    // Counts from the last clear(), not from this call; messages already recorded can satisfy it
    // at once.
    return QTest::qWaitFor([&] { return m_messages.size() >= count; }, timeoutMs);
}

bool NfcTerminalSim::waitFor(const QString &member, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return messages(member).size() >= count; }, timeoutMs);
}

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;

/// An NFC terminal at a gate, as a real WebSocket client of the installation's server: it
/// connects to a path that the server routes to a checkpoint's port, records every message
/// it gets (uncompressed, parsed) with the milliseconds since it was made, and sends
/// options, codes, captures or raw bytes as the test says; it can drop the link and come
/// back. Lives in the test's thread; waits only in the event loop.
class NfcTerminalSim : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        qint64 at = 0;
        QByteArray bytes;
        QJsonObject json;
    };

    explicit NfcTerminalSim(QObject *parent = nullptr);
    ~NfcTerminalSim() override;

    /// Connects to `url` ("ws://127.0.0.1:<port>/<path>") and waits until the link is up.
    bool connectTo(const QString &url, int timeoutMs = 10000);
    bool isConnected() const;
    /// The code the server closed the last connection with.
    int closeCode() const;
    /// Closes the link from the terminal's side and waits until it is down.
    bool drop(int timeoutMs = 10000);

    /// One object as the terminal sends it: indented JSON, qCompress'ed, binary.
    void send(const QJsonObject &message);
    void sendOption(int option) { send(QJsonObject { { QStringLiteral("option"), option } }); }
    /// A raw card UID; with `typed` the code is sent as it is to be used.
    void sendCode(const QString &code, bool typed = false);
    void sendCapture(const QString &name, const QByteArray &bytes);
    /// Bytes as they are, compressed like every binary message.
    void sendRaw(const QByteArray &bytes);

    QList<Message> messages() const { return m_messages; }
    /// Messages carrying `member`.
    QList<Message> messages(const QString &member) const;
    bool waitForMessages(int count, int timeoutMs = 10000);
    bool waitFor(const QString &member, int count = 1, int timeoutMs = 10000);
    void clear() { m_messages.clear(); }

private:
    QWebSocket *m_socket = nullptr;
    QElapsedTimer m_clock;
    QList<Message> m_messages;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebSocket;
class QWebSocketServer;

/// The access centre as an operator station sees it, on loopback: accepts the station's
/// WebSocket, answers its "clone" with the arrays the test set, sends notify messages and
/// answers queued commands by their "index" when told to, and can drop the link or send
/// bytes uncompressed. Messages go both ways in qCompress form, as the station's port
/// expects. Records every message the station sends, parsed, with the path it connected
/// to. Lives in the test's thread; waits only in the event loop.
class CentrePeer : public QObject
{
    Q_OBJECT

public:
    explicit CentrePeer(QObject *parent = nullptr);
    ~CentrePeer() override;

    bool listen();
    quint16 port() const;
    QStringList paths() const { return m_paths; }
    int liveConnections() const;
    bool waitForConnections(int count, int timeoutMs = 10000);

    /// The clone answer: "command": "clone" is added; empty sends no answer at all.
    void setCloneAnswer(const QJsonObject &arrays) { m_clone = arrays; }
    /// True: every message with an "index" and a command other than "clone" and "push" is
    /// answered at once with that index and "answer": true.
    void setAnswerCommands(bool answer) { m_answerCommands = answer; }

    /// One object to every live connection, indented JSON in qCompress form.
    void send(const QJsonObject &message);
    void sendNotify(const QJsonObject &members);
    /// Bytes as they are, without compression.
    void sendUncompressed(const QByteArray &bytes);
    void sendCompressed(const QByteArray &bytes);
    void dropConnections();

    QList<QJsonObject> messages() const { return m_messages; }
    QList<QJsonObject> messages(const QString &command) const;
    bool waitFor(const QString &command, int count = 1, int timeoutMs = 10000);
    void clear() { m_messages.clear(); }

private:
    void onNewConnection();
    void onMessage(const QByteArray &payload);

    QWebSocketServer *m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QStringList m_paths;
    QList<QJsonObject> m_messages;
    QJsonObject m_clone;
    bool m_answerCommands = false;
};

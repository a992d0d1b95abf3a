#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

/// The listening socket of `HttpTestServer`; when `secure`, each connection speaks TLS with
/// the test certificate's loopback certificate before it is handed on.
class HttpTestListener : public QTcpServer
{
public:
    bool secure = false;

protected:
    void incomingConnection(qintptr descriptor) override;
};

/// Plays a web service on loopback for tests of HTTP clients: records every request
/// (method, path, headers, body) and answers each with the status, headers and body set
/// by the test, then closes the connection. Lives in the test's thread; never blocks it.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        /// Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    /// A computed answer: sent, withheld with the connection left open, or replaced by
    /// closing the connection.
    struct Answer
    {
        enum Action { Send, Stall, HangUp };
        Action action = Send;
        int status = 200;
        QByteArray body;
    };

    explicit HttpTestServer(QObject *parent = nullptr);

    /// Answers every request from now on by `responder`, before the set replies.
    void setResponder(std::function<Answer(const Request &)> responder) { m_responder = std::move(responder); }

    bool listen();
    /// Listens for HTTPS; the clients trust it after `trustCertificate`.
    bool listenSecure();
    /// Adds the secure server's certificate to the trusted certificates of the process.
    static void trustCertificate();
    quint16 port() const { return m_server.serverPort(); }
    /// "http://127.0.0.1:<port><path>" ("https://" when secure).
    QString url(const QString &path = QStringLiteral("/")) const;

    /// The answer to every request from now on; `headers` are extra lines, each ending in CR LF.
    void setReply(int status, const QByteArray &body, const QByteArray &headers = QByteArray());
    /// The answer to requests for exactly `path` (query included), before the general one.
    void setReply(const QByteArray &path, int status, const QByteArray &body, const QByteArray &headers = QByteArray());

    QList<Request> requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    HttpTestListener m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<Request> m_requests;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_headers;
    struct Reply
    {
        int status;
        QByteArray body;
        QByteArray headers;
    };
    QMap<QByteArray, Reply> m_pathReplies;
    std::function<Answer(const Request &)> m_responder;
};

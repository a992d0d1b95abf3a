#pragma once

#include "io/net/httpchunkedbody.h"
#include "io/net/tcpserver.h"

#include <QHash>

/// A minimal HTTP/1.1 responder (the fiscal-printing test page): passes each request's body
/// on through `received` (a chunked one decoded) and answers GET and POST with the content
/// of `responseFile`, HEAD with its headers alone and any other method with 501, then
/// closes the connection. A request whose lengths disagree or are negative is answered 400,
/// as it reads differently to whoever stands between. Listens where `TcpServer` does: loopback unless a `host` or an
/// accept list is set. Each connection parses its own requests, so a client that stops
/// mid-request or goes away never disturbs the next one. Lives in its owner's thread.
class HttpServer : public TcpServer
{
    Q_OBJECT
    Q_PROPERTY(QString responseFile READ responseFile WRITE setResponseFile NOTIFY responseFileChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY requestTimeoutChanged)

public:
    Q_INVOKABLE explicit HttpServer(QObject *parent = nullptr);

    QString responseFile() const { return m_responseFile; }
    /// Milliseconds a connection has to be answered before it is dropped; 0 waits for ever.
    int requestTimeout() const { return m_requestTimeout; }

signals:
    void responseFileChanged(QString responseFile);
    void requestTimeoutChanged(int requestTimeout);

public slots:
    void setResponseFile(QString responseFile);
    void setRequestTimeout(int requestTimeout);
    void socketReadyRead() override;
    void addSocket(QTcpSocket *socket) override;
    void removeSocket(QTcpSocket *socket) override;

private:
    struct Request
    {
        bool headerComplete = false;
        bool refused = false;
        qint64 expected = 0;
        /// The Content-Length the header announced first; -1 before any.
        qint64 announced = -1;
        qint64 headerBytes = 0;
        QByteArray body;
        QByteArray method;
        bool chunked = false;
        bool expectContinue = false;
        HttpChunkedBody chunks;
    };
    enum class Step { Done, Wait, Refused, Malformed };

    Step readHeader(QTcpSocket *socket, Request &request);
    void reply(QTcpSocket *socket);

    QString m_responseFile = QStringLiteral("../kelvora/RES/fiscal.html");
    int m_requestTimeout;
    QHash<QTcpSocket *, Request> m_requests;
    /// The method of each connection's latest request: a HEAD is answered without a body.
    QHash<QTcpSocket *, QByteArray> m_lastMethods;
};

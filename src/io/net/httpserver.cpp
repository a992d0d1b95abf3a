#include "httpserver.h"

#include "core/peerexcerpt.h"
#include "httpchunkedbody.h"
#include "httplimits.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>

HttpServer::HttpServer(QObject *parent)
    : TcpServer(parent)
    , m_requestTimeout(HttpLimits::kRequestTimeoutMs)
{
}

void HttpServer::setResponseFile(QString responseFile)
{
    if (m_responseFile == responseFile)
        return;
    m_responseFile = responseFile;
    emit responseFileChanged(responseFile);
}

void HttpServer::setRequestTimeout(int requestTimeout)
{
    if (m_requestTimeout == requestTimeout)
        return;
    m_requestTimeout = requestTimeout;
    emit requestTimeoutChanged(requestTimeout);
}

void HttpServer::addSocket(QTcpSocket *socket)
{
    TcpServer::addSocket(socket);
    HttpLimits::dropWhenLate(socket, m_requestTimeout, objectName());
}

void HttpServer::removeSocket(QTcpSocket *socket)
{
    m_requests.remove(socket);
    m_lastMethods.remove(socket);
    TcpServer::removeSocket(socket);
}

// Only a Content-Length line of the same delivery counts at the end of the header: one that
// came in an earlier delivery leaves the request without a length, as the testers rely on.
HttpServer::Step HttpServer::readHeader(QTcpSocket *socket, Request &request)
{
    bool lengthLine = false;
    for (;;) {
        if (!socket->canReadLine()) {
            if (request.headerBytes + socket->bytesAvailable() > HttpLimits::kMaxHeaderBytes)
                return Step::Refused;
            qWarning() << objectName() << "header nije zavrsen u ovom paketu";
            return Step::Wait;
        }
        const QByteArray line = socket->readLine();
        request.headerBytes += line.size();
        if (request.headerBytes > HttpLimits::kMaxHeaderBytes)
            return Step::Refused;
        qDebug() << objectName() << PeerExcerpt::of(line);
        if (request.method.isNull())
            request.method = HttpLimits::requestMethod(line);
        const QByteArray lower = line.toLower();
        if (lower.startsWith("transfer-encoding:") && lower.contains("chunked"))
            request.chunked = true;
        if (lower.startsWith("expect:") && lower.contains("100-continue"))
            request.expectContinue = true;
        if (line == "\r\n") {
            if (lengthLine) {
                qDebug() << objectName() << "Header zavrsen, ocekuje se " << request.expected
                         << "okteta, u ovom zahtjevu stiglo" << socket->bytesAvailable();
            } else {
                request.expected = 0;
                qWarning() << objectName() << "Header zavrsen, bez podatka o duzina paketa";
            }
            request.headerComplete = true;
            return Step::Done;
        }
        if (lower.startsWith("content-length:")) {
            // A proxy on the way may take another of two lengths, or a negative one, and see
            // the rest of the body as a request of its own: such a request is not taken.
            // Text that is no number reads as no length.
            for (const QByteArray &value : line.mid(15).split(',')) {
                const qint64 length = value.trimmed().toLongLong();
                if (length < 0 || (request.announced >= 0 && length != request.announced)) {
                    qWarning() << objectName() << "Neispravna ili dvostruka duzina zahtjeva (Content-Length)"
                               << line.trimmed();
                    return Step::Malformed;
                }
                request.announced = length;
            }
            request.expected = request.announced;
            if (request.expected > HttpLimits::kMaxBodyBytes)
                return Step::Refused;
            qDebug() << objectName() << "Ceka se " << request.expected << " Podataka";
            lengthLine = true;
        }
    }
}

void HttpServer::socketReadyRead()
{
    QPointer<QTcpSocket> socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket) {
        qWarning() << "ERROR X";
        return;
    }
    // Whoever takes a body may run an event loop of its own, in which the connection can
    // end: the state is looked up again after every body handed on.
    auto alive = [&] { return socket && m_requests.contains(socket); };
    // A refused request: answered (413 when `reply` is empty), and what the client still
    // sends is read and dropped.
    auto refuse = [&](Request &request, const QByteArray &reply) {
        request = Request();
        request.refused = true;
        socket->readAll();
        if (reply.isEmpty())
            HttpLimits::refuseTooLarge(socket, objectName());
        else
            HttpLimits::refuse(socket, reply);
    };
    do {
        Request &request = m_requests[socket];
        if (request.refused) {
            socket->readAll();
            return;
        }
        if (!request.headerComplete) {
            const Step step = readHeader(socket, request);
            if (step == Step::Refused || step == Step::Malformed) {
                refuse(request, step == Step::Refused ? QByteArray() : HttpLimits::kBadRequest);
                return;
            }
            if (step == Step::Wait)
                return;
            m_lastMethods.insert(socket, request.method);
            if (!HttpLimits::isServedMethod(request.method)) {
                refuse(request, HttpLimits::kNotImplemented);
                return;
            }
            // A client that waits for leave to send its body gets it at once, not after
            // its own time-out.
            if (request.expectContinue && (request.chunked || request.expected > socket->bytesAvailable()))
                socket->write(HttpLimits::kContinue);
        }
        QByteArray body;
        if (request.chunked) {
            const HttpChunkedBody::Step step = request.chunks.read(socket);
            if (step == HttpChunkedBody::Step::Wait)
                return;
            if (step != HttpChunkedBody::Step::Done) {
                refuse(request, step == HttpChunkedBody::Step::TooLarge ? QByteArray() : HttpLimits::kBadRequest);
                return;
            }
            body = request.chunks.take();
            request = Request();
            if (!body.isEmpty())
                read(body);
        } else if (request.expected != 0) {
            while (socket->bytesAvailable() > 0 && request.expected > 0) {
                const QByteArray part = socket->read(request.expected);
                request.body += part;
                request.expected -= part.size();
            }
            if (request.expected > 0)
                return;
            body.swap(request.body);
            request = Request();
            if (!body.isEmpty())
                read(body);
        } else {
            body = request.body + socket->readAll();
            request = Request();
            read(body);
        }
        if (!alive())
            return;
    } while (socket->bytesAvailable() > 0);
    reply(socket);
}

void HttpServer::reply(QTcpSocket *socket)
{
    QFile file(m_responseFile);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    socket->write(HttpLimits::replyHead("200 OK", "text/html; charset=utf-8", content.size()));
    if (m_lastMethods.value(socket) != "HEAD")
        socket->write(content);
    // Sends what is still buffered before the connection goes.
    socket->close();
}

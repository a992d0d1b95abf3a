#include "httptestserver.h"

#include "testcertificate.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
}

void HttpTestListener::incomingConnection(qintptr descriptor)
{
    if (!secure) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const TestCertificate &certificate = TestCertificate::instance();
    socket->setLocalCertificate(QSslCertificate(certificate.loopbackServerCertificatePem(), QSsl::Pem));
    socket->setPrivateKey(QSslKey(certificate.privateKeyPem(), QSsl::Rsa, QSsl::Pem));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

bool HttpTestServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

bool HttpTestServer::listenSecure()
{
    m_server.secure = true;
    return listen();
}

void HttpTestServer::trustCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(
        QSslCertificate(TestCertificate::instance().loopbackServerCertificatePem(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString HttpTestServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(QLatin1String(m_server.secure ? "https" : "http"))
        .arg(port())
        .arg(path);
}

void HttpTestServer::setReply(const QByteArray &path, int status, const QByteArray &body, const QByteArray &headers)
{
    m_pathReplies.insert(path, Reply{ status, body, headers });
}

void HttpTestServer::setReply(int status, const QByteArray &body, const QByteArray &headers)
{
    m_status = status;
    m_body = body;
    m_headers = headers;
}

void HttpTestServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadable(QTcpSocket *socket)
{
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    const int headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    if (pending.size() < headerEnd + 4 + length)
        return;
    request.body = pending.mid(headerEnd + 4, length);
    m_pending.remove(socket);
    m_requests.append(request);
    Reply reply = m_pathReplies.value(request.path, Reply{ m_status, m_body, m_headers });
    if (m_responder) {
        const Answer answer = m_responder(request);
        if (answer.action != Answer::Send) {
            if (answer.action == Answer::HangUp)
                socket->abort();
            emit requestReceived();
            return;
        }
        reply = Reply{ answer.status, answer.body, QByteArray() };
    }
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\nContent-Length: "
                  + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n" + reply.headers + "\r\n"
                  + reply.body);
    socket->disconnectFromHost();
    emit requestReceived();
}

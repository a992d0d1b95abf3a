#include "httpmessageserver.h"

#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "httplimits.h"

#include <QDebug>
#include <QFile>
#include <QMimeDatabase>
#include <QTcpSocket>

HttpMessageServer::HttpMessageServer(QObject *parent)
    : TcpServer(parent)
    , m_requestTimeout(HttpLimits::kRequestTimeoutMs)
{
}

void HttpMessageServer::setBufferSize(int bufferSize)
{
    bufferSize = qMax(bufferSize, 1);
    if (m_bufferSize == bufferSize)
        return;
    m_bufferSize = bufferSize;
    emit bufferSizeChanged(bufferSize);
}

void HttpMessageServer::setRequestTimeout(int requestTimeout)
{
    if (m_requestTimeout == requestTimeout)
        return;
    m_requestTimeout = requestTimeout;
    emit requestTimeoutChanged(requestTimeout);
}

void HttpMessageServer::setFavicon(QString favicon)
{
    if (m_favicon == favicon)
        return;
    m_favicon = favicon;
    emit faviconChanged(favicon);
    QFile file(favicon);
    m_faviconBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    m_faviconType = QMimeDatabase().mimeTypeForData(m_faviconBytes).name();
}

void HttpMessageServer::addMessage(QString message)
{
    while (m_messages.size() >= m_bufferSize) {
        m_messages.removeFirst();
        m_times.removeFirst();
    }
    m_messages.append(message);
    m_times.append(SystemClock::now());
}

void HttpMessageServer::addSocket(QTcpSocket *socket)
{
    TcpServer::addSocket(socket);
    HttpLimits::dropWhenLate(socket, m_requestTimeout, objectName());
}

void HttpMessageServer::socketReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    const QByteArray request = socket->readAll();
    qDebug() << objectName() << PeerExcerpt::of(request);
    const QByteArray method = HttpLimits::requestMethod(request);
    QByteArray reply;
    if (!HttpLimits::isServedMethod(method))
        reply = HttpLimits::kNotImplemented;
    else if (request.startsWith("GET /favicon") || request.startsWith("HEAD /favicon"))
        reply = replyFavicon();
    else
        reply = replyMessages();
    // HEAD: what GET would have, without the content.
    if (method == "HEAD")
        reply.truncate(reply.indexOf("\r\n\r\n") + 4);
    socket->write(reply);
    socket->flush();
    socket->close();
}

QByteArray HttpMessageServer::replyMessages() const
{
    const QString indent(16, QLatin1Char(' '));
    QString page = QStringLiteral("<html><head><style>") + indent + QStringLiteral("table {border-collapse: collapse;}")
                   + indent + QStringLiteral("table, th, td { border: 1px solid gray;}") + indent
                   + QStringLiteral(".time{text-align: center}") + indent + QStringLiteral("</style></head>")
                   + QStringLiteral("<body><table>");
    if (m_messages.isEmpty())
        page += QStringLiteral("Nema poruka");
    for (int i = m_messages.size() - 1; i >= 0; --i)
        page += QStringLiteral("<tr><td class=\"time\">") + m_times.at(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                + QStringLiteral("</td><td>") + m_messages.at(i).toHtmlEscaped() + QStringLiteral("</td></tr>");
    page += QStringLiteral("</table></body></html>");
    const QByteArray body = page.toUtf8();
    return HttpLimits::replyHead("200 OK", "text/html; charset=utf-8", body.size()) + body;
}

QByteArray HttpMessageServer::replyFavicon() const
{
    if (m_faviconBytes.isEmpty())
        return HttpLimits::replyHead("404 Not Found", "text/html; charset=utf-8", 0);
    return HttpLimits::replyHead("200 OK", m_faviconType.toLatin1(), m_faviconBytes.size()) + m_faviconBytes;
}

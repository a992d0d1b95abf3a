#include "httpport.h"

#include "core/peerexcerpt.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

HTTPPort::HTTPPort()
    : Port(nullptr)
{
}

void HTTPPort::setToken(QString token)
{
    if (m_token == token)
        return;
    m_token = token;
    emit tokenChanged();
}

qint64 HTTPPort::write(const QByteArray &data)
{
    Port::write(data);
    const QByteArray reply = getResponse(data);
    read(reply);
    return reply.isEmpty() ? 0 : data.size();
}

void HTTPPort::read(const QByteArray &data)
{
    Port::read(data);
}

void HTTPPort::open()
{
    setIsOpen(true);
}

void HTTPPort::close()
{
    setIsOpen(false);
}

QByteArray HTTPPort::getResponse(const QByteArray &body)
{
    setActive(3);
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(address(), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toLatin1());
    qDebug() << "Request: " << PeerExcerpt::of(body);
    QNetworkReply *reply = manager.post(request, body);
    qDebug() << objectName() << "waiting response...";
    bool timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
            loop.quit();
        });
        connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
        deadline.start(m_timeout);
        loop.exec();
    }
    setActive(0);
    if (timedOut || reply->error() != QNetworkReply::NoError) {
        setIsOpen(false);
        const QString reason = timedOut ? tr("nema odgovora za %1 ms").arg(m_timeout) : reply->errorString();
        setLastError(tr("NetworkError: %1").arg(reason));
        if (reply->error() == QNetworkReply::AuthenticationRequiredError)
            qCritical() << "Unauthorized";
        return QByteArray();
    }
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    qDebug() << "Response: " << PeerExcerpt::of(answer);
    return answer;
}

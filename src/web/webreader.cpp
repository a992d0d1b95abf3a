#include "webreader.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

WebReader::WebReader(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

WebReader::~WebReader() = default;

QNetworkReply *WebReader::wait(QNetworkReply *reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The service's session cookie goes back with the next request.
    const QList<QNetworkCookie> cookies =
        reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    if (!cookies.isEmpty())
        m_cookie = cookies.first();
    return reply;
}

QNetworkReply *WebReader::postSync(QString url, QByteArray data)
{
    qDebug() << objectName() << "POST " << url << "\r\n" << data;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    if (!m_cookie.name().isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(QList<QNetworkCookie>{ m_cookie }));
    return wait(m_manager->post(request, data));
}

bool WebReader::download(QString url, QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << objectName()
                 << QStringLiteral("Could not open %1 for writing: %2").arg(fileName, file.errorString());
        return false;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!m_cookie.name().isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(QList<QNetworkCookie>{ m_cookie }));
    QNetworkReply *reply = wait(m_manager->get(request));
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        file.write(reply->readAll());
    reply->deleteLater();
    file.close();
    return ok;
}

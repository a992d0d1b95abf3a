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
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &WebReader::checkSslErrors);
}

WebReader::~WebReader() = default;

void WebReader::keepCookie(QNetworkReply *reply)
{
    // The service's session cookie goes back with the next request.
    const QList<QNetworkCookie> cookies =
        reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    if (!cookies.isEmpty())
        m_cookie = cookies.first();
}

QNetworkRequest WebReader::request(const QString &url) const
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    if (!m_cookie.name().isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(QList<QNetworkCookie>{ m_cookie }));
    return request;
}

QNetworkReply *WebReader::wait(QNetworkReply *reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    keepCookie(reply);
    return reply;
}

void WebReader::get(QString url)
{
    qDebug() << objectName() << "GET  " << url;
    QNetworkReply *reply = m_manager->get(request(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { processReply(reply); });
}

void WebReader::post(QString url, QByteArray data)
{
    qDebug() << objectName() << "POST " << url;
    QNetworkRequest form = request(url);
    form.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_manager->post(form, data);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { processReply(reply); });
}

void WebReader::processReply(QNetworkReply *reply)
{
    keepCookie(reply);
    reply->deleteLater();
    // Read raw: Qt's parsed Location header refuses a relative address.
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty()) {
        const QString next = reply->url().resolved(QUrl::fromEncoded(location)).toString();
        qDebug() << "<< Redirect Url:" << next;
        get(next);
        return;
    }
    emit replyFinished(reply);
}

void WebReader::checkSslErrors(QNetworkReply *, const QList<QSslError> &errors)
{
    // Not ignored: the reply fails with its network error.
    qWarning() << objectName() << errors;
}

QNetworkReply *WebReader::postSync(QString url, QByteArray data)
{
    qDebug() << objectName() << "POST " << url << "\r\n" << data;
    QNetworkRequest form = request(url);
    form.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return wait(m_manager->post(form, data));
}

bool WebReader::download(QString url, QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << objectName()
                 << QStringLiteral("Could not open %1 for writing: %2").arg(fileName, file.errorString());
        return false;
    }
    QNetworkReply *reply = wait(m_manager->get(request(url)));
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        file.write(reply->readAll());
    reply->deleteLater();
    file.close();
    return ok;
}

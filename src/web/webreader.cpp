/*
 * One network manager serves two styles of request. get() and post() return at once, and
 * processReply() takes the finished reply, following a Location header with a new GET or else
 * emitting the reply. postSync() and download() block in a local event loop through wait()
 * instead. Both styles share the transfer timeout set in request() and the manager's cookies.
 */
#include "webreader.h"

#include "core/secretproperty.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

WebReader::WebReader(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // The jar keeps every cookie under the host that set it and hands each request only
    // the cookies of its own host and path.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &WebReader::checkSslErrors);
}

WebReader::~WebReader() = default;

QNetworkRequest WebReader::request(const QString &url) const
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(m_timeout);
    return request;
}

// A transfer time-out aborts the reply; nothing else here does.
void WebReader::reportTimeout(QNetworkReply *reply) const
{
    if (reply->error() == QNetworkReply::OperationCanceledError)
        qWarning() << objectName() << "Nema odgovora za" << m_timeout << "ms:" << reply->url().toString();
}

QNetworkReply *WebReader::wait(QNetworkReply *reply)
{
    // Tested first because a reply that is already done does not emit finished again, and the loop
    // would never quit.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Other events are still handled while this waits, so other slots can run before the
        // caller goes on.
        loop.exec();
    }
    reportTimeout(reply);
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
    reportTimeout(reply);
    // The reply is freed only when control is back in the event loop, so directly connected
    // receivers of replyFinished can still read it but must not keep it.
    reply->deleteLater();
    // Read raw: Qt's parsed Location header refuses a relative address.
    const QByteArray location = reply->rawHeader("Location");
    // The target is resolved against the reply's own URL: `list` in an answer from path `/a/form`
    // becomes `/a/list`. A redirected POST goes on as a GET without its data.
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

// Bypasses processReply(), so a Location header is not acted on here and replyFinished is not
// emitted. The reply comes back finished, whether it succeeded or failed, and deleting it is left
// to the caller.
QNetworkReply *WebReader::postSync(QString url, QByteArray data)
{
    qDebug() << objectName() << "POST " << url << "\r\n" << SecretProperty::mask;
    QNetworkRequest form = request(url);
    form.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return wait(m_manager->post(form, data));
}

bool WebReader::download(QString url, QString fileName)
{
    QFile file(fileName);
    // Opened before the request, so a path that cannot be written ends the call without a
    // transfer.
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

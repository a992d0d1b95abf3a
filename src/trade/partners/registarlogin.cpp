#include "registarlogin.h"

#include "core/timer.h"
#include "web/webreader.h"

#include <QDebug>
#include <QNetworkReply>

RegistarLogin::RegistarLogin(const QString &formData, QObject *parent)
    : QObject(parent)
    , m_formData(formData.toUtf8())
    , m_reader(new WebReader(this))
    , m_timer(new Timer(this))
{
    connect(m_reader, &WebReader::received, this, &RegistarLogin::readResponse);
    // The plain reader announces finished replies only: each becomes a received page.
    connect(m_reader, &WebReader::replyFinished, this,
            [this](QNetworkReply *reply) { readResponse(reply->readAll(), reply->url().toString()); });
    m_timer->setSingleShot(false);
    m_timer->setInterval(300000);
    connect(m_timer, &QTimer::timeout, this, &RegistarLogin::index);
    m_timer->start();
}

void RegistarLogin::index()
{
    qWarning() << "-> index" << m_reader->objectName();
    m_reader->get(m_baseUrl + QStringLiteral("/montenegro/index.asp"));
}

void RegistarLogin::login()
{
    qWarning() << "-> login" << m_reader->objectName();
    m_reader->post(m_baseUrl + QStringLiteral("/montenegro/asp/logon.asp"), m_formData);
}

void RegistarLogin::readResponse(QByteArray, QString url)
{
    qWarning() << "<- response" << m_reader->objectName() << url;
    if (url.contains(QLatin1String("Session")))
        login();
}

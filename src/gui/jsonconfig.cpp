#include "jsonconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUuid>

namespace {
const QString fileName = QStringLiteral("config.json");
const int restartCode = 4325145;
} // namespace

QString JsonConfig::defaultServerHost = QStringLiteral("localhost");

JsonConfig::JsonConfig(QObject *parent)
    : QObject(parent)
{
}

QString JsonConfig::defaultUrl()
{
    return QStringLiteral("ws://%1:4483").arg(defaultServerHost);
}

void JsonConfig::setUrl(QString url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged(url);
}

void JsonConfig::setUuid(QString uuid)
{
    if (m_uuid == uuid)
        return;
    m_uuid = uuid;
    emit uuidChanged(uuid);
}

void JsonConfig::setName(QString name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(name);
}

QJsonObject JsonConfig::config()
{
    QString uuid = m_uuid;
    if (uuid.isEmpty())
        uuid = QString::fromLatin1(QSysInfo::machineUniqueId());
    if (uuid.isEmpty())
        uuid = QUuid::createUuid().toString();
    return {
        {QStringLiteral("name"), m_name.isEmpty() ? QSysInfo::machineHostName() : m_name},
        {QStringLiteral("url"), m_url.isEmpty() ? defaultUrl() : m_url},
        {QStringLiteral("uuid"), uuid},
    };
}

void JsonConfig::saveConfig()
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical() << objectName() << "Greska cuvanja config.json";
        return;
    }
    file.write(QJsonDocument(config()).toJson(QJsonDocument::Indented));
    file.close();
}

void JsonConfig::loadConfig()
{
    if (!QFile::exists(fileName))
        saveConfig();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << objectName() << "Greska otvaranja config.json";
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    setUrl(object.value(QLatin1String("url")).toString());
    setUuid(object.value(QLatin1String("uuid")).toString());
    setName(object.value(QLatin1String("name")).toString());
}

void JsonConfig::restart()
{
    QCoreApplication::exit(restartCode);
}

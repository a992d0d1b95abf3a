#include "protocollayer.h"

#include <QDebug>

ProtocolLayer::ProtocolLayer(QObject *parent)
    : Object(parent)
{
}

// Connections to an earlier slave stay: configuration writes the slave once.
void ProtocolLayer::setSlave(const QString &key)
{
    QObject *slave = Object::findObject(key, QString());
    if (!slave)
        return;
    connect(slave, SIGNAL(received(QByteArray)), this, SLOT(read(QByteArray)), Qt::UniqueConnection);
    connect(this, SIGNAL(sent(QByteArray)), slave, SLOT(write(QByteArray)), Qt::UniqueConnection);
    m_slave = slave;
}

QString ProtocolLayer::getSlave() const
{
    if (!m_slave)
        return QStringLiteral("not set");
    return m_slave->property("id").toString();
}

void ProtocolLayer::setMaster(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('~'));
    if (parts.size() < 2) {
        qCritical() << objectName() << "Pogresna konfiguracija master uredjaja" << text;
        return;
    }
    QObject *master = Object::findObject(parts.at(0), QString());
    if (!master) {
        qCritical() << objectName() << "Nije pronadjen master" << parts.at(0);
        return;
    }
    // A master registered under a second address writes through the same connection:
    // a second one would send every frame twice.
    connect(master, SIGNAL(sent(QByteArray)), this, SLOT(write(QByteArray)), Qt::UniqueConnection);
    QByteArray address = QByteArray::fromPercentEncoding(parts.at(1).toUtf8());
    int checksum = 0;
    if (address.contains('#')) {
        address.chop(1);
        checksum = 1;
    }
    m_checksum.insert(address, checksum);
    m_masters.insert(address, master);
}

QString ProtocolLayer::getMaster() const
{
    return QStringLiteral("//TODO:");
}

void ProtocolLayer::read(const QByteArray &data)
{
    emit received(data);
}

qint64 ProtocolLayer::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

int ProtocolLayer::addressIndexOf(const QObject *object) const
{
    if (!object)
        return -1;
    int index = 0;
    for (auto it = m_masters.cbegin(); it != m_masters.cend(); ++it, ++index) {
        if (it.value() == object)
            return index;
    }
    return -1;
}

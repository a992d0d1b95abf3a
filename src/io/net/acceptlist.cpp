#include "acceptlist.h"

#include <QDebug>
#include <QStringList>

QString AcceptList::text() const
{
    QStringList parts;
    for (const QHostAddress &a : m_entries)
        parts << (a.isNull() ? QString() : a.toString());
    return parts.join(QLatin1Char(','));
}

bool AcceptList::setText(const QString &text)
{
    if (text == this->text())
        return false;
    m_entries.clear();
    for (const QString &part : text.split(QLatin1Char(',')))
        m_entries << QHostAddress(part.trimmed());
    return true;
}

// A server on every address sees IPv4 peers as IPv4-mapped IPv6 addresses, so entries are
// compared tolerantly.
bool AcceptList::admits(const QHostAddress &peer) const
{
    if (text().isEmpty())
        return true;
    for (const QHostAddress &a : m_entries) {
        if (!a.isNull() && peer.isEqual(a, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

bool AcceptList::admit(const QString &server, const QHostAddress &peer) const
{
    if (admits(peer))
        return true;
    qCritical() << server << "Connection refused " << peer << "not in accept list, accepted " << text();
    return false;
}

QHostAddress AcceptList::listenAddress(const QString &host) const
{
    if (!host.isEmpty())
        return QHostAddress(host);
    return text().isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
}

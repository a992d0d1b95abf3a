#include "acceptlist.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

QString AcceptList::text() const
{
    QStringList parts;
    for (const QHostAddress &a : m_entries)
        parts << (a.isNull() ? QString() : a.toString());
    return parts.join(QLatin1Char(','));
}

bool AcceptList::setText(const QString &text, const QString &owner)
{
    // A list written again in its standard form is the same list; an empty text is never
    // the same as a list that named nobody usable.
    if (text == m_given || (!text.trimmed().isEmpty() && text == this->text()))
        return false;
    m_given = text;
    m_entries.clear();
    if (text.trimmed().isEmpty())
        return true;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QHostAddress address(part.trimmed());
        if (address.isNull() && !part.trimmed().isEmpty())
            qCritical() << owner << QStringLiteral("Unos %1 nije adresa, ne propusta nikoga").arg(part.trimmed());
        m_entries << address;
    }
    return true;
}

// A server on every address sees IPv4 peers as IPv4-mapped IPv6 addresses, so entries are
// compared tolerantly.
bool AcceptList::admits(const QHostAddress &peer) const
{
    if (m_given.trimmed().isEmpty())
        return true;
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&peer](const QHostAddress &a) {
        return !a.isNull() && peer.isEqual(a, QHostAddress::TolerantConversion);
    });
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
    const bool namesAPeer =
        std::any_of(m_entries.cbegin(), m_entries.cend(), [](const QHostAddress &a) { return !a.isNull(); });
    return namesAPeer ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
}

void AcceptList::warnWhenOpen(const QString &server, const QHostAddress &address)
{
    if (m_openWarned || !m_given.trimmed().isEmpty() || address.isLoopback())
        return;
    m_openWarned = true;
    qWarning() << server
               << QStringLiteral("Slusa na %1 bez liste dozvoljenih adresa (acceptList): prima veze sa svake adrese")
                      .arg(address.toString());
}

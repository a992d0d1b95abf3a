#include "clientlimits.h"

#include "core/systemclock.h"

#include <QDebug>

#include <algorithm>

namespace {
const qint64 kRefusalLogMs = 60 * 1000;
// Addresses whose refusal times are kept before the stale ones are dropped.
const int kRefusalsKept = 256;
} // namespace

ClientLimits::ClientLimits(QObject *server)
    : QObject(server)
{
}

bool ClientLimits::setMaxClients(int maxClients)
{
    if (m_maxClients == maxClients)
        return false;
    m_maxClients = maxClients;
    return true;
}

bool ClientLimits::setMaxClientsPerPeer(int maxClientsPerPeer)
{
    if (m_maxClientsPerPeer == maxClientsPerPeer)
        return false;
    m_maxClientsPerPeer = maxClientsPerPeer;
    return true;
}

// A server on every address sees IPv4 peers as IPv4-mapped IPv6 addresses, so addresses are
// compared tolerantly.
bool ClientLimits::isLocalMachine(const QHostAddress &peer)
{
    return peer.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::TolerantConversion)
        || peer.isEqual(QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress::TolerantConversion);
}

bool ClientLimits::admit(const QHostAddress &peer)
{
    const bool local = isLocalMachine(peer);
    const int fromPeer = local ? 0 : int(std::count_if(m_held.cbegin(), m_held.cend(), [&peer](const QHostAddress &a) {
        return a.isEqual(peer, QHostAddress::TolerantConversion);
    }));
    const bool full = m_maxClients > 0 && m_held.size() >= m_maxClients;
    if (!full && (local || m_maxClientsPerPeer <= 0 || fromPeer < m_maxClientsPerPeer))
        return true;
    const QString address = peer.toString();
    const qint64 now = SystemClock::currentMSecsSinceEpoch();
    const auto logged = m_refusalLogged.constFind(address);
    if (logged == m_refusalLogged.constEnd() || now - logged.value() >= kRefusalLogMs) {
        if (m_refusalLogged.size() >= kRefusalsKept) {
            for (auto it = m_refusalLogged.begin(); it != m_refusalLogged.end();)
                it = now - it.value() >= kRefusalLogMs ? m_refusalLogged.erase(it) : std::next(it);
        }
        m_refusalLogged.insert(address, now);
        const QString server = parent() ? parent()->objectName() : QString();
        qWarning() << server << "Previse veza, odbijena veza od" << address << ":" << m_held.size()
                   << "veza, od te adrese" << fromPeer << "; granice" << m_maxClients << m_maxClientsPerPeer;
    }
    return false;
}

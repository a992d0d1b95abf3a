#include "port.h"

#include <QDebug>
#include <QTimer>

Port::Port(QObject *parent)
    : Object(parent)
{
}

void Port::setActive(int active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged(active);
}

void Port::setLog(bool log)
{
    if (m_log == log)
        return;
    m_log = log;
    emit logChanged(log);
}

void Port::setOwner(QObject *owner)
{
    Q_UNUSED(owner)
}

void Port::setAddress(const QString &address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged(address);
}

qint64 Port::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void Port::read(const QByteArray &data)
{
    emit received(data);
}

void Port::open()
{
    setIsOpen(true);
}

void Port::close()
{
    setIsOpen(false);
}

// A closed port restarts its reopen timer on every close, even when it was closed
// already, so a failed open always schedules the next attempt.
void Port::setIsOpen(bool open)
{
    if (open) {
        if (m_reopenTimer)
            m_reopenTimer->stop();
        if (m_isOpen)
            return;
        m_isOpen = true;
        emit connected();
        emit isOpenChanged(true);
        return;
    }
    if (m_reopenTimer)
        m_reopenTimer->start();
    if (!m_isOpen)
        return;
    m_isOpen = false;
    emit disconnected();
    emit isOpenChanged(false);
}

void Port::setReopenTimeout(int ms)
{
    if (!m_reopenTimer) {
        m_reopenTimer = new QTimer(this);
        connect(m_reopenTimer, &QTimer::timeout, this, &Port::open);
    }
    m_reopenTimer->setInterval(ms);
    m_reopenTimer->setSingleShot(false);
    if (!m_isOpen)
        m_reopenTimer->start();
}

void Port::setAgent(Port *agent)
{
    // A port that is its own agent would send its writes back into itself forever.
    if (!agent || agent == this)
        return;
    connect(agent, &Port::disconnected, this, &Port::disconnected);
    connect(agent, &Port::connected, this, &Port::connected);
    connect(agent, &Port::isOpenChanged, this, &Port::setIsOpen);
    connect(agent, &Port::received, this, &Port::read);
    connect(this, &Port::sent, agent, &Port::write);
    setIsOpen(agent->isOpen());
}

void Port::setAgentCode(const QString &code)
{
    auto *agent = qobject_cast<Port *>(Object::findObject(code, QStringLiteral("Port")));
    if (!agent) {
        qCritical() << QStringLiteral("Nije pronadjen port (agent) sa sifrom ") + code;
        return;
    }
    setAgent(agent);
}

#include "access/control/prostor.h"

Prostor::Prostor() = default;

void Prostor::setBounds(qint64 lower, qint64 upper)
{
    m_lower = lower;
    m_upper = upper;
}

void Prostor::dodajPodProstor(Prostor *child)
{
    m_child = child;
    m_hasChild = 1;
}

void Prostor::dodajNadProstor(Prostor *parent)
{
    m_parent = parent;
    m_hasParent = 1;
}

void Prostor::announce(qint64 count)
{
    m_count = count;
    emit novoStanje(long(count));
}

void Prostor::onUlaz(long n)
{
    const qint64 count = m_count + n;
    announce(bounded() ? qMin(count, m_upper) : count);
}

void Prostor::onIzlaz(long n)
{
    const qint64 count = m_count - n;
    announce(bounded() ? qMax(count, m_lower) : count);
}

void Prostor::postaviStanje(long count)
{
    if (!bounded())
        announce(count);
    else if (count > m_upper)
        announce(m_upper);
    else if (count < 0)
        announce(0);
    else
        announce(count);
}

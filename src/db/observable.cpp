#include "db/observable.h"

void Observable::registerObserver(void *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void Observable::unregisterObserver(void *observer)
{
    m_observers.removeOne(observer);
}

bool Observable::isObserver(void *observer) const
{
    return m_observers.contains(observer);
}

int Observable::observerCount() const
{
    return m_observers.size();
}

SyncTableModel::SyncTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

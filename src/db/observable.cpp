/*
 * Keeps a duplicate-free list of holder pointers, and gives table models a way to follow edits
 * made elsewhere. followEdits stores one table name and filters Baza's row signal by it, passing
 * matching ids to the virtual takeEditedRow, which a derived model overrides to react.
 */
#include "db/observable.h"

#include "db/baza.h"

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

void SyncTableModel::followEdits(const QString &table)
{
    // Once a table is named, later calls do nothing, even for another table; a second connection
    // would take each edited row twice.
    if (!m_editedTable.isEmpty())
        return;
    m_editedTable = table;
    connect(Baza::instance(), &Baza::rowChanged, this, [this](const QString &changed, int id, Baza::RowChange) {
        if (changed == m_editedTable)
            takeEditedRow(id);
    });
}

void SyncTableModel::takeEditedRow(int)
{
}

QVariant SyncTableModel::columnTitle(const QStringList &titles, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole || section < 0 || section >= titles.size())
        return QVariant();
    return titles.at(section);
}

#pragma once

#include <QAbstractTableModel>
#include <QList>

/// The list of holders of a shared object, in registration order. A record is shared by
/// whoever keeps a pointer to it (table models, documents, forms): each holder registers
/// while it keeps the record, and the holder whose unregistration leaves the list empty
/// deletes the record. Nobody is ever notified through the list and the entries are never
/// dereferenced: a pointer is only an identity. No locking: the owner's thread only.
class Observable
{
public:
    Observable() = default;

    /// Appends `observer` unless it is already listed.
    void registerObserver(void *observer);
    /// Removes `observer` when listed; frees nothing.
    void unregisterObserver(void *observer);
    bool isObserver(void *observer) const;
    int observerCount() const;

private:
    QList<void *> m_observers;
};

/// The table-model base of every per-table record model; the class template of those
/// models derives from it and supplies the rows, columns and data. Adds nothing but its
/// own meta-object, so code can ask any record model for "SyncTableModel".
class SyncTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SyncTableModel(QObject *parent = nullptr);
};

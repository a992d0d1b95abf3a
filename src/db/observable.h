#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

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
/// models derives from it and supplies the rows, columns and data. Adds its own
/// meta-object, so code can ask any record model for "SyncTableModel", and the header
/// the record models share.
class SyncTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SyncTableModel(QObject *parent = nullptr);

    /// From now on takes every row of `table` that a screen working on the table directly
    /// (the table editor) writes: each `Baza::rowChanged` of the table reaches
    /// `takeEditedRow`. Called once by a loaded process-wide model.
    void followEdits(const QString &table);
    /// The table `followEdits` named, or empty.
    QString editedTable() const { return m_editedTable; }

protected:
    /// Takes stored row `id` of the followed table again; nothing here.
    virtual void takeEditedRow(int id);

    /// A horizontal header of column titles: `titles[section]` under the display role,
    /// left and vertically centred under the alignment role for any section; nothing
    /// else. The caller translates the titles in its own context.
    static QVariant columnTitle(const QStringList &titles, int section, Qt::Orientation orientation, int role);

private:
    QString m_editedTable;
};

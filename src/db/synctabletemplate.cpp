#include "db/synctabletemplate.h"

namespace {
// Record keeps its pending changes to itself and its subclasses; a merge needs to know
// which of them a record is about to insert. A member pointer formed through a subclass
// reads them without widening Record's interface.
struct PendingChanges : Record
{
    static const QMap<QString, QVariant> &of(const Record *record)
    {
        const QMap<QString, QVariant> Record::*changesOf = &PendingChanges::changes;
        return record->*changesOf;
    }
};
} // namespace

namespace SyncTable {

QString insertColumnsKey(const Record *record)
{
    // The same selection as Record::prepareInsert: pending keys that are columns, in key order.
    const QStringList columns = Record::fields(record->table);
    QStringList pending;
    const QMap<QString, QVariant> &changes = PendingChanges::of(record);
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (columns.contains(it.key()))
            pending << it.key();
    }
    return pending.join(QLatin1Char(','));
}

void release(Record *record, void *holder)
{
    record->unregisterObserver(holder);
    if (record->observerCount() == 0)
        delete record;
}

} // namespace SyncTable

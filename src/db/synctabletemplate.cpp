#include "db/synctabletemplate.h"

namespace SyncTable {

QString insertColumnsKey(const Record *record)
{
    // The same selection as Record::prepareInsert.
    return record->insertColumns().join(QLatin1Char(','));
}

void release(Record *record, void *holder)
{
    record->unregisterObserver(holder);
    if (record->observerCount() == 0)
        delete record;
}

} // namespace SyncTable

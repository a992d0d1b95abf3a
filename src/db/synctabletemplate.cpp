#include "db/synctabletemplate.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace SyncTable {

QString insertColumnsKey(const Record *record)
{
    // The same selection as Record::prepareInsert.
    return record->insertColumns().join(QLatin1Char(','));
}

void tidyAllocator()
{
#ifdef __GLIBC__
    // Merges every arena's freed small blocks and gives free pages back to the system.
    malloc_trim(0);
#endif
}

void release(Record *record, void *holder)
{
    record->unregisterObserver(holder);
    if (record->observerCount() == 0)
        delete record;
}

SliceBudget::SliceBudget(int rows, int milliseconds)
    : m_rows(rows)
    , m_nanoseconds(qint64(milliseconds) * 1000000)
{
    m_clock.start();
}

bool SliceBudget::spent()
{
    if (m_rows <= 0)
        return false;
    // A slice does at least one record, so a merge always moves on.
    if (m_done >= m_rows || (m_done > 0 && m_clock.nsecsElapsed() >= m_nanoseconds))
        return true;
    ++m_done;
    return false;
}

} // namespace SyncTable

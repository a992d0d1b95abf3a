#include "pos/documents/documentsnapshot.h"

#include <algorithm>

DocumentSnapshot::~DocumentSnapshot()
{
    for (RecordState &taken : m_records) {
        Record *record = taken.record;
        const bool held = taken.state.observerCount() > 1;
        record->unregisterObserver(this);
        // A row that a model let go while the snapshot held it has no holder left.
        if (held && record->observerCount() == 0)
            delete record;
    }
}

void DocumentSnapshot::take(Record *record)
{
    if (!record)
        return;
    const auto same = [record](const RecordState &taken) { return taken.record == record; };
    if (std::any_of(m_records.cbegin(), m_records.cend(), same))
        return;
    record->registerObserver(this);
    m_records.push_back({ record, *record });
}

void DocumentSnapshot::restore()
{
    for (RecordState &taken : m_records)
        *taken.record = taken.state;
    for (const auto &model : m_models)
        model();
}

#include "trade/documents/documentsnapshot.h"

#include <algorithm>

DocumentSnapshot::~DocumentSnapshot()
{
    if (m_watching)
        RecordStoreWatcher::set(m_previousWatcher);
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
    if (!m_taken.insert(record).second)
        return;
    record->registerObserver(this);
    m_records.push_back({ record, *record, false, {}, {} });
}

void DocumentSnapshot::watch()
{
    if (m_watching)
        return;
    m_previousWatcher = RecordStoreWatcher::set(this);
    m_watching = true;
}

DocumentSnapshot::RecordState *DocumentSnapshot::find(Record *record)
{
    const size_t count = m_records.size();
    for (size_t step = 0; step < count; ++step) {
        const size_t i = (m_cursor + step) % count;
        if (m_records[i].record == record) {
            m_cursor = i;
            return &m_records[i];
        }
    }
    return nullptr;
}

void DocumentSnapshot::aboutToStore(Record *record)
{
    m_storing = nullptr;
    RecordState *taken = find(record);
    if (!taken || taken->written)
        return;
    QMap<QString, QVariant> &kept = storedValues(taken->state);
    // Values changed in another way since they were taken are no longer the record's map:
    // they stay kept whole.
    if (!storedValues(*record).isSharedWith(kept))
        return;
    const QMap<QString, QVariant> &changes = pendingChanges(*record);
    taken->replaced.reserve(changes.size());
    for (auto it = changes.keyBegin(); it != changes.keyEnd(); ++it) {
        const auto old = kept.constFind(*it);
        const bool stored = old != kept.constEnd();
        taken->replaced.push_back({ *it, stored, stored ? old.value() : QVariant() });
    }
    kept = QMap<QString, QVariant>();
    m_storing = taken;
}

void DocumentSnapshot::stored(Record *record)
{
    RecordState *taken = m_storing;
    m_storing = nullptr;
    if (!taken || taken->record != record)
        return;
    taken->afterWrite = storedValues(*record);
    taken->written = true;
}

void DocumentSnapshot::restore()
{
    for (RecordState &taken : m_records) {
        if (taken.written) {
            QMap<QString, QVariant> values = taken.afterWrite;
            for (const Replaced &old : taken.replaced) {
                if (old.stored)
                    values.insert(old.key, old.value);
                else
                    values.remove(old.key);
            }
            storedValues(taken.state) = values;
            taken.written = false;
            taken.afterWrite = QMap<QString, QVariant>();
            taken.replaced.clear();
        }
        *taken.record = taken.state;
    }
    for (const auto &model : m_models)
        model();
}

#pragma once

#include "db/record.h"
#include "db/synctabletemplate.h"

#include <QList>
#include <QMap>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

/// What a document save may change in memory, taken before the save so that a failed
/// save can put it all back: each record's stored values, pending changes and save
/// state (a new row gets its id back to none, pending changes stay pending), and each
/// child model's id map and pending lists. While the snapshot lives it holds every
/// record it took, so none is freed under it (a model frees the rows its pending
/// deletions wrote). On the saving thread, for the length of one save.
///
/// A record's stored values are kept as the record's own map, shared. While the snapshot
/// watches the thread's writes, a record's first write of the save trades that share for
/// the values the write replaces and a share of the values right after it: the record then
/// changes its map in place instead of copying it, and a restore still puts back exactly
/// the values taken.
class DocumentSnapshot : public RecordStoreWatcher
{
public:
    DocumentSnapshot() = default;
    ~DocumentSnapshot() override;
    DocumentSnapshot(const DocumentSnapshot &) = delete;
    DocumentSnapshot &operator=(const DocumentSnapshot &) = delete;

    /// Takes `record` (null is skipped; a record taken twice is kept once).
    void take(Record *record);
    /// Takes the model's rows, its pending lists and its id map.
    template <class T>
    void take(SyncTableTemplate<T> *model);

    /// Watches the calling thread's record writes until the snapshot goes (call once the
    /// records are taken).
    void watch();

    /// Puts every record and model back as it was taken.
    void restore();

private:
    struct Replaced
    {
        QString key;
        bool stored;
        QVariant value;
    };
    struct RecordState
    {
        Record *record;
        Record state;
        /// After the record's first write in the save: its stored values right after that
        /// write and, in `replaced`, what they were before it (`state` then holds none).
        bool written = false;
        QMap<QString, QVariant> afterWrite;
        std::vector<Replaced> replaced;
    };

    void aboutToStore(Record *record) override;
    void stored(Record *record) override;
    RecordState *find(Record *record);

    std::vector<RecordState> m_records;
    /// The records of `m_records`, to tell at once whether one is taken.
    std::unordered_set<const Record *> m_taken;
    std::vector<std::function<void()>> m_models;
    /// Where the last record looked for was: records are mostly written in the order taken.
    size_t m_cursor = 0;
    RecordState *m_storing = nullptr;
    bool m_watching = false;
    RecordStoreWatcher *m_previousWatcher = nullptr;
};

template <class T>
void DocumentSnapshot::take(SyncTableTemplate<T> *model)
{
    if (!model)
        return;
    // Room for the rows at once: a state moved to a larger block is copied whole.
    const size_t needed = m_records.size() + size_t(model->rows.size() + model->deleteList.size());
    if (needed > m_records.capacity())
        m_records.reserve(std::max(needed, 2 * m_records.capacity()));
    for (Record *record : qAsConst(model->rows))
        take(record);
    for (const QList<Record *> *list : { &model->updateList, &model->deleteList, &model->insertList }) {
        for (Record *record : *list)
            take(record);
    }
    m_models.push_back([model, map = model->map, updates = model->updateList, deletes = model->deleteList,
                        inserts = model->insertList, errors = model->errorCount] {
        model->map = map;
        model->updateList = updates;
        model->deleteList = deletes;
        model->insertList = inserts;
        model->errorCount = errors;
    });
}

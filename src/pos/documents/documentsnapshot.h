#pragma once

#include "db/record.h"
#include "db/synctabletemplate.h"

#include <QList>
#include <QMap>

#include <functional>
#include <vector>

/// What a document save may change in memory, taken before the save so that a failed
/// save can put it all back: each record's stored values, pending changes and save
/// state (a new row gets its id back to none, pending changes stay pending), and each
/// child model's id map and pending lists. While the snapshot lives it holds every
/// record it took, so none is freed under it (a model frees the rows its pending
/// deletions wrote). On the saving thread, for the length of one save.
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    ~DocumentSnapshot();
    DocumentSnapshot(const DocumentSnapshot &) = delete;
    DocumentSnapshot &operator=(const DocumentSnapshot &) = delete;

    /// Takes `record` (null is skipped; a record taken twice is kept once).
    void take(Record *record);
    /// Takes the model's rows, its pending lists and its id map.
    template <class T>
    void take(SyncTableTemplate<T> *model);

    /// Puts every record and model back as it was taken.
    void restore();

private:
    struct RecordState
    {
        Record *record;
        Record state;
    };
    std::vector<RecordState> m_records;
    std::vector<std::function<void()>> m_models;
};

template <class T>
void DocumentSnapshot::take(SyncTableTemplate<T> *model)
{
    if (!model)
        return;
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

/*
 * Finds the first record whose field equals a text, through a hash built only when a search needs
 * it. Model signals call `invalidate`, and the edit counter reveals changes made directly on
 * records; `find` checks both before it looks anything up.
 */
#include "trade/catalogue/recordfieldindex.h"

#include "db/record.h"

#include <QAbstractItemModel>

RecordFieldIndex::RecordFieldIndex(QAbstractItemModel *model, const QList<Record *> &rows, const QString &field,
                                   const QAtomicInt &edits, bool skipNull)
    : QObject(model)
    , m_rows(rows)
    , m_field(field)
    , m_edits(edits)
    , m_skipNull(skipNull)
{
    connect(model, &QAbstractItemModel::modelReset, this, &RecordFieldIndex::invalidate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecordFieldIndex::invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordFieldIndex::invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, &RecordFieldIndex::invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RecordFieldIndex::invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &RecordFieldIndex::invalidate);
}

void RecordFieldIndex::rebuild()
{
    // Read before the rows: an edit counted during the rebuild leaves this value behind the
    // counter, so the next search rebuilds again.
    m_seenEdits = m_edits.loadAcquire();
    m_first.clear();
    m_first.reserve(m_rows.size());
    for (Record *row : m_rows) {
        const QVariant value = row->value(m_field);
        if (m_skipNull && value.isNull())
            continue;
        // The first row in model order keeps the entry.
        Record *&first = m_first[value.toString()];
        // The lookup above creates a null entry for a new text, so null means that no earlier row
        // has it.
        if (!first)
            first = row;
    }
    m_valid = true;
}

Record *RecordFieldIndex::find(const QString &text)
{
    if (!m_valid || m_seenEdits != m_edits.loadAcquire())
        rebuild();
    Record *found = m_first.value(text);
    // A change the model did not announce (a reverted edit) shows as a stale entry.
    if (found && found->value(m_field).toString() != text) {
        rebuild();
        // One retry is enough, as the rebuild has just read the current field of each row.
        found = m_first.value(text);
    }
    return found;
}

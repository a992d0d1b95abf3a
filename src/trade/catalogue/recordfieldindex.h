#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;
class Record;

/// Finds the first row, in the model's order, whose `field` reads as a given text, through
/// a hash instead of a scan of every row. The hash is built at the first lookup and again
/// after any change of the model's rows (reset, rows inserted, removed or moved, layout or
/// data changed) and after an edit of the indexed field of a held record, which the record
/// class counts in `edits`. A child of the model, on its thread (the GUI thread).
class RecordFieldIndex : public QObject
{
    Q_OBJECT

public:
    /// `rows` is the model's own row list, read at each rebuild. With `skipNull` a null
    /// value is in no entry; otherwise it reads as the empty text.
    RecordFieldIndex(QAbstractItemModel *model, const QList<Record *> &rows, const QString &field,
                     const QAtomicInt &edits, bool skipNull);

    /// The first row whose field equals `text` exactly; null when none does.
    Record *find(const QString &text);

public slots:
    void invalidate() { m_valid = false; }

private:
    void rebuild();

    const QList<Record *> &m_rows;
    QString m_field;
    const QAtomicInt &m_edits;
    bool m_skipNull = false;
    bool m_valid = false;
    int m_seenEdits = 0;
    QHash<QString, Record *> m_first;
};

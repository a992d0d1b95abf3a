#pragma once

#include "db/observable.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>

#include <functional>
#include <vector>

class Job;
class QSqlDatabase;
class Record;

template <class T>
class SyncTableTemplate;

namespace SyncTable {
/// How many rows a handed-over merge writes into an SQLite file before the merging thread
/// checkpoints the log: about what SQLite's own limit of 1000 pages takes of catalogue rows
/// and their indexes. Once a slice, the two disk syncs of each copy made the clone of a
/// whole catalogue a third slower.
constexpr int kCheckpointRows = 8000;
/// How often, at most, a handed-over merge has the allocator merge the blocks freed.
constexpr int kTidyMilliseconds = 100;
/// Has the C library's allocator merge the small blocks freed since (glibc: `malloc_trim`),
/// on the calling thread; nothing elsewhere.
void tidyAllocator();
/// The columns `record` is about to insert, as one text: records with the same text can
/// share one prepared INSERT, records with different texts cannot.
QString insertColumnsKey(const Record *record);
/// Unregisters `holder` from `record` and deletes the record when nobody else holds it.
void release(Record *record, void *holder);

/// How much one slice of a merge may do: at most `rows` records and no longer than
/// `milliseconds`, whichever ends first. An unbounded budget never runs out.
class SliceBudget
{
public:
    static SliceBudget unbounded() { return SliceBudget(0, 0); }
    SliceBudget(int rows, int milliseconds);
    /// True when the slice is over; otherwise counts one more record against it.
    bool spent();

private:
    int m_rows = 0;
    int m_done = 0;
    qint64 m_nanoseconds = 0;
    QElapsedTimer m_clock;
};
} // namespace SyncTable

/// The part of a table model that does not depend on its record class: the rows, kept by
/// id in `map` and in display order in `rows`, taking them out and deleting them, and the
/// merge of records built from server rows (`mergeMap`), which compares them with the held
/// ones by id, writes the differences (one transaction a slice) and shows the result.
/// `SyncTableTemplate<T>` derives from it and gives it the one thing of the record class a
/// merge needs: copies of held records, for a merge that writes on another thread.
///
/// Threads: models and their records live on the GUI thread and change only there. A
/// merge called on another thread (a server reply on a pool thread) is handed over to the
/// model's thread and the caller waits for it (`handedOver`), so the error count and rows
/// it reads afterwards are the merge's; `mergeMap` applies that rule itself in every
/// build, and a model whose `update` does more than merge applies it at its start. The
/// model's own thread must keep its event loop running while others merge. Database work
/// runs on the connection of the thread that does it.
///
/// A merge handed over runs in slices (`mergeSliceRows`, `mergeSliceMilliseconds`), and the
/// model's thread turns its event loop between them, so a clone of a whole catalogue does
/// not freeze the screen. While it compares and writes, a reader sees the rows held before,
/// unchanged (a row deleted from the table keeps its values until it leaves the rows);
/// then the rows become the merged ones slice by slice, each change announced with its row
/// signals (rows removed, rows inserted, a row's data changed when the merged record takes
/// its place), so views follow without a reset over the whole table. The writes of such a
/// merge (one transaction a slice) run on the merging thread, on its own connection, while
/// the model's thread turns its event loop: the received records are no rows yet, and the
/// held rows to delete are deleted through copies, so the screen never waits for a commit's
/// disk sync. The merging thread also checkpoints the SQLite log, and the model's
/// connection leaves it alone meanwhile. Where another thread's connection would reach
/// another database (SQLite in memory) or a record class cannot be copied, the writes stay
/// on the model's thread, in slices. A merge called on the model's own thread runs in one
/// go and ends in one reset.
class SliceMergeModel : public SyncTableModel
{
public:
    explicit SliceMergeModel(QObject *parent = nullptr);
    ~SliceMergeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Merges server rows into the model; models that take server data override it.
    virtual void update(QJsonArray data, bool replace);
    /// Makes `records` the model's rows; records held before and absent from `records`
    /// are released.
    void setMap(QMap<int, Record *> records);
    /// Takes the row out of the model without touching the database.
    void removeId(int id);
    /// Takes `record`'s row out of the model without touching the database; also a record
    /// not saved yet, which shares id 0 with every other unsaved row.
    void removeRecord(Record *record);
    /// Deletes the row from the database and then from the model.
    bool deleteId(int id);
    void deleteAll();
    /// Takes `record`'s row out of the model now and leaves its stored row to the pending
    /// deletions, which the owner's next save writes in its own transaction (a failed save
    /// keeps them pending); a row never stored is let go at once.
    void deleteOnSave(Record *record);
    /// `deleteOnSave` for every row.
    void deleteAllOnSave();
    /// Lets go of the pending deletions without writing them (the rows became a copy's).
    void forgetPendingDeletes();
    /// Empties the model; virtual, so a model's own indexes go with the rows whichever
    /// way it is called.
    virtual void clear();
    /// The smallest and the largest id a model's own load has met; here they only start
    /// at 0.
    int minId = 0;
    int maxId = 0;
    bool readOnly = false;
    /// The record the model belongs to (a document for its lines), or null.
    Record *owner = nullptr;

    /// Merges `incoming`, records freshly built by id, into the model and the table.
    /// `replace` true: `incoming` is the whole table, held rows missing from it are deleted.
    void mergeMap(QMap<int, Record *> incoming, bool replace);
    /// Writes the pending update, delete and insert lists; `errorCount` gets the failures.
    void dbSaveErrorCount();

    int errorCount = 0;
    QMap<int, Record *> saveMap;
    QList<Record *> updateList;
    QList<Record *> deleteList;
    QList<Record *> insertList;
    /// Progress and failures of the current merge; set by the caller around `update`.
    Job *job = nullptr;
    /// The most records one slice of a handed-over merge compares, writes or lets go; 0
    /// runs a handed-over merge in one piece.
    int mergeSliceRows = 2000;
    /// The longest one slice of a handed-over merge runs before the event loop turns.
    int mergeSliceMilliseconds = 20;
    QMap<int, Record *> map;
    QList<Record *> rows;

protected:
    /// The one rule for calls from other threads. On the model's own thread: false, and the
    /// caller does the work itself. On another thread: `work` runs on the model's thread
    /// while the caller waits, then true.
    bool handedOver(const std::function<void()> &work);
    /// The statement that reads the followed table's row `id` as the model's load reads its
    /// rows: a model that loads a part of its table (by type, by the installation's mask)
    /// gives its own condition, so that a row edited out of the part leaves the model.
    virtual QString editedRowSelect(int id) const;
    /// Whether the record class can be copied (a record that is a QObject, a document,
    /// cannot).
    virtual bool recordsCopyable() const = 0;
    /// A new copy of `record`, of the record class; only when `recordsCopyable`.
    virtual Record *copyRecord(const Record *record) const = 0;

private:
    template <class>
    friend class SyncTableTemplate;

    struct WriteRun;
    struct MergeRun;
    /// One slice of `run`; true when the merge has ended.
    bool mergeSlice(MergeRun &run, SyncTable::SliceBudget budget);
    /// Before a handed-over merge's first write: the model's SQLite connection stops
    /// checkpointing its log by itself; `letGoOfLog` puts that back.
    void holdLog(MergeRun &run);
    /// One slice of the merge's writes; true when they are done.
    bool writeMergedSlice(MergeRun &run, SyncTable::SliceBudget &budget);
    void letGoOfLog(MergeRun &run);
    /// True when the rows are in strictly ascending id, none without one.
    bool inIdOrder() const;
    /// Points the persistent indexes of rows `first` to `last` at their rows' records.
    void repoint(int first, int last);
    /// Turns the rows into the merged ones as far as `budget` reaches, with the row
    /// signals of each change (rows out, rows in, a row's record replaced); true when done.
    bool showSlice(MergeRun &run, SyncTable::SliceBudget &budget);
    void beginShowing(MergeRun &run);
    /// Gathers the records that may leave after a shown merge; true when done.
    bool collectSlice(MergeRun &run, SyncTable::SliceBudget &budget);
    bool compareSlice(MergeRun &run, SyncTable::SliceBudget &budget);
    void sortMissing(MergeRun &run);
    /// The write passes of `dbSaveErrorCount`, as far as `budget` reaches; true when all
    /// three are done.
    bool writeSlice(WriteRun &run, SyncTable::SliceBudget &budget);
    /// The writes of one slice, each record by its own statements.
    bool writeRows(WriteRun &run, SyncTable::SliceBudget &budget);
    /// Opens the slice's transaction on `db`; false when it cannot (the connection is in
    /// a transaction of its own already, which the slice then writes in).
    bool beginSlice(const QSqlDatabase &db);
    /// Notes, inside a slice's transaction, `record` taken off `list` for its write.
    static void takenInSlice(WriteRun &run, Record *record, QList<Record *> &list);
    /// Enters the written `record` in `saveMap`, noted inside a slice's transaction.
    void saveInSlice(WriteRun &run, Record *record);
    /// After the writes, on the model's thread: the failed records' rows keep their held
    /// records, and the error count is set.
    void settleWrites(WriteRun &run);
    /// Points `run` at the model's own pending lists and `saveMap`.
    void ownLists(WriteRun &run);
    /// Ends a merge that is between its slices, on the model's thread.
    void finishPendingMerge();
    /// Whether a merge handed over from another thread writes there, on that thread's own
    /// connection, instead of on the model's: when that connection reaches the same
    /// database and the held records to delete can be copied for it.
    bool writesOnMergingThread() const;
    /// Copies, as far as `budget` reaches, the held records to delete for the merging
    /// thread; then hands it the pending lists. True when handed.
    bool handWritesSlice(MergeRun &run, SyncTable::SliceBudget &budget);
    /// Back on the model's thread after the merging thread wrote: the lists and map return
    /// to the model, and the writes are settled.
    void takeWritesBack(MergeRun &run);
    void releaseRows();
    /// Lets go of the pending lists of a merge that did not finish.
    void releasePending();
    void install(const QMap<int, Record *> &records);
    /// Releases, once each, the records of `candidates` that are no rows of the model.
    void releaseAllBut(const QList<Record *> &candidates);
    /// The records of `candidates`, once each, that are no rows of the model.
    std::vector<Record *> leavingOf(const QList<Record *> &candidates) const;
    void release(Record *record)
    {
        // Between the slices of a merge the merge still compares with the held records:
        // they go with the others after the reset.
        if (m_run)
            m_leftDuringMerge.append(record);
        else
            SyncTable::release(record, this);
    }
    template <class Write, class OnFailure>
    bool writePass(QList<Record *> &list, Job *progress, int &failures, SyncTable::SliceBudget &budget,
                   const bool &stop, Write write, OnFailure onFailure);

    /// While a merge runs, records leaving the model are released only after the reset,
    /// so that no row a view may still read is freed before.
    bool m_merging = false;
    /// The merge between its slices, or null.
    MergeRun *m_run = nullptr;
    QList<Record *> m_leftDuringMerge;
    QMutex m_mergeLock;
};

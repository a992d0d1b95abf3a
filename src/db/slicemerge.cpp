#include "db/slicemerge.h"

#include "core/job.h"
#include "db/baza.h"
#include "db/record.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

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

SliceMergeModel::SliceMergeModel(QObject *parent)
    : SyncTableModel(parent)
{
    // A record that is also a QObject (a document) answers the cast with its record part.
    if (parent)
        owner = static_cast<Record *>(parent->qt_metacast("Record"));
}

SliceMergeModel::~SliceMergeModel()
{
    // Without the removal signals: by now the subclass part of the model is gone, and so is
    // a parent document that listens to its rows, so a slot reached from here would run on
    // a destroyed object. Views learn of the end from `destroyed`.
    owner = nullptr;
    releasePending();
    releaseRows();
}

QModelIndex SliceMergeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid())
        return QModelIndex();
    if (row < 0 || row >= rows.size() || column < 0 || column >= columnCount(QModelIndex()))
        return QModelIndex();
    // The internal pointer is the row's Record part.
    return createIndex(row, column, rows.at(row));
}

QModelIndex SliceMergeModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int SliceMergeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

Qt::ItemFlags SliceMergeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    if (readOnly || (owner && owner->readOnly()))
        return QAbstractTableModel::flags(index);
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void SliceMergeModel::update(QJsonArray, bool)
{
}

QString SliceMergeModel::editedRowSelect(int id) const
{
    return QStringLiteral("SELECT * FROM %1 WHERE id = %2").arg(editedTable(), QString::number(id));
}

void SliceMergeModel::setMap(QMap<int, Record *> records)
{
    // The records the model held before are let go, or they would outlive every holder;
    // deletions still pending belonged to the rows held before and go with them.
    const QList<Record *> before = rows + map.values() + deleteList;
    deleteList.clear();
    install(records);
    releaseAllBut(before);
}

void SliceMergeModel::removeId(int id)
{
    qDebug() << objectName() << "Remove row from model";
    Record *record = map.value(id);
    if (!record) {
        qCritical() << "ID nije pronadjen za brisanje " << id;
        return;
    }
    const int row = rows.indexOf(record);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        rows.removeAt(row);
        map.remove(id);
        endRemoveRows();
    } else {
        map.remove(id);
    }
    release(record);
}

void SliceMergeModel::removeRecord(Record *record)
{
    const int row = rows.indexOf(record);
    if (!record || row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    for (auto held = map.begin(); held != map.end();) {
        if (held.value() == record)
            held = map.erase(held);
        else
            ++held;
    }
    endRemoveRows();
    release(record);
}

bool SliceMergeModel::deleteId(int id)
{
    qDebug() << objectName() << "Delete row from model";
    Record *record = map.value(id);
    if (!record) {
        qCritical() << "ID nije pronadjen za brisanje " << id;
        return false;
    }
    const int row = rows.indexOf(record);
    if (row < 0 || !record->dbDelete())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    map.remove(id);
    endRemoveRows();
    release(record);
    return true;
}

void SliceMergeModel::deleteAll()
{
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    QSet<Record *> done;
    while (!rows.isEmpty()) {
        Record *record = rows.takeFirst();
        if (done.contains(record))
            continue;
        done.insert(record);
        // The id goes with the stored values when the row is deleted.
        const int id = record->id();
        if (map.value(id) == record)
            map.remove(id);
        record->dbDelete();
        release(record);
    }
    endRemoveRows();
}

void SliceMergeModel::deleteOnSave(Record *record)
{
    const int row = rows.indexOf(record);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
    // A record listed twice leaves with its last row.
    if (rows.contains(record))
        return;
    const int id = record->id();
    if (map.value(id) == record)
        map.remove(id);
    // Still observed while pending: the record lives until its delete is written.
    if (record->saveState() == Record::New)
        release(record);
    else if (!deleteList.contains(record))
        deleteList.append(record);
}

void SliceMergeModel::deleteAllOnSave()
{
    while (!rows.isEmpty())
        deleteOnSave(rows.last());
}

void SliceMergeModel::forgetPendingDeletes()
{
    while (!deleteList.isEmpty())
        release(deleteList.takeFirst());
}

void SliceMergeModel::releaseRows()
{
    QSet<Record *> done;
    while (!rows.isEmpty()) {
        Record *record = rows.takeFirst();
        if (!done.contains(record)) {
            done.insert(record);
            release(record);
        }
    }
    map.clear();
}

void SliceMergeModel::releasePending()
{
    forgetPendingDeletes();
    updateList.clear();
    insertList.clear();
}

void SliceMergeModel::clear()
{
    releasePending();
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    releaseRows();
    endRemoveRows();
}

void SliceMergeModel::install(const QMap<int, Record *> &records)
{
    qDebug() << objectName() << "Model Reset, oldSize/newsize" << map.size() << records.size();
    beginResetModel();
    map = records;
    rows = map.values();
    for (Record *record : qAsConst(rows))
        record->registerObserver(this);
    endResetModel();
}

void SliceMergeModel::releaseAllBut(const QList<Record *> &candidates)
{
    for (Record *record : leavingOf(candidates))
        release(record);
}

std::vector<Record *> SliceMergeModel::leavingOf(const QList<Record *> &candidates) const
{
    // Sorted pointer arrays rather than a hash: a merge passes every row twice.
    const std::less<Record *> before;
    std::vector<Record *> kept(rows.cbegin(), rows.cend());
    std::sort(kept.begin(), kept.end(), before);
    std::vector<Record *> leaving(candidates.cbegin(), candidates.cend());
    std::sort(leaving.begin(), leaving.end(), before);
    leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
    leaving.erase(
        std::remove_if(leaving.begin(), leaving.end(),
                       [&](Record *record) { return std::binary_search(kept.cbegin(), kept.cend(), record, before); }),
        leaving.end());
    return leaving;
}

bool SliceMergeModel::handedOver(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    return true;
}

struct SliceMergeModel::WriteRun
{
    enum Pass { Begin, Updates, Deletes, Inserts, Written };
    Pass pass = Begin;
    Job *job = nullptr;
    /// The lists written and the map the written records go into: the model's own, or a
    /// handed-over merge's while another thread writes them.
    QList<Record *> *updates = nullptr;
    QList<Record *> *deletes = nullptr;
    QList<Record *> *inserts = nullptr;
    QMap<int, Record *> *saved = nullptr;
    /// Written on another thread than the model's: the deletes are copies of the held
    /// records, which readers go on seeing untouched, and nothing is let go there.
    bool elsewhere = false;
    bool nothingPending() const { return updates->isEmpty() && deletes->isEmpty() && inserts->isEmpty(); }
    int pending() const { return updates->size() + deletes->size() + inserts->size(); }
    /// Readers look at the model between slices: a held row deleted from the table keeps
    /// showing its values until the reset takes it out.
    bool keepShown = false;
    QSqlDatabase connection;
    int passFailures = 0;
    int total = 0;
    /// One prepared statement per set of columns: a statement prepared for other columns
    /// would leave a column out, or write the previous record's value into it.
    QHash<QString, std::shared_ptr<SqlQuery>> statements;
    /// A merge's slices write in one transaction each; the pending writes of an owner's
    /// save (`dbSaveErrorCount`) go row by row, inside the owner's transaction.
    bool transactional = false;
    /// What a slice in its transaction changed, so that a slice rolled back can be put
    /// back and written again row by row: each record as it was before its write, with the
    /// list it was taken from, and each entry of `saveMap` it set, with the one it replaced.
    struct Taken
    {
        Record *record;
        Record was;
        QList<Record *> *list;
    };
    struct SliceChanges
    {
        std::vector<Taken> taken;
        std::vector<std::pair<int, Record *>> saved;
    };
    SliceChanges *changes = nullptr;
    bool failedInSlice = false;
};

struct SliceMergeModel::MergeRun
{
    enum Step { Start, Compare, Write, HandWrites, WriteElsewhere, TakeWrites, Show, Collect, Install, Release, Done };
    /// Changed by the merging thread too, while it writes.
    std::atomic<Step> step { Start };
    QMap<int, Record *> incoming;
    bool replace = false;
    bool sliced = false;
    Job *job = nullptr;
    QList<Record *> candidates;
    /// The model's map when the merge began: what the incoming records are compared with.
    QMap<int, Record *> held;
    typename QMap<int, Record *>::const_iterator next;
    typename QMap<int, Record *>::const_iterator heldNext;
    QList<QPair<int, Record *>> missing;
    WriteRun write;
    /// The writes go on an SQLite file with its write-ahead log: then the calling thread checkpoints its log when
    /// `kCheckpointRows` more rows are written (`unlogged`) and after the last write, and the
    /// model's connection gets its automatic checkpoint back when they are done (-1: none
    /// to put back).
    bool logHeld = false;
    bool sqlite = false;
    bool checkpointDue = false;
    int unlogged = 0;
    int autoCheckpoint = -1;
    /// The walk that shows the merged rows: the map it makes the model's, its place in it,
    /// and the last id shown.
    bool showing = false;
    QMap<int, Record *> shown;
    typename QMap<int, Record *>::const_iterator showNext;
    int shownUpTo = -1;
    /// Records that left the rows while shown, then every one that may have to be let go.
    std::vector<Record *> out;
    bool collecting = false;
    typename QMap<int, Record *>::const_iterator collectNext;
    std::vector<Record *> leaving;
    size_t released = 0;
    /// The merging thread writes on its own connection (`writesOnMergingThread`), so that
    /// the screen never waits for the disk: the lists and the map it writes are taken from
    /// the model meanwhile, and it deletes copies of the held records, which readers go on
    /// seeing. `handLock` and `handedBack` let the model's thread wait for the writes when
    /// it must finish the merge itself.
    bool elsewhere = false;
    QList<Record *> updates;
    QList<Record *> deletes;
    QList<Record *> inserts;
    QMap<int, Record *> saved;
    std::vector<std::unique_ptr<Record>> copies;
    QList<Record *> deletedHeld;
    QMutex handLock;
    QWaitCondition handedBack;
    /// Since the merging thread last had the allocator merge the blocks freed meanwhile.
    QElapsedTimer sinceTidy;
};

void SliceMergeModel::mergeMap(QMap<int, Record *> incoming, bool replace)
{
    MergeRun run;
    run.incoming = incoming;
    run.replace = replace;
    const bool ownThread = QThread::currentThread() == thread();
    if (ownThread || mergeSliceRows <= 0) {
        auto whole = [this, &run] {
            finishPendingMerge();
            mergeSlice(run, SyncTable::SliceBudget::unbounded());
        };
        if (!handedOver(whole))
            whole();
        return;
    }
    // One handed-over merge at a time per model; the slices run on the model's thread, and
    // its event loop turns between them while this thread waits.
    QMutexLocker serial(&m_mergeLock);
    run.sliced = true;
    run.elsewhere = writesOnMergingThread();
    bool done = false;
    while (!done) {
        if (run.step == MergeRun::WriteElsewhere) {
            // The writes, one transaction a slice, on this thread's connection.
            SyncTable::SliceBudget budget(mergeSliceRows, mergeSliceMilliseconds);
            if (writeMergedSlice(run, budget)) {
                QMutexLocker handing(&run.handLock);
                run.step = MergeRun::TakeWrites;
                run.handedBack.wakeAll();
            }
        } else {
            QMetaObject::invokeMethod(
                this, [&] { done = mergeSlice(run, SyncTable::SliceBudget(mergeSliceRows, mergeSliceMilliseconds)); },
                Qt::BlockingQueuedConnection);
        }
        // The model's thread frees the blocks of some hundred thousand records over the
        // slices; the C library's allocator keeps them unmerged until a larger request, which
        // then merges them all at once, wherever it comes: 100 ms and more on the screen
        // after a clone over a whole catalogue. Asked here now and then, it merges a few
        // slices' worth at a time, on this thread.
        if (done || !run.sinceTidy.isValid() || run.sinceTidy.elapsed() >= SyncTable::kTidyMilliseconds) {
            SyncTable::tidyAllocator();
            run.sinceTidy.start();
        }
        // The model's connection leaves its log to this thread: the copy into the file and
        // its disk syncs wait here, not on the screen.
        if (run.checkpointDue) {
            run.checkpointDue = false;
            Baza::checkpointWal(Baza::instance()->threadConnection());
        }
    }
}

bool SliceMergeModel::mergeSlice(MergeRun &run, SyncTable::SliceBudget budget)
{
    for (;;) {
        switch (run.step) {
        case MergeRun::Start:
            finishPendingMerge();
            m_run = &run;
            m_merging = true;
            run.job = job;
            // Whatever the model holds or takes in now and holds no longer at the end is let go.
            run.candidates = rows + run.incoming.values();
            run.held = map;
            saveMap.clear();
            if (run.job)
                run.job->setTotal(run.incoming.size());
            qDebug() << "Uporedjivanje " << run.incoming.size() << "zapisa...";
            run.next = run.incoming.constBegin();
            run.heldNext = run.held.constBegin();
            run.step = MergeRun::Compare;
            break;
        case MergeRun::Compare:
            if (!compareSlice(run, budget))
                return false;
            sortMissing(run);
            // Compared: the rows walked from here on change `map`, which must not be copied
            // whole for that.
            run.held.clear();
            run.write.job = run.job;
            run.write.keepShown = run.sliced;
            run.write.transactional = true;
            ownLists(run.write);
            run.step = run.elsewhere && !run.write.nothingPending() ? MergeRun::HandWrites : MergeRun::Write;
            break;
        case MergeRun::HandWrites:
            // Finished on this thread after all (`finishPendingMerge`): written here too.
            if (!run.elsewhere) {
                run.step = MergeRun::Write;
                break;
            }
            if (!run.logHeld)
                holdLog(run);
            if (!handWritesSlice(run, budget))
                return false;
            run.step = MergeRun::WriteElsewhere;
            return false;
        case MergeRun::WriteElsewhere: {
            // Only when this thread must finish the merge itself: the merging thread is
            // writing, and needs nothing of this one until it is done.
            QMutexLocker waiting(&run.handLock);
            while (run.step == MergeRun::WriteElsewhere)
                run.handedBack.wait(&run.handLock);
            break;
        }
        case MergeRun::TakeWrites:
            takeWritesBack(run);
            letGoOfLog(run);
            run.step = MergeRun::Show;
            break;
        case MergeRun::Write:
            if (run.sliced && !run.logHeld)
                holdLog(run);
            if (!writeMergedSlice(run, budget))
                return false;
            letGoOfLog(run);
            // A merge handed over shows its rows slice by slice.
            run.step = run.sliced ? MergeRun::Show : MergeRun::Install;
            // The last slice's commit waits for the disk: what follows comes in a slice of
            // its own.
            if (run.sliced || budget.spent())
                return false;
            break;
        case MergeRun::Show:
            if (!run.showing) {
                // The walk needs the rows in ascending id, as every load and merge leaves
                // them; looking at every row is a slice's work of its own.
                run.step = inIdOrder() ? MergeRun::Show : MergeRun::Install;
                run.showing = run.step == MergeRun::Show;
                if (run.showing)
                    beginShowing(run);
                return false;
            }
            if (!showSlice(run, budget))
                return false;
            run.step = MergeRun::Collect;
            break;
        case MergeRun::Collect:
            if (!collectSlice(run, budget))
                return false;
            m_merging = false;
            m_run = nullptr;
            run.step = MergeRun::Release;
            break;
        case MergeRun::Install: {
            // Rows a reader's own action changed between the slices are candidates as well.
            const QList<Record *> leaving = run.candidates + rows + m_leftDuringMerge;
            m_leftDuringMerge.clear();
            install(saveMap);
            m_merging = false;
            m_run = nullptr;
            // Replaced local records, failed incoming ones, deleted rows and rows added without
            // an id have left the model; a record another holder still observes stays alive.
            run.leaving = leavingOf(leaving);
            run.step = MergeRun::Release;
            break;
        }
        case MergeRun::Release:
            while (run.released < run.leaving.size()) {
                if (budget.spent())
                    return false;
                Record *record = run.leaving[run.released++];
                // Taken in again between the slices: a row, not to be let go.
                if (map.value(record->id()) != record)
                    release(record);
            }
            run.step = MergeRun::Done;
            break;
        case MergeRun::Done: return true;
        }
    }
}

bool SliceMergeModel::writeMergedSlice(MergeRun &run, SyncTable::SliceBudget &budget)
{
    const int pending = run.write.pending();
    const bool done = writeSlice(run.write, budget);
    run.unlogged += pending - (done ? 0 : run.write.pending());
    if (run.sqlite && (done || run.unlogged >= SyncTable::kCheckpointRows)) {
        run.checkpointDue = true;
        run.unlogged = 0;
    }
    return done;
}

void SliceMergeModel::holdLog(MergeRun &run)
{
    run.logHeld = true;
    if (run.write.nothingPending())
        return;
    // SQLite copies its write-ahead log into the file at the commit that finds the log past
    // its limit, on the committing connection: the GUI thread's, which would then wait for
    // the copy and its disk syncs. The merging thread copies it between the slices instead.
    run.autoCheckpoint = Baza::setWalAutoCheckpoint(Baza::instance()->threadConnection(), 0);
    run.sqlite = run.autoCheckpoint >= 0;
}

void SliceMergeModel::ownLists(WriteRun &run)
{
    run.updates = &updateList;
    run.deletes = &deleteList;
    run.inserts = &insertList;
    run.saved = &saveMap;
}

bool SliceMergeModel::writesOnMergingThread() const
{
    // A record class that is a QObject (a document) cannot be copied for its delete.
    return recordsCopyable() && Baza::threadsShareDatabase();
}

bool SliceMergeModel::handWritesSlice(MergeRun &run, SyncTable::SliceBudget &budget)
{
    if (recordsCopyable()) {
        while (run.copies.size() < size_t(deleteList.size())) {
            if (budget.spent())
                return false;
            run.copies.emplace_back(copyRecord(deleteList.at(int(run.copies.size()))));
        }
    }
    run.updates.swap(updateList);
    run.inserts.swap(insertList);
    run.saved.swap(saveMap);
    run.deletedHeld.swap(deleteList);
    for (const auto &copy : run.copies)
        run.deletes.append(copy.get());
    run.write.updates = &run.updates;
    run.write.deletes = &run.deletes;
    run.write.inserts = &run.inserts;
    run.write.saved = &run.saved;
    run.write.keepShown = false;
    run.write.elsewhere = true;
    return true;
}

void SliceMergeModel::takeWritesBack(MergeRun &run)
{
    settleWrites(run.write);
    saveMap.swap(run.saved);
    run.saved.clear();
    ownLists(run.write);
    run.write.elsewhere = false;
    run.copies.clear();
    // The held records deleted are let go with the others that left; a failed delete kept
    // its row, and a row is not let go.
    m_leftDuringMerge.append(run.deletedHeld);
    run.deletedHeld.clear();
}

void SliceMergeModel::finishPendingMerge()
{
    // A merge still between its slices ends first: the work lists are the model's. Unless
    // the merging thread writes already, it waits for its next slice: the writes are done here.
    while (m_run) {
        if (m_run->step != MergeRun::WriteElsewhere && m_run->step != MergeRun::TakeWrites)
            m_run->elsewhere = false;
        mergeSlice(*m_run, SyncTable::SliceBudget::unbounded());
    }
}

void SliceMergeModel::letGoOfLog(MergeRun &run)
{
    if (run.autoCheckpoint >= 0)
        Baza::setWalAutoCheckpoint(Baza::instance()->threadConnection(), run.autoCheckpoint);
    run.autoCheckpoint = -1;
}

bool SliceMergeModel::inIdOrder() const
{
    // The rows are the map's values in its order: reading each row's id would cost a
    // lookup by name a row.
    if (rows.size() != map.size() || (!map.isEmpty() && map.firstKey() <= 0))
        return false;
    auto held = map.constBegin();
    for (const Record *record : rows) {
        if (record != held.value())
            return false;
        ++held;
    }
    return true;
}

void SliceMergeModel::repoint(int first, int last)
{
    // A persistent index (a view's current row) carries the record of its row: it follows
    // the row to the record that took its place.
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex &held : persistent) {
        if (held.row() >= first && held.row() <= last)
            changePersistentIndex(held, createIndex(held.row(), held.column(), rows.at(held.row())));
    }
}

void SliceMergeModel::beginShowing(MergeRun &run)
{
    run.candidates.clear();
    run.shown = saveMap;
    run.showNext = run.shown.constBegin();
}

bool SliceMergeModel::showSlice(MergeRun &run, SyncTable::SliceBudget &budget)
{
    // The rows up to the last id shown are the merged ones; a reader's action between the
    // slices may have added or taken rows before it, so the walk finds its place again.
    int p = int(std::upper_bound(rows.cbegin(), rows.cend(), run.shownUpTo,
                                 [](int id, const Record *record) { return id < record->id(); })
                - rows.cbegin());
    const int lastColumn = columnCount(QModelIndex()) - 1;
    const auto end = run.shown.constEnd();
    while (run.showNext != end || p < rows.size()) {
        if (budget.spent())
            return false;
        const bool rowsLeft = p < rows.size();
        const int heldId = rowsLeft ? rows.at(p)->id() : 0;
        if (rowsLeft && (run.showNext == end || heldId < run.showNext.key())) {
            // Rows the merge took out (deleted, or replaced under no id of theirs).
            const int below = run.showNext == end ? std::numeric_limits<int>::max() : run.showNext.key();
            int q = p + 1;
            while (q < rows.size() && rows.at(q)->id() < below && !budget.spent())
                ++q;
            beginRemoveRows(QModelIndex(), p, q - 1);
            for (int r = p; r < q; ++r) {
                Record *record = rows.at(r);
                if (map.value(record->id()) == record)
                    map.remove(record->id());
                run.out.push_back(record);
            }
            rows.erase(rows.begin() + p, rows.begin() + q);
            endRemoveRows();
            continue;
        }
        if (rowsLeft && heldId == run.showNext.key()) {
            // The same ids: the merged record takes the held one's row.
            int first = -1;
            int last = -1;
            for (;;) {
                Record *held = rows.at(p);
                Record *merged = run.showNext.value();
                if (held != merged) {
                    merged->registerObserver(this);
                    rows[p] = merged;
                    map.insert(run.showNext.key(), merged);
                    run.out.push_back(held);
                    if (first < 0)
                        first = p;
                    last = p;
                }
                run.shownUpTo = run.showNext.key();
                ++p;
                ++run.showNext;
                if (p >= rows.size() || run.showNext == end || rows.at(p)->id() != run.showNext.key() || budget.spent())
                    break;
            }
            if (first >= 0) {
                repoint(first, last);
                if (lastColumn >= 0)
                    emit dataChanged(index(first, 0), index(last, lastColumn));
            }
            continue;
        }
        // Rows new to the model, up to the next held one.
        const int below = rowsLeft ? heldId : std::numeric_limits<int>::max();
        QList<Record *> added;
        do {
            added.append(run.showNext.value());
            run.shownUpTo = run.showNext.key();
            ++run.showNext;
        } while (run.showNext != end && run.showNext.key() < below && !budget.spent());
        beginInsertRows(QModelIndex(), p, p + added.size() - 1);
        for (Record *record : qAsConst(added)) {
            record->registerObserver(this);
            map.insert(record->id(), record);
        }
        if (p == rows.size())
            rows.append(added);
        else
            rows = rows.mid(0, p) + added + rows.mid(p);
        endInsertRows();
        p += added.size();
    }
    // The walk leaves the rows that the merge's map holds, in its order; should a reader's
    // action between the slices have upset that, one reset puts it right.
    bool same = rows.size() == run.shown.size() && map.size() == run.shown.size();
    auto merged = run.shown.constBegin();
    for (int r = 0; same && r < rows.size(); ++r, ++merged)
        same = rows.at(r) == merged.value();
    if (same) {
        map = run.shown;
    } else {
        run.out.insert(run.out.end(), rows.cbegin(), rows.cend());
        install(run.shown);
    }
    return true;
}

bool SliceMergeModel::collectSlice(MergeRun &run, SyncTable::SliceBudget &budget)
{
    // Failed incoming records are no rows; neither are the held ones the walk took out or
    // replaced, nor those a reader let go of between the slices.
    if (!run.collecting) {
        run.collecting = true;
        run.collectNext = run.incoming.constBegin();
    }
    for (; run.collectNext != run.incoming.constEnd(); ++run.collectNext) {
        if (budget.spent())
            return false;
        Record *record = run.collectNext.value();
        if (map.value(record->id()) != record)
            run.out.push_back(record);
    }
    run.out.insert(run.out.end(), m_leftDuringMerge.cbegin(), m_leftDuringMerge.cend());
    m_leftDuringMerge.clear();
    std::sort(run.out.begin(), run.out.end(), std::less<Record *>());
    run.out.erase(std::unique(run.out.begin(), run.out.end()), run.out.end());
    run.leaving.swap(run.out);
    return true;
}

bool SliceMergeModel::compareSlice(MergeRun &run, SyncTable::SliceBudget &budget)
{
    // Both maps are in ascending id: one walk pairs each incoming record with the held one
    // and collects the held ones that `incoming` lacks.
    const auto heldEnd = run.held.constEnd();
    while (run.next != run.incoming.constEnd()) {
        if (budget.spent())
            return false;
        const int id = run.next.key();
        Record *record = run.next.value();
        ++run.next;
        for (; run.heldNext != heldEnd && run.heldNext.key() < id; ++run.heldNext)
            run.missing.append({ run.heldNext.key(), run.heldNext.value() });
        if (run.job)
            run.job->nextTask();
        record->registerObserver(this);
        if (run.heldNext == heldEnd || run.heldNext.key() != id) {
            insertList.append(record);
            continue;
        }
        Record *local = run.heldNext.value();
        ++run.heldNext;
        if (local->checkUpdate(record)) {
            record->setSaveState(Record::Changed);
            updateList.append(record);
        } else {
            record->setSaveState(Record::Saved);
            saveMap.insert(saveMap.constEnd(), id, record);
        }
        record->updateFrom(local);
    }
    for (; run.heldNext != heldEnd; ++run.heldNext)
        run.missing.append({ run.heldNext.key(), run.heldNext.value() });
    return true;
}

void SliceMergeModel::sortMissing(MergeRun &run)
{
    if (run.job)
        run.job->setCompleted(run.job->total() - run.missing.size());
    for (const auto &entry : qAsConst(run.missing)) {
        if (run.job)
            run.job->nextTask();
        if (run.replace)
            deleteList.append(entry.second);
        else
            saveMap.insert(entry.first, entry.second);
    }
    QDebug info = qInfo();
    info << objectName() << "Rezultat uporedjivanja: "
         << "bez izmjene " << saveMap.size();
    if (!insertList.isEmpty() || !updateList.isEmpty() || !deleteList.isEmpty())
        info << ", dodati " << insertList.size() << ", izmijeniti " << updateList.size() << ", obrisati "
             << deleteList.size();
}

template <class Write, class OnFailure>
bool SliceMergeModel::writePass(QList<Record *> &list, Job *progress, int &failures, SyncTable::SliceBudget &budget,
                                const bool &stop, Write write, OnFailure onFailure)
{
    // Every record is tried once; the failed ones end up in the list, in their order. A
    // slice in its transaction stops at its first failure: it is written again row by row.
    while (failures < list.size()) {
        if (stop || budget.spent())
            return false;
        Record *record = list.takeFirst();
        if (progress)
            progress->nextTask();
        if (write(record))
            continue;
        onFailure(record);
        ++failures;
        list.append(record);
    }
    return true;
}

void SliceMergeModel::dbSaveErrorCount()
{
    WriteRun run;
    run.job = job;
    ownLists(run);
    SyncTable::SliceBudget budget = SyncTable::SliceBudget::unbounded();
    writeSlice(run, budget);
}

bool SliceMergeModel::beginSlice(const QSqlDatabase &db)
{
    // MySQL ends a transaction under way when it is asked for a new one: a slice run while
    // the connection is inside another's transaction writes there, row by row.
    if (db.driverName() != QLatin1String("QSQLITE")) {
        SqlQuery open(db);
        if (open.exec(QStringLiteral("SELECT @@in_transaction")) && open.next() && open.value(0).toInt() != 0)
            return false;
    }
    QString error;
    return SqlWrite::begin(db, &error);
}

void SliceMergeModel::takenInSlice(WriteRun &run, Record *record, QList<Record *> &list)
{
    if (run.changes)
        run.changes->taken.push_back({ record, *record, &list });
}

void SliceMergeModel::saveInSlice(WriteRun &run, Record *record)
{
    if (run.changes)
        run.changes->saved.emplace_back(record->id(), run.saved->value(record->id()));
    run.saved->insert(record->id(), record);
}

bool SliceMergeModel::writeSlice(WriteRun &run, SyncTable::SliceBudget &budget)
{
    if (!run.transactional || run.pass == WriteRun::Written || run.nothingPending())
        return writeRows(run, budget);
    // One commit per slice instead of one per row; a slice with a failed row is rolled back
    // and written again row by row, so a bad row costs only itself and the rows of its slice
    // are not left to a transaction the database may have given up on.
    QSqlDatabase db = Baza::instance()->threadConnection();
    if (!beginSlice(db))
        return writeRows(run, budget);
    // The lists and the map are not copied: a copy made whole for every slice costs the
    // size of the table each time.
    const WriteRun start = run;
    const int completed = run.job ? run.job->completed() : 0;
    const SyncTable::SliceBudget budgetAtStart = budget;
    typename WriteRun::SliceChanges changes;
    run.changes = &changes;
    run.failedInSlice = false;
    const bool done = writeRows(run, budget);
    run.changes = nullptr;
    const bool failed = run.failedInSlice;
    if (!failed && db.commit())
        return done;
    SqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    qWarning() << objectName() << "Dio sinhronizacije ponisten zbog greske, upisujem red po red"
               << changes.taken.size();
    for (auto it = changes.saved.rbegin(); it != changes.saved.rend(); ++it) {
        if (it->second)
            run.saved->insert(it->first, it->second);
        else
            run.saved->remove(it->first);
    }
    // A failed record that went back to the end of its list comes off it (one the failure
    // dropped is not there); every record taken goes back to the front, in its order.
    if (failed && !changes.taken.empty()) {
        const auto &last = changes.taken.back();
        if (!last.list->isEmpty() && last.list->last() == last.record)
            last.list->removeLast();
    }
    for (auto it = changes.taken.rbegin(); it != changes.taken.rend(); ++it) {
        static_cast<Record &>(*it->record) = it->was;
        it->list->prepend(it->record);
    }
    run = start;
    run.transactional = false;
    run.failedInSlice = false;
    if (run.job)
        run.job->setCompleted(completed);
    budget = budgetAtStart;
    const bool redone = writeRows(run, budget);
    run.transactional = true;
    return redone;
}

bool SliceMergeModel::writeRows(WriteRun &run, SyncTable::SliceBudget &budget)
{
    Job *progress = run.job;
    if (run.pass == WriteRun::Begin) {
        // Nothing pending (a document line's discount rows mostly): nothing to write, no
        // connection to ask for.
        if (run.nothingPending()) {
            errorCount = 0;
            if (progress) {
                progress->setCompleted(progress->total());
                progress->setErrorCount(0);
            }
            run.pass = WriteRun::Written;
            return true;
        }
        // Each record is written by its own statements: one bad row must not cost the
        // others theirs (a merge's slice around them is rolled back and written again).
        run.connection = Baza::instance()->threadConnection();
        if (progress)
            progress->setCompleted(progress->total() - run.pending());
        run.pass = WriteRun::Updates;
    }

    // A failure inside a slice's transaction is not yet one: the row is written again.
    auto countFailure = [progress, &run](Record *record) {
        if (run.changes) {
            run.failedInSlice = true;
            return;
        }
        if (!progress)
            return;
        progress->setErrorCount(progress->errorCount() + 1);
        progress->setLastError(record->lastError);
    };
    auto passDone = [&run](typename WriteRun::Pass following) {
        run.total += run.passFailures;
        run.passFailures = 0;
        run.pass = following;
    };
    if (run.pass == WriteRun::Updates) {
        const bool done = writePass(
            *run.updates, progress, run.passFailures, budget, run.failedInSlice,
            [this, &run](Record *record) {
                takenInSlice(run, record, *run.updates);
                if (!record->dbUpdate())
                    return false;
                saveInSlice(run, record);
                return true;
            },
            countFailure);
        if (!done)
            return false;
        passDone(WriteRun::Deletes);
    }
    if (run.pass == WriteRun::Deletes) {
        const bool done = writePass(
            *run.deletes, progress, run.passFailures, budget, run.failedInSlice,
            [this, &run](Record *record) {
                takenInSlice(run, record, *run.deletes);
                std::unique_ptr<Record> shown;
                if (run.keepShown)
                    shown.reset(new Record(*record));
                if (!record->dbDelete())
                    return false;
                if (shown)
                    record->updateFrom(shown.get());
                // Inside a merge the record goes after the reset,
                // with the others that left; a copy deleted
                // elsewhere goes when the writes are settled.
                if (!run.elsewhere && !m_merging)
                    release(record);
                return true;
            },
            countFailure);
        if (!done)
            return false;
        passDone(WriteRun::Inserts);
    }
    if (run.pass == WriteRun::Inserts) {
        const bool done = writePass(
            *run.inserts, progress, run.passFailures, budget, run.failedInSlice,
            [this, &run](Record *record) {
                takenInSlice(run, record, *run.inserts);
                std::shared_ptr<SqlQuery> &statement = run.statements[SyncTable::insertColumnsKey(record)];
                if (!statement)
                    statement.reset(record->prepareInsert());
                if (!record->dbInsert(statement.get()))
                    return false;
                if (record->id() != 0)
                    saveInSlice(run, record);
                else
                    qWarning() << objectName() << "Sačuvan zapis nema ID";
                return true;
            },
            [progress, &run](Record *record) {
                if (run.changes) {
                    run.failedInSlice = true;
                    return;
                }
                if (progress)
                    progress->setLastError(record->lastError + QStringLiteral(" id:") + QString::number(record->id()));
            });
        if (!done)
            return false;
        passDone(WriteRun::Written);
        // The statements belong to the writing thread's connection.
        run.statements.clear();
        if (!run.elsewhere)
            settleWrites(run);
    }
    return true;
}

void SliceMergeModel::settleWrites(WriteRun &run)
{
    // A failed update or delete keeps the model's current record of that id; a copy deleted
    // elsewhere gives the held record its error.
    auto keepHeld = [this, &run](QList<Record *> &list, bool copies) {
        while (!list.isEmpty()) {
            Record *record = list.takeFirst();
            const int id = record->id();
            Record *held = map.value(id);
            if (held)
                run.saved->insert(id, held);
            if (copies && held)
                held->lastError = record->lastError;
        }
    };
    keepHeld(*run.updates, false);
    run.inserts->clear();
    keepHeld(*run.deletes, run.elsewhere);

    if (run.total != 0)
        qWarning() << objectName() << "Broj grešaka prilikom sinhronizacije " << run.total;
    errorCount = run.total;
    if (run.job)
        run.job->setErrorCount(run.total);
}

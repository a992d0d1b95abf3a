// The table model template: rows and indexes, row operations, records shared between
// holders, and the merge of server rows into the model and the table.
#include "core/job.h"
#include "db/sqlwrite.h"
#include "db/synctabletemplate.h"
#include "logcapture.h"
#include "synctables.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A record of the test table that counts its live instances, so a test sees every record
// a model frees (and, under a sanitizer, every one it frees twice).
class Shelf : public Record
{
public:
    Shelf()
    {
        table = QStringLiteral("shelf");
        ++alive;
    }
    // A merge deletes copies of held records on the merging thread: they count too.
    Shelf(const Shelf &other)
        : Record(other)
    {
        ++alive;
    }
    Shelf(int id, const QString &name)
        : Shelf()
    {
        insert(QStringLiteral("id"), id);
        insert(QStringLiteral("name"), name);
    }
    ~Shelf() override { --alive; }
    bool dbInsert(SqlQuery *query = nullptr) override
    {
        const bool inserted = Record::dbInsert(query);
        if (inserted && afterInsert)
            afterInsert();
        return inserted;
    }
    static int alive;
    /// Runs after every insert that succeeded, while the writer's statement is done.
    static std::function<void()> afterInsert;
};
int Shelf::alive = 0;
std::function<void()> Shelf::afterInsert;

class ShelfModel : public SyncTableTemplate<Shelf>
{
public:
    explicit ShelfModel(QObject *parent = nullptr)
        : SyncTableTemplate<Shelf>(parent)
    {
        setObjectName(QStringLiteral("ShelfModel"));
    }
    int columnCount(const QModelIndex &) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const Shelf *shelf = at(index.row());
        return shelf ? shelf->value(index.column() == 0 ? QStringLiteral("id") : QStringLiteral("name")) : QVariant();
    }
    void load()
    {
        QList<Shelf *> shelves;
        QVERIFY(selectRows(QStringLiteral("SELECT * FROM shelf"), shelves));
        setMap(byId(shelves));
    }
    void update(QJsonArray data, bool replace) override { mergeMap(jsonRecords(data), replace); }
};

// A QObject that is a record, as a document is: the models it parents follow its state.
class ReadOnlyDocument : public QObject, public Record
{
    Q_OBJECT
public:
    bool readOnly() const override { return true; }
};

QJsonArray rows(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

QList<QVariantList> tableRows()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, name, code FROM shelf ORDER BY id"));
}

QVariantList row(int id, const QString &name, const QVariant &code = QVariant())
{
    return { id, name, code };
}

// The model's rows as "id:name" texts, in row order.
QStringList modelRows(const ShelfModel &model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << QStringLiteral("%1:%2").arg(model.at(row)->id()).arg(model.at(row)->name());
    return shown;
}

QList<int> modelIds(const ShelfModel &model)
{
    QList<int> ids;
    for (Record *record : model.rows)
        ids << record->id();
    return ids;
}

// Merges `incoming` into `model` from a thread of its own, as a server reply is merged, and
// runs `turn` on the model's thread at every turn of its event loop until the merge is done.
void mergeFromAnotherThread(SyncTableTemplate<Shelf> &model, const QJsonArray &incoming, bool replace,
                            const std::function<void()> &turn)
{
    bool merging = true;
    std::function<void()> reader = [&] {
        turn();
        if (merging)
            QTimer::singleShot(0, &model, reader);
    };
    QTimer::singleShot(0, &model, reader);
    std::unique_ptr<QThread> worker(QThread::create([&] { model.update(incoming, replace); }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
    merging = false;
    QTest::qWait(1);
}

// Counts the model's signals: a merge must show itself to views as one reset, nothing else.
struct ModelSignals
{
    explicit ModelSignals(QAbstractItemModel *model)
        : resets(model, &QAbstractItemModel::modelReset)
        , removals(model, &QAbstractItemModel::rowsRemoved)
        , insertions(model, &QAbstractItemModel::rowsInserted)
        , changes(model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy resets;
    QSignalSpy removals;
    QSignalSpy insertions;
    QSignalSpy changes;
};

} // namespace

class TestSyncTableModel : public QObject
{
    Q_OBJECT

private:
    // A fresh database with table "shelf" holding `names` under ids 1, 2, ...
    void fillShelf(const QStringList &names)
    {
        QVERIFY(SyncTables::create({ QStringLiteral("shelf") }));
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("INSERT INTO shelf (id, name, version) VALUES (%1, '%2', 1)").arg(i + 1).arg(names.at(i))));
    }

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void init() { Shelf::alive = 0; }
    void cleanup() { QCOMPARE(Shelf::alive, 0); }

    void indexesAreFlatAndCarryTheirRecord()
    {
        ShelfModel model;
        model.add(new Shelf(1, QStringLiteral("A")));
        model.add(new Shelf(2, QStringLiteral("B")));

        QCOMPARE(model.rowCount(), 2);
        const QModelIndex cell = model.index(1, 1);
        QVERIFY(cell.isValid());
        QCOMPARE(cell.internalPointer(), static_cast<void *>(model.rows.at(1)));
        QCOMPARE(cell.data(), QVariant(QStringLiteral("B")));
        QCOMPARE(model.rowCount(cell), 0);
        QVERIFY(!model.parent(cell).isValid());
        QVERIFY(!model.index(0, 0, cell).isValid());
        QVERIFY(!model.index(0, 2).isValid());
        QVERIFY(!model.index(2, 0).isValid());
        QVERIFY(!model.index(-1, 0).isValid());
        QVERIFY(!model.index(0, -1).isValid());
    }

    void flagsFollowTheModelAndItsOwner()
    {
        ShelfModel model;
        model.add(new Shelf(1, QStringLiteral("A")));
        const Qt::ItemFlags editable = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
        const Qt::ItemFlags fixed = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags());
        QCOMPARE(model.flags(model.index(0, 0)), editable);
        model.readOnly = true;
        QCOMPARE(model.flags(model.index(0, 0)), fixed);

        ReadOnlyDocument document;
        auto *lines = new ShelfModel(&document);
        QCOMPARE(lines->owner, static_cast<Record *>(&document));
        lines->add(new Shelf(1, QStringLiteral("A")));
        QCOMPARE(lines->flags(lines->index(0, 0)), fixed);
        QObject plain;
        QVERIFY(!ShelfModel(&plain).owner);
    }

    void rowOperations()
    {
        LogCapture log;
        ShelfModel model;
        ModelSignals signalSpy(&model);
        auto *first = new Shelf(2, QStringLiteral("B"));
        model.add(first);
        model.add(new Shelf(1, QStringLiteral("A")), true);
        auto *unsaved = new Shelf;
        unsaved->setSaveState(Record::Saved);
        model.add(unsaved);
        QCOMPARE(signalSpy.resets.count(), 3);
        QCOMPARE(modelIds(model), (QList<int> { 1, 2, 0 }));
        QCOMPARE(model.map.keys(), (QList<int> { 1, 2 }));
        QCOMPARE(unsaved->saveState(), Record::New);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"ShelfModel\" Add row to model")));

        QCOMPARE(model.at(0)->name(), QStringLiteral("A"));
        QCOMPARE(model.at(3), nullptr);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  3")));

        auto *replacement = new Shelf(2, QStringLiteral("B2"));
        model.replace(2, replacement);
        QCOMPARE(model.at(1), replacement);
        QCOMPARE(model.map.value(2), replacement);
        QCOMPARE(Shelf::alive, 3);
        Shelf stranger(9, QStringLiteral("X"));
        model.replace(9, &stranger);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"ShelfModel\"  not found... unable to replace row  9")));
        QCOMPARE(stranger.observerCount(), 0);
        QCOMPARE(model.rowCount(), 3);

        model.removeId(2);
        QCOMPARE(signalSpy.removals.count(), 1);
        QCOMPARE(modelIds(model), (QList<int> { 1, 0 }));
        QCOMPARE(Shelf::alive, 3); // two rows and the stranger
        model.removeId(2);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ID nije pronadjen za brisanje  2")));
    }

    void findByFieldValues_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("no filter") << QStringList() << QVariantList() << QList<int> { 1, 2, 3 };
        QTest::newRow("one value") << QStringList { "code" } << QVariantList { "x" } << QList<int> { 1, 3 };
        QTest::newRow("any of two values") << QStringList { "name", "name" } << QVariantList { "A", "B" }
                                           << QList<int> { 1, 2 };
        QTest::newRow("every key") << QStringList { "code", "name" } << QVariantList { "x", "C" } << QList<int> { 3 };
        QTest::newRow("none") << QStringList { "code" } << QVariantList { "z" } << QList<int>();
    }
    void findByFieldValues()
    {
        QFETCH(QStringList, keys);
        QFETCH(QVariantList, values);
        QFETCH(QList<int>, found);
        ShelfModel model;
        const QList<QPair<QString, QString>> shelves { { "A", "x" }, { "B", "y" }, { "C", "x" } };
        for (int i = 0; i < shelves.size(); ++i) {
            auto *shelf = new Shelf(i + 1, shelves.at(i).first);
            shelf->insert(QStringLiteral("code"), shelves.at(i).second);
            model.add(shelf);
        }
        QMultiMap<QString, QVariant> filter;
        for (int i = 0; i < keys.size(); ++i)
            filter.insert(keys.at(i), values.at(i));
        QCOMPARE(model.findAll(filter).keys(), found);
        QCOMPARE(model.findUnique(QStringLiteral("code"), QStringLiteral("x")), model.at(0));
        QCOMPARE(model.findUnique(QStringLiteral("code"), QStringLiteral("z")), nullptr);
    }

    // The holder protocol: a record leaves memory with its last holder, never before.
    void recordsSharedBetweenModelsOutliveTheFirst()
    {
        auto *first = new ShelfModel;
        ShelfModel second;
        auto *shared = new Shelf(1, QStringLiteral("A"));
        first->add(shared);
        second.add(shared);
        QCOMPARE(shared->observerCount(), 2);

        first->removeId(1);
        QCOMPARE(Shelf::alive, 1);
        QCOMPARE(shared->observerCount(), 1);
        first->add(shared);
        delete first;
        QCOMPARE(Shelf::alive, 1);

        int holder = 0;
        shared->registerObserver(&holder);
        second.clear();
        QCOMPARE(Shelf::alive, 1);
        QCOMPARE(second.rowCount(), 0);
        QVERIFY(second.map.isEmpty());
        SyncTable::release(shared, &holder);
        QCOMPARE(Shelf::alive, 0);
    }

    // Destruction frees the rows and tells nobody: by the time the template's destructor
    // runs, the model class and a parent document listening to the rows are gone.
    void destroyingTheModelFreesItsRowsSilently()
    {
        auto *model = new ShelfModel;
        model->add(new Shelf(1, QStringLiteral("A")));
        auto *shared = new Shelf(2, QStringLiteral("B"));
        model->add(shared);
        int holder = 0;
        shared->registerObserver(&holder);
        QSignalSpy aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved);
        ModelSignals signalSpy(model);

        delete model;
        QCOMPARE(aboutToRemove.count(), 0);
        QCOMPARE(signalSpy.removals.count(), 0);
        QCOMPARE(signalSpy.resets.count(), 0);
        QCOMPARE(Shelf::alive, 1);
        QCOMPARE(shared->observerCount(), 1);
        SyncTable::release(shared, &holder);
    }

    void setMapLetsGoOfTheRecordsItNoLongerHolds()
    {
        ShelfModel model;
        auto *kept = new Shelf(1, QStringLiteral("A"));
        model.setMap({ { 1, kept }, { 2, new Shelf(2, QStringLiteral("B")) } });
        QCOMPARE(Shelf::alive, 2);
        model.setMap({ { 1, kept }, { 3, new Shelf(3, QStringLiteral("C")) } });
        QCOMPARE(Shelf::alive, 2);
        QCOMPARE(modelIds(model), (QList<int> { 1, 3 }));
        QCOMPARE(kept->observerCount(), 1);
    }

    void clearWithoutRowsLeavesTheMap()
    {
        ShelfModel model;
        Shelf stray(5, QStringLiteral("E"));
        model.map.insert(5, &stray);
        model.clear();
        QCOMPARE(model.map.value(5), &stray);
        model.map.clear();
    }

    void loadJsonArrayUpdatesHeldRowsAndAddsNewOnes()
    {
        ShelfModel model;
        auto *held = new Shelf(1, QStringLiteral("A"));
        model.add(held);
        ModelSignals signalSpy(&model);
        model.loadJsonArray(rows(R"([{"id":1,"name":"A2"},{"id":4,"name":"D"},{"name":"bez id"}])"));
        QCOMPARE(signalSpy.resets.count(), 1);
        QCOMPARE(modelIds(model), (QList<int> { 1, 4, 0 }));
        QCOMPARE(model.at(0), held);
        QCOMPARE(held->name(), QStringLiteral("A2"));
        QCOMPARE(Shelf::alive, 3);
    }

    // ---- merges, on both drivers ----------------------------------------------------

    void mergeWritesTheDifferencesAndResetsOnce_data() { TestDatabase::addDriverRows(); }
    void mergeWritesTheDifferencesAndResetsOnce()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C", "D" });
        ShelfModel model;
        model.load();
        Record *keptLocal = model.map.value(1);
        auto *job = new Job(QStringLiteral("merge"));
        model.job = job;
        LogCapture log;
        ModelSignals signalSpy(&model);

        model.update(rows(R"([{"id":1,"name":"A","version":1},{"id":2,"name":"B2","version":1},
                              {"id":9,"name":"E"},{"name":"F","code":"f"}])"),
                     true);

        // Inserts go in ascending id, so the row without an id comes first and takes 5.
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(tableRows(), (QList<QVariantList> { row(1, "A"), row(2, "B2"), row(5, "F", "f"), row(9, "E") }));
        QCOMPARE(modelIds(model), (QList<int> { 1, 2, 5, 9 }));
        QCOMPARE(model.map.keys(), (QList<int> { 1, 2, 5, 9 }));
        QVERIFY(model.at(0) != keptLocal);
        QCOMPARE(model.at(0)->saveState(), Record::Saved);
        QCOMPARE(model.at(1)->saveState(), Record::Changed);
        QCOMPARE(model.at(2)->saveState(), Record::Saved);
        QCOMPARE(log.texts(QtInfoMsg),
                 QStringList { "\"ShelfModel\" Rezultat uporedjivanja:  bez izmjene  1 , dodati  2 , izmijeniti  1 , "
                               "obrisati  2" });
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Uporedjivanje  4 zapisa...")));
        QCOMPARE(signalSpy.resets.count(), 1);
        QCOMPARE(signalSpy.removals.count() + signalSpy.insertions.count() + signalSpy.changes.count(), 0);
        QCOMPARE(job->completed(), job->total());
        QCOMPARE(job->errorCount(), 0);
        // Replaced, deleted and merged-away records are gone; only the rows are left.
        QCOMPARE(Shelf::alive, 4);
        model.job = nullptr;
        job->release();
    }

    void mergeWithoutReplaceKeepsLocalRows_data() { TestDatabase::addDriverRows(); }
    void mergeWithoutReplaceKeepsLocalRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C" });
        ShelfModel model;
        model.load();
        LogCapture log;

        model.update(QJsonArray(), false);
        QCOMPARE(log.texts(QtInfoMsg), QStringList { "\"ShelfModel\" Rezultat uporedjivanja:  bez izmjene  3" });
        QCOMPARE(modelIds(model), (QList<int> { 1, 2, 3 }));

        model.update(rows(R"([{"id":2,"name":"B2"}])"), false);
        QCOMPARE(modelIds(model), (QList<int> { 1, 2, 3 }));
        QCOMPARE(tableRows().at(1), row(2, "B2"));

        model.update(QJsonArray(), true);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(tableRows().isEmpty());
        QCOMPARE(Shelf::alive, 0);
    }

    // Rows equal to the held ones write nothing: with the table gone, any statement would fail.
    void identicalRowsIssueNoSql_data() { TestDatabase::addDriverRows(); }
    void identicalRowsIssueNoSql()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C" });
        ShelfModel model;
        model.load();
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE shelf")));
        LogCapture log;

        model.update(rows(R"([{"id":1,"name":"A","version":1},{"id":2,"name":"B","version":1},
                              {"id":3,"name":"C","version":1}])"),
                     true);

        QCOMPARE(model.errorCount, 0);
        QCOMPARE(log.texts(QtInfoMsg), QStringList { "\"ShelfModel\" Rezultat uporedjivanja:  bez izmjene  3" });
        QCOMPARE(log.texts(QtWarningMsg), QStringList());
        QCOMPARE(model.rowCount(), 3);
        for (Record *record : model.rows)
            QCOMPARE(record->saveState(), Record::Saved);
        QCOMPARE(Shelf::alive, 3);
    }

    // A merge handed over from another thread runs in slices: the event loop turns between
    // them (a zero-time timer fires, the job's progress shows), and a reader sees the rows
    // held before while the merge compares and writes, never a row whose delete has already
    // emptied it. Then the rows become the merged ones a slice at a time, without a reset
    // over the whole table: a view that follows the row signals shows what the model holds
    // at every turn, and a view's current row follows its row to the merged record. The end
    // is that of the merge run in one go.
    void mergeFromAnotherThreadRunsInSlices_data() { TestDatabase::addDriverRows(); }
    void mergeFromAnotherThreadRunsInSlices()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        const QStringList names { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" };
        fillShelf(names);
        const QJsonArray incoming = rows(R"([{"id":1,"name":"A","version":1},{"id":2,"name":"B2","version":2},
            {"id":3,"name":"odbijeno","version":2},{"id":6,"name":"F","version":1},{"id":7,"name":"G7","version":2},
            {"id":11,"name":"K"},{"id":12,"name":"L"},{"id":13,"name":"odbijeno"},{"id":14,"name":"N"}])");
        LogCapture log;
        log.setQuiet(true);

        ShelfModel model;
        model.load();
        // Gone behind the model's back: its delete fails and the row stays in the model.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shelf WHERE id = 4")));
        const QStringList before = modelRows(model);
        model.mergeSliceRows = 2;
        auto *job = new Job(QStringLiteral("merge"));
        model.job = job;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelSignals signalSpy(&model);
        // What a view that follows the row signals shows.
        QStringList shownByView = before;
        int widestChange = 0;
        auto reread = [&](int first, int last) {
            for (int row = first; row <= last; ++row)
                shownByView[row] = modelRows(model).at(row);
            widestChange = qMax(widestChange, last - first + 1);
        };
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                shownByView.insert(row, QString());
            reread(first, last);
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) {
            shownByView.erase(shownByView.begin() + first, shownByView.begin() + last + 1);
            widestChange = qMax(widestChange, last - first + 1);
        });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to) { reread(from.row(), to.row()); });
        const QPersistentModelIndex current = model.index(1, 1);
        QStringList seenWhileWriting;
        int turnsMidMerge = 0;
        int viewBehind = 0;
        mergeFromAnotherThread(model, incoming, true, [&] {
            const QStringList shown = modelRows(model);
            if (shown != shownByView)
                ++viewBehind;
            if (job->completed() > 0 && job->completed() < job->total()) {
                ++turnsMidMerge;
                if (!seenWhileWriting.contains(shown.join(QLatin1Char(' '))))
                    seenWhileWriting << shown.join(QLatin1Char(' '));
            }
        });
        model.job = nullptr;

        const QStringList after = modelRows(model);
        QCOMPARE(seenWhileWriting, QStringList { before.join(QLatin1Char(' ')) });
        QVERIFY2(turnsMidMerge >= 3, qPrintable(QString::number(turnsMidMerge)));
        QCOMPARE(signalSpy.resets.count(), 0);
        QVERIFY(signalSpy.insertions.count() > 0 && signalSpy.removals.count() > 0 && signalSpy.changes.count() > 0);
        QVERIFY2(widestChange <= model.mergeSliceRows, qPrintable(QString::number(widestChange)));
        QCOMPARE(viewBehind, 0);
        QCOMPARE(shownByView, after);
        QVERIFY(current.isValid());
        QCOMPARE(current.row(), 1);
        QCOMPARE(current.internalPointer(), static_cast<void *>(model.map.value(2)));
        QCOMPARE(job->completed(), job->total());
        QCOMPARE(job->errorCount(), 3);
        job->release();
        const int slicedErrors = model.errorCount;
        const QList<QVariantList> slicedTable = tableRows();

        // The same merge in one go, on the same table as it was.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shelf")));
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("INSERT INTO shelf (id, name, version) VALUES (%1, '%2', 1)").arg(i + 1).arg(names.at(i))));
        ShelfModel whole;
        whole.load();
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shelf WHERE id = 4")));
        whole.update(incoming, true);
        QCOMPARE(after, modelRows(whole));
        QCOMPARE(slicedTable, tableRows());
        QCOMPARE(slicedErrors, whole.errorCount);
        QCOMPARE(after, (QStringList { "1:A", "2:B2", "3:C", "4:D", "6:F", "7:G7", "11:K", "12:L", "14:N" }));
    }

    // A reader that changes the rows while the merged ones are being shown (takes out a row
    // already shown, adds one not saved) leaves the model as the merge alone would, and
    // every record held only by the model and no longer a row is freed, once.
    void readerChangingTheRowsWhileTheyAreShown()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C", "D", "E", "F" });
        ShelfModel model;
        model.load();
        model.mergeSliceRows = 1;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QJsonArray incoming = rows(R"([{"id":1,"name":"A1","version":2},{"id":3,"name":"C1","version":2},
            {"id":5,"name":"E1","version":2},{"id":7,"name":"G"},{"id":8,"name":"H"}])");
        bool changed = false;
        mergeFromAnotherThread(model, incoming, true, [&] {
            if (!changed && model.rowCount() > 0 && model.at(0)->name() == QStringLiteral("A1")) {
                changed = true;
                model.removeId(1);
                model.add(new Shelf(0, QStringLiteral("unsaved")));
            }
        });

        QVERIFY(changed);
        QCOMPARE(modelRows(model), (QStringList { "1:A1", "3:C1", "5:E1", "7:G", "8:H" }));
        QCOMPARE(model.map.keys(), (QList<int> { 1, 3, 5, 7, 8 }));
        QCOMPARE(Shelf::alive, 5);
    }

    // Rows out of id order (one put first by hand) cannot be walked in id order: the merge
    // then shows its rows in one reset, as a merge run in one go.
    void rowsOutOfIdOrderAreShownInOneReset()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C" });
        ShelfModel model;
        model.load();
        model.add(new Shelf(4, QStringLiteral("D")), true);
        model.mergeSliceRows = 1;
        ModelSignals signalSpy(&model);
        mergeFromAnotherThread(model, rows(R"([{"id":2,"name":"B2","version":2},{"id":5,"name":"E"}])"), false, [] {});

        QCOMPARE(signalSpy.resets.count(), 1);
        QCOMPARE(signalSpy.insertions.count() + signalSpy.removals.count() + signalSpy.changes.count(), 0);
        QCOMPARE(modelRows(model), (QStringList { "1:A", "2:B2", "3:C", "4:D", "5:E" }));
        QCOMPARE(tableRows(), (QList<QVariantList> { row(1, "A"), row(2, "B2"), row(3, "C"), row(5, "E") }));
    }

    // A merge handed over from another thread writes on that thread's own connection, so
    // that the screen's thread never waits for a commit: no statement of the merge runs on
    // the model's thread, the slice a bad row rolls back and writes again row by row
    // included, and the bad rows still cost only themselves.
    void theMergingThreadWritesOnItsOwnConnection_data() { TestDatabase::addDriverRows(); }
    void theMergingThreadWritesOnItsOwnConnection()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C" });
        ShelfModel model;
        model.load();
        model.mergeSliceRows = 2;
        Record *localC = model.map.value(3);
        LogCapture log;
        log.setQuiet(true);
        QStringList onModelThread;
        SqlWrite::setStatementHook([&](const QString &statement) { onModelThread << statement; });
        QSet<QThread *> inserting;
        Shelf::afterInsert = [&] { inserting << QThread::currentThread(); };
        mergeFromAnotherThread(model, rows(R"([{"id":1,"name":"A2","version":2},{"id":3,"name":"odbijeno","version":2},
            {"id":4,"name":"D"},{"id":5,"name":"E"},{"id":6,"name":"odbijeno"}])"),
                               true, [] {});
        SqlWrite::setStatementHook(nullptr);
        Shelf::afterInsert = nullptr;

        QCOMPARE(onModelThread, QStringList());
        QVERIFY(!inserting.isEmpty() && !inserting.contains(model.thread()));
        QCOMPARE(model.errorCount, 2);
        QCOMPARE(modelRows(model), (QStringList { "1:A2", "3:C", "4:D", "5:E" }));
        QCOMPARE(model.map.value(3), localC);
        QCOMPARE(tableRows(), (QList<QVariantList> { row(1, "A2"), row(3, "C"), row(4, "D"), row(5, "E") }));
        QCOMPARE(Shelf::alive, 4);
    }

    // While a merge handed over from another thread writes into an SQLite file, the model's
    // connection (the screen's) leaves the log alone and the merging thread copies it into
    // the file: a checkpoint at the screen's commit would wait there for the disk.
    void theMergingThreadCheckpointsTheLog()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        fillShelf({ "A" });
        ShelfModel model;
        model.load();
        model.mergeSliceRows = 50;
        QJsonArray incoming;
        for (int id = 2; id <= 400; ++id)
            incoming.append(QJsonObject { { "id", id }, { "name", QString(400, QLatin1Char('a' + id % 26)) } });
        auto autoCheckpoint = [] {
            return BazaTestDatabase::rows(QStringLiteral("PRAGMA wal_autocheckpoint")).value(0).value(0).toInt();
        };
        const int limit = autoCheckpoint();
        QVERIFY(limit > 0);
        const qint64 fileBefore = QFileInfo(db.name()).size();
        QSet<int> seenWhileWriting;
        mergeFromAnotherThread(model, incoming, false, [&] {
            if (model.rowCount() == 1)
                seenWhileWriting << autoCheckpoint();
        });

        QCOMPARE(model.rowCount(), 400);
        QVERIFY(seenWhileWriting.contains(0));
        QCOMPARE(autoCheckpoint(), limit);
        // The rows are in the database file itself, not only in its log.
        QVERIFY2(QFileInfo(db.name()).size() - fileBefore > 399 * 400,
                 qPrintable(QStringLiteral("%1 -> %2").arg(fileBefore).arg(QFileInfo(db.name()).size())));
    }

    // The writes of one slice go in one transaction: another connection sees none of the
    // slice's rows until it commits, and then all of them.
    void aSliceIsOneTransaction_data() { TestDatabase::addDriverRows(); }
    void aSliceIsOneTransaction()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A" });
        ShelfModel model;
        model.load();
        // Another program's session on the same database.
        QSqlDatabase other = driver == TestDatabase::SQLite ? QSqlDatabase::addDatabase("QSQLITE", "otherSqliteReader")
                                                            : TestDatabase::adminConnection("otherMariaDbReader");
        if (driver == TestDatabase::SQLite) {
            other.setDatabaseName(db.name());
            QVERIFY(other.open());
        }
        QSqlQuery seen(other);
        if (driver != TestDatabase::SQLite)
            QVERIFY(seen.exec(QStringLiteral("USE `%1`").arg(db.name())));
        QList<int> counts;
        Shelf::afterInsert = [&] {
            counts << (seen.exec(QStringLiteral("SELECT COUNT(*) FROM shelf")) && seen.next() ? seen.value(0).toInt() : -1);
            // A reader that stays open would hold off the writer's next commit.
            seen.finish();
        };
        model.update(rows(R"([{"id":2,"name":"B"},{"id":3,"name":"C"},{"id":4,"name":"D"}])"), false);
        Shelf::afterInsert = nullptr;
        QCOMPARE(counts, (QList<int> { 1, 1, 1 }));
        QVERIFY(seen.exec(QStringLiteral("SELECT COUNT(*) FROM shelf")) && seen.next());
        QCOMPARE(seen.value(0).toInt(), 4);
        QCOMPARE(model.errorCount, 0);
        seen.finish();
        other.close();
    }

    // A write that fails costs only its own row: the model keeps the row as it was (a failed
    // update or delete) or leaves it out (a failed insert), and the job and errorCount say so.
    void failedWritesAreCountedAndKeepTheLocalRow_data() { TestDatabase::addDriverRows(); }
    void failedWritesAreCountedAndKeepTheLocalRow()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C" });
        ShelfModel model;
        model.load();
        Record *localB = model.map.value(2);
        Record *localC = model.map.value(3);
        // Deleted behind the model's back: deleting it again affects no row, and fails.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shelf WHERE id = 3")));

        QMap<int, Record *> incoming;
        for (const auto &values : QList<QPair<int, QString>> { { 1, "A" }, { 2, "odbijeno" }, { 7, "odbijeno" } }) {
            auto *shelf = new Shelf;
            shelf->loadJsonObject({ { "id", values.first }, { "name", values.second }, { "version", 1 } });
            incoming.insert(values.first, shelf);
        }
        int holder = 0;
        incoming.value(2)->registerObserver(&holder);
        incoming.value(7)->registerObserver(&holder);

        auto *job = new Job(QStringLiteral("merge"));
        QSignalSpy lastErrors(job, &Object::lastErrorChanged);
        model.job = job;
        LogCapture log;
        log.setQuiet(true);
        model.mergeMap(incoming, true);
        model.job = nullptr;

        QCOMPARE(model.errorCount, 3);
        QCOMPARE(job->errorCount(), 3);
        job->release();
        QCOMPARE(lastErrors.count(), 3);
        QCOMPARE(lastErrors.at(0).at(0).toString(), incoming.value(2)->lastError);
        QCOMPARE(lastErrors.at(1).at(0).toString(), localC->lastError);
        QCOMPARE(lastErrors.at(2).at(0).toString(), incoming.value(7)->lastError + QStringLiteral(" id:7"));
        QVERIFY(!incoming.value(2)->lastError.isEmpty());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"ShelfModel\" Broj grešaka prilikom sinhronizacije  3")));

        QCOMPARE(modelIds(model), (QList<int> { 1, 2, 3 }));
        QCOMPARE(model.map.value(2), localB);
        QCOMPARE(localB->name(), QStringLiteral("B"));
        QCOMPARE(model.map.value(3), localC);
        QCOMPARE(tableRows(), (QList<QVariantList> { row(1, "A"), row(2, "B") }));
        // The failed incoming records left the model but live on for their other holder.
        QCOMPARE(incoming.value(2)->observerCount(), 1);
        QCOMPARE(Shelf::alive, 5);
        SyncTable::release(incoming.value(2), &holder);
        SyncTable::release(incoming.value(7), &holder);

        model.dbSaveErrorCount();
        QCOMPARE(model.errorCount, 0);
    }

    // Records that insert different columns must not share one prepared statement: the
    // later record would get the earlier one's value for a column it does not set.
    void insertsWithDifferentColumnsGetTheirOwnStatements_data() { TestDatabase::addDriverRows(); }
    void insertsWithDifferentColumnsGetTheirOwnStatements()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({});
        ShelfModel model;
        model.update(rows(R"([{"id":10,"name":"a","code":"x"},{"id":11,"name":"b"},
                              {"id":12,"name":"c"},{"id":13,"name":"d","code":"y"},
                              {"id":14,"name":"e","code":"z"}])"),
                     false);
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(tableRows(), (QList<QVariantList> { row(10, "a", "x"), row(11, "b"), row(12, "c"), row(13, "d", "y"),
                                                     row(14, "e", "z") }));
    }

    void deleteRowsFromTheTable_data() { TestDatabase::addDriverRows(); }
    void deleteRowsFromTheTable()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        fillShelf({ "A", "B", "C", "D" });
        ShelfModel model;
        model.load();
        LogCapture log;
        log.setQuiet(true);
        ModelSignals signalSpy(&model);

        QVERIFY(model.deleteId(2));
        QCOMPARE(signalSpy.removals.count(), 1);
        QCOMPARE(modelIds(model), (QList<int> { 1, 3, 4 }));
        QVERIFY(!model.deleteId(2));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ID nije pronadjen za brisanje  2")));

        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shelf WHERE id = 3")));
        QVERIFY(!model.deleteId(3));
        QCOMPARE(modelIds(model), (QList<int> { 1, 3, 4 }));

        model.deleteAll();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.map.isEmpty());
        QVERIFY(tableRows().isEmpty());
        QCOMPARE(Shelf::alive, 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncTableModel)
#include "tst_synctablemodel.moc"

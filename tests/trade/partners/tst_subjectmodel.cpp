// The shared subject model: its load in id order, its five columns, editing the name in
// place, and merging the server's subject rows into the model and the table.
#include "logcapture.h"
#include "partnersfixture.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Reads the table itself, past the model, so a test can tell whether a change was really stored.
// The fixed order lets the result be compared with a literal list.
QList<QVariantList> subjectRows()
{
    return PartnersFixture::rows(QStringLiteral("SELECT id, name, code FROM subject ORDER BY id"));
}

// Reaches rows the model does not have, as a view holding an old index would.
class Subjects : public SubjectModel
{
public:
    using SubjectModel::createIndex;
};
} // namespace

class TestSubjectModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void instanceLoadsOnceInIdOrder_data() { TestDatabase::addDriverRows(); }
    void instanceLoadsOnceInIdOrder()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        // The rows are chosen so that the orders differ: by id Omega comes first, while both by
        // name and by insertion Alfa does.
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(3, 'Alfa', 'P3'), (1, 'Omega', NULL)")));
        LogCapture log;
        SubjectModel *model = SubjectModel::instance();
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectModel\" Učitavanje subjekata...")));
        // The query asks for names in order; the rows stand in id order all the same.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Omega"));
        QCOMPARE(model->index(1, 0).data(), QVariant(3));
        QCOMPARE(model->index(1, 3).data(Qt::EditRole), QVariant(QStringLiteral("P3")));
        // Omega's code is NULL and its version was not set. They must display as an empty string
        // and 0, not as invalid values.
        QCOMPARE(model->index(0, 3).data(), QVariant(QString()));
        QCOMPARE(model->index(0, 4).data(), QVariant(0));
        // An unsupported role gives no value, and column 5 lies past the last of the five columns.
        QVERIFY(!model->index(0, 2).data(Qt::ToolTipRole).isValid());
        QVERIFY(!model->index(0, 5).isValid());

        // Emptying the table shows whether the second instance() call reads again. It must not:
        // the same object comes back with its two rows.
        QVERIFY(PartnersFixture::exec(QStringLiteral("DELETE FROM subject")));
        QCOMPARE(SubjectModel::instance(), model);
        QCOMPARE(model->rowCount(), 2);
    }

    void failedLoadLeavesAnEmptyModel()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        // The table is dropped before the first instance() call, so the very first load fails. The
        // caller still gets a model it can use, just without rows.
        QVERIFY(PartnersFixture::exec(QStringLiteral("DROP TABLE subject")));
        LogCapture log;
        SubjectModel *model = SubjectModel::instance();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"SubjectModel\" Greska ucitavanja subjekata iz baze")));
        // The log is cleared so that it can show what the second call does. No entry means that
        // the failed load is not repeated; a caller that wants another attempt has to ask for it.
        log.clear();
        QCOMPARE(SubjectModel::instance(), model);
        QVERIFY(log.entries().isEmpty());
    }

    void headers_data()
    {
        QTest::addColumn<int>("section");
        // Orientation and role travel as plain integers; headers() casts the orientation back
        // before the call.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const QStringList names { "id", "naziv", "vrsta", "sifra", "verzija" };
        for (int section = 0; section < names.size(); ++section)
            QTest::addRow("%d", section) << section << int(Qt::Horizontal) << int(Qt::DisplayRole)
                                         << QVariant(names.at(section));
        QTest::newRow("section 7") << 7 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant();
        // 129 is Qt::AlignLeft, 1, plus Qt::AlignVCenter, 128. The alignment is given even for
        // section 7, which has no title because the columns end at 4.
        QTest::newRow("alignment of section 7") << 7 << int(Qt::Horizontal) << int(Qt::TextAlignmentRole) << QVariant(129);
        QTest::newRow("vertical") << 0 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("tool tip") << 0 << int(Qt::Horizontal) << int(Qt::ToolTipRole) << QVariant();
    }
    void headers()
    {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        // The headers come from the model alone, so neither a database nor a load is needed here.
        SubjectModel model;
        const QVariant header = model.headerData(section, Qt::Orientation(orientation), role);
        // Validity is compared first, and the value only where one is expected. The alignment is
        // turned into an int so that the check does not depend on the type the model wraps it in.
        QCOMPARE(header.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(role == Qt::TextAlignmentRole ? QVariant(header.toInt()) : header, expected);
    }

    void onlyTheNameIsEdited_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("name") << 1 << int(Qt::EditRole) << QStringLiteral("Beta") << true;
        QTest::newRow("name, display role") << 1 << int(Qt::DisplayRole) << QStringLiteral("Beta") << false;
        // A name made only of spaces counts as no name and is refused like an edit of another
        // column.
        QTest::newRow("blank name") << 1 << int(Qt::EditRole) << QStringLiteral("  ") << false;
        for (int column : { 0, 2, 3, 4 })
            QTest::addRow("column %d", column) << column << int(Qt::EditRole) << QStringLiteral("9") << false;
    }
    void onlyTheNameIsEdited()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(3, 'Alfa', 'P3')")));
        SubjectModel *model = SubjectModel::instance();
        // The tested columns all claim to be editable, so a view may open an editor on them. It is
        // setData() that refuses a change, and its return value has to be checked.
        QVERIFY(model->flags(model->index(0, column)) & Qt::ItemIsEditable);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // An accepted edit has to reach three places: the record, the table and one dataChanged
        // signal. A refused one must leave all three alone. The code "P3" is checked as well,
        // since saving the name must not disturb the other columns.
        QCOMPARE(model->setData(model->index(0, column), text, role), taken);
        const QString name = taken ? text : QStringLiteral("Alfa");
        QCOMPARE(model->at(0)->name(), name);
        QCOMPARE(model->at(0)->code(), QStringLiteral("P3"));
        QCOMPARE(subjectRows(), (QList<QVariantList> { { 3, name, "P3" } }));
        QCOMPARE(changed.count(), taken ? 1 : 0);
    }

    void failedNameSaveKeepsTheOldName_data() { TestDatabase::addDriverRows(); }
    void failedNameSaveKeepsTheOldName()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(3, 'Alfa', 'P3')")));
        // A model of its own and not the shared instance, because createIndex() is reachable only
        // through the subclass. Nothing loads it automatically, hence the loadTable() call.
        Subjects model;
        model.loadTable();
        // Only one row is loaded, so row 4 is a stale index. setData() must return false before it
        // looks the row up; the default index below it must be refused as well.
        QVERIFY(!model.setData(model.createIndex(4, 1), QStringLiteral("X")));
        QVERIFY(!model.setData(QModelIndex(), QStringLiteral("X")));

        // The table going away under a known schema makes the update fail.
        QVERIFY(!Record::fields(QStringLiteral("subject")).isEmpty());
        QVERIFY(PartnersFixture::exec(QStringLiteral("DROP TABLE subject")));
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("Beta")));
        // After the failed update both the record and the displayed cell still say "Alfa". Had the
        // new name stayed in memory, the screen would show something the table never received.
        QCOMPARE(model.at(0)->name(), QStringLiteral("Alfa"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Alfa"));
    }

    void loadJsonMerges_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("replace");
        QTest::newRow("sqlite, merge") << TestDatabase::SQLite << false;
        QTest::newRow("sqlite, replace") << TestDatabase::SQLite << true;
        QTest::newRow("mariadb, merge") << TestDatabase::MariaDB << false;
        QTest::newRow("mariadb, replace") << TestDatabase::MariaDB << true;
    }
    void loadJsonMerges()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(bool, replace);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(1, 'Omega', 'P1'), (3, 'Alfa', 'P3')")));
        SubjectModel *model = SubjectModel::instance();
        // Created after the first load, so it counts only the merge's resets. Exactly one is
        // expected for the whole reply, not one per subject.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        LogCapture log;

        // Of two elements with the same id the later one counts; subject 1 is not sent.
        model->loadJson(PartnersFixture::json(R"([{"id":3,"name":"prvi","code":"X"},
                                                  {"id":3,"name":"Alfa 2","code":"P3","version":2},
                                                  {"id":8,"name":"Novi","code":"P8"}])"),
                        replace);
        // The log counts the 3 elements received, although they carry only two different ids.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectModel\" json update 3")));
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(reset.count(), 1);
        // The later element 3 wins, so the code is "P3" and not "X". When merging, subject 1 is
        // kept and goes to the front because the rows are in id order, which makes three rows;
        // when replacing, it is gone and two remain.
        QList<QVariantList> expected { { 3, "Alfa 2", "P3" }, { 8, "Novi", "P8" } };
        if (!replace)
            expected.prepend({ 1, "Omega", "P1" });
        QCOMPARE(subjectRows(), expected);
        QCOMPARE(model->rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(model->index(row, 1).data().toString(), expected.at(row).at(1).toString());
        // The subject that arrived with the reply must be found in the map by its id and already
        // count as saved, since the merge wrote it to the table.
        QCOMPARE(model->map.value(8)->saveState(), Record::Saved);

        // The template's update is no way in for subjects.
        model->update(QJsonArray(), true);
        QCOMPARE(model->rowCount(), expected.size());
    }

    // A reply handled on a worker thread is merged on the model's own thread, and the
    // worker reads the merge's outcome as soon as its call returns.
    void loadJsonFromAnotherThreadWaitsForTheMerge()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        // Creating the model here ties it to the test's thread. If the worker made the first
        // instance() call, the model would belong to the worker and the test would prove nothing.
        SubjectModel *model = SubjectModel::instance();
        // -1 cannot be a row count, so a worker that never came as far as reading is told apart
        // from one that saw an empty model.
        int seen = -1;
        // The worker writes "seen" through a reference to this function's local variable. The test
        // reads it only after wait(), when the thread has ended.
        QThread *worker = QThread::create([model, &seen] {
            model->loadJson(PartnersFixture::json(R"([{"id":5,"name":"Sa servera"}])"), false);
            seen = model->rowCount();
            // A database connection belongs to the thread that uses it, so the worker closes and
            // removes its own before it ends. Passing false fetches the connection without opening
            // it, and the temporary handle is gone by the time removeDatabase() runs.
            const QString name = Baza::threadConnectionName();
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        });
        worker->start();
        // The merge needs this thread's event loop: wait in it.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        // isFinished() was polled while the events ran. This call joins the thread before the
        // delete, because destroying a QThread that still runs aborts the program.
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker counted the row right after loadJson() returned. A call that only queued the
        // merge would usually leave 0 here.
        QCOMPARE(seen, 1);
        QCOMPARE(subjectRows(), (QList<QVariantList> { { 5, "Sa servera", QVariant() } }));
    }
};

QTEST_GUILESS_MAIN(TestSubjectModel)
#include "tst_subjectmodel.moc"

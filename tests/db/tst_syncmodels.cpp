// The table models of the database layer: tax exemption reasons, applied migrations, and
// the subject names the subject graph looks up in the shared subject model.
#include "db/migrationmodel.h"
#include "db/subjectgraph.h"
#include "db/taxexemptmodel.h"
#include "net/updater.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "trade/partners/subjectmodel.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Runs the table models against small prepared tables and checks the rows, roles and log lines
// they give. Each test fills its table first and loads the model afterwards, then compares what
// the model shows with what direct SQL finds. The difference matters: stored names may have blanks
// around them that the models strip for display. Some tests go through a process-wide instance and
// others through a local model, which can be loaded repeatedly without affecting the shared one.
QJsonArray rowsInSyncmodels(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// Reaches rowsInSyncmodels the model does not have, as a view holding an old index would.
class ReasonModel : public TaxExemptModel
{
public:
    using TaxExemptModel::createIndex;
};

// The higher id is inserted first and one name has blanks around it, so the tests can see both
// sorting and trimming. If the table cannot be created, the insert is skipped and false is
// returned.
bool fillReasons()
{
    return SyncTables::create({ QStringLiteral("tax_exempt") })
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO tax_exempt (id, code, name) VALUES "
                                                   "(3, 'VAT-3', ' Izvoz '), (1, 'VAT-1', 'Diplomatija')"));
}

// Reads past the model, straight from the table, so blanks around a name show up here.
QList<QVariantList> reasonRows()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, code, name FROM tax_exempt ORDER BY id"));
}
} // namespace

class TestSyncModels : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    // The process-wide model is loaded once, on first use.
    void taxExemptInstanceLoadsOnce()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillReasons());
        TaxExemptModel *model = TaxExemptModel::instance();
        QCOMPARE(model->rowCount(), 2);
        // The table is emptied behind the model's back. Two rows still showing after the next
        // instance() prove that the call did not load again.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM tax_exempt")));
        QCOMPARE(TaxExemptModel::instance(), model);
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(model->objectName().isEmpty());
    }

    void taxExemptRoles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        // Row 1 is id 3, the second in id order, and its stored name ' Izvoz ' is shown without
        // the blanks.
        QTest::newRow("name") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Izvoz"));
        QTest::newRow("code") << 1 << int(Qt::DecorationRole) << QVariant(QStringLiteral("VAT-3"));
        QTest::newRow("id") << 1 << int(Qt::EditRole) << QVariant(3);
        QTest::newRow("other role") << 1 << int(Qt::ToolTipRole) << QVariant();
        // With two reasons the last row is 1, so row 2 tests the bounds check in data(): an
        // invalid value and a log line, not a read past the end.
        QTest::newRow("row beyond the last") << 2 << int(Qt::DisplayRole) << QVariant();
    }
    void taxExemptRoles()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillReasons());
        // The derived class makes the protected createIndex reachable; the usual index() gives an
        // invalid index for a row that does not exist, so row 2 would never reach data().
        ReasonModel model;
        model.load();
        QCOMPARE(model.columnCount(), 1);
        // Capturing starts after the load, so the log holds only what the calls below write.
        LogCapture log;
        // Rows stand in ascending id, whatever order the table gives them in.
        QCOMPARE(model.at(0)->code(), QStringLiteral("VAT-1"));
        QCOMPARE(model.data(model.createIndex(row, 0), role), expected);
        QCOMPARE(log.contains(QtDebugMsg, QStringLiteral("invalid list index  2")), row == 2);
    }

    void taxExemptUpdateMergesTheServerRows_data() { TestDatabase::addDriverRows(); }
    void taxExemptUpdateMergesTheServerRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillReasons());
        TaxExemptModel model;
        model.load();
        LogCapture log;

        // Of two elements with the same id the later one counts.
        model.update(rowsInSyncmodels(R"([{"id":1,"code":"X","name":"prvi"},{"id":1,"code":"VAT-1","name":"Diplomatija 2"},
                              {"id":7,"code":"VAT-7","name":"Novi"}])"),
                     false);
        QCOMPARE(model.errorCount, 0);
        // The count is of elements received, 3, although they carry only two different ids. The
        // empty quotes are the model's object name, which is not set.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"\" json update tax exempt 3")));
        // Id 1 is changed, id 7 is added, and id 3, which the server did not send, stays with its
        // blanks untouched.
        QCOMPARE(reasonRows(), (QList<QVariantList> { { 1, "VAT-1", "Diplomatija 2" }, { 3, "VAT-3", " Izvoz " },
                                                      { 7, "VAT-7", "Novi" } }));
        QCOMPARE(model.rowCount(), 3);

        // With true as the second argument, an empty array clears both the model and the table;
        // the earlier call with false left the unsent id 3 in place.
        model.update(QJsonArray(), true);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(reasonRows().isEmpty());
    }

    void failedLoadKeepsTheModel()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillReasons());
        TaxExemptModel reasons;
        reasons.load();
        // Dropping the table makes the next load fail. The model must keep the two rows it already
        // had and not be left empty.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE tax_exempt")));
        LogCapture log;
        log.setQuiet(true);
        reasons.load();
        QCOMPARE(reasons.rowCount(), 2);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja razloga za oslobadjanje od poreza iz baze")));

        // This drop must succeed as well, so the migration table has to exist by now, though the
        // test itself names only tax_exempt. The new model has no earlier rows to keep and stays
        // at 0.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE migration")));
        MigrationModel migrations;
        migrations.load();
        QCOMPARE(migrations.rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"MigrationModel\" Greska ucitavanja migracija iz baze")));
    }

    // The table has no id: every version is a row of its own, in order, the initial schema
    // first. On the program's own database: the schema's versions (no apply time) and the
    // updater's (applied now).
    void migrationsShowEveryAppliedPatch_data() { TestDatabase::addDriverRows(); }
    void migrationsShowEveryAppliedPatch()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare());
        // The row this case is about: a database's first schema of all, recorded last.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES "
                                                        "('init', 1700000000)")));
        // 'init' is left out because letters sort after digits in text order, which would put it
        // last; the model is expected to show it first, so it is added to the expected list by
        // hand.
        const QList<QVariantList> stored = BazaTestDatabase::rows(
            QStringLiteral("SELECT version, apply_time FROM migration WHERE version <> 'init' ORDER BY version"));
        QVERIFY(stored.size() > 2);
        MigrationModel model;
        model.load();
        QCOMPARE(model.rowCount(), stored.size() + 1);
        QCOMPARE(model.columnCount(), 2);
        QStringList versions;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Every migration record has id 0, so rows kept by id would collapse into a single
            // one; the row count above would then be wrong.
            QCOMPARE(model.at(row)->id(), 0);
            versions << model.index(row, 0).data().toString();
        }
        QStringList expected { "init" };
        for (const QVariantList &row : stored)
            expected << row.value(0).toString();
        QCOMPARE(versions, expected);
        // Position 0 is 'init', so position 1 is the oldest version of the schema itself, the one
        // whose apply time is expected to be null below.
        QCOMPARE(versions.value(1), QStringLiteral("20170710170324"));
        QCOMPARE(versions.last(), Updater::targetDbVersion);
        QCOMPARE(model.index(0, 1).data().toLongLong(), 1700000000LL);
        QVERIFY(model.index(1, 1).data().isNull());
        QCOMPARE(model.index(model.rowCount() - 1, 1).data().toLongLong(), stored.last().value(1).toLongLong());
        // The newest version must have an apply time later than the one given to 'init', which
        // shows a real time was recorded for it.
        QVERIFY(stored.last().value(1).toLongLong() > 1700000000LL);
        QVERIFY(!model.index(0, 0).data(Qt::EditRole).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Verzija"));
    }

    // The graph lives below the partners module and reaches subjects through the lookup
    // that module installs over its shared model.
    void subjectGraphNamesComeFromTheSubjectModel()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("subject") }));
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO subject (id, name) VALUES (3, 'Alfa'), (1, ' Omega ')")));

        // The relation holds only two ids. Its names come from the subject rows, so those are in
        // the table before the first name is asked for.
        SubjectGraph relation;
        relation.insert(QStringLiteral("parent_id"), 3);
        relation.insert(QStringLiteral("child_id"), 1);
        QCOMPARE(relation.parentName(), QStringLiteral("Alfa"));
        QCOMPARE(relation.childName(), QStringLiteral("Omega"));
        // No subject has id 8, and the name is then an empty string.
        relation.insert(QStringLiteral("parent_id"), 8);
        QCOMPARE(relation.parentName(), QString());

        SubjectModel *subjects = SubjectModel::instance();
        QCOMPARE(subjects->objectName(), QStringLiteral("SubjectModel"));
        // Subjects stand in ascending id too: Omega with id 1 is row 0 although it was inserted
        // second, and Alfa with id 3 is row 1.
        QCOMPARE(subjects->index(0, 1).data().toString(), QStringLiteral("Omega"));
        QCOMPARE(subjects->index(1, 0).data(Qt::EditRole), QVariant(3));
    }
};

QTEST_GUILESS_MAIN(TestSyncModels)
#include "tst_syncmodels.moc"

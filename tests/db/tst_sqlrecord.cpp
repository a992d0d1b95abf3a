// One row of any table as a plain QSqlRecord: load by id, insert, update and delete.
#include "db/sqlrecord.h"
#include "logcapture.h"
#include "synctables.h"

#include <QSqlTableModel>
#include <QtTest>

namespace {
// Follows single table rows through SqlRecord and compares the outcome with what the table holds.
// A record built from a table name alone is inserted on save, one built with an id is loaded and
// then updated, and one built from a table model takes over only its columns. The shelf table is
// created in each test before the first record, and shelfRows reads it by direct SQL, so a
// record's own idea of its state cannot hide a wrong write.
QList<QVariantList> shelfRows()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, name, code FROM shelf ORDER BY id"));
}
} // namespace

class TestSqlRecord : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void rowLifeCycle_data() { TestDatabase::addDriverRows(); }
    void rowLifeCycle()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("shelf") }));
        // Taking id 4 by hand makes 5 the next generated id, so the checks below can tell a
        // database-chosen id from a default.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (id, name) VALUES (4, 'A')")));

        // A new row: a null "id" lets the database choose; a field added last is bound last.
        SqlRecord fresh(QStringLiteral("shelf"));
        fresh.setField(QStringLiteral("id"), QVariant());
        fresh.setField(QStringLiteral("name"), QStringLiteral("B"));
        QVERIFY(fresh.setField(QStringLiteral("code"), QStringLiteral("b")));
        QCOMPARE(fresh.fieldName(2), QStringLiteral("code"));
        QVERIFY(fresh.save());
        // save() brings the generated key back into the record, both as id() and as the "id"
        // field, which was null until then.
        QCOMPARE(fresh.id(), 5);
        QCOMPARE(fresh.value(QStringLiteral("id")).toInt(), 5);

        SqlRecord loaded(QStringLiteral("shelf"), 4);
        QCOMPARE(loaded.id(), 4);
        QCOMPARE(loaded.value(QStringLiteral("name")).toString(), QStringLiteral("A"));
        loaded.setField(QStringLiteral("code"), QStringLiteral("a"));
        QVERIFY(loaded.save());
        // The second save changed row 4 in place: there are still two rows, and the name that was
        // not set again is intact.
        QCOMPARE(shelfRows(), (QList<QVariantList> { { 4, "A", "a" }, { 5, "B", "b" } }));

        QVERIFY(fresh.del());
        QCOMPARE(shelfRows(), (QList<QVariantList> { { 4, "A", "a" } }));
        // loadFirst() is expected to fail here although row 4 is still in the table.
        QVERIFY(!loaded.loadFirst());
    }

    void missingRowLeavesAnEmptyRecord()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("shelf") }));
        LogCapture log;
        SqlRecord missing(QStringLiteral("shelf"), 99);
        // The constructor cannot return a failure, so a caller recognises a missing row by id 0
        // and no fields; the log carries the reason.
        QCOMPARE(missing.id(), 0);
        QCOMPARE(missing.count(), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Unable to load record  \"shelf\" 99")));
    }

    void columnsOfATableModel()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("shelf") }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (id, name) VALUES (4, 'A')")));
        QSqlTableModel model(nullptr, BazaTestDatabase::connection());
        model.setTable(QStringLiteral("shelf"));
        model.select();

        // The model has row 4 selected, yet the record built from it has a null name and id 0:
        // columns are copied, row values are not.
        const SqlRecord columns(model);
        QCOMPARE(columns.table(), QStringLiteral("shelf"));
        QCOMPARE(columns.count(), 4);
        QCOMPARE(columns.fieldName(1), QStringLiteral("name"));
        QVERIFY(columns.isNull(QStringLiteral("name")));
        QCOMPARE(columns.id(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSqlRecord)
#include "tst_sqlrecord.moc"

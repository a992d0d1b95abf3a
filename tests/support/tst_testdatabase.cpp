// The database fixture itself: a fresh, empty, writable database on either driver, gone
// again afterwards; on MariaDB the copied schema tables of one test serve the next, emptied,
// unless the test changed them.
#include "synctables.h"
#include "testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>

class TestDatabaseFixture : public QObject
{
    Q_OBJECT

private slots:
    void freshDatabaseIsEmptyAndWritable_data() { TestDatabase::addDriverRows(); }
    void freshDatabaseIsEmptyAndWritable()
    {
        QFETCH(TestDatabase::Driver, driver);
        QString name;
        {
            KELVORA_TEST_DATABASE(db, driver);
            name = db.name();
            QSqlDatabase c = db.open();
            QVERIFY2(c.isOpen(), qPrintable(c.lastError().text()));
            QVERIFY(c.tables().isEmpty());
            QSqlQuery q(c);
            QVERIFY2(q.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.exec("INSERT INTO t (id, name) VALUES (1, 'Kafe D''Or')"));
            QVERIFY(q.exec("SELECT name FROM t"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Kafe D'Or"));
        }
        if (driver == TestDatabase::SQLite) {
            QVERIFY(!QFile::exists(name));
        } else {
            QVERIFY(!onServer(name));
        }
    }

    void keptTablesServeTheNextTestEmptied()
    {
        KELVORA_TEST_DATABASE(probe, TestDatabase::MariaDB);
        const QStringList tables { QStringLiteral("document"), QStringLiteral("shelf") };
        const QString count = QStringLiteral("SELECT COUNT(*) FROM document");
        QString first;
        {
            KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
            BazaTestDatabase on(db);
            QVERIFY(SyncTables::create(tables));
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("INSERT INTO document (id, issue_date) VALUES (7, '2026-12-17 10:00:00')")));
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (name) VALUES ('a'), ('b')")));
            first = db.name();
        }
        QString second;
        {
            KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
            BazaTestDatabase on(db);
            QVERIFY(SyncTables::create(tables));
            QCOMPARE(db.name(), first);
            QCOMPARE(Baza::dbName, first);
            QCOMPARE(BazaTestDatabase::rows(count).value(0).value(0).toInt(), 0);
            // Numbering starts again, and the own table still refuses what it refused.
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (name) VALUES ('c')")));
            QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM shelf")).value(0).value(0).toInt(), 1);
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (issue_date) VALUES (NOW())")));
            QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM document")).value(0).value(0).toInt(), 1);
            QVERIFY(!BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (name) VALUES ('odbijeno')")));
            // A test that changes a table leaves no copy of the schema behind.
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document ADD COLUMN extra INT")));
            second = db.name();
        }
        {
            KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
            BazaTestDatabase on(db);
            QVERIFY(SyncTables::create(tables));
            QVERIFY(db.name() != second);
            QVERIFY(BazaTestDatabase::rows(QStringLiteral("SHOW COLUMNS FROM document LIKE 'extra'")).isEmpty());
            // Nor does one that makes a table of its own.
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("CREATE TABLE notes (id INT)")));
            second = db.name();
        }
        {
            KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
            BazaTestDatabase on(db);
            QVERIFY(SyncTables::create(tables));
            QVERIFY(db.name() != second);
            QVERIFY(BazaTestDatabase::rows(QStringLiteral("SHOW TABLES LIKE 'notes'")).isEmpty());
            second = db.name();
        }
        // What is kept goes with the test program.
        SyncTables::dropMysqlSchema();
        QVERIFY(!onServer(first));
        QVERIFY(!onServer(second));
    }

private:
    static bool onServer(const QString &name)
    {
        QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("check"));
        QSqlQuery q(admin);
        const bool found = !q.exec(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(name)) || q.next();
        admin.close();
        return found;
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFixture)
#include "tst_testdatabase.moc"

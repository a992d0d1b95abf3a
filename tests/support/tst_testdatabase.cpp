// The database fixture itself: a fresh, empty, writable database on either driver, gone
// again afterwards.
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
            QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("check"));
            QSqlQuery q(admin);
            QVERIFY(q.exec(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(name)));
            QVERIFY(!q.next());
            admin.close();
        }
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFixture)
#include "tst_testdatabase.moc"

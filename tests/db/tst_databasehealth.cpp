// A database that refuses a write is said to the cashier in words, and a start finds a file
// it cannot write or that is damaged before anything is sold.
#include "db/databasehealth.h"
#include "db/sqlquery.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QtTest>

namespace {
QSqlDatabase openSqlite(const QString &name, const QString &path, const QString &options = QString())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    db.open();
    return db;
}

bool fill(QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    if (!q.exec("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT)"))
        return false;
    db.transaction();
    for (int i = 1; i <= rows; ++i)
        if (!q.exec(QStringLiteral("INSERT INTO item (name) VALUES ('%1')").arg(QString(200, QLatin1Char('a' + i % 26)))))
            return false;
    return db.commit();
}

// Overwrites the pages after the first two with noise, keeping the file's length and header.
void damage(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    QByteArray bytes = file.readAll();
    const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
    for (int i = 2 * pageSize; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + 7) % 253);
    file.seek(0);
    file.write(bytes);
}
} // namespace

class TestDatabaseHealth : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }

    // Each refusal as SQLite really gives it, and the words the cashier reads.
    void aRefusedWriteIsSaidInWords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("words");
        QTest::newRow("disk full") << "full" << int(DatabaseHealth::Fault::DiskFull) << "Disk je pun: ";
        QTest::newRow("read-only") << "readonly" << int(DatabaseHealth::Fault::ReadOnly)
                                   << "Baza je samo za čitanje: ";
        QTest::newRow("damaged") << "damaged" << int(DatabaseHealth::Fault::Damaged) << "Baza je oštećena: ";
        QTest::newRow("a plain mistake") << "mistake" << int(DatabaseHealth::Fault::None) << "";
    }
    void aRefusedWriteIsSaidInWords()
    {
        QFETCH(QString, kind);
        QFETCH(int, fault);
        QFETCH(QString, words);
        TempWorkDir dir;
        const QString path = dir.filePath("k.db");
        {
            QSqlDatabase db = openSqlite("seed", path);
            QVERIFY(fill(db, 200));
            db.close();
        }
        QSqlDatabase::removeDatabase("seed");
        if (kind == "damaged")
            damage(path);
        QSqlDatabase db = openSqlite("till", path, kind == "readonly" ? "QSQLITE_OPEN_READONLY" : QString());
        QVERIFY(db.isOpen());
        SqlQuery q(db);
        if (kind == "full") {
            // No room for another page: what a full disk gives a sale's insert.
            QVERIFY(q.exec("PRAGMA max_page_count = 1"));
            q.exec("PRAGMA page_count");
        }
        DatabaseHealth::takeFault();
        const QString sql = kind == "mistake" ? QStringLiteral("INSERT INTO nothing VALUES (1)")
                                              : QStringLiteral("INSERT INTO item (name) VALUES ('%1')").arg(QString(3000, 'x'));
        QVERIFY(!q.exec(sql));
        QCOMPARE(int(DatabaseHealth::faultOf(q.lastError())), fault);
        const QString said = DatabaseHealth::words(q.lastError());
        QVERIFY2(words.isEmpty() ? said.isEmpty() : said.startsWith(words), qPrintable(q.lastError().text()));

        // The query noted it; the save that gives up says it once, in one critical line.
        LogCapture log;
        QCOMPARE(DatabaseHealth::reportFault(), fault != int(DatabaseHealth::Fault::None));
        QCOMPARE(log.texts(QtCriticalMsg).size(), fault != int(DatabaseHealth::Fault::None) ? 1 : 0);
        QVERIFY(!DatabaseHealth::reportFault());
    }

    // SQLite ends a transaction itself after some failures; the rollback that follows is no
    // second error.
    void aRollbackSqliteAlreadyMadeIsNoError()
    {
        TempWorkDir dir;
        QSqlDatabase db = openSqlite("till", dir.filePath("k.db"));
        QVERIFY(fill(db, 1));
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.exec("INSERT INTO item (name) VALUES ('x')"));
        QVERIFY(q.exec("ROLLBACK")); // as SQLite does on its own
        QVERIFY(DatabaseHealth::rollback(db));
        QVERIFY(db.transaction());
        QVERIFY(DatabaseHealth::rollback(db));
    }

    void theStartChecksTheFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("problem");
        QTest::newRow("whole") << "whole" << qint64(0) << "";
        QTest::newRow("read-only") << "readonly" << qint64(0) << "Baza je samo za čitanje: ";
        QTest::newRow("damaged") << "damaged" << qint64(0) << "Baza je oštećena: ";
        QTest::newRow("damaged, too big to check") << "damaged" << qint64(4096) << "";
    }
    void theStartChecksTheFile()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, limit);
        QFETCH(QString, problem);
        TempWorkDir dir;
        const QString path = dir.filePath("k.db");
        {
            QSqlDatabase db = openSqlite("seed", path);
            QVERIFY(fill(db, 400));
            db.close();
        }
        QSqlDatabase::removeDatabase("seed");
        if (kind == "damaged")
            damage(path);
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QSqlDatabase db = openSqlite("till", path, kind == "readonly" ? "QSQLITE_OPEN_READONLY" : QString());
        LogCapture log;
        const QString found = DatabaseHealth::sqliteStartProblem(db, path, limit);
        QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.startsWith(problem), qPrintable(found));
        if (limit > 0)
            QVERIFY(log.contains(QtInfoMsg, "Provjera baze (quick_check) preskocena"));
        db.close();
        // The probe's write is undone: the file is as it was.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(path + "-journal"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseHealth)
#include "tst_databasehealth.moc"

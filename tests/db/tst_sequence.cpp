// Named counters in table "sequence": creation on first use, the stored increment, and
// numbers that two callers at the same time never share.
#include "db/sequence.h"
#include "logcapture.h"
#include "synctables.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>
#include <numeric>

namespace {
QVariantList storedRow(const QString &name)
{
    const QList<QVariantList> rows = BazaTestDatabase::rows(
        QStringLiteral("SELECT value, increment FROM sequence WHERE name = '%1'").arg(name));
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// A name per driver row: the registry keeps its objects for the whole process.
QString counterName(const char *base)
{
    return QString::fromLatin1(base) + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
}

} // namespace

class TestSequence : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void firstUseCreatesTheRow_data() { TestDatabase::addDriverRows(); }
    void firstUseCreatesTheRow()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        const QString name = counterName("racuni");
        LogCapture log;

        Sequence *sequence = Sequence::instance(name);
        QCOMPARE(Sequence::instance(name), sequence);
        QCOMPARE(sequence->name(), name);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Sekvenca kreirana  \"%1\"").arg(name)));
        QCOMPARE(storedRow(name), (QVariantList { 0, 1 }));

        QCOMPARE(sequence->next(), 1);
        QCOMPARE(sequence->next(), 2);
        QCOMPARE(storedRow(name), (QVariantList { 2, 1 }));
        QCOMPARE(sequence->value(), 2);
    }

    void nextStepsByTheStoredIncrement_data() { TestDatabase::addDriverRows(); }
    void nextStepsByTheStoredIncrement()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO sequence (name, value, increment) VALUES ('kase', 10, 5)")));
        Sequence sequence;
        sequence.setName(QStringLiteral("kase"));
        QSignalSpy increments(&sequence, &Sequence::incrementChanged);

        QCOMPARE(sequence.next(), 15);
        QCOMPARE(sequence.increment(), 5);
        QCOMPARE(increments.count(), 1);
        QCOMPARE(storedRow(QStringLiteral("kase")), (QVariantList { 15, 5 }));
        QCOMPARE(sequence.next(), 20);
        QCOMPARE(increments.count(), 1);
    }

    // A document's number is drawn by one statement kept prepared for the thread: it steps by
    // the stored increment, in the caller's transaction, and a counter without a row goes
    // the way `next()` goes.
    void drawStepsTheCounterInOneStatement_data() { TestDatabase::addDriverRows(); }
    void drawStepsTheCounterInOneStatement()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO sequence (name, value, increment) VALUES ('blagajna', 10, 5)")));
        LogCapture log;
        QSqlDatabase connection = BazaTestDatabase::connection();
        const bool mysql = connection.driverName() == QLatin1String("QMYSQL");
        auto prepared = [&connection] {
            QSqlQuery status(connection);
            if (!status.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'")) || !status.next())
                return qint64(-1);
            return status.value(1).toLongLong();
        };

        QCOMPARE(Sequence::draw(connection, QStringLiteral("blagajna")), qint64(15));
        const qint64 preparedBefore = mysql ? prepared() : 0;
        QVERIFY(connection.transaction());
        QCOMPARE(Sequence::draw(connection, QStringLiteral("blagajna")), qint64(20));
        QCOMPARE(Sequence::draw(connection, QStringLiteral("blagajna")), qint64(25));
        if (mysql)
            QCOMPARE(prepared(), preparedBefore);
        QVERIFY(connection.rollback());
        QCOMPARE(storedRow(QStringLiteral("blagajna")), (QVariantList { 15, 5 }));
        QCOMPARE(Sequence::draw(connection, QStringLiteral("blagajna")), qint64(20));

        QCOMPARE(Sequence::draw(connection, QStringLiteral("nova")), qint64(1));
        QCOMPARE(storedRow(QStringLiteral("nova")), (QVariantList { 1, 1 }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE sequence SET increment = 0 WHERE name = 'nova'")));
        QCOMPARE(Sequence::draw(connection, QStringLiteral("nova")), qint64(1));
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
    }

    // A row that went missing after the name was set is made again by the next step.
    void missingRowIsCreatedByNext_data() { TestDatabase::addDriverRows(); }
    void missingRowIsCreatedByNext()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        Sequence sequence;
        sequence.setName(QStringLiteral("ulaz"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM sequence")));
        sequence.setValue(41);
        QCOMPARE(sequence.next(), 42);
        QCOMPARE(storedRow(QStringLiteral("ulaz")), (QVariantList { 42, 1 }));
    }

    // Numbers are drawn inside a caller's open transaction too, and kept when it commits.
    void nextInsideAnOpenTransaction_data() { TestDatabase::addDriverRows(); }
    void nextInsideAnOpenTransaction()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        Sequence sequence;
        sequence.setName(QStringLiteral("dokument"));
        LogCapture log;
        QSqlDatabase connection = BazaTestDatabase::connection();

        QVERIFY(connection.transaction());
        QCOMPARE(sequence.next(), 1);
        QCOMPARE(sequence.next(), 2);
        QVERIFY(connection.commit());
        QCOMPARE(storedRow(QStringLiteral("dokument")), (QVariantList { 2, 1 }));

        // A number drawn in a transaction that is rolled back goes back with it, on MariaDB
        // too, whose counters are in a transactional table.
        const int afterRollback = 2;
        QVERIFY(connection.transaction());
        QCOMPARE(sequence.next(), 3);
        QVERIFY(connection.rollback());
        QCOMPARE(storedRow(QStringLiteral("dokument")), (QVariantList { afterRollback, 1 }));
        QCOMPARE(sequence.next(), afterRollback + 1);
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
    }

    void settingTheSameNameTouchesNothing()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE sequence")));
        Sequence sequence;
        QSignalSpy names(&sequence, &Sequence::nameChanged);
        LogCapture log;
        // No table at all: any statement would fail and be logged.
        sequence.setName(QStringLiteral("sequence"));
        QCOMPARE(names.count(), 0);
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());

        log.setQuiet(true);
        sequence.setName(QStringLiteral("druga"));
        QCOMPARE(sequence.name(), QStringLiteral("sequence"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greška učitavanja sekvence  \"druga\"")));
    }

    // A number the table does not hold is never handed out: a failed step answers 0.
    void failedStepAnswersZero()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        Sequence sequence;
        sequence.setName(QStringLiteral("izlaz"));
        QCOMPARE(sequence.next(), 1);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE sequence")));
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(sequence.next(), 0);
        QCOMPARE(sequence.value(), 1);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("sekvenca nije azurirana")));
    }

    void concurrentCallersNeverShareANumber_data() { TestDatabase::addDriverRows(); }
    void concurrentCallersNeverShareANumber()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("sequence") }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO sequence (name) VALUES ('racun')")));
        constexpr int perThread = 150;
        LogCapture log;
        log.setQuiet(true);

        QVector<int> numbers[2];
        std::unique_ptr<QThread> threads[2];
        for (int t = 0; t < 2; ++t) {
            // One caller steps an object, the other draws as a document's save does.
            threads[t].reset(QThread::create([&numbers, t] {
                Sequence sequence;
                sequence.setName(QStringLiteral("racun"));
                QSqlDatabase connection = BazaTestDatabase::connection();
                for (int i = 0; i < perThread; ++i)
                    numbers[t] << (t == 0 ? sequence.next() : int(Sequence::draw(connection, QStringLiteral("racun"))));
            }));
            threads[t]->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));

        QVector<int> all = numbers[0] + numbers[1];
        std::sort(all.begin(), all.end());
        QVector<int> expected(2 * perThread);
        std::iota(expected.begin(), expected.end(), 1);
        QCOMPARE(all, expected);
        QCOMPARE(storedRow(QStringLiteral("racun")), (QVariantList { 2 * perThread, 1 }));
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"

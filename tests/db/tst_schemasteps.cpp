// The start-up schema steps: the registry's order and log lines, indexes made once and by
// one of two tills starting at once, and the counter table made transactional on MariaDB.
#include "db/schemaindex.h"
#include "db/schemasteps.h"
#include "db/sequenceengine.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "synctables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Runs schema steps against real databases and compares what each step reports with what the
// database catalogue shows. A step takes a connection and returns an Outcome: its error text marks
// a failure, its changed text says what was made, and both empty means there was nothing to do.
// SchemaIndex and SequenceEngine are called directly through ensure(), or by name through the
// static SchemaSteps registry, which turns outcomes into log lines. Database tests open the test
// database, wrap it in BazaTestDatabase and, where they need the shipped tables, call
// ShippedDatabase::prepare() before any step.
int indexCount(const QString &name)
{
    // sqlite_master holds one row per index, but information_schema.statistics holds one per
    // indexed column. Without DISTINCT an index over (remote_id, status) would count as 2.
    const QString sql = BazaTestDatabase::isSqlite()
        ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(name)
        : QStringLiteral("SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics WHERE table_schema = "
                         "DATABASE() AND index_name = '%1'")
              .arg(name);
    return BazaTestDatabase::rows(sql).value(0).value(0).toInt();
}

// For MariaDB only, as SQLite has no information_schema. DATABASE() keeps a table of the same name
// in another schema out of the answer.
QString sequenceEngine()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT engine FROM information_schema.tables WHERE table_schema = "
                                                 "DATABASE() AND table_name = 'sequence'"))
        .value(0)
        .value(0)
        .toString();
}
} // namespace

// Qt Test calls every private slot as a test of its own; indexIsMadeOnce_data() supplies the
// driver rows for which indexIsMadeOnce() is repeated.
class TestSchemaSteps : public QObject
{
    Q_OBJECT

private slots:
    // Called once after the last test, also when some of them failed.
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Steps run in the order added; one that changed something says so in one line, one that
    // failed in a critical line, and the others still run.
    void registryRunsEveryStep()
    {
        // Each lambda notes its own run, so one comparison shows the order, that no step ran twice
        // and that the replaced body of "a" did not run.
        QStringList ran;
        SchemaSteps::add(QStringLiteral("a"), [&ran](const QSqlDatabase &) {
            ran << QStringLiteral("a");
            return SchemaSteps::Outcome::done();
        });
        SchemaSteps::add(QStringLiteral("b"), [&ran](const QSqlDatabase &) {
            ran << QStringLiteral("b");
            return SchemaSteps::Outcome::failed(QStringLiteral("nema tabele"));
        });
        SchemaSteps::add(QStringLiteral("c"), [&ran](const QSqlDatabase &) {
            ran << QStringLiteral("c");
            return SchemaSteps::Outcome::made(QStringLiteral("dodana kolona"));
        });
        // Added again: replaces the step in its place.
        SchemaSteps::add(QStringLiteral("a"), [&ran](const QSqlDatabase &) {
            ran << QStringLiteral("a2");
            return SchemaSteps::Outcome::done();
        });
        LogCapture log;
        log.setQuiet(true);
        // One failed step makes the whole run false. An unopened connection is enough here because
        // none of the three steps uses it.
        QVERIFY(!SchemaSteps::runAll(QSqlDatabase()));
        QCOMPARE(ran, QStringList({ "a2", "b", "c" }));
        QCOMPARE(log.texts(QtCriticalMsg), QStringList { "Korak seme baze b nije uspio: nema tabele" });
        const QStringList info = log.texts(QtInfoMsg);
        // Only "c" gets an info line: "a" is done with nothing to tell, and "b" went to the
        // critical log.
        QCOMPARE(info.size(), 1);
        QVERIFY2(info.first().startsWith(QStringLiteral("Korak seme baze c: dodana kolona (")), qPrintable(info.first()));
        // An unknown name counts as a failure, so a mistyped step cannot pass for one that had
        // nothing to do.
        QVERIFY(!SchemaSteps::run(QStringLiteral("nepoznat"), QSqlDatabase()));
    }

    void indexIsMadeOnce_data() { TestDatabase::addDriverRows(); }
    void indexIsMadeOnce()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare());
        // The third argument is the SQLite definition and the fourth the MariaDB one. MariaDB has
        // no partial indexes, so there the whole remote_id column is indexed instead.
        const SchemaIndex index(QStringLiteral("document__test_unsent"), QStringLiteral("document"),
                                QStringLiteral("(id) WHERE remote_id IS NULL"), QStringLiteral("(remote_id)"));
        SchemaSteps::Outcome outcome = index.ensure(BazaTestDatabase::connection());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.changed, QStringLiteral("napravljen indeks document__test_unsent nad tabelom document"));
        QCOMPARE(indexCount(index.name()), 1);
        // The second call finds the index by its name; the empty changed text is what keeps later
        // starts from logging it again.
        outcome = index.ensure(BazaTestDatabase::connection());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.changed, QString());
        // A site's own small schema without the table is left alone.
        const SchemaIndex absent(QStringLiteral("nothing__id"), QStringLiteral("nothing"), QStringLiteral("(id)"),
                                 QStringLiteral("(id)"));
        outcome = absent.ensure(BazaTestDatabase::connection());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.changed, QString());
    }

    // An index over a large table says first what it is doing, as it then takes seconds.
    void largeTableIsAnnounced()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, v INT)")));
        // The recursion stops once x reaches the limit, so the table gets ids 1 to largeTable + 1,
        // just one row above the constant.
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) INSERT INTO big "
                           "(id, v) SELECT x, x % 7 FROM n")
                .arg(SchemaIndex::largeTable + 1)));
        LogCapture log;
        log.setQuiet(true);
        // step() wraps the index as a function the registry can hold. The registry name is also
        // what the closing log line begins with.
        SchemaSteps::add(QStringLiteral("big__v"),
                         SchemaIndex(QStringLiteral("big__v"), QStringLiteral("big"), QStringLiteral("(v)"),
                                     QStringLiteral("(v)"))
                             .step());
        QVERIFY(SchemaSteps::run(QStringLiteral("big__v"), BazaTestDatabase::connection()));
        const QStringList info = log.texts(QtInfoMsg);
        // The announcement comes from the index before the work, the closing line from the
        // registry after it.
        QCOMPARE(info.size(), 2);
        QCOMPARE(info.first(), QStringLiteral("Pravi se indeks big__v nad tabelom big (oko %1 redova), to moze potrajati")
                                   .arg(SchemaIndex::largeTable + 1));
        QVERIFY(info.last().startsWith(QStringLiteral("Korak seme baze big__v: napravljen indeks big__v nad tabelom big")));
    }

    // Tills starting together on one server all find the index missing and make it at once:
    // the ones that lose the race count it as made instead of failing.
    void tillsStartingAtOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare());
        constexpr int kTills = 4;
        for (int round = 0; round < 3; ++round) {
            // A new name each round, document__race_0 to document__race_2, makes the index missing
            // again for all four tills. The SQLite definition stays empty as this runs on MariaDB
            // only.
            const SchemaIndex index(QStringLiteral("document__race_%1").arg(round), QStringLiteral("document"),
                                    QString(), QStringLiteral("(remote_id, status)"));
            // Each till writes only to its own element, so calls running side by side never share
            // a list.
            QStringList errors[kTills];
            QVERIFY(BazaTestDatabase::onTillsAtOnce(
                kTills, [&](int till, QSqlDatabase &connection) { errors[till] << index.ensure(connection).error; }));
            // A list holding one empty text proves two things: the till did run, once, and it
            // reported no error. An empty list would fail.
            for (const QStringList &error : errors)
                QCOMPARE(error, QStringList { QString() });
            QCOMPARE(indexCount(index.name()), 1);
        }
    }

    // An older database's MyISAM counters become InnoDB, so that a number drawn in a save
    // that is rolled back is given back.
    void sequenceBecomesTransactional()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare());
        QCOMPARE(sequenceEngine(), QStringLiteral("InnoDB"));
        // The shipped table is already InnoDB, so the step must leave it alone and report no
        // change.
        QCOMPARE(SequenceEngine::ensure(BazaTestDatabase::connection()).changed, QString());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE sequence ENGINE=MyISAM")));
        const SchemaSteps::Outcome outcome = SequenceEngine::ensure(BazaTestDatabase::connection());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.changed, QStringLiteral("tabela sequence prebacena iz MyISAM u InnoDB"));
        QCOMPARE(sequenceEngine(), QStringLiteral("InnoDB"));

        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO sequence (name, value, increment) VALUES ('document.1.2026', 7, 1)")));
        // A rollback undoes only what ran on its own connection, so the update below has to go
        // through this same one.
        QSqlDatabase connection = BazaTestDatabase::connection();
        QVERIFY(connection.transaction());
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("UPDATE sequence SET value = value + increment WHERE name = 'document.1.2026'")));
        QVERIFY(connection.rollback());
        // Inside the transaction the value became 7 + 1 = 8. InnoDB returns it to 7, while MyISAM
        // ignores the rollback and would keep 8.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT value FROM sequence WHERE name = 'document.1.2026'"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 7);
    }
};

QTEST_MAIN(TestSchemaSteps)
#include "tst_schemasteps.moc"

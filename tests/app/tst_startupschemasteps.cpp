// Every start-up schema step the program registers, each run twice: on a new database of
// each driver as the program makes it, and on an old one made before the steps (the schema
// as the schema resource leaves it, before the updater, with the stock table keyless, item
// numbers repeated and, on MariaDB, the counters in MyISAM). The second run of a step
// changes nothing and says nothing; the steps run in the order the registration states, and
// tills starting at once on one server all get through them.
#include "app/registration.h"
#include "db/baza.h"
#include "db/schemasteps.h"
#include "logcapture.h"
#include "mysqlschemacopy.h"
#include "schemadescription.h"
#include "shippeddatabase.h"
#include "synctables.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {
/// The steps in the order they run: the modules lowest layer first, each its own steps in
/// the order it adds them.
const QStringList kStepOrder = {
    // Core: the database layer.
    QStringLiteral("item_stock key"),
    QStringLiteral("sequence InnoDB"),
    // Pos: the catalogue, the documents and reports, the sales point.
    QStringLiteral("item fiscal_id unique"),
    QStringLiteral("document__unsent"),
    QStringLiteral("document__open"),
    QStringLiteral("document_item__item_document"),
    QStringLiteral("document__type statistics"),
    QStringLiteral("period indexes"),
    QStringLiteral("store stock totals"),
    QStringLiteral("subject local_only"),
    QStringLiteral("document_resend"),
    QStringLiteral("item_barcode_unsent"),
    // AccessControl.
    QStringLiteral("document subject columns"),
    // Last, after every column the documents get.
    QStringLiteral("document numbering indexes"),
};

/// An installation of an older program: the schema its first start made, which the updater
/// has not migrated since, and rows the one-off steps were written for. The stock table has
/// no key and two entries share an id; two items share a fiscal number; MariaDB keeps the
/// counters in MyISAM.
bool makeOldInstallation(const TestDatabase &db)
{
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        // SQLite: the first connection finds no file and makes it with the schema.
        if (db.driver() == TestDatabase::MariaDB && !MysqlSchemaCopy::copyInto(db))
            return false;
        BazaTestDatabase::pointAt(db);
    }
    const bool sqlite = db.driver() == TestDatabase::SQLite;
    QStringList sql = sqlite
        ? QStringList { "DROP TABLE item_stock",
                        "CREATE TABLE item_stock (id INT NOT NULL, type_flag INT, subject_id INT NOT NULL, item_id INT "
                        "NOT NULL, location_id INT, size VARCHAR(20), color VARCHAR(50), quantity FLOAT(10,3) NOT "
                        "NULL, produced DATETIME, expires DATETIME, batch VARCHAR(20), dot VARCHAR(4), version INT)",
                        "CREATE INDEX item_stock__item_id_fk ON item_stock (item_id DESC)" }
        : QStringList { "ALTER TABLE item_stock MODIFY id int NOT NULL, DROP PRIMARY KEY",
                        "ALTER TABLE sequence ENGINE=MyISAM" };
    sql << "INSERT INTO subject (id, name) VALUES (5, 'Prodavnica')"
        << "INSERT INTO item (id, name, fiscal_id) VALUES (1, 'Kafa', 7), (2, 'Sok', 7), (3, 'Voda', 0)"
        << "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (7, 5, 1, 4), (7, 5, 2, 2), (3, 5, 1, 1)";
    for (const QString &statement : qAsConst(sql)) {
        if (!BazaTestDatabase::exec(statement))
            return false;
    }
    return true;
}

/// What a step could change: the schema (tables with their engines, columns, keys,
/// indexes, and the triggers), every table's rows, and SQLite's index statistics.
QStringList stepContents(const QSqlDatabase &db)
{
    QStringList lines = SchemaDescription::read(db);
    QSqlQuery triggers(db);
    triggers.exec(db.driverName() == QLatin1String("QSQLITE")
                      ? QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")
                      : QStringLiteral("SELECT trigger_name, action_statement FROM information_schema.triggers WHERE "
                                       "trigger_schema = DATABASE()"));
    while (triggers.next())
        lines << QStringLiteral("trigger ") + triggers.value(0).toString() + QLatin1Char(' ')
                + triggers.value(1).toString();
    QStringList tables = db.tables();
    if (db.driverName() == QLatin1String("QSQLITE") && !db.record(QStringLiteral("sqlite_stat1")).isEmpty())
        tables << QStringLiteral("sqlite_stat1");
    tables.removeDuplicates();
    for (const QString &table : qAsConst(tables)) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table)))
            lines << table + QStringLiteral(" not read");
        QStringList rows;
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i)
                cells << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
        lines << rows;
    }
    lines.sort();
    return lines;
}

QStringList contentDifference(const QStringList &before, const QStringList &after)
{
    QStringList lines;
    for (const QString &line : before) {
        if (!after.contains(line))
            lines << QStringLiteral("- ") + line;
    }
    for (const QString &line : after) {
        if (!before.contains(line))
            lines << QStringLiteral("+ ") + line;
    }
    return lines;
}

QStringList logLines(const LogCapture &log)
{
    QStringList all;
    for (const LogCapture::Entry &entry : log.entries())
        all << entry.text;
    return all;
}
} // namespace

class TestStartupSchemaSteps : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // The order is the registration's, whatever was registered before, and a second
    // registration (a second preparation in one process) keeps one entry a step.
    void stepsRunInTheStatedOrder()
    {
        Registration::addSchemaSteps();
        Registration::addSchemaSteps();
        QCOMPARE(SchemaSteps::names(), kStepOrder);
    }

    void everyStepTwice_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("old");
        // The steps that must find something to do on the old database: it is old enough.
        QTest::addColumn<QStringList>("changedOnOld");
        const QStringList both = { "item_stock key",
                                   "item fiscal_id unique",
                                   "document__unsent",
                                   "document__open",
                                   "document_item__item_document",
                                   "period indexes",
                                   "document numbering indexes",
                                   "store stock totals",
                                   "subject local_only",
                                   "document_resend",
                                   "item_barcode_unsent",
                                   "document subject columns" };
        QTest::newRow("new SQLite") << TestDatabase::SQLite << false << QStringList();
        QTest::newRow("new MariaDB") << TestDatabase::MariaDB << false << QStringList();
        QTest::newRow("old SQLite") << TestDatabase::SQLite << true << both;
        QTest::newRow("old MariaDB") << TestDatabase::MariaDB << true << both + QStringList { "sequence InnoDB" };
    }
    void everyStepTwice()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(bool, old);
        QFETCH(QStringList, changedOnOld);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(old ? makeOldInstallation(db) : ShippedDatabase::prepare(QStringLiteral("pos")));
        const QSqlDatabase connection = BazaTestDatabase::connection();

        Registration::addSchemaSteps();
        QStringList changed;
        for (const QString &name : SchemaSteps::names()) {
            LogCapture first;
            first.setQuiet(true);
            QVERIFY2(SchemaSteps::run(name, connection), qPrintable(name + ": " + logLines(first).join('\n')));
            QCOMPARE(first.texts(QtCriticalMsg), QStringList());
            if (first.contains(QtInfoMsg, QStringLiteral("Korak seme baze %1: ").arg(name)))
                changed << name;
            const QStringList before = stepContents(connection);

            LogCapture second;
            second.setQuiet(true);
            QVERIFY2(SchemaSteps::run(name, connection), qPrintable(name));
            QVERIFY2(logLines(second).isEmpty(), qPrintable(name + ": " + logLines(second).join('\n')));
            const QStringList after = stepContents(connection);
            QVERIFY2(before == after, qPrintable(name + ":\n" + contentDifference(before, after).join('\n')));
        }
        for (const QString &name : qAsConst(changedOnOld))
            QVERIFY2(changed.contains(name), qPrintable(name + " found nothing to do; changed: " + changed.join(", ")));
    }

    // Tills starting together on one server run each step at the same moment, each on its
    // own connection: none fails on what another made meanwhile.
    void tillsStartingAtOnce_data()
    {
        QTest::addColumn<bool>("old");
        QTest::newRow("new") << false;
        QTest::newRow("old") << true;
    }
    void tillsStartingAtOnce()
    {
        QFETCH(bool, old);
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(old ? makeOldInstallation(db) : ShippedDatabase::prepare(QStringLiteral("pos")));
        Registration::addSchemaSteps();
        constexpr int kTills = 4;
        LogCapture log;
        log.setQuiet(true);
        for (const QString &step : SchemaSteps::names()) {
            bool ran[kTills] = {};
            QVERIFY(BazaTestDatabase::onTillsAtOnce(
                kTills, [&](int till, QSqlDatabase &connection) { ran[till] = SchemaSteps::run(step, connection); }));
            for (bool done : ran)
                QVERIFY2(done, qPrintable(step + ": " + log.texts(QtCriticalMsg).join('\n')));
        }
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
        if (old) {
            // One till keyed the stock table, telling its entries apart once.
            QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Korak seme baze item_stock key: ")), 1);
            QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM item_stock ORDER BY id")),
                     (QList<QVariantList> { { 3 }, { 7 }, { 8 } }));
        }
    }
};

QTEST_MAIN(TestStartupSchemaSteps)
#include "tst_startupschemasteps.moc"

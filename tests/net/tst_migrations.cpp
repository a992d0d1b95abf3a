// The built-in database migrations on both drivers: a database made from the schema
// resource reaches the program's version on the first start and stays there on the next,
// with the columns, keys and rows the later versions add; a failing version is tried
// again; an older database moves its configuration strings; the store renumbering.
#include "net/builtinmigrations.h"
#include "core/secretproperty.h"
#include "net/updater.h"
#include "db/itemstockkey.h"
#include "schemadatabase.h"
#include "shippeddatabase.h"
#include "tempworkdir.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The newest built-in migration, as the program knows it (the migration list's guard test
// keeps the two together). Read when used: a static of another library is not yet made
// while this file's statics are.
QString migrationsTarget() { return Updater::targetDbVersion; }
const QStringList kReports = {QStringLiteral("invoice.lrxml"), QStringLiteral("trial.lrxml"),
                              QStringLiteral("return.lrxml"), QStringLiteral("warranty.lrxml"),
                              QStringLiteral("invoice-tax-free.lrxml")};

/// The versions after the schema resources, which a new database applies.
QStringList newVersions()
{
    QStringList versions;
    for (const BuiltInMigrations::Version &v : BuiltInMigrations::list()) {
        if (v.version > QLatin1String("20201208191931"))
            versions << v.version;
    }
    return versions;
}

/// `newVersions` as an SQL list of quoted texts, for "version IN (...)".
QString quotedNewVersions()
{
    return QLatin1Char('\'') + newVersions().join(QStringLiteral("','")) + QLatin1Char('\'');
}

/// The scenario an installation's first start finds installed.
const QString kScenario = QStringLiteral("pos");

/// Rows this test changes or adds on the installation, so the versions find something to
/// change: its voucher (id 6) as an older database has it, giving no change and marked as
/// the only way of paying, and the cipher object of an older program, which the shipped
/// scenario does not have; then a tax exemption and a document of three lines.
QStringList rowsAddedToTheInstallation()
{
    QStringList sql;
    sql << QStringLiteral("UPDATE payment_type SET `change` = 0, sole = 1 WHERE id = 6")
        << QStringLiteral("INSERT INTO object (path, `group`, class, name, active) VALUES ('/cipher', 'Pos', "
                          "'Cipher', 'Sifra', 1)")
        << QStringLiteral("INSERT INTO tax_exempt (id, code, name) VALUES (1, 'VAT_CL17', 'Oslobodjeno')")
        << QStringLiteral("INSERT INTO document (id, issue_date) VALUES (1, '2021-05-01 10:00:00')")
        // 2 x 10 with a discount of 2 and 21 % tax; a line without a price; a tax-exempt line.
        << QStringLiteral("INSERT INTO document_item (id, document_id, quantity, price, discount, tax_percent, "
                          "tax_amount) VALUES (1, 1, 2, 10, 2, 21, 0)")
        << QStringLiteral("INSERT INTO document_item (id, document_id, quantity, price, discount, tax_percent, "
                          "tax_amount) VALUES (2, 1, 1, 0, 0, 21, 0)")
        << QStringLiteral("INSERT INTO document_item (id, document_id, quantity, price, discount, tax_percent, "
                          "tax_amount, tax_exempt_id) VALUES (3, 1, 1, 10, 0, 21, 0, 1)");
    return sql;
}

/// Puts back the stock table as databases made before it had a key: no key and no
/// generated ids, under either driver.
QStringList keylessStock(bool sqlite)
{
    if (!sqlite)
        return {QStringLiteral("ALTER TABLE item_stock MODIFY id int NOT NULL, DROP PRIMARY KEY")};
    return {QStringLiteral("DROP TABLE item_stock"),
            QStringLiteral("CREATE TABLE item_stock (id INT NOT NULL, type_flag INT, subject_id INT NOT NULL, item_id INT "
                           "NOT NULL, size VARCHAR(20) COLLATE NOCASE, color VARCHAR(50) COLLATE NOCASE, quantity "
                           "FLOAT(10,3) NOT NULL, produced DATETIME, expires DATETIME, batch VARCHAR(20) COLLATE NOCASE, "
                           "dot VARCHAR(4) COLLATE NOCASE, version INT)"),
            QStringLiteral("CREATE INDEX item_stock__item_id_fk ON item_stock (item_id DESC)"),
            QStringLiteral("CREATE INDEX item_stock__subject_id_fk ON item_stock (subject_id DESC)")};
}

/// One database per driver brought to the current version by a first start, with what
/// that start logged, the script runs it made and the report templates it left.
struct FirstStart
{
    std::unique_ptr<SchemaDatabase> database;
    QString failure;
    QList<LogCapture::Entry> log;
    QList<int> jobErrors;
    QStringList reportsLeft;
    QString dbVersion;
    qint64 startedSecs = 0;
};

/// The information_schema type without the display width MariaDB adds to integers.
QString mysqlType(QString type)
{
    type.replace(QRegularExpression(QStringLiteral("^((tiny|small|medium|big)?int)\\(\\d+\\)")),
                 QStringLiteral("\\1"));
    return type;
}

} // namespace

class TestMigrations : public QObject
{
    Q_OBJECT

    FirstStart m_first[2];

    FirstStart &firstStart(TestDatabase::Driver driver)
    {
        FirstStart &first = m_first[driver];
        if (first.database)
            return first;
        first.database = std::make_unique<SchemaDatabase>(driver);
        if (!first.database->isValid())
            return first;
        BazaFixture baza(*first.database->db);
        // The installer's scenario records the schema's versions as applied when it runs.
        first.startedSecs = QDateTime::currentSecsSinceEpoch();
        if (!ShippedDatabase::installScenario(kScenario)) {
            first.failure = QStringLiteral("the scenario %1 was not installed").arg(kScenario);
            return first;
        }
        first.failure = SchemaDatabase::exec(rowsAddedToTheInstallation());
        if (!first.failure.isEmpty())
            return first;
        // A fresh connection, as at a real start: MariaDB then runs in its strict default mode.
        BazaTestDatabase::forgetMainConnection();

        TempWorkDir work;
        QDir().mkpath(QStringLiteral("data/report"));
        for (const QString &name : kReports) {
            QFile file(QStringLiteral("data/report/") + name);
            file.open(QIODevice::WriteOnly);
        }
        LogCapture log;
        log.setQuiet(true);
        {
            Updater updater;
            first.dbVersion = updater.dbVersion();
        }
        first.log = log.entries();
        for (Job *job : qAsConst(baza.jobs))
            first.jobErrors << job->errorCount();
        for (const QString &name : kReports) {
            if (QFile::exists(QStringLiteral("data/report/") + name))
                first.reportsLeft << name;
        }
        return first;
    }

    static QStringList texts(const QList<LogCapture::Entry> &log, QtMsgType type, const QString &fragment)
    {
        QStringList found;
        for (const LogCapture::Entry &entry : log) {
            if (entry.type == type && entry.text.contains(fragment))
                found << entry.text;
        }
        return found;
    }

#define FIRST_START(driver)                                                                                            \
    FirstStart &first = firstStart(driver);                                                                            \
    REQUIRE_SCHEMA_DATABASE(*first.database);                                                                          \
    QVERIFY2(first.failure.isEmpty(), qPrintable(first.failure));                                                      \
    BazaFixture baza(*first.database->db)

private slots:
    void builtInListIsOrderedAndEndsAtTheTarget()
    {
        const QVector<BuiltInMigrations::Version> &list = BuiltInMigrations::list();
        QCOMPARE(list.size(), 84);
        for (int i = 1; i < list.size(); ++i)
            QVERIFY2(list.at(i - 1).version < list.at(i).version, qPrintable(list.at(i).version));
        QCOMPARE(list.last().version, Updater::targetDbVersion);
        QCOMPARE(newVersions().size(), 13);
    }

    // Every version after the schema, in list order, each recorded, none with a failed
    // statement; the templates of the report step are gone.
    void firstStartReachesTheTarget_data() { TestDatabase::addDriverRows(); }
    void firstStartReachesTheTarget()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);

        QCOMPARE(first.dbVersion, migrationsTarget());
        QStringList recorded;
        for (const QString &line : texts(first.log, QtInfoMsg, QStringLiteral("Postavljanje db verzije ")))
            recorded << line.section(QLatin1Char('"'), -2, -2);
        QCOMPARE(recorded, newVersions());

        QCOMPARE(texts(first.log, QtCriticalMsg, QStringLiteral("Error executing query")), QStringList());
        QVERIFY(!first.jobErrors.isEmpty());
        QCOMPARE(first.jobErrors.count(0), first.jobErrors.size());
        QCOMPARE(texts(first.log, QtCriticalMsg, QStringLiteral("Greska zuriranja baze")), QStringList());
        QCOMPARE(texts(first.log, QtInfoMsg, QStringLiteral("Baza ažurirana na verziju ")).value(0),
                 QStringLiteral("\"\" Baza ažurirana na verziju  \"%1\"").arg(migrationsTarget()));
        // Only the report step has no script of its own.
        QCOMPARE(texts(first.log, QtCriticalMsg, QStringLiteral("Nije pronadjen update fajl ")),
                 QStringList{QStringLiteral("\"\" Nije pronadjen update fajl  \":/sql/sql/%1/patch/20210923203541.sql\"")
                                 .arg(first.database->db->driverName())});
        // The scenario recorded the schema's 73 versions as applied: none is taken for missing.
        QCOMPARE(texts(first.log, QtCriticalMsg, QStringLiteral("Verzija nije primijenjena ")), QStringList());

        QCOMPARE(first.reportsLeft, QStringList());
        QCOMPARE(texts(first.log, QtWarningMsg, QStringLiteral("Brisanje izvještaja ")),
                 QStringList{QStringLiteral("\"\" Brisanje izvještaja  true true true true true")});
    }

    // Under SQLite the program's time in milliseconds, under MySQL the server's in seconds,
    // the scenario's record of the schema's versions alike.
    void applyTimes_data() { TestDatabase::addDriverRows(); }
    void applyTimes()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        const QStringList times = SchemaDatabase::rows(QStringLiteral(
            "SELECT apply_time FROM migration WHERE apply_time IS NOT NULL ORDER BY version"));
        QCOMPARE(times.size(), 86);
        const qint64 scale = first.database->isSqlite() ? 1000 : 1;
        for (const QString &time : times) {
            QCOMPARE(time.size(), first.database->isSqlite() ? 13 : 10);
            QVERIFY2(time.toLongLong() >= (first.startedSecs - 5) * scale, qPrintable(time));
            QVERIFY2(time.toLongLong() <= (QDateTime::currentSecsSinceEpoch() + 5) * scale, qPrintable(time));
        }
    }

    void secondStartAddsNothing_data() { TestDatabase::addDriverRows(); }
    void secondStartAddsNothing()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        const QStringList before = SchemaDatabase::rows(QStringLiteral("SELECT * FROM migration ORDER BY version"));
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        QCOMPARE(updater.dbVersion(), migrationsTarget());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Verzija baze azurna \"%1\"").arg(migrationsTarget())));
        QVERIFY(!log.contains(QtInfoMsg, QStringLiteral("Postavljanje db verzije")));
        QCOMPARE(baza.jobs.size(), 0);
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT * FROM migration ORDER BY version")), before);
        QCOMPARE(before.size(), 86);
    }

    // Reading the table emits the version once per row and names every row without an
    // apply time: none on the installation, then the one whose time this test clears.
    void loadingCountsEveryRow_data() { TestDatabase::addDriverRows(); }
    void loadingCountsEveryRow()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        Updater updater;
        QSignalSpy changed(&updater, &Updater::dbVersionChanged);
        LogCapture log;
        log.setQuiet(true);
        updater.loadMigrations();
        QCOMPARE(changed.size(), 86);
        QCOMPARE(changed.last().first().toString(), migrationsTarget());
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Verzija nije primijenjena ")), 0);

        const QString oldest = QStringLiteral("20170710170324");
        const QString time = SchemaDatabase::value(QStringLiteral("SELECT apply_time FROM migration WHERE version = '%1'").arg(oldest));
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("UPDATE migration SET apply_time = 0 WHERE version = '%1'").arg(oldest)}),
                 QString());
        log.clear();
        updater.loadMigrations();
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("UPDATE migration SET apply_time = %1 WHERE version = '%2'").arg(time, oldest)}),
                 QString());
        QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Verzija nije primijenjena ")),
                 QStringList{QStringLiteral("\"\" Verzija nije primijenjena  \"%1\"").arg(oldest)});
    }

    // The columns the documents, payments, fiscal records and stock of the later versions
    // read and write, as each driver has them after the migrations.
    void migratedColumns_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QString>("defaultValue"); ///< null: not compared
        QTest::addColumn<QString>("after");        ///< the column before it; "" last; null: not compared

        enum Null { No, Yes, SQLiteOnly };
        struct Row
        {
            const char *table;
            const char *column;
            const char *mysql;
            const char *sqlite;
            Null nullable;
            const char *def;
            const char *mysqlAfter;
        };
        const Row rows[] = {
            {"fiscal", "user", "varchar(255)", "VARCHAR(255)", Yes, nullptr, nullptr},
            {"fiscal", "error", "varchar(1000)", "VARCHAR(1000)", Yes, nullptr, nullptr},
            {"fiscal", "invoice_type", "varchar(255)", "VARCHAR(255)", Yes, nullptr, nullptr},
            {"fiscal", "corrective_type", "varchar(255)", "VARCHAR(255)", Yes, nullptr, ""},
            {"document_type", "exempt", "int", "INT", No, "0", ""},
            {"document_type", "note", "varchar(4000)", "VARCHAR(4000)", Yes, nullptr, nullptr},
            {"document", "tax_exempt_id", "int", "INT", Yes, nullptr, nullptr},
            {"document", "location_id", "int", "INT", Yes, nullptr, "supplier_id"},
            {"document", "active", "int", "INT", Yes, nullptr, ""},
            {"document", "note", "varchar(4000)", "VARCHAR(4000)", Yes, nullptr, nullptr},
            {"document_item", "discount_percent", "decimal(10,2)", "DECIMAL(10,2)", No, "0", "discount"},
            {"document_item", "total", "decimal(10,4)", "DECIMAL(10,4)", No, "0", ""},
            {"document_item", "price", "decimal(10,4)", "FLOAT(10,2)", No, nullptr, nullptr},
            {"document_item", "discount", "decimal(10,4)", "FLOAT(10,2)", SQLiteOnly, nullptr, nullptr},
            {"document_item", "tax_amount", "decimal(10,4)", "FLOAT(10,2)", No, nullptr, nullptr},
            {"item", "price", "decimal(10,4)", "FLOAT(10,2)", Yes, nullptr, nullptr},
            {"item_stock", "location_id", "int", "INT", Yes, nullptr, "subject_id"},
            {"item_stock", "quantity", "decimal(10,3)", "FLOAT(10,3)", No, nullptr, nullptr},
            {"payment_terminal", "deleted", "int", "SMALLINT", No, "0", nullptr},
            {"discount", "deleted", "int", "SMALLINT", No, "0", nullptr},
            {"document_graph", "id", "int", "INTEGER", No, nullptr, nullptr},
            {"document_graph", "parent_id", "bigint", "BIGINT", No, nullptr, "id"},
            {"document_graph", "child_id", "bigint", "BIGINT", No, nullptr, "parent_id"},
            {"document_graph", "layer", "varchar(255)", "VARCHAR(255)", No, nullptr, "child_id"},
            {"document_graph", "name", "varchar(255)", "VARCHAR(255)", No, nullptr, "layer"},
            {"document_graph", "weight", "float", "FLOAT", No, nullptr, "name"},
            {"document_graph", "version", "int", "INT", No, nullptr, ""},
        };
        for (const Row &row : rows) {
            for (TestDatabase::Driver driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
                const bool sqlite = driver == TestDatabase::SQLite;
                QString after = row.mysqlAfter ? QString::fromLatin1(row.mysqlAfter) : QString();
                // SQLite adds columns at the end only, so there only "last" is compared; its
                // document_graph is made whole and keeps the order.
                if (sqlite && !after.isEmpty() && qstrcmp(row.table, "document_graph") != 0)
                    after = QString();
                const bool nullable = row.nullable == Yes || (sqlite && row.nullable == SQLiteOnly);
                QTest::addRow("%s %s.%s", sqlite ? "sqlite" : "mariadb", row.table, row.column)
                    << driver << row.table << row.column << (sqlite ? row.sqlite : row.mysql) << nullable
                    << (row.def ? QString::fromLatin1(row.def) : QString()) << after;
            }
        }
    }
    void migratedColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(bool, nullable);
        QFETCH(QString, defaultValue);
        QFETCH(QString, after);
        FIRST_START(driver);

        QStringList columns;
        QString actualType;
        bool actualNullable = false;
        QString actualDefault;
        if (first.database->isSqlite()) {
            // cid|name|type|notnull|dflt_value|pk
            for (const QString &row : SchemaDatabase::rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
                const QStringList c = row.split(QLatin1Char('|'));
                columns << c.value(1);
                if (c.value(1) == column) {
                    actualType = c.value(2);
                    actualNullable = c.value(3) == QLatin1String("0") && c.value(5) == QLatin1String("0");
                    actualDefault = c.value(4);
                }
            }
        } else {
            for (const QString &row : SchemaDatabase::rows(
                     QStringLiteral("SELECT column_name, column_type, is_nullable, column_default FROM "
                                    "information_schema.columns WHERE table_schema = DATABASE() AND table_name = "
                                    "'%1' ORDER BY ordinal_position")
                         .arg(table))) {
                const QStringList c = row.split(QLatin1Char('|'));
                columns << c.value(0);
                if (c.value(0) == column) {
                    actualType = mysqlType(c.value(1));
                    actualNullable = c.value(2) == QLatin1String("YES");
                    actualDefault = c.value(3);
                }
            }
        }
        QVERIFY2(columns.contains(column), qPrintable(columns.join(QLatin1Char(','))));
        QCOMPARE(actualType, type);
        QCOMPARE(actualNullable, nullable);
        if (!defaultValue.isNull())
            QCOMPARE(actualDefault.remove(QLatin1Char('\'')).toDouble(), defaultValue.toDouble());
        if (!after.isNull()) {
            const int at = columns.indexOf(column);
            QCOMPARE(after.isEmpty() ? at == columns.size() - 1 : columns.value(at - 1) == after, true);
        }
    }

    void migratedKeys_data() { TestDatabase::addDriverRows(); }
    void migratedKeys()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        if (first.database->isSqlite()) {
            // id|seq|table|from|to|on_update|on_delete|match
            QStringList keys;
            for (const QString &row : SchemaDatabase::rows(QStringLiteral("PRAGMA foreign_key_list(document_graph)")))
                keys << row.section(QLatin1Char('|'), 2, 6);
            keys.sort();
            QCOMPARE(keys, (QStringList{QStringLiteral("document|child_id|id|CASCADE|CASCADE"),
                                        QStringLiteral("document|parent_id|id|CASCADE|CASCADE")}));
            QVERIFY(SchemaDatabase::value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'document_graph'"))
                        .contains(QLatin1String("PRIMARY KEY AUTOINCREMENT")));
            QCOMPARE(SchemaDatabase::value(
                         QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'document_graph_old'")),
                     QStringLiteral("0"));
            return;
        }
        QStringList keys = SchemaDatabase::rows(QStringLiteral(
            "SELECT r.constraint_name, k.column_name, k.referenced_table_name, r.delete_rule, r.update_rule FROM "
            "information_schema.referential_constraints r JOIN information_schema.key_column_usage k ON "
            "k.constraint_schema = r.constraint_schema AND k.constraint_name = r.constraint_name WHERE "
            "r.constraint_schema = DATABASE() AND k.table_schema = DATABASE() AND (r.table_name = 'document_graph' OR r.constraint_name IN "
            "('document__tax_exempt_id_fk', 'document__location_id_fk', 'item_stock__location_id_fk'))"));
        keys.sort();
        QCOMPARE(keys, (QStringList{
                           QStringLiteral("document__location_id_fk|location_id|subject|RESTRICT|CASCADE"),
                           QStringLiteral("document__tax_exempt_id_fk|tax_exempt_id|tax_exempt|RESTRICT|RESTRICT"),
                           QStringLiteral("document_graph__child_id_fk|child_id|document|CASCADE|CASCADE"),
                           QStringLiteral("document_graph__parent_id_fk|parent_id|document|CASCADE|CASCADE"),
                           QStringLiteral("item_stock__location_id_fk|location_id|subject|CASCADE|CASCADE"),
                       }));
        QStringList indexes = SchemaDatabase::rows(QStringLiteral(
            "SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
            "(table_name = 'document_graph' OR index_name IN ('document__location_id', 'item_stock__location_id', "
            "'document__tax_exempt_id'))"));
        indexes.sort();
        QCOMPARE(indexes, (QStringList{QStringLiteral("PRIMARY"), QStringLiteral("document__location_id"),
                                       QStringLiteral("document__tax_exempt_id"),
                                       QStringLiteral("document_graph__child_id_idx"),
                                       QStringLiteral("document_graph__parent_id_idx"),
                                       QStringLiteral("item_stock__location_id")}));
        QCOMPARE(SchemaDatabase::value(QStringLiteral(
                     "SELECT extra FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = "
                     "'document_graph' AND column_name = 'id'")),
                 QStringLiteral("auto_increment"));
    }

    // The shipped scenario's types 1 to 10 as the versions adjust them, and the four they add.
    // The versions take type 7 for the loan of goods and 8 for the invoice that realises it
    // (a fiscal receipt): the inventory stays type 5, never printed.
    void documentTypes_data() { TestDatabase::addDriverRows(); }
    void documentTypes()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        const QStringList expected = {
            "1|RAČUN|invoice|0|-1|3|1|1|1|3|1|0|1|0|NULL|1|0",
            "2|RAČUN BEZ PDV-A|invoice|1|-1|1|1|1|2|3|0|0|1|0|NULL|1|3",
            "3|POVRAT OD KUPCA|invoice|0|1|1|-1|1|3|0|1|0|0|0|NULL|1|0",
            "4|PREDRAČUN|estimate|0|0|1|0|4|0|0|1|0|0|0|NULL|1|0",
            "5|POPIS|inventory|0|2|1|0|5|0|0|1|0|0|0|NULL|0|0",
            "6|LISTA ARTIKALA|items|0|0|1|0|6|1|0|1|0|0|0|NULL|0|0",
            "7|REVERS|trial|1|-1|1|0|7|1|0|1|0|0|0|NULL|1|0",
            "8|RAČUN - REALIZACIJA REVERSA|invoice|1|0|1|1|1|1|3|0|0|0|0|NULL|1|0",
            "9|DEPOZIT|deposit|0|0|0|1|9|0|1|0|0|0|0|NULL|1|0",
            "10|KRAJ DANA|withdraw|0|0|0|1|10|0|2|0|0|0|0|NULL|1|0",
            "11|NARUDŽBA|order|0|-1|1|0|1|1|3|0|0|0|0|NULL|1|0",
            "12|SUMARNI RAČUN|summary|0|0|1|1|1|1|4|0|0|0|0|NULL|1|0",
            "13|AVANSNI RAČUN|advance|1|-1|2|1|1|1|3|0|0|1|0|NULL|1|0",
            "14|KOREKTIVNI RAČUN|corrective|0|0|1|1|1|1|4|0|0|1|0|NULL|1|0",
        };
        QCOMPARE(SchemaDatabase::rows(QStringLiteral(
                     "SELECT id, name, type, customer, stock, item, payment, code, report, fiscal, sync, contact, "
                     "installment, price, note, active, exempt FROM document_type ORDER BY id")),
                 expected);
    }

    // Payment types (the scenario's six, the voucher changed above), the cipher object, the
    // display objects and the recomputed lines.
    void migratedRows_data() { TestDatabase::addDriverRows(); }
    void migratedRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        FIRST_START(driver);
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT id, `change`, sole FROM payment_type ORDER BY id")),
                 (QStringList{QStringLiteral("1|1|0"), QStringLiteral("2|0|0"), QStringLiteral("3|0|0"),
                              QStringLiteral("4|0|0"), QStringLiteral("5|0|0"), QStringLiteral("6|1|0")}));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral(
                     "SELECT path, `group`, class, name, active FROM object WHERE path IN ('/cipher', '/display', "
                     "'/display-port') ORDER BY path")),
                 (QStringList{QStringLiteral("/cipher|Pos|OpenSSLCipher|Cipher|1"),
                              QStringLiteral("/display|Portovi|FiscalDisplay|Display|0"),
                              QStringLiteral("/display-port|Portovi|SerialPort|Display port|0")}));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral(
                     "SELECT o.path, p.name, p.value FROM object_property p JOIN object o ON o.id = p.object_id "
                     "WHERE o.path IN ('/display', '/display-port') ORDER BY p.id")),
                 (QStringList{QStringLiteral("/display-port|address|COM3"),
                              QStringLiteral("/display-port|baudRate|9600"), QStringLiteral("/display-port||open()"),
                              QStringLiteral("/display||Port::setAgentCode(/display-port)")}));

        QStringList lines;
        for (const QString &row : SchemaDatabase::rows(QStringLiteral(
                 "SELECT discount_percent, discount, total, tax_amount FROM document_item ORDER BY id"))) {
            QStringList numbers;
            for (const QString &n : row.split(QLatin1Char('|')))
                numbers << QString::number(n.toDouble(), 'f', 4);
            lines << numbers.join(QLatin1Char('|'));
        }
        // The tax comes out of a tax-exempt line's total under MySQL only.
        QCOMPARE(lines, (QStringList{QStringLiteral("10.0000|2.0000|18.0000|3.1240"),
                                     QStringLiteral("0.0000|0.0000|0.0000|0.0000"),
                                     first.database->isSqlite() ? QStringLiteral("0.0000|0.0000|10.0000|1.7355")
                                                                : QStringLiteral("0.0000|0.0000|8.2645|1.7355")}));
    }

    // The stock table's key comes with the start-up, not with a version: a database whose
    // table has none keeps every entry with all its values, entries that share an id are
    // told apart (the oldest keeps it, the later ones get ids above the greatest), the
    // table gets its key and indexes, the next entry saved without an id is given one,
    // and the version the database reports stays the one the back office knows.
    void keylessStockGetsItsKeyAtStart_data() { TestDatabase::addDriverRows(); }
    void keylessStockGetsItsKeyAtStart()
    {
        QFETCH(TestDatabase::Driver, driver);
        SchemaDatabase database(driver);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        const bool sqlite = database.isSqlite();
        QCOMPARE(SchemaDatabase::exec(keylessStock(sqlite) + QStringList{
                     QStringLiteral("INSERT INTO subject (id, name) VALUES (5, 'Prodavnica')"),
                     QStringLiteral("INSERT INTO subject (id, name) VALUES (3, 'Magacin')"),
                     QStringLiteral("INSERT INTO item (id, name) VALUES (1, 'Kafa')"),
                     QStringLiteral("INSERT INTO item (id, name) VALUES (2, 'Voda')"),
                     QStringLiteral("INSERT INTO item_stock (id, type_flag, subject_id, item_id, size, color, quantity, "
                                    "produced, expires, batch, dot, version) VALUES (9, 1, 5, 1, 'XL', 'Crna', 2.5, "
                                    "'2026-01-02 03:04:05', '2027-01-02 00:00:00', 'L1', '2426', 3)"),
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (4, 3, 2, 7)"),
                     // Two later entries under ids already taken, one of them twice.
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (4, 5, 2, 1)"),
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (9, 3, 1, 6)"),
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (4, 5, 1, 8)"),
                 }),
                 QString());
        {
            LogCapture log;
            log.setQuiet(true);
            const SchemaSteps::Outcome keyed = ItemStockKey::ensure(Baza::instance()->threadConnection());
            QCOMPARE(keyed.error, QString());
            QCOMPARE(keyed.changed,
                     QStringLiteral("tabeli item_stock dodan kljuc id, novi id dobilo 3 zapisa sa ponovljenim id"));
            QCOMPARE(log.texts(QtCriticalMsg), QStringList());
            Updater updater;
            QCOMPARE(updater.dbVersion(), migrationsTarget());
            QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Greska zuriranja baze")), QStringList());
        }
        QCOMPARE(SchemaDatabase::rows(QStringLiteral(
                     "SELECT id, type_flag, subject_id, item_id, size, color, batch, dot, version, location_id, "
                     "ROUND(quantity * 10) FROM item_stock ORDER BY id")),
                 (QStringList{QStringLiteral("4|NULL|3|2|NULL|NULL|NULL|NULL|NULL|NULL|70"),
                              QStringLiteral("9|1|5|1|XL|Crna|L1|2426|3|NULL|25"),
                              QStringLiteral("10|NULL|5|2|NULL|NULL|NULL|NULL|NULL|NULL|10"),
                              QStringLiteral("11|NULL|3|1|NULL|NULL|NULL|NULL|NULL|NULL|60"),
                              QStringLiteral("12|NULL|5|1|NULL|NULL|NULL|NULL|NULL|NULL|80")}));
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM item_stock WHERE produced = '2026-01-02 "
                                                      "03:04:05' AND expires = '2027-01-02 00:00:00' AND id = 9")),
                 QStringLiteral("1"));

        QStringList indexes;
        if (sqlite) {
            indexes = SchemaDatabase::rows(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'item_stock' AND sql IS NOT NULL"));
            QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'item_stock_new'")),
                     QStringLiteral("0"));
        } else {
            indexes = SchemaDatabase::rows(QStringLiteral(
                "SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                "table_name = 'item_stock' AND index_name <> 'item_stock__location_id'"));
            QCOMPARE(SchemaDatabase::value(QStringLiteral(
                         "SELECT count(*) FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                         "table_name = 'item_stock' AND column_name = 'kelvora_entry_order'")),
                     QStringLiteral("0"));
        }
        indexes.sort();
        QStringList expected{QStringLiteral("item_stock__item_id_fk"), QStringLiteral("item_stock__subject_id_fk")};
        if (!sqlite)
            expected.prepend(QStringLiteral("PRIMARY"));
        QCOMPARE(indexes, expected);

        QCOMPARE(SchemaDatabase::exec({QStringLiteral("INSERT INTO item_stock (subject_id, item_id, quantity) VALUES (3, 2, 1)")}),
                 QString());
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT id FROM item_stock WHERE item_id = 2 AND subject_id = 3 "
                                                      "AND quantity = 1")),
                 QStringLiteral("13"));
        QVERIFY(!SchemaDatabase::exec({QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (4, 5, 1, 1)")})
                     .isEmpty());

        // The next start finds the key and has nothing to say.
        const SchemaSteps::Outcome again = ItemStockKey::ensure(Baza::instance()->threadConnection());
        QCOMPARE(again.error, QString());
        QCOMPARE(again.changed, QString());
    }

    // A database that recorded the key as a version of its own forgets that version at
    // start-up and reports the last version the back office knows again.
    void retiredKeyVersionIsForgotten_data() { TestDatabase::addDriverRows(); }
    void retiredKeyVersionIsForgotten()
    {
        QFETCH(TestDatabase::Driver, driver);
        SchemaDatabase database(driver);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        LogCapture log;
        log.setQuiet(true);
        {
            Updater first;
            QCOMPARE(first.dbVersion(), migrationsTarget());
        }
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("INSERT INTO migration (version, apply_time) VALUES "
                                                      "('20261217194500', 1)")}),
                 QString());
        QCOMPARE(ItemStockKey::ensure(Baza::instance()->threadConnection()).changed,
                 QStringLiteral("iz tabele migration uklonjena verzija 20261217194500"));
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM migration WHERE version > '%1'")
                                           .arg(migrationsTarget())),
                 QStringLiteral("0"));
        Updater updater;
        QCOMPARE(updater.dbVersion(), migrationsTarget());
        QCOMPARE(updater.jsonObjectInit().value(QStringLiteral("version")).toString(), migrationsTarget());
    }

    // A version whose statement fails is kept out whole under SQLite (the renamed table
    // comes back), and under either driver the failure names its statement.
    void failedVersionIsUndoneAndNamed_data() { TestDatabase::addDriverRows(); }
    void failedVersionIsUndoneAndNamed()
    {
        QFETCH(TestDatabase::Driver, driver);
        SchemaDatabase database(driver);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        const QString version = QStringLiteral("20990101000000");
        QVERIFY(!updater.patchDatabase(version, QStringLiteral("ALTER TABLE payment_type RENAME TO payment_type_old;\n"
                                                              "UPDATE payment_type_old SET sole = 1;\n"
                                                              "UPDATE nowhere SET x = 1;\n"
                                                              "UPDATE payment_type_old SET sole = 1;")));
        const QStringList named = log.texts(QtCriticalMsg).filter(QStringLiteral("Greska primjene verzije"));
        QCOMPARE(named.size(), 1);
        QVERIFY2(named.first().contains(QStringLiteral("20990101000000")) && named.first().contains(QStringLiteral("UPDATE nowhere SET x = 1")),
                 qPrintable(named.first()));
        QVERIFY(!updater.isApplied(version));
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM migration WHERE version = '%1'").arg(version)),
                 QStringLiteral("0"));
        if (database.isSqlite()) {
            QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'payment_type_old'")),
                     QStringLiteral("0"));
            QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM payment_type WHERE sole = 1")),
                     QStringLiteral("0"));
            // The connection is usable and outside any transaction afterwards.
            QVERIFY(updater.patchDatabase(version, QStringLiteral("UPDATE payment_type SET sole = 0;")));
            QCOMPARE(SchemaDatabase::exec({QStringLiteral("BEGIN"), QStringLiteral("COMMIT")}), QString());
        }
    }

    // MySQL commits each schema change by itself, so a version that failed halfway is run
    // again from its start: every patch after the schema runs twice without a failure.
    void mysqlPatchesRunAgainCleanly()
    {
        SchemaDatabase database(TestDatabase::MariaDB);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        LogCapture quiet;
        quiet.setQuiet(true);
        {
            Updater first;
            QCOMPARE(first.dbVersion(), migrationsTarget());
        }
        const QString versions = quotedNewVersions();
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("DELETE FROM migration WHERE version IN (%1)").arg(versions)}),
                 QString());
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        QCOMPARE(updater.dbVersion(), migrationsTarget());
        QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Error executing query")), QStringList());
        QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Greska zuriranja baze")), QStringList());
        // What runs twice gives the same rows: the display objects exist once.
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM object WHERE path IN ('/display', '/display-port')")),
                 QStringLiteral("2"));
    }

    // Two tills starting at once on one MariaDB database: while the other till migrates
    // (holding the database's migration lock), this one waits, then reads the versions
    // again and applies none of them a second time.
    void secondTillWaitsForTheMigrations()
    {
        SchemaDatabase database(TestDatabase::MariaDB);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        LogCapture quiet;
        quiet.setQuiet(true);
        Updater updater;
        QCOMPARE(updater.dbVersion(), migrationsTarget());
        const QString versions = quotedNewVersions();
        const QStringList applied = SchemaDatabase::rows(
            QStringLiteral("SELECT version, apply_time FROM migration WHERE version IN (%1)").arg(versions));
        QCOMPARE(applied.size(), newVersions().size());

        QSqlDatabase otherTill = TestDatabase::adminConnection(QStringLiteral("otherTill"));
        QSqlQuery other(otherTill);
        QVERIFY(other.exec(QStringLiteral("USE `%1`").arg(database.db->name())));
        QVERIFY(other.exec(QStringLiteral("SELECT GET_LOCK(CONCAT(DATABASE(), '.migration'), 0)")) && other.next());
        QCOMPARE(other.value(0).toInt(), 1);
        // The other till's migrations are under way: the versions are not recorded yet.
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("DELETE FROM migration WHERE version IN (%1)").arg(versions)}),
                 QString());

        LogCapture log;
        log.setQuiet(true);
        std::unique_ptr<QThread> start(QThread::create([&] {
            updater.loadMigrations();
            updater.updateDbVersion();
        }));
        start->start();
        auto joined = qScopeGuard([&] { start->wait(); });
        auto waiting = [&] {
            QSqlQuery q(otherTill);
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                         "AND ID <> CONNECTION_ID() AND (STATE LIKE 'User lock%' OR INFO LIKE '%GET_LOCK%')"))
                   && q.next() && q.value(0).toInt() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);

        QStringList rows;
        for (const QString &row : applied)
            rows << QStringLiteral("('%1', %2)").arg(row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1, 1));
        QVERIFY(other.exec(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES ") + rows.join(',')));
        QVERIFY(other.exec(QStringLiteral("SELECT RELEASE_LOCK(CONCAT(DATABASE(), '.migration'))")));
        QVERIFY(start->wait(60000));
        QCOMPARE(updater.dbVersion(), migrationsTarget());
        QCOMPARE(log.texts(QtInfoMsg).filter(QStringLiteral("Postavljanje db verzije")), QStringList());
        QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Verzija nije upisana")), QStringList());
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Bazu je azurirao drugi uredjaj")));
        other.finish();
        otherTill.close();
    }

    // Only the greatest version is compared with the target.
    void currentDatabaseWithAGapIsLeftAlone()
    {
        SchemaDatabase database(TestDatabase::SQLite);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("INSERT INTO migration (version, apply_time) VALUES ('%1', 1)")
                                           .arg(migrationsTarget())}),
                 QString());
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Verzija baze azurna \"%1\"").arg(migrationsTarget())));
        QCOMPARE(baza.jobs.size(), 0);
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM migration")), QStringLiteral("74"));
    }

    // A database from before 20181228111643 keeps its objects' settings, now as property
    // rows; secrets among them never reach the log.
    void olderDatabaseMovesObjectConfig_data() { TestDatabase::addDriverRows(); }
    void olderDatabaseMovesObjectConfig()
    {
        QFETCH(TestDatabase::Driver, driver);
        SchemaDatabase database(driver);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        const QStringList setup = {
            QStringLiteral("ALTER TABLE object ADD config VARCHAR(1000)"),
            QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active, config) VALUES (1, '/sync', "
                           "'Pos', 'PosSync', 'Sync', 1, 'subjectId=5;url=https%3A%2F%2Fserver.example%2Fdsync.php"
                           "%3Fa%3D1;token=s3cr3tT0ken;init()')"),
            QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active, config) VALUES (2, '/mail', "
                           "'Pos', 'SmtpSender', 'Mail', 1, 'password=tajna%21lozinka;host=mail.example;;"
                           "setPassword(drugaTajna)')"),
            QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active, config) VALUES (3, '/x', "
                           "'Pos', 'Other', 'X', 1, 'filter=a=b;subjectId=2')"),
            QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active) VALUES (4, '/y', 'Pos', "
                           "'Other', 'Y', 1)"),
            QStringLiteral("DELETE FROM migration WHERE version = '20181228111643'"),
        };
        QCOMPARE(SchemaDatabase::exec(setup), QString());
        // A property row of an object long gone; MySQL's key would refuse it.
        QStringList orphan{QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (99, 'a', 'b')")};
        if (!database.isSqlite())
            orphan = QStringList{QStringLiteral("SET FOREIGN_KEY_CHECKS = 0")} + orphan
                     + QStringList{QStringLiteral("SET FOREIGN_KEY_CHECKS = 1")};
        QCOMPARE(SchemaDatabase::exec(orphan), QString());

        int moved = 0;
        Updater::setConfigMovedHandler([&moved] { ++moved; });
        LogCapture log;
        log.setQuiet(true);
        {
            Updater updater;
            QCOMPARE(updater.dbVersion(), migrationsTarget());
        }
        Updater::setConfigMovedHandler(nullptr);

        QCOMPARE(moved, 1);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Od verzije 20181228111643 se ne koristi polje object.config")));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral(
                     "SELECT object_id, name, value FROM object_property WHERE object_id <= 4 ORDER BY id")),
                 (QStringList{QStringLiteral("1|storeId|5"), QStringLiteral("1|url|https://server.example/dsync.php?a=1"),
                              QStringLiteral("1|token|s3cr3tT0ken"), QStringLiteral("1||init()"),
                              QStringLiteral("2|password|tajna!lozinka"), QStringLiteral("2|host|mail.example"),
                              QStringLiteral("2||setPassword(drugaTajna)"), QStringLiteral("3|filter|a=b"),
                              QStringLiteral("3|subjectId|2")}));
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM object_property WHERE object_id = 99")),
                 QStringLiteral("0"));
        QVERIFY(SchemaDatabase::value(QStringLiteral("SELECT config FROM object")).startsWith(QLatin1String("query failed")));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Postavljanje osobine ")), 9);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"\" Postavljanje osobine  \"token\" \"********\" za objekat  1  u "
                                                        "tabelu object property  true")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"password\" \"********\"")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"\" \"********\"")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"host\" \"mail.example\"")));
        for (const LogCapture::Entry &entry : log.entries()) {
            for (const char *secret : {"s3cr3tT0ken", "tajna", "drugaTajna"})
                QVERIFY2(!entry.text.contains(QLatin1String(secret)), qPrintable(entry.text));
        }
        if (!database.isSqlite()) {
            QCOMPARE(SchemaDatabase::value(QStringLiteral(
                         "SELECT delete_rule FROM information_schema.referential_constraints WHERE constraint_schema = "
                         "DATABASE() AND constraint_name = 'object_property_object_id_fk'")),
                     QStringLiteral("CASCADE"));
        }
    }

    // The store renumbering runs once per database.
    void migrateStore_data() { TestDatabase::addDriverRows(); }
    void migrateStore()
    {
        QFETCH(TestDatabase::Driver, driver);
        SchemaDatabase database(driver);
        REQUIRE_SCHEMA_DATABASE(database);
        BazaFixture baza(*database.db);
        QCOMPARE(SchemaDatabase::exec({
                     QStringLiteral("INSERT INTO subject (id, name) VALUES (5, 'Prodavnica')"),
                     QStringLiteral("INSERT INTO subject (id, name) VALUES (3, 'Magacin')"),
                     QStringLiteral("INSERT INTO item (id, name) VALUES (1, 'Kafa')"),
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 5, 1, 4)"),
                     QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (2, 3, 1, 2)"),
                     QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active) VALUES (1, '/pos', "
                                    "'Pos', 'PosSync', 'Pos', 1)"),
                     QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (1, 'storeId', '5')"),
                     QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (1, 'storeId', '3')"),
                     QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (1, 'other', '5')"),
                 }),
                 QString());
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        updater.migrateStore(5, 7);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("MigrateStore success  true")));
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM item_stock")), QStringLiteral("0"));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT name, value FROM object_property WHERE object_id = 1 ORDER BY id")),
                 (QStringList{QStringLiteral("storeId|7"), QStringLiteral("storeId|3"), QStringLiteral("other|5")}));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT id, name FROM subject ORDER BY id")),
                 (QStringList{QStringLiteral("3|Magacin"), QStringLiteral("7|Prodavnica")}));
        QCOMPARE(updater.dbVersion(), migrationsTarget());

        log.clear();
        updater.migrateStore(3, 9);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Verzina je vec primijenjena \"20000000000000\"")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("MigrateStore success  true")));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT id FROM subject ORDER BY id")),
                 (QStringList{QStringLiteral("3"), QStringLiteral("7")}));
    }

    void cleanupTestCase()
    {
        m_first[0] = FirstStart();
        m_first[1] = FirstStart();
    }
};

QTEST_MAIN(TestMigrations)
#include "tst_migrations.moc"

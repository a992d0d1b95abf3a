// Records on the program's own schema of each driver: tables whose columns are reserved
// words, the item log, and plain reads of every table by name.
#include "bazatestdatabase.h"
#include "db/itemlog.h"
#include "db/jsonrecord.h"
#include "logcapture.h"

#include <QtTest>

#include <ctime>
#include <memory>

/// Makes the schema database of `driver` once; skips when the MariaDB server is not
/// configured (fails under CI=true).
#define RECORD_SCHEMA_DATABASE(driver)                                                                 \
    if (!createSchema(driver)) {                                                                \
        if (driver == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured()               \
            && qgetenv("CI") != "true")                                                         \
            QSKIP(qPrintable(m_failure[driver]));                                               \
        QFAIL(qPrintable(m_failure[driver]));                                                   \
    }

// Runs the record classes against the program's real schema on SQLite and MariaDB. Tests reach a
// database through createSchema, which builds it on first use and keeps both the database and any
// failure text, so later rows reuse the outcome. A test then binds a BazaTestDatabase to it before
// any record is used. The tests that write open a transaction on that connection and roll it back
// at the end, which leaves the shared schema empty of their rows for the next one.
class TestRecordSchema : public QObject
{
    Q_OBJECT

    // The MySQL schema takes seconds to create (every ALTER rebuilds its table), so each
    // driver's schema is made once; every test rolls back what it wrote.
    std::unique_ptr<TestDatabase> m_db[2];
    // Indexed by driver like m_db, so the Driver values must stay 0 and 1. An empty string means
    // the schema was made.
    QString m_failure[2];

    // Returns whether the driver's schema is usable, building it on the first call only.
    bool createSchema(TestDatabase::Driver driver)
    {
        // m_db is filled before anything can fail, so a failed attempt also ends here: it is
        // reported again from m_failure and not retried.
        if (m_db[driver])
            return m_failure[driver].isEmpty();
        m_db[driver] = std::make_unique<TestDatabase>(driver);
        TestDatabase &db = *m_db[driver];
        if (!db.isValid()) {
            m_failure[driver] = db.unavailableReason();
            return false;
        }
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        // SQLite: the first connection finds no file and runs the schema into a new one.
        bool created = on.connection().isOpen();
        // On MariaDB opening the connection does not create the tables, so the script is run
        // explicitly, and only if the connection opened.
        if (driver == TestDatabase::MariaDB)
            created = created && Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/QMYSQL.sql"));
        // A critical message counts as failure even when the calls reported success. The fixed
        // prefix keeps the text non-empty when nothing was logged, which matters because the
        // return value tests only for emptiness.
        if (!created || !log.texts(QtCriticalMsg).isEmpty())
            m_failure[driver] = QStringLiteral("creating the schema failed: ") + log.texts(QtCriticalMsg).join('\n');
        return m_failure[driver].isEmpty();
    }

private slots:
    void initTestCase()
    {
        // The tests build local QDateTime values, so the zone is fixed rather than taken from the
        // machine. tzset() makes the C library pick up the changed variable.
        qputenv("TZ", "Europe/Podgorica");
        tzset();
    }

    void cleanupTestCase()
    {
        // Either pointer may still be null, when no test asked for that driver; reset() accepts
        // that.
        m_db[0].reset();
        m_db[1].reset();
    }

    // Inserted and updated through the record, read back through it.
    void reservedWordColumns_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("changed");
        const QList<std::tuple<const char *, const char *, const char *, QVariant>> tables = {
            {"payment_type", R"({"name":"Gotovina","change":1})", "change", 0},
            {"object", R"({"path":"/kasa","group":"pos","class":"Kasa","name":"Kasa 1"})", "group", "gate"},
            {"object_connection", R"j({"emiter_id":"1","signal":"received(QByteArray)","receiver_id":"2","slot":"read(QByteArray)","active":1})j", "signal", "sent(QByteArray)"},
            {"property", R"({"table":"subject","key":7,"name":"boja","value":"plava"})", "key", 8},
            {"property", R"({"table":"subject","key":7,"name":"boja","value":"plava"})", "table", "item"},
        };
        // Two drivers times five entries give ten rows. The column is part of the row name because
        // property occurs twice, as in "sqlite property.key" and "sqlite property.table".
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            for (const auto &t : tables) {
                QTest::addRow("%s %s.%s", driver == TestDatabase::SQLite ? "sqlite" : "mariadb", std::get<0>(t),
                              std::get<2>(t))
                    << driver << QString::fromLatin1(std::get<0>(t)) << QString::fromLatin1(std::get<1>(t))
                    << QString::fromLatin1(std::get<2>(t)) << std::get<3>(t);
            }
        }
    }
    void reservedWordColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, table);
        QFETCH(QString, json);
        QFETCH(QString, column);
        QFETCH(QVariant, changed);
        RECORD_SCHEMA_DATABASE(driver);
        BazaTestDatabase on(*m_db[driver]);
        QSqlDatabase c = on.connection();
        QVERIFY(c.transaction());
        LogCapture log;
        log.setQuiet(true);

        Record record;
        record.table = table;
        record.loadJsonObject(QJsonDocument::fromJson(json.toUtf8()).object());
        // The record has no id yet, so this save inserts and must leave the new id in the record.
        QVERIFY2(record.dbSave(), qPrintable(record.lastError));
        QVERIFY(record.id() > 0);
        // With the id set, the second save updates the same row: for payment_type, change goes
        // from 1 to 0.
        record.insert(column, changed);
        QVERIFY2(record.dbSave(), qPrintable(record.lastError));

        Record read;
        read.table = table;
        read.dbSelect(record.id());
        QCOMPARE(read.saveState(), Record::Saved);
        // Compared as text, so the number 8 matches whichever variant type the driver returns for
        // the column.
        QCOMPARE(read.value(column).toString(), changed.toString());
        QVERIFY(!read.checkUpdate(&record));
        QVERIFY(c.rollback());
    }

    void itemLogOnTheSchema_data() { TestDatabase::addDriverRows(); }
    void itemLogOnTheSchema()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_SCHEMA_DATABASE(driver);
        BazaTestDatabase on(*m_db[driver]);
        QSqlDatabase c = on.connection();
        QVERIFY(c.transaction());
        LogCapture log;
        log.setQuiet(true);

        const QDateTime at(QDate(2024, 3, 1), QTime(10, 0));
        ItemLog movement;
        movement.setAt(at);
        // An explicit null, to be read back below in two ways: as 0 through ItemLog and as null
        // through JsonRecord.
        movement.setDocument_id(QVariant());
        movement.setCount(3);
        QVERIFY2(movement.dbSave(), qPrintable(movement.lastError));

        ItemLog read;
        read.dbSelect(movement.id());
        QCOMPARE(read.at(), at);
        QCOMPARE(read.document_id(), QVariant(0));
        QCOMPARE(read.count(), 3);

        JsonRecord row;
        row.table = QStringLiteral("item_log");
        // The row is still uncommitted, so it is found only because the read goes through the
        // connection that wrote it.
        row.load(movement.id());
        QCOMPARE(row.id(), movement.id());
        // A missing key would be undefined, not null, in a QJsonObject, so this also proves that
        // the column was loaded.
        QVERIFY(row.value(QStringLiteral("document_id")).isNull());
        QCOMPARE(row.value(QStringLiteral("count")).toInt(), 3);
        QVERIFY(c.rollback());
    }

    // The select statements name tables as they stand: every table of the schema with an
    // id must read that way.
    void everyTableReadsByName_data() { TestDatabase::addDriverRows(); }
    void everyTableReadsByName()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_SCHEMA_DATABASE(driver);
        BazaTestDatabase on(*m_db[driver]);
        LogCapture log;
        log.setQuiet(true);
        Record::loadDbInfo();
        const QStringList tables = on.connection().tables(QSql::Tables);
        // Keeps the loop from passing on an empty or partial list. It is a lower bound because the
        // list may also hold SQLite's own table.
        QVERIFY(tables.size() >= 48);
        for (const QString &table : tables) {
            QVERIFY2(!Record::fields(table).isEmpty(), qPrintable(table));
            // bank, migration and sequence are keyed otherwise, as is SQLite's own table.
            if (!Record::fields(table).contains(QStringLiteral("id")))
                continue;
            // Most tables may be empty here, so finding no row is no failure. The outcome is
            // judged from the log after the loop.
            Record record;
            record.table = table;
            record.dbSelectLast();
            record.dbSelect(1);
        }
        // Comparing with an empty list, rather than testing a flag, lets a failure print a logged
        // message.
        QCOMPARE(log.texts(QtWarningMsg).filter(QStringLiteral("Greska odabira poslednjeg unosa")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRecordSchema)
#include "tst_recordschema.moc"

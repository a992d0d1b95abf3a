// The schema scripts of both drivers, run through the database manager as a first start
// runs them and read back from the database: every table, column, key, index and foreign
// key against the expected schema, the seed rows of `migration`, and the constraints and
// defaults that behave differently on MySQL and SQLite.
#include "bazafixture.h"
#include "db/baza.h"
#include "expectedschema.h"
#include "logcapture.h"
#include "schemadescription.h"
#include "testdatabase.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

QString connectionName(TestDatabase::Driver driver)
{
    return driver == TestDatabase::MariaDB ? QStringLiteral("schema-mariadb") : QStringLiteral("schema-sqlite");
}

bool exec(QSqlDatabase db, const QString &sql, QString *error = nullptr)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next()) {
        qWarning().noquote() << "test query failed:" << sql << query.lastError().text();
        return QVariant();
    }
    return query.value(0);
}

/// Rolls back whatever a test wrote into the shared schema database.
class RolledBack
{
public:
    explicit RolledBack(QSqlDatabase db)
        : m_db(db)
    {
        m_db.transaction();
    }
    ~RolledBack() { m_db.rollback(); }

private:
    QSqlDatabase m_db;
};

} // namespace

/// Gives each test the shared schema database of `driver`, created once through the
/// manager; skips when the MariaDB server is not configured (fails under CI=true).
#define SCHEMA_DATABASE(var, driver)                                                            \
    QSqlDatabase var = schemaDatabase(driver);                                                  \
    if (!var.isOpen()) {                                                                        \
        if (driver == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured()               \
            && qgetenv("CI") != "true")                                                         \
            QSKIP("no test MariaDB server (KELVORA_TEST_MYSQL_PORT unset): run scripts/test.sh"); \
        QFAIL(qPrintable(m_failure[driver]));                                                   \
    }

class TestSchema : public QObject
{
    Q_OBJECT

    // Creating the MySQL schema takes seconds (most of its ALTERs rebuild a table), so each
    // driver's schema is created once and shared; tests that write roll back.
    std::unique_ptr<TestDatabase> m_db[2];
    QString m_failure[2];
    QVariant m_autocommitAfterScript;

    QSqlDatabase schemaDatabase(TestDatabase::Driver driver)
    {
        if (!m_db[driver] && m_failure[driver].isEmpty())
            createSchema(driver);
        if (!m_failure[driver].isEmpty())
            return QSqlDatabase();
        return QSqlDatabase::database(connectionName(driver));
    }

    void createSchema(TestDatabase::Driver driver)
    {
        // On MariaDB the manager creates the database itself, as a first start does.
        m_db[driver] = std::make_unique<TestDatabase>(driver, false);
        TestDatabase &db = *m_db[driver];
        if (!db.isValid()) {
            m_failure[driver] = db.unavailableReason();
            return;
        }
        BazaFixture fixture(db);
        LogCapture log;
        log.setQuiet(true);
        bool created = false;
        if (driver == TestDatabase::SQLite) {
            // The first connection finds no file and runs the schema into a new one.
            created = Baza::instance()->threadConnection().isOpen()
                      && log.contains(QtDebugMsg, QStringLiteral("Kreiram bazu is upita"));
        } else {
            // What the root login leaves behind: the default connection as the server's
            // administrator, without a database.
            {
                QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
                admin.setHostName(db.host());
                admin.setPort(db.port());
                admin.setUserName(db.user());
                admin.setPassword(db.password());
                created = admin.open();
            }
            created = created && Baza::instance()->dbCreateDatabase();
            m_autocommitAfterScript = scalar(Baza::instance()->threadConnection(), QStringLiteral("SELECT @@autocommit"));
        }
        // The manager's connection goes: what the script left uncommitted goes with it.
        BazaTestDatabase::forgetMainConnection();
        int failedStatements = 0;
        for (const Job *job : qAsConst(fixture.jobs))
            failedStatements += job->errorCount();
        const QStringList failures = log.texts(QtCriticalMsg) + log.texts(QtWarningMsg).filter(QStringLiteral("Skip"));
        if (!created || failedStatements > 0 || !failures.isEmpty() || !fixture.dialogs.isEmpty()) {
            m_failure[driver] = QStringLiteral("creating the schema failed (%1 statements, dialogs %2):\n")
                                    .arg(failedStatements)
                                    .arg(fixture.dialogs.join(QStringLiteral(", ")))
                                + failures.join(QLatin1Char('\n'));
            return;
        }
        if (!db.open(connectionName(driver)).isOpen())
            m_failure[driver] = QStringLiteral("cannot open the created database");
    }

private slots:
    void cleanupTestCase()
    {
        for (int d = 0; d < 2; ++d) {
            QSqlDatabase::database(connectionName(TestDatabase::Driver(d)), false).close();
            m_db[d].reset();
        }
    }

    void expectedSchemaHasEveryTable()
    {
        QCOMPARE(ExpectedSchema::tables().size(), 48);
        QCOMPARE(ExpectedSchema::migrationVersions().size(), 73);
        QCOMPARE(ExpectedSchema::migrationVersions().last(), QStringLiteral("20201208191931"));
    }

    // Every table, column (type, null, default, collation, position, auto-increment), primary
    // key, index and foreign key; all differences are listed at once.
    void schemaMatchesExpected_data() { TestDatabase::addDriverRows(); }
    void schemaMatchesExpected()
    {
        QFETCH(TestDatabase::Driver, driver);
        SCHEMA_DATABASE(db, driver);
        const QStringList found = SchemaDescription::read(db);
        const QStringList expected = SchemaDescription::expected(
            driver == TestDatabase::MariaDB ? ExpectedSchema::MySql : ExpectedSchema::SQLite);

        const QSet<QString> foundSet(found.cbegin(), found.cend());
        const QSet<QString> expectedSet(expected.cbegin(), expected.cend());
        QStringList missing = (expectedSet - foundSet).values();
        QStringList unexpected = (foundSet - expectedSet).values();
        missing.sort();
        unexpected.sort();
        QStringList report;
        for (const QString &line : qAsConst(missing))
            report << QStringLiteral("expected, not found: ") + line;
        for (const QString &line : qAsConst(unexpected))
            report << QStringLiteral("found, not expected: ") + line;
        QVERIFY2(report.isEmpty(), qPrintable(report.join(QLatin1Char('\n'))));
        QCOMPARE(found.filter(QRegularExpression(QStringLiteral("^table "))).size(), 48);
    }

    // Read over a new connection after the creating one has gone, so rows the script left
    // uncommitted would be missing.
    void seedRowsOfMigration_data() { TestDatabase::addDriverRows(); }
    void seedRowsOfMigration()
    {
        QFETCH(TestDatabase::Driver, driver);
        SCHEMA_DATABASE(db, driver);
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT version, apply_time, query FROM migration ORDER BY version")));
        QStringList versions;
        while (query.next()) {
            versions << query.value(0).toString();
            QVERIFY2(query.value(1).isNull() && query.value(2).isNull(), qPrintable(versions.last()));
        }
        QCOMPARE(versions, ExpectedSchema::migrationVersions());
    }

    void mysqlScriptLeavesAutocommitOn()
    {
        SCHEMA_DATABASE(db, TestDatabase::MariaDB);
        QCOMPARE(m_autocommitAfterScript.toInt(), 1);
    }

    void uniqueKeys_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("secondAccepted");
        const QString objectRow = QStringLiteral(
            "INSERT INTO `object` (`path`, `group`, `class`, `name`) VALUES ('/a/b', 'g', 'Timer', 'n')");
        const QString itemRow = QStringLiteral("INSERT INTO `item` (`code`, `name`) VALUES ('A-1', 'x')");
        const QString nullCodeRow = QStringLiteral("INSERT INTO `item` (`code`, `name`) VALUES (NULL, 'x')");
        // The unique path exists only in the SQLite script.
        QTest::newRow("sqlite: same object path") << TestDatabase::SQLite << objectRow << false;
        QTest::newRow("mariadb: same object path") << TestDatabase::MariaDB << objectRow << true;
        QTest::newRow("sqlite: same item code") << TestDatabase::SQLite << itemRow << false;
        QTest::newRow("mariadb: same item code") << TestDatabase::MariaDB << itemRow << false;
        QTest::newRow("sqlite: null item codes") << TestDatabase::SQLite << nullCodeRow << true;
        QTest::newRow("mariadb: null item codes") << TestDatabase::MariaDB << nullCodeRow << true;
    }
    void uniqueKeys()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, insert);
        QFETCH(bool, secondAccepted);
        SCHEMA_DATABASE(db, driver);
        RolledBack rollback(db);
        QString error;
        QVERIFY2(exec(db, insert, &error), qPrintable(error));
        QCOMPARE(exec(db, insert, &error), secondAccepted);
    }

    // Rows inserted without the column: MySQL fills in the current time, SQLite declares no
    // default, so a NOT NULL column refuses the row and a nullable one stays null.
    void timeDefaults_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        const QString access = QStringLiteral("INSERT INTO `access` (`granted`) VALUES (1)");
        // The schema alone seeds no way of paying (the installer's scenarios do): the parent
        // rows a payment needs are the test's own, rolled back with it.
        const QStringList paymentParents{
            QStringLiteral("INSERT INTO `document` (`id`, `issue_date`) VALUES (7, '2024-03-01 10:00:00')"),
            QStringLiteral("INSERT INTO `payment_type` (`id`, `name`) VALUES (3, 'Gotovina')")};
        const QString payment = QStringLiteral(
            "INSERT INTO `payment` (`document_id`, `payment_type_id`, `type`, `price`) VALUES (7, 3, 1, 12.5)");
        QTest::newRow("mariadb: access time") << TestDatabase::MariaDB << QStringList() << access << "access"
                                              << "access_time" << "now";
        QTest::newRow("sqlite: access time") << TestDatabase::SQLite << QStringList() << access << "access"
                                             << "access_time" << "refused";
        QTest::newRow("mariadb: payment due date") << TestDatabase::MariaDB << paymentParents << payment
                                                   << "payment" << "due_date" << "now";
        QTest::newRow("sqlite: payment due date") << TestDatabase::SQLite << paymentParents << payment
                                                  << "payment" << "due_date" << "null";
    }
    void timeDefaults()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QStringList, setup);
        QFETCH(QString, insert);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        SCHEMA_DATABASE(db, driver);
        RolledBack rollback(db);
        QString error;
        for (const QString &sql : qAsConst(setup))
            QVERIFY2(exec(db, sql, &error), qPrintable(error));
        const bool inserted = exec(db, insert, &error);
        QCOMPARE(inserted, expected != QLatin1String("refused"));
        if (!inserted)
            return;
        const QVariant value = scalar(db, QStringLiteral("SELECT `%1` FROM `%2`").arg(column, table));
        if (expected == QLatin1String("null")) {
            QVERIFY(value.isNull());
            return;
        }
        const QVariant age = scalar(
            db, QStringLiteral("SELECT TIMESTAMPDIFF(SECOND, `%1`, NOW()) FROM `%2`").arg(column, table));
        QVERIFY2(!age.isNull() && age.toInt() >= 0 && age.toInt() < 300, qPrintable(value.toString()));
    }

    // A comparison follows the column's collation, which the two scripts set differently.
    void caseInComparisons_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("matches");
        const QString subject = QStringLiteral("INSERT INTO `subject` (`name`) VALUES ('Luka Bar')");
        const QString item = QStringLiteral("INSERT INTO `item` (`name`) VALUES ('Kafa')");
        const QString country = QStringLiteral(
            "INSERT INTO `country` (`name`, `iso_alpha_2`, `iso_alpha_3`) VALUES ('Crna Gora', 'ME', 'MNE')");
        const QString document = QStringLiteral(
            "INSERT INTO `document` (`code`, `issue_date`) VALUES ('Ab-1', '2024-03-01 10:00:00')");
        const QString subjectSelect = QStringLiteral("SELECT COUNT(*) FROM `subject` WHERE `name` = 'LUKA BAR'");
        const QString itemSelect = QStringLiteral("SELECT COUNT(*) FROM `item` WHERE `name` = 'kafa'");
        const QString countrySelect = QStringLiteral("SELECT COUNT(*) FROM `country` WHERE `name` = 'CRNA GORA'");
        const QString documentSelect = QStringLiteral("SELECT COUNT(*) FROM `document` WHERE `code` = 'AB-1'");
        QTest::newRow("sqlite: subject name") << TestDatabase::SQLite << subject << subjectSelect << 1;
        QTest::newRow("mariadb: subject name") << TestDatabase::MariaDB << subject << subjectSelect << 1;
        QTest::newRow("sqlite: item name") << TestDatabase::SQLite << item << itemSelect << 1;
        QTest::newRow("mariadb: item name") << TestDatabase::MariaDB << item << itemSelect << 1;
        QTest::newRow("sqlite: country name") << TestDatabase::SQLite << country << countrySelect << 0;
        QTest::newRow("mariadb: country name") << TestDatabase::MariaDB << country << countrySelect << 1;
        QTest::newRow("sqlite: document code") << TestDatabase::SQLite << document << documentSelect << 0;
        QTest::newRow("mariadb: document code") << TestDatabase::MariaDB << document << documentSelect << 0;
    }
    void caseInComparisons()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, insert);
        QFETCH(QString, select);
        QFETCH(int, matches);
        SCHEMA_DATABASE(db, driver);
        RolledBack rollback(db);
        QString error;
        QVERIFY2(exec(db, insert, &error), qPrintable(error));
        QCOMPARE(scalar(db, select).toInt(), matches);
    }

    // InnoDB enforces the foreign keys: a document takes its dependent rows with it, but
    // not while a fiscal receipt refers to it.
    void mysqlDocumentDeletion()
    {
        SCHEMA_DATABASE(db, TestDatabase::MariaDB);
        RolledBack rollback(db);
        // On the schema alone, which seeds no way of paying: the payment's parent is the test's.
        const QStringList rows{
            QStringLiteral("INSERT INTO `document` (`id`, `issue_date`) VALUES (1, '2024-03-01 10:00:00'), "
                           "(2, '2024-03-01 11:00:00')"),
            QStringLiteral("INSERT INTO `payment_type` (`id`, `name`) VALUES (1, 'Gotovina')"),
            QStringLiteral("INSERT INTO `document_item` (`document_id`, `quantity`, `price`) VALUES (1, 1, 2.5)"),
            QStringLiteral("INSERT INTO `payment` (`document_id`, `payment_type_id`, `type`, `price`) VALUES (1, 1, 1, 2.5)"),
            QStringLiteral("INSERT INTO `installment` (`document_id`, `due_date`, `amount`) VALUES (1, '2024-04-01', 2.5)"),
            QStringLiteral("INSERT INTO `item_log` (`at`, `document_id`, `count`) VALUES ('2024-03-01 10:00:00', 1, 1)"),
            QStringLiteral("INSERT INTO `access` (`document_id`) VALUES (1)"),
            QStringLiteral("INSERT INTO `fiscal` (`document_id`) VALUES (2)")};
        QString error;
        for (const QString &sql : rows)
            QVERIFY2(exec(db, sql, &error), qPrintable(error));

        QVERIFY2(exec(db, QStringLiteral("DELETE FROM `document` WHERE `id` = 1"), &error), qPrintable(error));
        for (const char *table : {"document_item", "payment", "installment", "item_log", "access"})
            QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table))).toInt(), 0);

        QVERIFY(!exec(db, QStringLiteral("DELETE FROM `document` WHERE `id` = 2"), &error));
        QVERIFY2(error.contains(QLatin1String("foreign key constraint")), qPrintable(error));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM `document`")).toInt(), 1);
    }

    void secondStartRunsNoSchema()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(file, driver);
        BazaFixture fixture(file);
        LogCapture log;
        log.setQuiet(true);

        {
            QSqlDatabase first = Baza::instance()->threadConnection();
            QVERIFY(first.isOpen());
            QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Kreiram bazu is upita")), 1);
            QVERIFY(exec(first, QStringLiteral("INSERT INTO `object` (`path`, `group`, `class`, `name`) "
                                               "VALUES ('/kept', 'g', 'Timer', 'kept')")));
        }
        BazaTestDatabase::forgetMainConnection();

        // The program starts again on the same file.
        log.clear();
        {
            QSqlDatabase second = Baza::instance()->threadConnection();
            QVERIFY(second.isOpen());
            QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Kreiram bazu is upita")));
            QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Execute init script")));
            QCOMPARE(scalar(second, QStringLiteral("SELECT `name` FROM `object` WHERE `path` = '/kept'")).toString(),
                     QStringLiteral("kept"));
            QCOMPARE(scalar(second, QStringLiteral("SELECT COUNT(*) FROM `migration`")).toInt(), 73);
        }
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"

#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtTest>

/// A fresh database for one test: a new SQLite file in a temporary folder (in memory when
/// /dev/shm has room), or a new database on the test MariaDB server that scripts/test.sh
/// starts (its address comes in the KELVORA_TEST_MYSQL_* variables). Removed again when the
/// fixture goes.
///
/// Making and dropping InnoDB tables costs seconds on a busy server, so a MariaDB database
/// whose tables are all unchanged copies of the test schema (made by SyncTables::create) is
/// kept when its fixture goes, and a later fixture of the same program asking for the same
/// tables gets it emptied, its counters back at 1, instead of copying them again. Its name
/// is then one an earlier test used: code that remembers what it did to a database by its
/// name (the period index) finds it only where the tables are still exactly as it left them.
class TestDatabase
{
public:
    enum Driver { SQLite, MariaDB };
    /// `create` false leaves the MariaDB database to be created by the code under test;
    /// it is dropped afterwards all the same.
    explicit TestDatabase(Driver driver, bool create = true);
    ~TestDatabase();

    static bool mariaDbConfigured();
    /// Why the database is not there (empty when it is).
    QString unavailableReason() const { return m_reason; }
    bool isValid() const { return m_reason.isEmpty(); }

    Driver driver() const { return m_driver; }
    QString driverName() const;
    /// The SQLite file path, or the MariaDB database name.
    QString name() const { return m_name; }
    QString host() const;
    int port() const;
    QString user() const;
    QString password() const;

    /// Opens a connection of our own to the database under `connectionName`.
    QSqlDatabase open(const QString &connectionName = QStringLiteral("testdb"));
    /// A connection as the server's administrator, without a default database.
    static QSqlDatabase adminConnection(const QString &connectionName);

    /// Row data for data-driven tests that run on both drivers.
    static void addDriverRows();

    /// MariaDB: the live fixture whose database is `name`; null for none.
    static TestDatabase *live(const QString &name);
    /// MariaDB: `table` was just made in this database, empty, as the test schema holds it
    /// (`fromSchema`) or by a statement of the tests' own, so it may serve a later fixture.
    void addCopiedTable(const QString &table, bool fromSchema);
    bool holdsCopiedTable(const QString &table) const { return m_copied.contains(table); }
    /// MariaDB, while this database holds no table: takes a kept database holding copies of
    /// `tables` (of the schema database `schema`) in its place, emptied, and drops its own.
    /// False, with nothing changed, when none is kept or the kept one cannot be emptied.
    bool reuseKeptTables(const QStringList &tables, const QString &schema);
    /// Drops the kept databases; for the end of a test program (also run when its
    /// application object goes).
    static void dropKeptDatabases();

private:
    bool keepForReuse(QSqlDatabase &admin);

    Driver m_driver;
    QString m_name;
    QString m_dir;
    QString m_reason;
    QStringList m_connections;
    /// The tables of this database made by SyncTables: name -> whether from the schema.
    QHash<QString, bool> m_copied;
};

Q_DECLARE_METATYPE(TestDatabase::Driver)

/// Declares `var` as a fresh database of `driver`; skips the test when the MariaDB server
/// is not configured, except under CI=true where a missing server fails the test.
#define KELVORA_TEST_DATABASE(var, drv, ...)                                                                           \
    TestDatabase var(drv, ##__VA_ARGS__);                                                                              \
    if (!var.isValid()) {                                                                                              \
        if (var.driver() == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured() && qgetenv("CI") != "true")    \
            QSKIP(qPrintable(var.unavailableReason()));                                                                \
        QFAIL(qPrintable(var.unavailableReason()));                                                                    \
    }

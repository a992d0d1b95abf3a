#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtTest>

/// A fresh database for one test: a new SQLite file in a temporary folder, or a new
/// database on the test MariaDB server that scripts/test.sh starts (its address comes in
/// the KELVORA_TEST_MYSQL_* variables). Removed again when the fixture goes.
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

private:
    Driver m_driver;
    QString m_name;
    QString m_dir;
    QString m_reason;
    QStringList m_connections;
};

Q_DECLARE_METATYPE(TestDatabase::Driver)

/// Declares `var` as a fresh database of `driver`; skips the test when the MariaDB server
/// is not configured, except under CI=true where a missing server fails the test.
#define KELVORA_TEST_DATABASE(var, drv, ...)                                                                        \
    TestDatabase var(drv, ##__VA_ARGS__);                                                                              \
    if (!var.isValid()) {                                                                                              \
        if (var.driver() == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured() && qgetenv("CI") != "true")    \
            QSKIP(qPrintable(var.unavailableReason()));                                                                \
        QFAIL(qPrintable(var.unavailableReason()));                                                                    \
    }

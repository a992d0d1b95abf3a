#pragma once

#include "bazafixture.h"
#include "logcapture.h"
#include "mysqlschemacopy.h"
#include "net/updater.h"
#include "testdatabase.h"

#include <QFile>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

/// A fresh database of one driver holding the program's schema as the schema resource
/// leaves it (73 `migration` rows, nothing applied by the program yet), before any
/// updater has seen it. SQL helpers run on the database manager's connection of the
/// calling (main) thread, so they see what the updater wrote. Main thread only.
class SchemaDatabase
{
public:
    explicit SchemaDatabase(TestDatabase::Driver driver)
        : db(std::make_unique<TestDatabase>(driver))
    {
        if (!db->isValid()) {
            failure = db->unavailableReason();
            return;
        }
        LogCapture log;
        log.setQuiet(true);
        BazaFixture baza(*db);
        // SQLite: the first connection finds no file and creates it with the schema.
        // MariaDB: the script's tables are copied, as running it takes seconds each time.
        bool created = driver == TestDatabase::SQLite || MysqlSchemaCopy::copyInto(*db);
        BazaTestDatabase::pointAt(*db);
        created = created && Baza::instance()->threadConnection().isOpen();
        if (!created || !log.texts(QtCriticalMsg).isEmpty())
            failure = QStringLiteral("creating the schema failed: ") + log.texts(QtCriticalMsg).join('\n');
    }

    bool isValid() const { return failure.isEmpty(); }
    bool isSqlite() const { return db->driver() == TestDatabase::SQLite; }

    /// Runs every statement; the first failure is returned as text (empty: all ran).
    static QString exec(const QStringList &statements)
    {
        QSqlQuery query(Baza::instance()->threadConnection());
        for (const QString &sql : statements) {
            if (!query.exec(sql))
                return sql + QStringLiteral(": ") + query.lastError().text();
        }
        return QString();
    }

    /// The rows of `sql`, each as its columns' values joined by "|" (NULL as "NULL").
    static QStringList rows(const QString &sql)
    {
        QStringList result;
        QSqlQuery query(Baza::instance()->threadConnection());
        if (!query.exec(sql))
            return {QStringLiteral("query failed: ") + query.lastError().text()};
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            result << row.join(QLatin1Char('|'));
        }
        return result;
    }

    static QString value(const QString &sql) { return rows(sql).value(0); }

    std::unique_ptr<TestDatabase> db;
    QString failure;
};

/// Skips a MariaDB case when no test server is configured (fails under CI=true), fails
/// the test when the schema could not be made.
#define REQUIRE_SCHEMA_DATABASE(database)                                                                              \
    if (!(database).isValid()) {                                                                                       \
        if ((database).db->driver() == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured()                     \
            && qgetenv("CI") != "true")                                                                                \
            QSKIP(qPrintable((database).failure));                                                                     \
        QFAIL(qPrintable((database).failure));                                                                         \
    }

/// An SQLite database brought to the program's version once per test program (the
/// template), and a fresh copy of it for each test with the database manager pointed at
/// it, so tests of the updater start from a migrated database without migrating again.
class MigratedCopies
{
public:
    /// Makes the template; the failure text, or empty. The updater's version afterwards
    /// goes to `version` when given.
    QString prepare(QString *version = nullptr)
    {
        m_template = std::make_unique<SchemaDatabase>(TestDatabase::SQLite);
        if (!m_template->isValid())
            return m_template->failure;
        BazaFixture baza(*m_template->db);
        LogCapture quiet;
        quiet.setQuiet(true);
        Updater migrated;
        if (version)
            *version = migrated.dbVersion();
        return QString();
    }
    /// A copy of the template for one test; false when the file cannot be copied.
    bool open()
    {
        m_copy = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        if (!QFile::copy(m_template->db->name(), m_copy->name()))
            return false;
        m_baza = std::make_unique<BazaFixture>(*m_copy);
        return true;
    }
    void close()
    {
        m_baza.reset();
        m_copy.reset();
    }
    void release() { m_template.reset(); }
    /// The manager fixture of the open copy: its jobs and dialogs.
    BazaFixture &baza() { return *m_baza; }

private:
    std::unique_ptr<SchemaDatabase> m_template;
    std::unique_ptr<TestDatabase> m_copy;
    std::unique_ptr<BazaFixture> m_baza;
};

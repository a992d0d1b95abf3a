#pragma once

#include "bazatestdatabase.h"
#include "db/sqlscript.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <memory>
#include <utility>

/// The tables of the program's own schema that a test of the table models and record
/// types writes to, on the test database the manager points at, plus "shelf": a small
/// table of the tests' own whose CHECK constraint refuses the name "odbijeno", so a test
/// can make any single write fail. SQLite: a new database file gets the whole schema from
/// the resources when it is first opened. MariaDB: the schema script runs once per test
/// program into a database of its own, and each test copies the tables it needs from it.
namespace SyncTables {

inline std::unique_ptr<TestDatabase> &mysqlSchema()
{
    static std::unique_ptr<TestDatabase> schema;
    return schema;
}

inline bool runMysqlSchema(TestDatabase &schema)
{
    QFile file(QStringLiteral(":/sql/sql/QMYSQL.sql"));
    if (!schema.isValid() || !file.open(QIODevice::ReadOnly))
        return false;
    QSqlDatabase db = schema.open(QStringLiteral("kt_schema"));
    QStringList errors;
    const SqlScript script(true);
    QString statement;
    for (const QString &piece : SqlScript::split(QString::fromUtf8(file.readAll()), QStringLiteral(";"), &errors)) {
        // A semicolon inside a literal (a default of 'return false;') cut a statement in two.
        statement += piece;
        if (script.contextAtEnd(statement) != SqlScript::Code) {
            statement += QLatin1Char(';');
            continue;
        }
        const QString text = std::exchange(statement, QString());
        if (text.trimmed().isEmpty() || script.isCommentOnly(text))
            continue;
        QSqlQuery query(db);
        if (!query.exec(text)) {
            qWarning().noquote() << "schema statement failed:" << text.trimmed().left(80) << query.lastError().text();
            return false;
        }
    }
    return errors.isEmpty();
}

/// The database holding the MySQL schema, made on first use; empty when it cannot be made.
inline QString mysqlSchemaName()
{
    static bool made = false;
    std::unique_ptr<TestDatabase> &schema = mysqlSchema();
    if (!schema) {
        schema = std::make_unique<TestDatabase>(TestDatabase::MariaDB);
        made = runMysqlSchema(*schema);
    }
    return made ? schema->name() : QString();
}

/// Drops the MySQL schema database and the test databases kept for reuse; for a test
/// program's cleanupTestCase.
inline void dropMysqlSchema()
{
    mysqlSchema().reset();
    TestDatabase::dropKeptDatabases();
}

/// Makes `names` exist, empty, on the manager's connection; false (with the failure
/// logged) when one cannot be made.
inline bool create(const QStringList &names)
{
    const bool sqlite = BazaTestDatabase::isSqlite();
    // MariaDB: the tables of an earlier test's database when it holds them unchanged (see
    // TestDatabase), as copying them again costs seconds.
    TestDatabase *current = sqlite ? nullptr : TestDatabase::live(Baza::dbName);
    if (current && !mysqlSchemaName().isEmpty() && current->reuseKeptTables(names, mysqlSchemaName())) {
        BazaTestDatabase::forgetMainConnection();
        Baza::dbName = current->name();
    }
    for (const QString &name : names) {
        if (current && current->holdsCopiedTable(name))
            continue;
        if (name == QLatin1String("shelf")) {
            const QString columns = QStringLiteral("name VARCHAR(40) CHECK (name <> 'odbijeno'), code VARCHAR(10), version INT");
            if (!BazaTestDatabase::exec(sqlite ? QStringLiteral("CREATE TABLE shelf (id INTEGER NOT NULL PRIMARY KEY "
                                                                  "AUTOINCREMENT, %1)").arg(columns)
                                                 : QStringLiteral("CREATE TABLE shelf (id INT NOT NULL AUTO_INCREMENT "
                                                                  "PRIMARY KEY, %1) ENGINE=InnoDB").arg(columns)))
                return false;
            if (current)
                current->addCopiedTable(name, false);
            continue;
        }
        if (!sqlite) {
            const QString schema = mysqlSchemaName();
            if (schema.isEmpty()
                || !BazaTestDatabase::exec(QStringLiteral("CREATE TABLE `%1` LIKE `%2`.`%1`").arg(name, schema)))
                return false;
        }
        // The schema seeds some tables (the applied migrations): tests start from none.
        if (!BazaTestDatabase::exec(QStringLiteral("DELETE FROM %1").arg(name)))
            return false;
        if (current)
            current->addCopiedTable(name, true);
    }
    return true;
}

} // namespace SyncTables

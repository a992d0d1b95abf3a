#pragma once

#include "bazatestdatabase.h"
#include "db/sqlscript.h"
#include "mysqlschemacopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

/// The tables of the program's own schema that a test of the table models and record
/// types writes to, on the test database the manager points at, plus "shelf": a small
/// table of the tests' own whose CHECK constraint refuses the name "odbijeno", so a test
/// can make any single write fail. SQLite: a new database file gets the whole schema from
/// the resources when it is first opened. MariaDB: the schema script runs into a database
/// of its own, and each test copies the tables it needs from it. That database is made once
/// per server for every test program alike (its name carries a digest of the script and
/// patches it holds) and stays on the server, which test.sh throws away.
namespace SyncTables {

inline bool runMysqlSchema(QSqlDatabase db)
{
    QFile file(QStringLiteral(":/sql/sql/QMYSQL.sql"));
    if (!db.isOpen() || !file.open(QIODevice::ReadOnly))
        return false;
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

inline bool runMysqlSchema(TestDatabase &schema)
{
    return schema.isValid() && runMysqlSchema(schema.open(QStringLiteral("kt_schema")));
}

/// The name the schema database holding the schema script and the patches of `patchFolder`
/// (none when empty) has on every test server.
inline QString sharedMysqlSchemaName(const QString &patchFolder)
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    QFile script(QStringLiteral(":/sql/sql/QMYSQL.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return QString();
    digest.addData(script.readAll());
    if (!patchFolder.isEmpty()) {
        const QDir dir(patchFolder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile patch(dir.filePath(name));
            if (!patch.open(QIODevice::ReadOnly))
                return QString();
            digest.addData(name.toUtf8());
            digest.addData(patch.readAll());
        }
    }
    return QStringLiteral("kt_schema_") + QString::fromLatin1(digest.result().toHex().left(16));
}

/// Makes the schema database `name` on the test server unless another test program has
/// made it already (MysqlSchemaCopy::makeOnce): the script, then `patch` run with the manager
/// pointed at it. False (logged) when it cannot be made.
inline bool makeSharedMysqlSchema(const QString &name, const std::function<bool()> &patch)
{
    if (name.isEmpty() || !TestDatabase::mariaDbConfigured())
        return false;
    return MysqlSchemaCopy::makeOnce(name, [&](const QSqlDatabase &admin) {
        const QString connection = QStringLiteral("kt_schema_maker");
        bool made = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
            db.setHostName(admin.hostName());
            db.setPort(admin.port());
            db.setUserName(admin.userName());
            db.setPassword(admin.password());
            db.setDatabaseName(name);
            made = db.open() && runMysqlSchema(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (made && patch) {
            const QString testDb = Baza::dbName;
            BazaTestDatabase::forgetMainConnection();
            Baza::dbName = name;
            made = patch();
            BazaTestDatabase::forgetMainConnection();
            Baza::dbName = testDb;
        }
        return made;
    });
}

/// The schema database the tables are copied from: the script alone until a test program
/// asks for the patches (usePatchedMysqlSchema).
inline QString &currentMysqlSchema()
{
    static QString name;
    return name;
}

/// The database holding the MySQL schema, made on first use; empty when it cannot be made.
inline QString mysqlSchemaName()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        const QString name = sharedMysqlSchemaName(QString());
        if (makeSharedMysqlSchema(name, nullptr) && currentMysqlSchema().isEmpty())
            currentMysqlSchema() = name;
    }
    return currentMysqlSchema();
}

/// From now on the tables are copied from the schema with the patches of `patchFolder`,
/// which `patch` runs on the database the manager points at; false when it cannot be made.
inline bool usePatchedMysqlSchema(const QString &patchFolder, const std::function<bool()> &patch)
{
    const QString name = sharedMysqlSchemaName(patchFolder);
    if (!makeSharedMysqlSchema(name, patch))
        return false;
    currentMysqlSchema() = name;
    return true;
}

/// Drops the test databases kept for reuse; for a test program's cleanupTestCase. (The
/// schema databases stay for the next program.)
inline void dropMysqlSchema()
{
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

#include "mysqlschemacopy.h"

#include "bazatestdatabase.h"
#include "db/baza.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const char kSchemaScript[] = ":/sql/sql/QMYSQL.sql";
const char kCopyConnection[] = "kt_schema_copy";
// The table that marks a database made once as finished; it is not copied.
const char kSourceFinished[] = "kt_schema_made";

/// What a copy of a source needs: its name, its tables' statements and the tables with rows.
struct SchemaSource
{
    QString database;
    QStringList createStatements;
    QStringList tablesWithRows;
};

/// The sources read in this program, by the script's hash and the server.
QHash<QByteArray, SchemaSource> &schemaSources()
{
    static QHash<QByteArray, SchemaSource> sources;
    return sources;
}

/// The administrator's connection the copies are made on, closed before the application
/// object goes.
QSqlDatabase schemaCopyConnection()
{
    static const bool closeAtExit = [] {
        qAddPostRoutine([] {
            QSqlDatabase::database(QLatin1String(kCopyConnection), false).close();
            QSqlDatabase::removeDatabase(QLatin1String(kCopyConnection));
        });
        return true;
    }();
    Q_UNUSED(closeAtExit)
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(kCopyConnection), false);
    // A test may move its databases to a server of its own: the connection follows.
    if (db.isOpen() && db.hostName() == qEnvironmentVariable("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1"))
        && db.port() == qEnvironmentVariableIntValue("KELVORA_TEST_MYSQL_PORT"))
        return db;
    return TestDatabase::adminConnection(QLatin1String(kCopyConnection));
}

bool execSchemaCopyStatement(QSqlQuery &query, const QString &sql)
{
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "copying the test schema failed:" << sql.left(120) << query.lastError().text();
    return false;
}

QString quotedSchemaName(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

/// Runs the script through the database manager into the new, empty `database`.
bool runSchemaScriptInto(const TestDatabase &like, const QString &database)
{
    LogCapture quiet;
    quiet.setQuiet(true);
    // The manager is lent for the script and given back as it was: a test may be in the
    // middle of preparing its own database.
    const QStringList previous = { Baza::dbType, Baza::dbName, Baza::dbHost, Baza::dbPort, Baza::dbUsername,
                                   Baza::dbPassword };
    BazaTestDatabase::pointAt(like);
    Baza::dbName = database;
    const bool ran = Baza::instance()->dbExecFile(QLatin1String(kSchemaScript));
    BazaTestDatabase::forgetMainConnection();
    Baza::dbType = previous.at(0);
    Baza::dbName = previous.at(1);
    Baza::dbHost = previous.at(2);
    Baza::dbPort = previous.at(3);
    Baza::dbUsername = previous.at(4);
    Baza::dbPassword = previous.at(5);
    if (!ran)
        qWarning().noquote() << "the schema script failed:" << quiet.texts(QtCriticalMsg).join(QLatin1Char('\n'));
    return ran;
}

/// Reads the tables of the finished source database `source->database`.
bool readSource(SchemaSource *source)
{
    QSqlDatabase db = schemaCopyConnection();
    const QString quoted = quotedSchemaName(db, source->database);
    QSqlQuery query(db);
    QStringList names;
    if (!query.exec(QStringLiteral("SHOW FULL TABLES FROM %1 WHERE Table_type = 'BASE TABLE'").arg(quoted)))
        return false;
    while (query.next()) {
        if (query.value(0).toString() != QLatin1String(kSourceFinished))
            names << query.value(0).toString();
    }
    for (const QString &name : qAsConst(names)) {
        const QString table = quotedSchemaName(db, name);
        if (!query.exec(QStringLiteral("SHOW CREATE TABLE %1.%2").arg(quoted, table)) || !query.next())
            return false;
        source->createStatements << query.value(1).toString();
        if (query.exec(QStringLiteral("SELECT 1 FROM %1.%2 LIMIT 1").arg(quoted, table)) && query.next())
            source->tablesWithRows << table;
    }
    return !source->createStatements.isEmpty();
}

/// The source of `key` on the server, made once for every test program, and read.
bool readSchemaSource(const QByteArray &key, const TestDatabase &like, SchemaSource *source)
{
    source->database = QStringLiteral("kt_schema_source_") + QString::fromLatin1(key.toHex().left(16));
    if (!MysqlSchemaCopy::makeOnce(source->database, [&](const QSqlDatabase &) {
            return runSchemaScriptInto(like, source->database);
        }))
        return false;
    return readSource(source);
}

/// Gives the new, empty database `db` the tables and rows of `source`.
bool copySource(const SchemaSource &source, const QString &db)
{
    QSqlDatabase to = schemaCopyConnection();
    QSqlQuery query(to);
    // As the script runs: ids of 0 kept, and the tables made in any order, as they refer
    // to each other.
    if (!execSchemaCopyStatement(query, QStringLiteral("USE ") + quotedSchemaName(to, db))
        || !execSchemaCopyStatement(query, QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"))
        || !execSchemaCopyStatement(query, QStringLiteral("SET SESSION foreign_key_checks = 0")))
        return false;
    bool copied = true;
    for (const QString &create : qAsConst(source.createStatements))
        copied = copied && execSchemaCopyStatement(query, create);
    for (const QString &table : qAsConst(source.tablesWithRows))
        copied = copied
                 && execSchemaCopyStatement(query, QStringLiteral("INSERT INTO %1 SELECT * FROM %2.%1")
                                                       .arg(table, quotedSchemaName(to, source.database)));
    query.exec(QStringLiteral("SET SESSION foreign_key_checks = 1"));
    query.exec(QStringLiteral("USE mysql"));
    return copied;
}
} // namespace

namespace MysqlSchemaCopy {

bool makeOnce(const QString &name, const std::function<bool(const QSqlDatabase &admin)> &make)
{
    QSqlDatabase db = schemaCopyConnection();
    if (!db.isOpen())
        return false;
    const QString quoted = quotedSchemaName(db, name);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT GET_LOCK('%1', 900)").arg(name)) || !query.next()
        || query.value(0).toInt() != 1) {
        qWarning() << "the lock for making" << name << "was not given" << query.lastError().text();
        return false;
    }
    bool made = query.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '%1' "
                                          "AND table_name = '%2'")
                               .arg(name, QLatin1String(kSourceFinished)))
                && query.next() && query.value(0).toInt() == 1;
    if (!made)
        made = execSchemaCopyStatement(query, QStringLiteral("DROP DATABASE IF EXISTS ") + quoted)
               && execSchemaCopyStatement(query, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(quoted))
               && make(db)
               && execSchemaCopyStatement(
                   query, QStringLiteral("CREATE TABLE %1.%2 (id INT)").arg(quoted, QLatin1String(kSourceFinished)));
    query.exec(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(name));
    return made;
}

bool copyInto(const TestDatabase &db)
{
    QFile script(QString::fromLatin1(kSchemaScript));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    const QByteArray key = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1);
    const QByteArray serverKey = key + '@' + db.host().toUtf8() + ':' + QByteArray::number(db.port());
    SchemaSource &source = schemaSources()[serverKey];
    if (source.createStatements.isEmpty() && !readSchemaSource(key, db, &source)) {
        schemaSources().remove(serverKey);
        return false;
    }

    return copySource(source, db.name());
}

bool copyFrom(const TestDatabase &db, const QString &source)
{
    const QByteArray serverKey = source.toUtf8() + '@' + db.host().toUtf8() + ':' + QByteArray::number(db.port());
    SchemaSource &read = schemaSources()[serverKey];
    if (read.createStatements.isEmpty()) {
        read.database = source;
        if (!readSource(&read)) {
            schemaSources().remove(serverKey);
            return false;
        }
    }
    return copySource(read, db.name());
}

} // namespace MysqlSchemaCopy

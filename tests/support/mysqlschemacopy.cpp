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

#include <memory>

namespace {
const char kSchemaScript[] = ":/sql/sql/QMYSQL.sql";
const char kCopyConnection[] = "kt_schema_copy";

/// A database the script ran into, and what a copy of it needs.
struct SchemaSource
{
    std::unique_ptr<TestDatabase> database;
    QStringList createStatements;
    QStringList tablesWithRows;
    bool valid = false;
};

/// The sources made in this program, by the script's hash and the server. Dropped before
/// the application object goes, while the connections can still be closed.
QHash<QByteArray, std::shared_ptr<SchemaSource>> &schemaSources()
{
    static QHash<QByteArray, std::shared_ptr<SchemaSource>> sources;
    static const bool dropAtExit = [] {
        qAddPostRoutine([] {
            schemaSources().clear();
            QSqlDatabase::database(QLatin1String(kCopyConnection), false).close();
            QSqlDatabase::removeDatabase(QLatin1String(kCopyConnection));
        });
        return true;
    }();
    Q_UNUSED(dropAtExit)
    return sources;
}

bool execSchemaCopyStatement(QSqlQuery &query, const QString &sql)
{
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "copying the test schema failed:" << sql.left(120) << query.lastError().text();
    return false;
}

/// Runs the script into a database of its own and reads back its tables.
std::shared_ptr<SchemaSource> makeSchemaSource()
{
    auto source = std::make_shared<SchemaSource>();
    source->database = std::make_unique<TestDatabase>(TestDatabase::MariaDB);
    if (!source->database->isValid())
        return source;
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        BazaTestDatabase::pointAt(*source->database);
        const bool ran = Baza::instance()->dbExecFile(QLatin1String(kSchemaScript));
        BazaTestDatabase::forgetMainConnection();
        if (!ran) {
            qWarning().noquote() << "the schema script failed:" << quiet.texts(QtCriticalMsg).join(QLatin1Char('\n'));
            return source;
        }
    }
    QSqlDatabase from = source->database->open(QStringLiteral("kt_schema_source"));
    QSqlQuery tables(from);
    if (!tables.exec(QStringLiteral("SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'")))
        return source;
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    for (const QString &name : qAsConst(names)) {
        const QString quoted = from.driver()->escapeIdentifier(name, QSqlDriver::TableName);
        QSqlQuery create(from);
        if (!create.exec(QStringLiteral("SHOW CREATE TABLE ") + quoted) || !create.next())
            return source;
        source->createStatements << create.value(1).toString();
        QSqlQuery rows(from);
        if (rows.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted)) && rows.next())
            source->tablesWithRows << quoted;
    }
    from.close();
    source->valid = !source->createStatements.isEmpty();
    return source;
}
} // namespace

namespace MysqlSchemaCopy {

bool copyInto(const TestDatabase &db)
{
    QFile script(QString::fromLatin1(kSchemaScript));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    // A test may move its databases to a server of its own: one source per server.
    const QByteArray key = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1) + '@'
                           + db.host().toUtf8() + ':' + QByteArray::number(db.port());
    std::shared_ptr<SchemaSource> &source = schemaSources()[key];
    if (!source)
        source = makeSchemaSource();
    if (!source->valid)
        return false;

    QSqlDatabase to = TestDatabase::adminConnection(QLatin1String(kCopyConnection));
    QSqlQuery query(to);
    const auto quotedName = [&to](const QString &name) {
        return to.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    };
    // As the script runs: ids of 0 kept, and the tables made in any order, as they refer
    // to each other.
    if (!execSchemaCopyStatement(query, QStringLiteral("USE ") + quotedName(db.name()))
        || !execSchemaCopyStatement(query, QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"))
        || !execSchemaCopyStatement(query, QStringLiteral("SET SESSION foreign_key_checks = 0")))
        return false;
    bool copied = true;
    for (const QString &create : qAsConst(source->createStatements))
        copied = copied && execSchemaCopyStatement(query, create);
    for (const QString &table : qAsConst(source->tablesWithRows))
        copied = copied
                 && execSchemaCopyStatement(query, QStringLiteral("INSERT INTO %1 SELECT * FROM %2.%1")
                                                       .arg(table, quotedName(source->database->name())));
    query.exec(QStringLiteral("SET SESSION foreign_key_checks = 1"));
    return copied;
}

} // namespace MysqlSchemaCopy

#include "db/schemaindex.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {
bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}
} // namespace

SchemaIndex::SchemaIndex(const QString &name, const QString &table, const QString &sqliteDefinition,
                         const QString &mysqlDefinition)
    : m_name(name)
    , m_table(table)
    , m_sqlite(sqliteDefinition)
    , m_mysql(mysqlDefinition)
{
}

QString SchemaIndex::definition(const QSqlDatabase &db) const
{
    return isSqlite(db) ? m_sqlite : m_mysql;
}

bool SchemaIndex::exists(const QSqlDatabase &db, bool *known, QString *error) const
{
    QSqlQuery query(db);
    if (isSqlite(db))
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"));
    else
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = "
                                     "DATABASE() AND table_name = ? AND index_name = ?"));
    if (!isSqlite(db))
        query.addBindValue(m_table);
    query.addBindValue(m_name);
    *known = query.exec() && query.next();
    if (!*known) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return query.value(0).toInt() > 0;
}

qint64 SchemaIndex::estimatedRows(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    // Counting the rows of a large table would cost what the index costs: the largest
    // key on SQLite, the server's own estimate on MariaDB.
    if (isSqlite(db)) {
        if (!query.exec(QStringLiteral("SELECT MAX(rowid) FROM \"%1\"").arg(table)) || !query.next())
            return -1;
    } else {
        query.prepare(QStringLiteral("SELECT table_rows FROM information_schema.tables WHERE table_schema = "
                                     "DATABASE() AND table_name = ?"));
        query.addBindValue(table);
        if (!query.exec() || !query.next())
            return -1;
    }
    return query.value(0).isNull() ? 0 : query.value(0).toLongLong();
}

SchemaSteps::Outcome SchemaIndex::ensure(const QSqlDatabase &db) const
{
    const QString columns = definition(db);
    if (columns.isEmpty())
        return SchemaSteps::Outcome::done();
    bool known = false;
    QString error;
    if (exists(db, &known, &error))
        return SchemaSteps::Outcome::done();
    if (!known)
        return SchemaSteps::Outcome::failed(QStringLiteral("indeks %1 nije provjeren: %2").arg(m_name, error));
    // A table without the column or without the table itself (a site's own small schema)
    // is left alone.
    if (db.record(m_table).isEmpty())
        return SchemaSteps::Outcome::done();
    const qint64 rows = estimatedRows(db, m_table);
    if (rows > largeTable)
        SchemaSteps::progress(QStringLiteral("Pravi se indeks %1 nad tabelom %2 (oko %3 redova), to moze potrajati")
                                  .arg(m_name, m_table)
                                  .arg(rows));
    QSqlQuery create(db);
    const QString sql = QStringLiteral("CREATE INDEX %1 ON %2 %3").arg(m_name, m_table, columns);
    if (create.exec(sql))
        return SchemaSteps::Outcome::made(QStringLiteral("napravljen indeks %1 nad tabelom %2").arg(m_name, m_table));
    const QString failure = create.lastError().text();
    // Another till starting on the same server may have made it in the meantime.
    if (exists(db, &known) && known)
        return SchemaSteps::Outcome::done();
    return SchemaSteps::Outcome::failed(sql + QStringLiteral(": ") + failure);
}

SchemaSteps::Outcome SchemaIndex::ensureStatistics(const QSqlDatabase &db, qint64 minimumRows) const
{
    if (!isSqlite(db))
        return SchemaSteps::Outcome::done();
    bool known = false;
    QString error;
    if (!exists(db, &known, &error))
        return known ? SchemaSteps::Outcome::done()
                     : SchemaSteps::Outcome::failed(QStringLiteral("indeks %1 nije provjeren: %2").arg(m_name, error));
    QSqlQuery query(db);
    const bool statTable = query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"))
        && query.next() && query.value(0).toInt() > 0;
    if (statTable) {
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = ?"));
        query.addBindValue(m_name);
        if (!query.exec() || !query.next())
            return SchemaSteps::Outcome::failed(query.lastError().text());
        if (query.value(0).toInt() > 0)
            return SchemaSteps::Outcome::done();
    }
    const qint64 rows = estimatedRows(db, m_table);
    if (rows < minimumRows)
        return SchemaSteps::Outcome::done();
    if (!query.exec(QStringLiteral("ANALYZE \"%1\"").arg(m_name)))
        return SchemaSteps::Outcome::failed(query.lastQuery() + QStringLiteral(": ") + query.lastError().text());
    return SchemaSteps::Outcome::made(QStringLiteral("statistika indeksa %1 upisana").arg(m_name));
}

SchemaSteps::Step SchemaIndex::step() const
{
    const SchemaIndex index = *this;
    return [index](const QSqlDatabase &db) { return index.ensure(db); };
}

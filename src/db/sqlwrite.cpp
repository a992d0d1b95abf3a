#include "db/sqlwrite.h"

#include "db/sqlquery.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace SqlWrite {

bool begin(const QSqlDatabase &db, QString *error)
{
    QSqlDatabase connection = db;
    if (connection.driverName() == QLatin1String("QSQLITE")) {
        SqlQuery query(connection);
        if (query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        *error = query.lastError().text();
        return false;
    }
    if (connection.transaction())
        return true;
    *error = connection.lastError().text();
    return false;
}

bool isDuplicateKey(const QString &errorText, const QString &table, const QString &column, const QString &index)
{
    // SQLite names the columns ("UNIQUE constraint failed: item.fiscal_id"); MySQL and
    // MariaDB name the key, with or without its table ("for key 'item.item__fiscal_id'").
    if (errorText.contains(QLatin1String("UNIQUE constraint failed")))
        return errorText.contains(table + QLatin1Char('.') + column);
    if (errorText.contains(QLatin1String("Duplicate entry")))
        return errorText.contains(QLatin1Char('\'') + index + QLatin1Char('\''))
            || errorText.contains(QLatin1Char('.') + index + QLatin1Char('\''));
    return false;
}

} // namespace SqlWrite

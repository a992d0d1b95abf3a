#include "db/sqlperiod.h"

#include "db/record.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

namespace {
bool isSqlite(const QSqlDriver *driver)
{
    return driver && driver->dbmsType() == QSqlDriver::SQLite;
}
} // namespace

SqlPeriod::SqlPeriod(const QString &column, const QDateTime &from, const QDateTime &to)
    : m_column(column)
    , m_from(from)
    , m_to(to)
{
}

QString SqlPeriod::comparable(const QSqlDatabase &db, const QString &expression)
{
    // julianday() reads both stored forms and turns an offset into UTC; "utc" then takes
    // a text without an offset for local time and leaves one with an offset alone.
    if (isSqlite(db.driver()))
        return QStringLiteral("julianday(%1, 'utc')").arg(expression);
    return expression;
}

QVariant SqlPeriod::boundValue(const QSqlDriver *driver, const QDateTime &dateTime)
{
    if (isSqlite(driver))
        return Record::isoDateTime(dateTime);
    // DATETIME holds the local time without a zone, as the records write it.
    return dateTime.toLocalTime();
}

QString SqlPeriod::sql(const QSqlDatabase &db) const
{
    const QString column = comparable(db, m_column);
    const QString placeholder = comparable(db, QStringLiteral("?"));
    QStringList parts;
    if (m_from.isValid())
        parts << column + QStringLiteral(" >= ") + placeholder;
    if (m_to.isValid())
        parts << column + QStringLiteral(" < ") + placeholder;
    if (parts.isEmpty())
        return QStringLiteral("1=1");
    return QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
}

void SqlPeriod::bindValues(QSqlQuery &query) const
{
    if (m_from.isValid())
        query.addBindValue(boundValue(query.driver(), m_from));
    if (m_to.isValid())
        query.addBindValue(boundValue(query.driver(), m_to));
}

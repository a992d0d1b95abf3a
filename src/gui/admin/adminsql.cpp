#include "gui/admin/adminsql.h"

#include "db/baza.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QStringList>

#include <algorithm>

namespace AdminSql {

QString quoted(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString literal(const QSqlDatabase &db, const QString &text)
{
    QSqlField field(QString(), QVariant::String);
    field.setValue(text);
    if (const QSqlDriver *driver = db.driver())
        return driver->formatValue(field);
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QStringList userTables()
{
    QStringList tables = Baza::instance()->threadConnection().tables(QSql::Tables);
    // SQLite lists its own bookkeeping ("sqlite_sequence") among the tables; the prefix is
    // reserved to it, so no user table carries it.
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const QString &name) { return name.startsWith(QLatin1String("sqlite_")); }),
                 tables.end());
    return tables;
}

bool hasCompanion(const QString &table, const QString &suffix)
{
    return userTables().contains(table + suffix, Qt::CaseSensitive);
}

} // namespace AdminSql

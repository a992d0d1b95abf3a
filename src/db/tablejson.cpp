#include "db/tablejson.h"

#include "db/record.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace {
// A name of a table of the schema, or empty. Names reach here from configuration rows
// and invocations by name, so only plain identifiers the schema knows go into SQL.
QString knownTable(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch() || Record::fields(name).isEmpty())
        return QString();
    return name;
}

// The column of `table` spelled as the schema spells it (MySQL matches names without
// regard to case), or empty.
QString knownColumn(const QString &table, const QString &name)
{
    for (const QString &column : Record::fields(table)) {
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return QString();
}
} // namespace

TableJSON::TableJSON(QObject *parent)
    : QObject(parent)
{
}

void TableJSON::setTable(QString table)
{
    if (table == m_table)
        return;
    m_table = table;
    emit tableChanged(m_table);
}

void TableJSON::setChildTables(QString childTables)
{
    if (childTables == this->childTables())
        return;
    m_childTables = childTables.split(QLatin1Char(','));
    emit childTablesChanged(childTables);
}

QJsonArray TableJSON::jsonArrayWhere(QString fieldName, int value)
{
    const QString tableName = knownTable(m_table.section(QLatin1Char(':'), 0, 0));
    const QString column = tableName.isEmpty() ? QString() : knownColumn(tableName, fieldName);
    if (column.isEmpty()) {
        qCritical() << objectName() << "Nepoznata tabela ili kolona" << m_table.section(QLatin1Char(':'), 0, 0)
                    << fieldName;
        return QJsonArray();
    }

    SqlQuery query{QSqlDatabase()};
    const QSqlDriver *driver = query.driver();
    query.prepare(QStringLiteral("select * from %1 where %2 = ?")
                      .arg(driver->escapeIdentifier(tableName, QSqlDriver::TableName),
                           driver->escapeIdentifier(column, QSqlDriver::FieldName)));
    query.addBindValue(value);
    if (!query.exec()) {
        qCritical() << objectName() << query.lastError().text();
        return QJsonArray();
    }

    QJsonArray result;
    while (query.next()) {
        const QSqlRecord row = query.record();
        QJsonObject object;
        // SQL NULL stays null: converted as it comes, a NULL number would read as 0 and a
        // NULL text as "".
        for (int i = 0; i < row.count(); ++i)
            object.insert(row.fieldName(i), row.isNull(i) ? QJsonValue() : QJsonValue::fromVariant(row.value(i)));
        // Child rows point to this row's id, which is `value` only when rows are chosen by id.
        const int parentId = row.contains(QStringLiteral("id")) ? row.value(QStringLiteral("id")).toInt() : value;
        for (const QString &entry : qAsConst(m_childTables)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            TableJSON child;
            child.setTable(parts.first());
            object.insert(parts.last(), child.jsonArrayWhere(tableName + QStringLiteral("_id"), parentId));
        }
        result.append(object);
    }
    return result;
}

QString TableJSON::recordToJSON(int id)
{
    const QJsonDocument document(jsonArrayWhere(QStringLiteral("id"), id));
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    qDebug() << objectName() << "Kreiran json dokument: " << text;
    return text;
}

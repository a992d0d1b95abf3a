#include "db/jsonrecord.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QJsonValue>

void JsonRecord::load(int id)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.exec(QStringLiteral("SELECT * FROM %1 WHERE ID = %2").arg(table).arg(id));
    if (query.next())
        load(query.record());
}

void JsonRecord::load(QSqlRecord row)
{
    for (int i = 0; i < row.count(); ++i) {
        // The driver delivers NULL as an empty value of the column's type (0, ""); JSON
        // says null, as the record's own JSON form does.
        insert(row.fieldName(i), row.isNull(i) ? QJsonValue() : QJsonValue::fromVariant(row.value(i)));
    }
}

int JsonRecord::id() const
{
    const QJsonValue v = value(QStringLiteral("id"));
    return v.isDouble() ? v.toInt() : 0;
}

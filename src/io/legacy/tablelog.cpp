#include "io/legacy/tablelog.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace TableLog {

QString header(const QSqlQuery &query)
{
    const QSqlRecord columns = query.record();
    QStringList names;
    for (int i = 0; i < columns.count(); ++i)
        names << columns.fieldName(i);
    return names.join(QLatin1Char('\t'));
}

QString row(const QSqlQuery &query)
{
    const int count = query.record().count();
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << query.value(i).toString();
    return values.join(QLatin1Char('\t'));
}

} // namespace TableLog

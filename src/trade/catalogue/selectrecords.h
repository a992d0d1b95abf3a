#pragma once

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace Catalogue {

/// Runs `sql` on the calling thread's connection and gives every result row as a new
/// stored T, in the order of the result, with the row count the driver reports (-1 from a
/// driver that reports none) in `reportedSize`. False when the query fails, with nothing
/// made.
template <class T>
bool selectRecords(const QString &sql, QList<T *> &records, int &reportedSize)
{
    SqlQuery query(Baza::instance()->threadConnection());
    if (!query.exec(sql))
        return false;
    reportedSize = query.size();
    while (query.next()) {
        auto *record = new T;
        record->loadRecord(query.record());
        records.append(record);
    }
    return true;
}

} // namespace Catalogue

#pragma once

#include "bazatestdatabase.h"
#include "db/record.h"

#include <QDateTime>

namespace DocumentDates {

/// `local` as the program writes it into a date-time column of the manager's database:
/// offset text on SQLite, the local date and time on MariaDB.
inline QString written(const QDateTime &local)
{
    return BazaTestDatabase::isSqlite() ? Record::isoDateTime(local)
                                        : local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace DocumentDates

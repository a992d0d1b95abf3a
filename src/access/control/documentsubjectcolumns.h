#pragma once

class QSqlDatabase;

/// The presence document's driver, vehicle and trailer as columns of table `document`
/// (`driver_id`, `vehicle_id`, `trailer_id`, nullable subject ids, each with an index),
/// which the access reports join and the base schema lacks. `ensure` adds those missing,
/// on SQLite and MySQL alike, and leaves the migration list alone.
class DocumentSubjectColumns
{
public:
    /// Adds the missing columns on `db`; true when all three are there afterwards.
    static bool ensure(const QSqlDatabase &db);
};

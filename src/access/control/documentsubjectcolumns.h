#pragma once

#include "db/schemasteps.h"

class QSqlDatabase;

/// The presence document's driver, vehicle and trailer as columns of table `document`
/// (`driver_id`, `vehicle_id`, `trailer_id`, nullable subject ids, each with an index),
/// which the access reports join and the base schema lacks. `ensure`, a start-up schema
/// step of the access control (`SchemaSteps`), adds those missing, on SQLite and MySQL
/// alike, and leaves the migration list alone. GUI thread, at start-up.
class DocumentSubjectColumns
{
public:
    /// Adds the missing columns and their indexes on `db`; says which it added, or why one
    /// is missing afterwards.
    static SchemaSteps::Outcome ensure(const QSqlDatabase &db);
};

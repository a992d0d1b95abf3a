/*
 * Binds a record to table "migration"; the rest comes from Record.
 */
#include "db/migration.h"

Migration::Migration()
{
    table = QStringLiteral("migration");
}

Migration::~Migration() = default;

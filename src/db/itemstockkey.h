#pragma once

#include "db/schemasteps.h"

class QSqlDatabase;

/// The key of table `item_stock`: `id` as an auto-increment primary key, so that an entry
/// a sale books without an id is given one by the database. A new database has it from
/// the schema; `ensure` gives it to an older one at start-up, on SQLite and MySQL alike,
/// without a migration version, so the version the installation reports stays one the
/// back office and the update service know.
///
/// Entries that share an id are told apart first, none lost: the oldest keeps the id
/// (a reference to that id meant it) and the others get new ids above the greatest. A
/// database that recorded the key as a version of its own forgets that version again.
/// A start-up schema step of the database layer (`SchemaSteps`). GUI thread, at start-up,
/// once the database is open and before the record layer reads its columns.
class ItemStockKey
{
public:
    /// Adds the key on `db` when it is missing and forgets the retired version; says what
    /// it changed, or why the table has no key afterwards.
    static SchemaSteps::Outcome ensure(const QSqlDatabase &db);
};

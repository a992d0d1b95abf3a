#pragma once

#include "db/schemasteps.h"

class QSqlDatabase;

/// The counter table `sequence` on MariaDB as a transactional (InnoDB) table, so that a
/// number drawn inside a save that fails goes back with it instead of leaving a gap. Older
/// databases made it MyISAM; the start-up step converts them, and a table already InnoDB
/// (a new database, or another till that converted it first) counts as done. SQLite's
/// table is transactional anyway. Thread of the connection given.
class SequenceEngine
{
public:
    static SchemaSteps::Outcome ensure(const QSqlDatabase &db);
};

#pragma once

#include "db/schemasteps.h"

#include <QString>

class QSqlDatabase;

/// An index a start-up schema step makes: its name, its table and its definition on each
/// driver (the columns in brackets, on SQLite optionally followed by a WHERE clause for a
/// partial index; empty where the driver needs no such index). `ensure` makes it when it
/// is missing; an index that another connection made meanwhile (MariaDB's "Duplicate key
/// name") counts as made. On a large table it first says what it is doing, as the index
/// then takes seconds. A plain value; used on the thread of the connection given.
class SchemaIndex
{
public:
    SchemaIndex(const QString &name, const QString &table, const QString &sqliteDefinition,
                const QString &mysqlDefinition);

    QString name() const { return m_name; }
    /// Whether `db` holds the index; `known` false when that could not be read.
    bool exists(const QSqlDatabase &db, bool *known, QString *error = nullptr) const;
    SchemaSteps::Outcome ensure(const QSqlDatabase &db) const;
    /// SQLite: gives the planner the index's statistics (ANALYZE of this index alone) once
    /// its table holds `minimumRows`, when it has none. Its planner skips from one key to
    /// the next for a DISTINCT over the index only when the statistics say the keys repeat;
    /// without them it reads every entry. Nothing on MariaDB, whose server keeps its own.
    SchemaSteps::Outcome ensureStatistics(const QSqlDatabase &db, qint64 minimumRows) const;
    /// The step that ensures the index, for `SchemaSteps::add`.
    SchemaSteps::Step step() const;

    /// Rows of `table` above which making an index is announced.
    static const qint64 largeTable = 200000;
    /// About how many rows `table` holds (the server's estimate on MariaDB), -1 unknown.
    static qint64 estimatedRows(const QSqlDatabase &db, const QString &table);

private:
    QString definition(const QSqlDatabase &db) const;

    QString m_name;
    QString m_table;
    QString m_sqlite;
    QString m_mysql;
};

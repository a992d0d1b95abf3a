#pragma once

#include "expectedschema.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

/// The schema of a database as comparable lines, one per table, column, primary key,
/// index and foreign key ("column item.code #5 varchar(50) null default=- collate=utf8mb4_bin").
/// `read` writes what an open connection holds (information_schema on MySQL, the PRAGMA
/// tables on SQLite); `expected` writes the same lines from ExpectedSchema, so the schema
/// test compares the two as sets and lists every difference. Used on the test's thread.
class SchemaDescription
{
public:
    static QStringList read(const QSqlDatabase &db);
    static QStringList expected(ExpectedSchema::Driver driver);

    /// A default as both sides write it: "-" for none, texts unquoted, numbers shortest.
    static QString normalizedDefault(const QVariant &value);

private:
    static QStringList readMySql(const QSqlDatabase &db);
    static QStringList readSQLite(const QSqlDatabase &db);
};

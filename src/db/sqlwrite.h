#pragma once

#include <QString>

class QSqlDatabase;

/// Helpers for statements that write: the transaction every saver opens, and telling a
/// unique-key refusal from any other failure. Used on the thread that owns the connection.
namespace SqlWrite {

/// Opens a transaction on `db` that is meant to write. On SQLite it takes the write lock
/// at once (BEGIN IMMEDIATE): a transaction that reads first and writes later would have
/// to upgrade its lock, and SQLite refuses that at once, without waiting, while another
/// connection is writing; taking the lock at the start makes two savers queue instead.
/// False, with the database's text in `error`, when the transaction could not start.
bool begin(const QSqlDatabase &db, QString *error);

/// Whether `errorText` (a failed statement's error text) is the refusal of a row whose
/// `column` of `table` repeats a value that unique index `index` already holds.
bool isDuplicateKey(const QString &errorText, const QString &table, const QString &column, const QString &index);

} // namespace SqlWrite

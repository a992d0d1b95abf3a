#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;
class QSqlError;

/// Helpers for statements that write: the transaction every saver opens (and closes),
/// telling a unique-key refusal, a lock victim and a lost session from any other failure.
/// Used on the thread that owns the connection; what they remember is the thread's own.
namespace SqlWrite {

/// How a commit ended. `Unknown`: the session was lost while the commit was on its way,
/// so the server may or may not have stored the transaction.
enum class Commit { Done, Refused, Unknown };

/// Opens a transaction on `db` that is meant to write. On SQLite it takes the write lock
/// at once (BEGIN IMMEDIATE): a transaction that reads first and writes later would have
/// to upgrade its lock, and SQLite refuses that at once, without waiting, while another
/// connection is writing; taking the lock at the start makes two savers queue instead.
/// On MySQL a connection whose session was lost since its last transaction is opened
/// anew first (the driver does not reconnect by itself), and the session's id is noted,
/// so that a transaction that would go on in another session fails at its commit.
/// False, with the database's text in `error`, when the transaction could not start.
bool begin(const QSqlDatabase &db, QString *error);
/// Commits the transaction `begin` opened, unless a statement of it failed or its session
/// is no longer the one it began in (then it is rolled back and `Refused`).
Commit commit(const QSqlDatabase &db, QString *error);
/// Rolls the transaction back; a session already gone has nothing to roll back.
void rollback(const QSqlDatabase &db);

/// The first statement failure on the thread since its last `begin` (empty when none).
QSqlError transactionFailure();
/// Called for every statement that fails: remembered for the open transaction, and a lost
/// session marks its connection to be opened anew.
void noteFailure(const QString &connectionName, const QSqlError &error);
/// Whether statements on `connectionName` are refused: a statement of its open transaction
/// fell victim to a lock, and whatever ran after it would run outside the transaction that
/// InnoDB ended (a deadlock), each statement committed on its own.
bool refusesStatements(const QString &connectionName);
/// Whether the thread's connection `connectionName` lost its session and is in no
/// transaction, so that it may be opened anew before its next statement; clears the mark.
bool takeLostOutsideTransaction(const QString &connectionName);

/// Whether `error` says the session is gone: the server went away, the connection was
/// lost or killed. Nothing more runs in that session.
bool isSessionLost(const QSqlError &error);
/// Whether `error` made the statement's transaction a deadlock or lock wait victim.
bool isLockVictim(const QSqlError &error);

/// Run before each statement run through `SqlQuery` and before each commit, when set: lets
/// a test cut the connection at a chosen point. Per thread.
void setStatementHook(std::function<void(const QString &statement)> hook);
void runStatementHook(const QString &statement);

/// Whether `errorText` (a failed statement's error text) is the refusal of a row whose
/// `column` of `table` repeats a value that unique index `index` already holds.
bool isDuplicateKey(const QString &errorText, const QString &table, const QString &column, const QString &index);

} // namespace SqlWrite

#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

/// What a database refusal means to the people at the till, and the start-up check that a
/// SQLite file can be written and is whole. Any thread: the noted fault is kept per thread,
/// and each call uses the connection it is given on the thread that owns it.
class DatabaseHealth
{
public:
    enum class Fault { None, DiskFull, ReadOnly, Damaged };

    /// The kind of refusal behind an error of the database driver, `None` when it is none
    /// of those a person at the till can do something about.
    static Fault faultOf(const QSqlError &error);
    /// The fault in words, with what to do ("Disk je pun: …"); empty for `None`.
    static QString words(Fault fault);
    /// `words(faultOf(error))`.
    static QString words(const QSqlError &error);

    /// Keeps the fault of a refused statement of this thread (`SqlQuery` notes every one);
    /// `takeFault` gives the last one noted since it was last taken, and forgets it.
    static void note(const QSqlError &error);
    static Fault takeFault();
    /// Says the last noted fault in one critical line (which reaches the message window) and
    /// forgets it; nothing when there was none. True when something was said.
    static bool reportFault();
    /// The words `reportFault` last said on this thread since `takeFault`; empty when none.
    static QString lastReport();

    /// Rolls back `db`'s transaction. True also when SQLite had already rolled it back
    /// itself, as it does after a full disk or an I/O error: that is no second failure.
    static bool rollback(QSqlDatabase &db);

    /// For a SQLite connection: whether the program may write its file and, for a file up
    /// to `quickCheckMaxSize` bytes (0: any size), whether `PRAGMA quick_check` finds it
    /// whole. Empty when all is well, otherwise the problem in words. A larger file is not
    /// checked (the check reads the whole file), which is said in one log line.
    static QString sqliteStartProblem(QSqlDatabase &db, const QString &path, qint64 quickCheckMaxSize);

    /// Above this a start does not read the whole file for `PRAGMA quick_check`.
    static constexpr qint64 kDefaultQuickCheckMaxSize = 1024LL * 1024 * 1024;
    /// Less room than this on the database's disk is reported as a full disk at start.
    static constexpr qint64 kMinimumFreeBytes = 1024 * 1024;
};

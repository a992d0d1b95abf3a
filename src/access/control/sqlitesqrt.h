#pragma once

class QSqlDatabase;

/// Square roots for the access statistics on SQLite: the library gives `sqrt` only when it
/// was built with its math functions, so a connection whose SQLite lacks it gets a small
/// function of the program's own under that name. Other drivers are left alone.
class SqliteSqrt
{
public:
    /// Makes `sqrt(x)` available on `db` when it is SQLite without it; true when the
    /// connection can use it afterwards (always true for other drivers).
    static bool ensure(const QSqlDatabase &db);
    /// Registers the program's `sqrt` on a SQLite connection, in place of a built-in one.
    static bool install(const QSqlDatabase &db);
};

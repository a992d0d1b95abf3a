#pragma once

#include <functional>

class QSqlDatabase;
class QString;
class TestDatabase;

/// The program's MariaDB schema as its script leaves a new database, for tests that start
/// from it again and again. The script runs through the database manager, as a first
/// start runs it, into a source database named by the script's hash: once per test server
/// and script text, by the first test program that needs it while the others wait, and the
/// source stays for the later ones as long as the server lives (the test servers are
/// throwaway ones). Each test database is given copies of the source's tables and of the
/// rows the script wrote. A copied table is created at once with its keys, where the
/// script adds the keys one ALTER TABLE at a time, most of them rebuilding the table: a
/// copy takes a tenth of the script's time or less.
namespace MysqlSchemaCopy {

/// Makes the database `name` on the test server unless a test program made it before, and
/// keeps it for the later ones as long as the server lives: `make` fills it, new and empty,
/// given the administrator's connection. Programs starting together wait for the one making
/// it; a half-made one (its maker gone) is made again. False (logged) when it cannot be made.
bool makeOnce(const QString &name, const std::function<bool(const QSqlDatabase &admin)> &make);

/// Gives the new, empty MariaDB database `db` the schema. The database manager is left
/// pointing at no database of the caller's: point it at `db` afterwards. False (logged)
/// when the script or the copy fails.
bool copyInto(const TestDatabase &db);

/// Gives the new, empty MariaDB database `db` the tables and rows of the finished database
/// `source` (one `makeOnce` made). The manager is left as `copyInto` leaves it. False
/// (logged) when the copy fails.
bool copyFrom(const TestDatabase &db, const QString &source);

} // namespace MysqlSchemaCopy

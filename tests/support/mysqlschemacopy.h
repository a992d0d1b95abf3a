#pragma once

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

/// Gives the new, empty MariaDB database `db` the schema. The database manager is left
/// pointing at no database of the caller's: point it at `db` afterwards. False (logged)
/// when the script or the copy fails.
bool copyInto(const TestDatabase &db);

} // namespace MysqlSchemaCopy

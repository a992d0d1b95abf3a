#pragma once

#include <QString>

#include <functional>

/// Test databases made alike again and again (the schema, its patches and the same seed
/// rows for every test function): the first SQLite database made for a `key` is kept as a
/// file, and every later one of that key starts as a copy of it. Making one runs a hundred
/// or more statements that each wait for the disk; copying the file waits for none. A
/// MariaDB database, or a SQLite file that already exists, is made by `make` as before.
namespace PreparedSqlite {

/// Makes the database the manager points at ready: by `make` the first time for `key` (or
/// always, when it is not a new SQLite file), by copying the file `make` left then after
/// that. False when `make` fails or the copy cannot be written.
bool prepare(const QString &key, const std::function<bool()> &make);

} // namespace PreparedSqlite

#pragma once

#include <QSqlDatabase>
#include <QString>

/// What the administration screens need to put names and typed values into SQL text that
/// cannot take bound values (a model's filter), and to find a table's companion tables
/// ("item_property", "item_graph", ...) among the database's own tables. Any thread: the
/// companions are looked up on the calling thread's connection.
namespace AdminSql {

/// `name` as an identifier in backticks, which both drivers read; a backtick inside is
/// doubled, so no name can end the quoting.
QString quoted(const QString &name);

/// `text` as a string literal written and escaped by the driver of `db`.
QString literal(const QSqlDatabase &db, const QString &text);

/// Whether `table` + `suffix` is one of the user tables of the calling thread's
/// connection, compared exactly; the list is read afresh on every call.
bool hasCompanion(const QString &table, const QString &suffix);

/// The user tables of the calling thread's connection, in the driver's order.
QStringList userTables();

} // namespace AdminSql

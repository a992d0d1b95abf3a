#pragma once

#include <QString>

class QSqlQuery;

/// The lines the legacy table loaders log: a query's column names, and the values of its
/// current row, each separated by tabs.
namespace TableLog {
QString header(const QSqlQuery &query);
QString row(const QSqlQuery &query);
} // namespace TableLog

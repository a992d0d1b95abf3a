#pragma once

#include "trade/reports/reporttemplate.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

/// The rows a template's queries give for one render. A query without master has one set
/// of rows; a query with a master has one set per master row. Rows are numbered across
/// all sets of their query, so a row number identifies a row, and a detail's set k belongs
/// to its master's row k. Filled on the thread of the connection; read-only afterwards.
class ReportData
{
public:
    struct Result
    {
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        /// Per set (master row), the first row and the end of its rows.
        QVector<QPair<int, int>> sets;
        QString master;
        bool failed = false;
    };

    /// Runs `queries` on `db` in order of their masters, with `variables` bound by name.
    /// A refused or failing query is recorded in `errors` (and logged as a warning); the
    /// others still run.
    void run(const QList<ReportQuery> &queries, const QVariantMap &variables, QSqlDatabase db);

    bool contains(const QString &name) const { return m_results.contains(name); }
    const Result *result(const QString &name) const;

    /// True when `sql` is one SELECT (or WITH) statement; otherwise false with the reason.
    static bool isSingleSelect(const QString &sql, QString *reason);
    /// The `:name` placeholders of `sql` outside literals, in order, each once.
    static QStringList placeholders(const QString &sql);

    QStringList errors;

private:
    bool runOne(const ReportQuery &query, const QVariantMap &variables, QSqlDatabase db);

    QHash<QString, Result> m_results;
};

#pragma once

#include "db/schemasteps.h"
#include "db/sqlquery.h"

#include <QDateTime>
#include <QSqlQueryModel>
#include <QVariantMap>

/// The common ground of the period summaries: one statement prepared at construction on
/// the default connection, re-bound and re-run by `load` for a half-open period
/// [start, stop) and a store (0: every store), counting closed ("ok") documents only. A
/// null bound opens that side of the period. GUI thread only.
class PeriodSumModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    /// The conditions every part of a summary puts on its documents `d`, for the driver of
    /// the default connection: period, store and status, each after "AND".
    static QString documentConditions();
    /// The payments `p` of documents `d` (inner join on the document), for the driver of
    /// the default connection: on MariaDB the period's documents are read first.
    static QString paymentsOfDocuments();
    /// The values `bindPeriod` binds, by placeholder: they depend on the default
    /// connection's driver, so a statement run on another thread takes them from here.
    static QVariantMap periodValues(const QDateTime &start, const QDateTime &end, int homeId);
    /// Binds the period and the store to a statement with `documentConditions`.
    static void bindPeriod(QSqlQuery &query, const QDateTime &start, const QDateTime &end, int homeId);
    /// Makes the index the period conditions need on the default connection's `document`
    /// table when it is missing (logged once, when made); false, logged, when that fails.
    static bool ensurePeriodIndex();
    /// The start-up schema step behind `ensurePeriodIndex`: makes the indexes on `db` when
    /// they are missing, saying which it made.
    static SchemaSteps::Outcome makePeriodIndexes(const QSqlDatabase &db);

public slots:
    void load(const QDateTime &start, QDateTime stop, int homeId);

protected:
    /// `warning` is logged when the statement fails, followed by the driver's error when
    /// `withError` and the statement text; `stopIsNow` turns an invalid stop into now.
    PeriodSumModel(const QString &statement, const char *warning, bool withError, bool stopIsNow, QObject *parent);

private:
    SqlQuery m_query;
    const char *m_warning;
    bool m_withError;
    bool m_stopIsNow;
};

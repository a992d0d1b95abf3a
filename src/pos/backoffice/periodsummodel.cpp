/*
 * Builds the period and store conditions for sales statements and runs one such statement as a
 * table model. The constructor prepares the statement once; each load binds the three named
 * values, executes it and hands the result to the base model.
 */
#include "periodsummodel.h"

#include "core/systemclock.h"
#include "db/sqlperiod.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>

QString PeriodSumModel::documentConditions()
{
    const QSqlDatabase db = QSqlDatabase::database();
    // On SQLite the stored texts come in more than one form: compare them as moments.
    const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
    // The period is half-open, so a document issued at exactly midnight counts in only one of two
    // adjoining days. A null bound or store 0 switches its test off.
    return QStringLiteral(" AND (%1 >= %2 or :minDate IS NULL) AND (%1 < %3 or :maxDate IS NULL)"
                          " AND ((d.supplier_id = :homeId) OR ((:homeId=0))) AND d.status = 'ok' ")
        .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":minDate")),
             SqlPeriod::comparable(db, QStringLiteral(":maxDate")));
}

QVariant PeriodSumModel::boundDateTime(const QDateTime &dateTime)
{
    const QSqlDatabase db = QSqlDatabase::database();
    // An open bound is still bound, as a typed null, so that the IS NULL tests hold.
    if (!dateTime.isValid())
        return QVariant(db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite ? QVariant::String
                                                                                     : QVariant::DateTime);
    return SqlPeriod::boundValue(db.driver(), dateTime);
}

PeriodSumModel::PeriodSumModel(const QString &statement, const char *warning, bool withError, bool stopIsNow,
                               QObject *parent)
    : QSqlQueryModel(parent)
    , m_query(QSqlDatabase())
    , m_warning(warning)
    , m_withError(withError)
    , m_stopIsNow(stopIsNow)
{
    m_query.prepare(statement);
}

void PeriodSumModel::load(const QDateTime &start, QDateTime stop, int homeId)
{
    // Comes before binding: an open stop becomes the present moment only in models built with this
    // flag.
    if (m_stopIsNow && !stop.isValid())
        stop = SystemClock::now();
    m_query.bindValue(QStringLiteral(":minDate"), boundDateTime(start));
    m_query.bindValue(QStringLiteral(":maxDate"), boundDateTime(stop));
    m_query.bindValue(QStringLiteral(":homeId"), homeId);
    if (!m_query.exec()) {
        if (m_withError)
            qWarning() << m_warning << m_query.lastError().text() << m_query.lastQuery();
        else
            qWarning() << m_warning << m_query.lastQuery();
    }
    setQuery(m_query);
}

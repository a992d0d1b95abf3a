#include "periodsummodel.h"

#include "core/systemclock.h"
#include "db/schemaindex.h"
#include "db/sqlperiod.h"

#include <QDebug>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

namespace {
bool periodOnSqlite()
{
    const QSqlDriver *driver = QSqlDatabase::database().driver();
    return driver && driver->dbmsType() == QSqlDriver::SQLite;
}

// The value bound for a period bound: the form the driver compares, SQL NULL when open.
QVariant periodBound(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QVariant(periodOnSqlite() ? QVariant::String : QVariant::DateTime);
    return SqlPeriod::boundValue(QSqlDatabase::database().driver(), dateTime);
}
} // namespace

QString PeriodSumModel::documentConditions()
{
    const QSqlDatabase db = QSqlDatabase::database();
    // On SQLite the stored texts come in more than one form: compare them as moments.
    const QString issued = SqlPeriod::comparable(db, QStringLiteral("d.issue_date"));
    QString conditions = QStringLiteral(" AND (%1 >= %2 or :minDate IS NULL) AND (%1 < %3 or :maxDate IS NULL)"
                                        " AND ((d.supplier_id = :homeId) OR ((:homeId=0))) AND d.status = 'ok' ")
                             .arg(issued, SqlPeriod::comparable(db, QStringLiteral(":minDate")),
                                  SqlPeriod::comparable(db, QStringLiteral(":maxDate")));
    // SQLite's planner takes an index neither through julianday() nor through "OR ... IS
    // NULL": a plain text range around the period, a day wider on each side than any
    // stored form can stray, picks the rows the exact comparison then judges.
    if (periodOnSqlite())
        conditions += QStringLiteral(" AND d.issue_date >= :minDay AND d.issue_date < :maxDay ");
    return conditions;
}

QString PeriodSumModel::paymentsOfDocuments()
{
    if (periodOnSqlite())
        return QStringLiteral("payment p INNER JOIN document d ON d.id = p.document_id");
    // Over a long period MariaDB's planner starts from the few payment types, reaches every
    // payment through its type index and then each document by its key, whatever its
    // date: about twice the work of taking the period's documents off the date index
    // first and their payments by document. The rest of the order stays the planner's.
    return QStringLiteral("document d STRAIGHT_JOIN payment p ON d.id = p.document_id");
}

QVariantMap PeriodSumModel::periodValues(const QDateTime &start, const QDateTime &end, int homeId)
{
    QVariantMap values { { QStringLiteral(":minDate"), periodBound(start) },
                         { QStringLiteral(":maxDate"), periodBound(end) },
                         { QStringLiteral(":homeId"), homeId } };
    if (periodOnSqlite()) {
        // Open sides are dates too: a text that reads as a number would be compared as one
        // under the column's numeric affinity, below every stored text.
        const QString day = QStringLiteral("yyyy-MM-dd");
        values.insert(QStringLiteral(":minDay"), start.isValid() ? start.toLocalTime().date().addDays(-1).toString(day)
                                                                 : QStringLiteral("0000-00-00"));
        values.insert(QStringLiteral(":maxDay"),
                      end.isValid() ? end.toLocalTime().date().addDays(2).toString(day) : QStringLiteral("9999-12-31"));
    }
    return values;
}

void PeriodSumModel::bindPeriod(QSqlQuery &query, const QDateTime &start, const QDateTime &end, int homeId)
{
    const QVariantMap values = periodValues(start, end, homeId);
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        query.bindValue(value.key(), value.value());
}

namespace {
QSet<QString> &checkedDatabases()
{
    static QSet<QString> checked;
    return checked;
}

QString databaseKey(const QSqlDatabase &db)
{
    return db.driverName() + QLatin1Char('|') + db.hostName() + QLatin1Char('|') + db.databaseName();
}
} // namespace

SchemaSteps::Outcome PeriodSumModel::makePeriodIndexes(const QSqlDatabase &db)
{
    // The period conditions pick documents by date, status and store, and every statement
    // then asks for their type: with it in the index the wide document rows stay unread.
    // The cash flow finds their fiscal records by document, which MariaDB's schema
    // indexes already.
    const SchemaIndex indexes[] = {
        { QStringLiteral("document__issue_date_status_supplier_type"), QStringLiteral("document"),
          QStringLiteral("(issue_date, status, supplier_id, type_id)"),
          QStringLiteral("(issue_date, status, supplier_id, type_id)") },
        { QStringLiteral("fiscal__document_id"), QStringLiteral("fiscal"), QStringLiteral("(document_id)"), QString() },
    };
    QStringList made;
    for (const SchemaIndex &index : indexes) {
        const SchemaSteps::Outcome outcome = index.ensure(db);
        if (!outcome.error.isEmpty())
            return outcome;
        if (!outcome.changed.isEmpty())
            made << outcome.changed;
    }
    // Once per database: tests and a changed configuration open others.
    checkedDatabases().insert(databaseKey(db));
    return SchemaSteps::Outcome::made(made.join(QStringLiteral("; ")));
}

bool PeriodSumModel::ensurePeriodIndex()
{
    const QSqlDatabase db = QSqlDatabase::database();
    if (checkedDatabases().contains(databaseKey(db)))
        return true;
    const SchemaSteps::Outcome outcome = makePeriodIndexes(db);
    if (!outcome.error.isEmpty()) {
        qWarning() << "PeriodSumModel"
                   << "Indeks nije napravljen" << outcome.error;
        return false;
    }
    for (const QString &made : outcome.changed.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        qInfo() << "PeriodSumModel"
                << "Napravljen indeks perioda dokumenata" << made;
    return true;
}

PeriodSumModel::PeriodSumModel(const QString &statement, const char *warning, bool withError, bool stopIsNow,
                               QObject *parent)
    : QSqlQueryModel(parent)
    , m_query(QSqlDatabase())
    , m_warning(warning)
    , m_withError(withError)
    , m_stopIsNow(stopIsNow)
{
    ensurePeriodIndex();
    m_query.prepare(statement);
}

void PeriodSumModel::load(const QDateTime &start, QDateTime stop, int homeId)
{
    if (m_stopIsNow && !stop.isValid())
        stop = SystemClock::now();
    bindPeriod(m_query, start, stop, homeId);
    if (!m_query.exec()) {
        if (m_withError)
            qWarning() << m_warning << m_query.lastError().text() << m_query.lastQuery();
        else
            qWarning() << m_warning << m_query.lastQuery();
    }
    setQuery(m_query);
}

#include "salestotalsquery.h"

#include "db/sqlquery.h"
#include "trade/reports/periodsummodel.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

bool SalesTotalsQuery::alongside = true;

SalesTotalsQuery::SalesTotalsQuery(QString statement, QObject *parent)
    : QObject(parent)
    , m_statement(std::move(statement))
{
    const QSqlDatabase db = QSqlDatabase::database();
    if (!db.driver() || db.driver()->dbmsType() != QSqlDriver::MySqlServer)
        return;
    m_connectionName = QStringLiteral("sales-totals-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("SalesTotals"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

SalesTotalsQuery::~SalesTotalsQuery()
{
    if (!m_thread)
        return;
    // After any run still queued: the statement and the connection go in their own thread.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_workerQuery.reset();
            if (QSqlDatabase::contains(m_connectionName)) {
                QSqlDatabase::database(m_connectionName, false).close();
                QSqlDatabase::removeDatabase(m_connectionName);
            }
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void SalesTotalsQuery::start(const QDateTime &start, const QDateTime &end, int homeId)
{
    // Read here: they depend on the default connection, which belongs to this thread.
    m_values = PeriodSumModel::periodValues(start, end, homeId);
    m_started = true;
    m_pending = {};
    if (!m_thread || m_workerFailed || !alongside)
        return;
    auto promise = std::make_shared<std::promise<std::unique_ptr<SalesTotals>>>();
    m_pending = promise->get_future();
    QMetaObject::invokeMethod(
        m_worker,
        [this, promise, values = m_values] {
            const QSqlDatabase db = workerConnection();
            if (!db.isOpen())
                return promise->set_value(nullptr);
            promise->set_value(std::make_unique<SalesTotals>(run(m_workerQuery, db, values)));
        },
        Qt::QueuedConnection);
}

SalesTotals SalesTotalsQuery::wait()
{
    if (!m_started)
        return {};
    m_started = false;
    if (m_pending.valid()) {
        if (const std::unique_ptr<SalesTotals> totals = m_pending.get())
            return *totals;
        // Logged by the worker; from now on the totals run here.
        m_workerFailed = true;
    }
    return run(m_query, QSqlDatabase::database(), m_values);
}

SalesTotals SalesTotalsQuery::run(std::unique_ptr<SqlQuery> &query, const QSqlDatabase &db,
                                  const QVariantMap &values) const
{
    SalesTotals totals;
    // Prepared once per connection, and again after a failure (a table renamed away).
    if (!query || query->lastError().isValid()) {
        query = std::make_unique<SqlQuery>(db);
        if (!query->prepare(m_statement)) {
            qWarning() << "Greska pripreme zbirova pregleda prodaje" << query->lastError().text();
            return totals;
        }
    }
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        query->bindValue(value.key(), value.value());
    if (!query->exec() || !query->next()) {
        if (query->lastError().isValid())
            qWarning() << "Greska zbirova pregleda prodaje" << query->lastError().text();
        return totals;
    }
    totals.found = true;
    totals.paymentsTotal = query->value(QStringLiteral("Ukupno")).toDouble();
    totals.receiptCount = query->value(QStringLiteral("Racuna")).toInt();
    totals.itemsTotal = query->value(QStringLiteral("Artikli")).toDouble();
    totals.unfiscalised = query->value(QStringLiteral("NFiskal")).toInt();
    totals.unsynchronised = query->value(QStringLiteral("NSync")).toInt();
    query->finish();
    return totals;
}

QSqlDatabase SalesTotalsQuery::workerConnection()
{
    if (!QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::cloneDatabase(QString::fromLatin1(QSqlDatabase::defaultConnection), m_connectionName);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen() && !db.open())
        qWarning() << "Zbirovi pregleda prodaje ne mogu na svoju konekciju, racunam ih na glavnoj"
                   << db.lastError().text();
    return db;
}

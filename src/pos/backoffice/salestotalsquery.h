#pragma once

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QVariantMap>

#include <future>
#include <memory>

class QThread;
class SqlQuery;

/// The sales overview's status-line figures of a period: one row of the totals statement.
struct SalesTotals
{
    bool found = false;
    double paymentsTotal = 0;
    int receiptCount = 0;
    double itemsTotal = 0;
    int unfiscalised = 0;
    int unsynchronised = 0;
};

/// Runs the sales overview's totals statement for a period. On MariaDB it runs on a thread
/// of its own over a connection of its own, cloned from the default one, so that the server
/// works on the totals while the overview loads its table on the GUI thread: `start` hands
/// the period over, `wait` blocks until the row is read. On SQLite (one file, one writer,
/// no gain from a second reader) and when the own connection cannot be opened, `wait` runs
/// the statement on the default connection. Made and used on the GUI thread.
class SalesTotalsQuery : public QObject
{
    Q_OBJECT

public:
    explicit SalesTotalsQuery(QString statement, QObject *parent = nullptr);
    ~SalesTotalsQuery() override;

    void start(const QDateTime &start, const QDateTime &end, int homeId);
    /// The row of the last `start`; not found when the statement failed or nothing was started.
    SalesTotals wait();
    /// Whether MariaDB's totals run on their own connection while the table loads (true by
    /// default); off, they run after it on the default connection, as SQLite's do.
    static bool alongside;

private:
    /// Runs the statement prepared in `query` (made on `db` when missing) with `values` bound.
    SalesTotals run(std::unique_ptr<SqlQuery> &query, const QSqlDatabase &db, const QVariantMap &values) const;
    /// The worker's own connection, opened on first use; in the worker's thread only.
    QSqlDatabase workerConnection();

    QString m_statement;
    QString m_connectionName;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    bool m_workerFailed = false;
    /// Empty when the worker could not open its connection.
    std::future<std::unique_ptr<SalesTotals>> m_pending;
    bool m_started = false;
    std::unique_ptr<SqlQuery> m_query;
    /// Made, used and destroyed in the worker's thread.
    std::unique_ptr<SqlQuery> m_workerQuery;
    QVariantMap m_values;
};

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

/// The query object of all hand-written SQL: a QSqlQuery on the given connection that
/// logs a critical line when handed an unusable connection on a thread other than the
/// database manager's (the query then runs on Qt's default connection, which belongs to
/// the main thread). Used on the thread that made it, over that thread's connection
/// (`Baza::threadConnection`).
class SqlQuery : public QSqlQuery
{
public:
    /// Runs `query` at once when it is not empty.
    explicit SqlQuery(const QString &query, QSqlDatabase db = QSqlDatabase());
    explicit SqlQuery(QSqlDatabase db);

    bool exec(const QString &query);
    bool exec();

    /// Prepares `sql` on `db`, binds `values` in order and runs it; false, with the
    /// database's text in `error`, when it fails. For statements whose rows nobody reads.
    static bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error);

private:
    /// Tells the transaction helpers of a failure (a lost session, a lock victim).
    bool noted(bool executed);
    /// Whether the connection's transaction refuses statements (logged).
    bool refused(const QString &statement) const;
    static void checkConnection(const QSqlDatabase &db, const char *message);

    QString m_connection;
};

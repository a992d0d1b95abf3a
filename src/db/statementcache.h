#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSqlDatabase;
class SqlQuery;

/// The statements a thread wrote with lately, kept so that records saved one after another
/// do not each prepare their statement again (a round trip to a MySQL server, a schema
/// check under SQLite). A statement is reused only on the connection it was prepared on,
/// while the driver still holds it and within a short time of its last success. A MySQL
/// connection that was closed and opened again, or that the client library reconnected,
/// keeps its handle but has lost its server-side statements: such a statement fails when
/// the driver resets it, before anything runs, and is then prepared afresh and run once
/// more. Any other failure drops the connection's statements and is the caller's.
///
/// One per thread, made on the thread's first write and never shared, so it takes no lock;
/// `Record`'s inserts and updates and a counter's step (`Sequence::draw`) use it.
class StatementCache
{
public:
    using Bind = std::function<void(SqlQuery &)>;

    /// Runs `sql` with the values `bind` gives it; the statement stays valid until the
    /// thread's next write.
    /// `key` names the statement that `sql` makes, for the connection; the text is only
    /// made when the statement is prepared.
    static std::shared_ptr<SqlQuery> run(const QSqlDatabase &db, const QString &key,
                                         const std::function<QString()> &sql, const Bind &bind, bool *ok);

private:
    struct Statement;

    static constexpr int kLimit = 64;
    static constexpr qint64 kIdleMs = 2000;

    // Idleness is the connection's, so it is measured on the machine's monotonic clock, not
    // on the settable clock that tests and benchmarks move by seconds or hours per step.
    static qint64 machineMsecs();
    static StatementCache &instance();
    std::shared_ptr<Statement> reusable(const QString &key, const QSqlDatabase &db);
    std::shared_ptr<Statement> prepare(const QString &key, const QSqlDatabase &db, const std::function<QString()> &sql);
    void forget(const QString &connectionName);
    // Drivers hand out their statement handles as pointers wrapped in a QVariant.
    static bool hasHandle(const SqlQuery &query);
    static bool failedBeforeRunning(const SqlQuery &query);

    QHash<QString, std::shared_ptr<Statement>> m_statements;
};

#include "db/statementcache.h"

#include "db/sqlquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlResult>

struct StatementCache::Statement
{
    explicit Statement(const QSqlDatabase &db)
        : query(db)
    {
    }
    SqlQuery query;
    qint64 lastUsed = -1;
};

std::shared_ptr<SqlQuery> StatementCache::run(const QSqlDatabase &db, const QString &key,
                                              const std::function<QString()> &sql, const Bind &bind, bool *ok)
{
    StatementCache &cache = instance();
    std::shared_ptr<Statement> statement = cache.reusable(key, db);
    const bool reused = statement != nullptr;
    if (!reused)
        statement = cache.prepare(key, db, sql);
    bind(statement->query);
    *ok = statement->query.exec();
    if (!*ok && reused && failedBeforeRunning(statement->query)) {
        statement = cache.prepare(key, db, sql);
        bind(statement->query);
        *ok = statement->query.exec();
    }
    if (*ok)
        statement->lastUsed = machineMsecs();
    else
        cache.forget(db.connectionName());
    return std::shared_ptr<SqlQuery>(statement, &statement->query);
}

qint64 StatementCache::machineMsecs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

StatementCache &StatementCache::instance()
{
    thread_local StatementCache cache;
    return cache;
}

std::shared_ptr<StatementCache::Statement> StatementCache::reusable(const QString &key, const QSqlDatabase &db)
{
    auto it = m_statements.find(key);
    if (it == m_statements.end())
        return nullptr;
    std::shared_ptr<Statement> statement = it.value();
    const qint64 idle = machineMsecs() - statement->lastUsed;
    // A replaced connection has another driver; a closed SQLite connection has
    // finalised the statement.
    if (statement->lastUsed >= 0 && idle >= 0 && idle < kIdleMs && db.isOpen()
        && statement->query.driver() == db.driver() && hasHandle(statement->query))
        return statement;
    m_statements.erase(it);
    return nullptr;
}

std::shared_ptr<StatementCache::Statement> StatementCache::prepare(const QString &key, const QSqlDatabase &db,
                                                                   const std::function<QString()> &sql)
{
    if (m_statements.size() >= kLimit)
        m_statements.clear();
    auto statement = std::make_shared<Statement>(db);
    statement->query.prepare(sql());
    m_statements.insert(key, statement);
    return statement;
}

void StatementCache::forget(const QString &connectionName)
{
    const QString prefix = connectionName + QLatin1Char('\n');
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it.key().startsWith(prefix))
            it = m_statements.erase(it);
        else
            ++it;
    }
}

bool StatementCache::hasHandle(const SqlQuery &query)
{
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || QMetaType::sizeOf(handle.userType()) != int(sizeof(void *)))
        return false;
    return *static_cast<const void *const *>(handle.constData()) != nullptr;
}

bool StatementCache::failedBeforeRunning(const SqlQuery &query)
{
    return query.lastError().driverText().endsWith(
        QCoreApplication::translate("QMYSQLResult", "Unable to reset statement"));
}

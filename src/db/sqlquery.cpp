#include "db/sqlquery.h"

#include "db/baza.h"
#include "db/databasehealth.h"
#include "db/sqlwrite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QThread>

SqlQuery::SqlQuery(const QString &query, QSqlDatabase db)
    : QSqlQuery(db)
    , m_connection(db.isValid() ? db.connectionName() : QLatin1String(QSqlDatabase::defaultConnection))
{
    checkConnection(db, "Invalid Database Connection 1 ");
    if (!query.isEmpty())
        exec(query);
}

SqlQuery::SqlQuery(QSqlDatabase db)
    : QSqlQuery(db)
    , m_connection(db.isValid() ? db.connectionName() : QLatin1String(QSqlDatabase::defaultConnection))
{
    checkConnection(db, "Invalid Database Connection 2 ");
}

bool SqlQuery::exec(const QString &query)
{
    SqlWrite::runStatementHook(query);
    if (refused(query))
        return false;
    return noted(QSqlQuery::exec(query));
}

bool SqlQuery::exec()
{
    SqlWrite::runStatementHook(lastQuery());
    if (refused(lastQuery()))
        return false;
    return noted(QSqlQuery::exec());
}

bool SqlQuery::run(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error)
{
    SqlQuery query(db);
    query.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    *error = query.lastError().text();
    return false;
}

bool SqlQuery::refused(const QString &statement) const
{
    if (!SqlWrite::refusesStatements(m_connection))
        return false;
    qWarning() << "Transakcija je prekinuta zbog zakljucanih zapisa, upit nije izvrsen" << statement.left(80);
    return true;
}

// A refusal is also noted for the people at the till (a full disk, a read-only or damaged
// file): the caller that gives up on a save says it in words.
bool SqlQuery::noted(bool executed)
{
    if (!executed) {
        SqlWrite::noteFailure(m_connection, lastError());
        DatabaseHealth::note(lastError());
    }
    return executed;
}

void SqlQuery::checkConnection(const QSqlDatabase &db, const char *message)
{
    if (db.isValid())
        return;
    // Asking for the instance here would create it on this thread; before it exists the
    // manager's thread is the main thread, where start-up creates it.
    const QObject *owner = Baza::one ? static_cast<QObject *>(Baza::one) : QCoreApplication::instance();
    if (owner && QThread::currentThread() == owner->thread())
        return;
    qCritical() << message << db << QThread::currentThread();
}

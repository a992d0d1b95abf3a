#include "db/sqlwrite.h"

#include "db/databasehealth.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace SqlWrite {

namespace {
// What the thread knows of its connections, by connection name: the sessions its open
// transactions began in and the connections whose session was lost.
thread_local QHash<QString, qint64> t_sessions;
thread_local QSet<QString> t_lost;
thread_local QSqlError t_failure;
// A lock victim since the last begin: InnoDB rolled back the whole transaction (a deadlock)
// or the statement (a lock wait time-out); either way the transaction is not whole.
thread_local bool t_victim = false;
thread_local std::function<void(const QString &)> t_statementHook;

bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

// The server's id of the connection's session; -1 (with `error`) when it cannot be read.
qint64 sessionOf(const QSqlDatabase &db, QSqlError *error)
{
    // Not a statement of the transaction: no hook runs before it.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT CONNECTION_ID()")) && query.next())
        return query.value(0).toLongLong();
    *error = query.lastError();
    noteFailure(db.connectionName(), *error);
    return -1;
}

// A new session for the connection: with the client library's own reconnection off, a
// session the server ended stays dead until the connection is opened again.
void reopen(QSqlDatabase &db)
{
    qWarning() << "Veza sa bazom je prekinuta, otvaram je ponovo" << db.connectionName();
    db.close();
    if (!db.open())
        qCritical() << "Veza sa bazom nije ponovo otvorena" << db.lastError().text();
}
} // namespace

bool begin(const QSqlDatabase &db, QString *error)
{
    QSqlDatabase connection = db;
    const QString name = connection.connectionName();
    t_failure = QSqlError();
    t_victim = false;
    if (isSqlite(connection)) {
        SqlQuery query(connection);
        if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            t_sessions.insert(name, 0);
            return true;
        }
        *error = query.lastError().text();
        return false;
    }
    if (t_lost.remove(name))
        reopen(connection);
    QSqlError failure;
    qint64 session = sessionOf(connection, &failure);
    if (session < 0 && isSessionLost(failure)) {
        // Lost while idle, between two saves: nothing of a transaction is lost with it.
        t_lost.remove(name);
        reopen(connection);
        session = sessionOf(connection, &failure);
    }
    if (session < 0) {
        *error = failure.text();
        return false;
    }
    t_failure = QSqlError();
    t_victim = false;
    if (!connection.transaction()) {
        *error = connection.lastError().text();
        return false;
    }
    t_sessions.insert(name, session);
    return true;
}

Commit commit(const QSqlDatabase &db, QString *error)
{
    QSqlDatabase connection = db;
    const QString name = connection.connectionName();
    const qint64 began = t_sessions.value(name, -1);
    if (!isSqlite(connection)) {
        // The session the transaction began in must be the one that commits: a session the
        // server ended took the transaction's writes with it, and statements that went on
        // in another one ran each on its own.
        QSqlError failure;
        const qint64 session = sessionOf(connection, &failure);
        if (session == began)
            t_lost.remove(name);
        if (t_victim) {
            // Whoever ran the statement went on regardless: the rest ran outside the
            // transaction InnoDB had ended, so this one is not committed as if whole.
            *error = QStringLiteral("transakcija je prekinuta zbog zakljucanih zapisa ") + t_failure.text();
            qCritical() << "Transakcija nije sacuvana:" << *error;
            rollback(connection);
            return Commit::Refused;
        }
        if (session < 0 || session != began) {
            *error = session < 0 ? QStringLiteral("veza sa bazom je prekinuta tokom transakcije ") + failure.text()
                                 : QStringLiteral("transakcija je nastavljena u drugoj sesiji baze");
            qCritical() << "Transakcija nije sacuvana:" << *error;
            rollback(connection);
            return Commit::Refused;
        }
    }
    t_sessions.remove(name);
    t_victim = false;
    runStatementHook(QStringLiteral("COMMIT"));
    if (connection.commit())
        return Commit::Done;
    const QSqlError failure = connection.lastError();
    *error = failure.text();
    t_failure = failure;
    DatabaseHealth::note(failure);
    if (isSessionLost(failure)) {
        t_lost.insert(name);
        return Commit::Unknown;
    }
    rollback(connection);
    return Commit::Refused;
}

void rollback(const QSqlDatabase &db)
{
    QSqlDatabase connection = db;
    const QString name = connection.connectionName();
    t_sessions.remove(name);
    t_victim = false;
    // The server ends a lost session's transaction itself: that rollback fails unheard.
    // SQLite ends the transaction itself after a full disk or an I/O error: no second error.
    if (!DatabaseHealth::rollback(connection)) {
        const QSqlError failure = connection.lastError();
        if (isSessionLost(failure))
            t_lost.insert(name);
        else
            qCritical() << "Greska poziva Rollback operacije " << failure.text();
    }
}

QSqlError transactionFailure()
{
    return t_failure;
}

void noteFailure(const QString &connectionName, const QSqlError &error)
{
    // A lock victim stays the transaction's failure: it decides whether the save is retried.
    if (!t_victim)
        t_failure = error;
    if (isLockVictim(error))
        t_victim = true;
    if (isSessionLost(error))
        t_lost.insert(connectionName);
}

bool refusesStatements(const QString &connectionName)
{
    return t_victim && t_sessions.contains(connectionName);
}

bool takeLostOutsideTransaction(const QString &connectionName)
{
    if (t_lost.isEmpty() || t_sessions.contains(connectionName))
        return false;
    return t_lost.remove(connectionName);
}

bool isSessionLost(const QSqlError &error)
{
    // Client errors 2006 and 2013 (gone away, lost during a query), 2055 (lost at a system
    // call), the server's 1927 (connection killed) and 4031 (idle too long).
    static const QStringList codes { QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                     QStringLiteral("1927"), QStringLiteral("4031") };
    if (codes.contains(error.nativeErrorCode()))
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("gone away"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("Lost connection"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("Connection was killed"), Qt::CaseInsensitive);
}

bool isLockVictim(const QSqlError &error)
{
    // 1213: chosen as a deadlock's victim (InnoDB rolled the transaction back); 1205: a lock
    // wait timed out (InnoDB undid only the statement).
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("1213") || code == QLatin1String("1205"))
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("Deadlock found")) || text.contains(QLatin1String("Lock wait timeout"));
}

void setStatementHook(std::function<void(const QString &statement)> hook)
{
    t_statementHook = std::move(hook);
}

void runStatementHook(const QString &statement)
{
    if (t_statementHook)
        t_statementHook(statement);
}

bool isDuplicateKey(const QString &errorText, const QString &table, const QString &column, const QString &index)
{
    // SQLite names the columns ("UNIQUE constraint failed: item.fiscal_id"); MySQL and
    // MariaDB name the key, with or without its table ("for key 'item.item__fiscal_id'").
    if (errorText.contains(QLatin1String("UNIQUE constraint failed")))
        return errorText.contains(table + QLatin1Char('.') + column);
    if (errorText.contains(QLatin1String("Duplicate entry")))
        return errorText.contains(QLatin1Char('\'') + index + QLatin1Char('\''))
            || errorText.contains(QLatin1Char('.') + index + QLatin1Char('\''));
    return false;
}

} // namespace SqlWrite

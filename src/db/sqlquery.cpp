#include "db/sqlquery.h"

#include "db/baza.h"
#include "db/databasehealth.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

SqlQuery::SqlQuery(const QString &query, QSqlDatabase db)
    : QSqlQuery(db)
{
    checkConnection(db, "Invalid Database Connection 1 ");
    if (!query.isEmpty() && !QSqlQuery::exec(query))
        DatabaseHealth::note(lastError());
}

SqlQuery::SqlQuery(QSqlDatabase db)
    : QSqlQuery(db)
{
    checkConnection(db, "Invalid Database Connection 2 ");
}

// A refusal is noted for the people at the till (a full disk, a read-only or damaged file):
// the caller that gives up on a save says it in words.
bool SqlQuery::exec(const QString &query)
{
    const bool ok = QSqlQuery::exec(query);
    if (!ok)
        DatabaseHealth::note(lastError());
    return ok;
}

bool SqlQuery::exec()
{
    const bool ok = QSqlQuery::exec();
    if (!ok)
        DatabaseHealth::note(lastError());
    return ok;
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

#include "db/serverlock.h"

#include "db/sqlquery.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>

namespace {
// The lock's name, built by the server from the session's database.
const char *const kServerLockName = "CONCAT(DATABASE(), '.', ?)";

bool takesServerLock(const QSqlDatabase &db)
{
    return db.isValid() && db.driverName() == QLatin1String("QMYSQL");
}
} // namespace

ServerLock::ServerLock(const QSqlDatabase &db, const QString &purpose)
    : m_connection(db.connectionName())
    , m_purpose(purpose)
{
}

ServerLock::~ServerLock()
{
    release();
}

bool ServerLock::take(int waitSeconds)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!takesServerLock(db)) {
        m_held = true;
        return true;
    }
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT GET_LOCK(%1, ?)").arg(QLatin1String(kServerLockName)));
    query.addBindValue(m_purpose);
    query.addBindValue(waitSeconds);
    if (!query.exec() || !query.next()) {
        qCritical() << "Zakljucavanje" << m_purpose << "nije uspjelo:" << query.lastError().text();
        return false;
    }
    m_held = query.value(0).toInt() == 1;
    return m_held;
}

void ServerLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!takesServerLock(db) || !db.isOpen())
        return;
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(QLatin1String(kServerLockName)));
    query.addBindValue(m_purpose);
    if (!query.exec())
        qWarning() << "Otkljucavanje" << m_purpose << "nije uspjelo:" << query.lastError().text();
}

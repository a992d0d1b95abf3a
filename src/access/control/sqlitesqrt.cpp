#include "access/control/sqlitesqrt.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>

namespace {

bool sqliteSqrtIsSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

// NULL for NULL and for negative numbers, as SQLite's own sqrt answers.
void sqliteSqrtFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const double value = sqlite3_value_double(values[0]);
    if (value < 0 || std::isnan(value)) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context, std::sqrt(value));
}

} // namespace

bool SqliteSqrt::ensure(const QSqlDatabase &db)
{
    if (!sqliteSqrtIsSqlite(db))
        return true;
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT sqrt(4.0)")))
        return true;
    qInfo() << "SqliteSqrt" << "SQLite bez funkcije sqrt, registrovana funkcija programa";
    return install(db);
}

bool SqliteSqrt::install(const QSqlDatabase &db)
{
    if (!sqliteSqrtIsSqlite(db) || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    auto *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3 *const *>(handle.data())
        : nullptr;
    if (!connection) {
        qCritical() << "SqliteSqrt" << "Veza nije SQLite, funkcija sqrt nije registrovana";
        return false;
    }
    const int result = sqlite3_create_function_v2(connection, "sqrt", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  sqliteSqrtFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        qCritical() << "SqliteSqrt" << "Funkcija sqrt nije registrovana:" << sqlite3_errstr(result);
        return false;
    }
    return true;
}

#include "trade/documents/fiscalclosure.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>

namespace {
QDateTime readDateTime(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    const QDateTime dateTime = value.toDateTime();
    return dateTime.isValid() ? dateTime.toLocalTime() : QDateTime();
}
} // namespace

FiscalClosure::FiscalClosure()
{
    table = QStringLiteral("fiscal_closure");
}

FiscalClosure::~FiscalClosure() = default;

QDateTime FiscalClosure::wholeSeconds(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(dateTime.toSecsSinceEpoch(), Qt::LocalTime);
}

QString FiscalClosure::closure() const
{
    return value(QStringLiteral("closure")).toString();
}

void FiscalClosure::setClosure(const QString &closure)
{
    insert(QStringLiteral("closure"), closure.isEmpty() ? QVariant(QVariant::String) : QVariant(closure));
}

QDateTime FiscalClosure::startedAt() const
{
    return readDateTime(value(QStringLiteral("started_at")));
}

void FiscalClosure::setStartedAt(const QDateTime &startedAt)
{
    insert(QStringLiteral("started_at"), wholeSeconds(startedAt));
}

QDateTime FiscalClosure::closedAt() const
{
    return readDateTime(value(QStringLiteral("closed_at")));
}

void FiscalClosure::setClosedAt(const QDateTime &closedAt)
{
    insert(QStringLiteral("closed_at"), wholeSeconds(closedAt));
}

double FiscalClosure::total() const
{
    return value(QStringLiteral("total")).toDouble();
}

void FiscalClosure::setTotal(double total)
{
    insert(QStringLiteral("total"), total);
}

double FiscalClosure::deposit() const
{
    return value(QStringLiteral("deposit")).toDouble();
}

void FiscalClosure::setDeposit(double deposit)
{
    insert(QStringLiteral("deposit"), deposit);
}

double FiscalClosure::residual() const
{
    return value(QStringLiteral("residual")).toDouble();
}

void FiscalClosure::setResidual(double residual)
{
    insert(QStringLiteral("residual"), residual);
}

double FiscalClosure::withdrawal() const
{
    return value(QStringLiteral("withdrawal")).toDouble();
}

void FiscalClosure::setWithdrawal(double withdrawal)
{
    insert(QStringLiteral("withdrawal"), withdrawal);
}

void FiscalClosure::setCompanyId(int companyId)
{
    insert(QStringLiteral("company_id"), companyId);
}

void FiscalClosure::setSupplierId(int supplierId)
{
    insert(QStringLiteral("supplier_id"), supplierId);
}

QString FiscalClosure::description() const
{
    return QStringLiteral("id: %1 (%2)\n%3").arg(id()).arg(closure()).arg(QString::number(total(), 'f', 2));
}

bool FiscalClosure::addToStored(const QString &column, double amount)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    const QString name = db.driver()->escapeIdentifier(column, QSqlDriver::FieldName);
    SqlQuery add(db);
    add.prepare(QStringLiteral("UPDATE fiscal_closure SET %1 = COALESCE(%1, 0) + ? WHERE id = ?").arg(name));
    add.addBindValue(amount);
    add.addBindValue(id());
    if (!add.exec() || add.numRowsAffected() != 1) {
        lastError = add.lastError().text();
        qCritical() << table << id() << "nije azuriran" << column << lastError;
        return false;
    }
    SqlQuery stored(db);
    stored.prepare(QStringLiteral("SELECT %1 FROM fiscal_closure WHERE id = ?").arg(name));
    stored.addBindValue(id());
    if (!stored.exec() || !stored.next()) {
        lastError = stored.lastError().text();
        qCritical() << table << id() << "nije procitan" << column << lastError;
        return false;
    }
    values.insert(column, stored.value(0));
    changes.remove(column);
    return true;
}

bool FiscalClosure::lockRow()
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    if (db.driverName() == QLatin1String("QSQLITE"))
        return true;
    SqlQuery lock(db);
    lock.prepare(QStringLiteral("SELECT id FROM fiscal_closure WHERE id = ? FOR UPDATE"));
    lock.addBindValue(id());
    if (lock.exec() && lock.next())
        return true;
    lastError = lock.lastError().text();
    qCritical() << table << id() << "nije zakljucan" << lastError;
    return false;
}

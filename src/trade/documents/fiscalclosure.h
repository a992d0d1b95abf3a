#pragma once

#include "db/record.h"

#include <QDateTime>

/// One fiscal period (in practice a fiscal day), a row of table "fiscal_closure": when it
/// started and closed, the cash put in at its start, its turnover, the cash taken out and
/// the cash carried over from the period before. Open while `closedAt` is invalid. Held by
/// `FiscalClosureModel` on the GUI thread.
class FiscalClosure : public Record
{
public:
    FiscalClosure();
    ~FiscalClosure() override;

    /// The period's name: its start date, replaced by the closing Z report's number.
    QString closure() const;
    /// An empty text stores NULL.
    void setClosure(const QString &closure);
    /// Local time; invalid when NULL.
    QDateTime startedAt() const;
    /// Stored in whole seconds, local time.
    void setStartedAt(const QDateTime &startedAt);
    QDateTime closedAt() const;
    void setClosedAt(const QDateTime &closedAt);
    double total() const;
    void setTotal(double total);
    double deposit() const;
    void setDeposit(double deposit);
    double residual() const;
    void setResidual(double residual);
    double withdrawal() const;
    void setWithdrawal(double withdrawal);
    void setCompanyId(int companyId);
    void setSupplierId(int supplierId);

    /// Adds `amount` to the stored `column` ("total", "withdrawal") in the table itself, so
    /// that two tills booking on one period at once both count, and takes the stored value
    /// back as this record's. False (with `lastError`) when the row could not be changed.
    bool addToStored(const QString &column, double amount);
    /// Locks the period's row for the calling transaction (MySQL; a SQLite save holds the
    /// whole database already). A close takes it before it writes anything else, so that
    /// two tills closing at once queue on it instead of deadlocking.
    bool lockRow();

    /// "id: <id> (<closure>)" and, on a second line, the total with two decimals.
    QString description() const;

    /// `dateTime` in local time without its milliseconds: the one form period bounds are
    /// stored in, so a bound written as one row's end reads back equal as the next's start.
    static QDateTime wholeSeconds(const QDateTime &dateTime);
};

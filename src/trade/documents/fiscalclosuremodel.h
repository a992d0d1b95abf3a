#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/fiscalclosure.h"

/// The fiscal periods of table "fiscal_closure", newest first: row 0 is the current period.
/// The process-wide one (`instance`, registered at "/fp-closure-model") is loaded once with
/// the newest 500 rows. The POS engine opens periods and books withdrawals on it, a fiscal
/// sale adds its cash, and every fiscal printer's X and Z reports reach `updateCurrent` and
/// `closeCurrent` through automatic connections. Lives on the GUI thread; takes no lock.
/// Server replies never merge into it.
class FiscalClosureModel : public SyncTableTemplate<FiscalClosure>
{
    Q_OBJECT

public:
    explicit FiscalClosureModel(QObject *parent = nullptr);

    static FiscalClosureModel *instance();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// Reads the newest 500 rows; a failed query leaves the model as it was. Rows without
    /// a start are left out with a warning: no period can be judged by them.
    void load();

public slots:
    /// Closes the current period with the Z report's total and number and opens the next.
    void closeCurrent(double total, int number);
    /// The X report's total, as a pending change of the current period.
    void updateCurrent(double amount);
    /// Id of the newest row, 0 when there is none.
    int currentId();
    /// Opens a period with `deposit`, or replaces the deposit of the period started that day.
    void startPeriod(double deposit, QDateTime from);
    /// Books a withdrawal on the current period, opening one when the newest is closed.
    void stopPeriod(double withdraw, QDateTime from);
    /// The current period: the newest row when it started today or is closed; an open
    /// period of an earlier day is closed now and gives null.
    FiscalClosure *current();

private:
    FiscalClosure *newest() const;
    FiscalClosure *nextPeriod(FiscalClosure *previous, const QDateTime &from) const;

    static FiscalClosureModel *one;
};

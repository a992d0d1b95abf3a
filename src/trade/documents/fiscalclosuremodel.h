#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/fiscalclosure.h"

#include <QHash>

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
    /// Closes the current period with the Z report's number and opens the next; the report's
    /// total is kept as its printer's (`printerTotal`), the period's total stays the sales'.
    void closeCurrent(double total, int number);
    /// The X report's total, kept as its printer's (`printerTotal`); the period's stays.
    void updateCurrent(double amount);
    /// Id of the newest row, 0 when there is none.
    int currentId();
    /// Opens a period with `deposit`, or replaces the deposit of the period started that day.
    void startPeriod(double deposit, QDateTime from);
    /// Books a withdrawal on the current period, opening one when the newest is closed.
    void stopPeriod(double withdraw, QDateTime from);
    /// The current period: the newest row when it started today, is closed or starts after
    /// now (a clock set back); an open period of an earlier day is closed now and gives null.
    /// A period closed after now is opened again first (the clock ran ahead and came back).
    FiscalClosure *current();

public:
    /// The last X or Z report total of the printer named `printer` (its object name).
    double printerTotal(const QString &printer) const;

private:
    FiscalClosure *newest() const;
    /// The newest row as seen at `now`: one closed at a later moment (a clock that ran
    /// ahead and came back) is opened again first, so every reader sees one state.
    FiscalClosure *newestAsOf(const QDateTime &now);
    /// The object name of the printer whose report signal called the slot.
    QString reportingPrinter() const;
    FiscalClosure *nextPeriod(FiscalClosure *previous, const QDateTime &from) const;

    static FiscalClosureModel *one;
    QHash<QString, double> m_printerTotals;
};

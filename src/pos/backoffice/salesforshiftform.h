#pragma once

#include "db/sqlquery.h"

#include <QDateTime>
#include <QWidget>

class CashFlowModel;
class DateTimeRangeToolButton;
class DocumentSearchForm;
class FiscalPrinter;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QSqlQueryModel;
class SalesTotalsQuery;
class QSqlRelationalTableModel;
class QTabWidget;
class QTableView;
class QToolButton;
class TableView;
class TaxSumModel;

/// The widgets of the sales overview, by the object names its slots are connected by.
struct Ui_SalesForShiftForm
{
    QTabWidget *tabWidget;
    QComboBox *selectFiscal;
    QComboBox *selectShift;
    QDateTimeEdit *dtStart;
    QDateTimeEdit *dtEnd;
    DateTimeRangeToolButton *dtRange;
    QToolButton *cashInOut;
    QToolButton *report;
    QToolButton *xReport;
    QToolButton *zReport;
    QToolButton *filter;
    QTabWidget *tableTab;
    DocumentSearchForm *documentSearchForm;
    TableView *items;
    QTableView *payments;
    QTableView *taxSum;
    QTableView *cashFlow;
    QTableView *discount;
    QLabel *nFiscalCount;
    QLabel *nSyncCount;
    QLabel *paymentSum;

    void setupUi(QWidget *form);
};

/// What one store (0: every store) sold in a fiscal day, a cash-register shift or a free
/// range: the period's documents (an embedded browser), items, payments, taxes, cash flow,
/// and a status line that turns red when the item lines and the fiscal-sale payments
/// disagree and warns of unfiscalised and unsynchronised documents. The buttons run the
/// fiscal printer's X and Z reports for the newest fiscal day and check its turnover, the
/// fiscaliser's period report and the day's cash in and out; `on_fReport_clicked` prints
/// the overview as a text ticket. Opened without parent, deleted when closed. GUI thread,
/// default database connection.
class SalesForShiftForm : public QWidget
{
    Q_OBJECT

public:
    explicit SalesForShiftForm(int homeId, QWidget *parent = nullptr);
    ~SalesForShiftForm() override;

    /// The statements of the items and payments tables and of the status line's totals,
    /// with the period and store conditions of `PeriodSumModel::documentConditions`.
    static QString itemsStatement();
    static QString paymentsStatement();
    static QString totalsStatement();

    /// The totals of the last refresh that read a totals row.
    double paymentsTotal() const { return m_paymentsTotal; }
    double itemsTotal() const { return m_itemsTotal; }
    int receiptCount() const { return m_receiptCount; }

public slots:
    void on_filter_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_tableTab_currentChanged(int index);
    void on_selectFiscal_currentIndexChanged(int index);
    void on_selectShift_currentIndexChanged(int index);
    void on_dtStart_dateChanged(const QDate &date);
    void on_dtEnd_dateChanged(const QDate &date);

    void on_xReport_clicked();
    void on_zReport_clicked();
    void xReportCompleted(double sum);
    void zReportCompleted(double sum, int id);
    void on_report_clicked();
    void on_cashInOut_clicked();
    void on_deposit_clicked();
    void on_fReport_clicked();

private:
    /// The period of the current selector tab: start and end, null where open.
    void period(QDateTime *start, QDateTime *end);
    /// Selects the newest fiscal day, refreshes and keeps its fiscal-sale payments total.
    void refreshNewestDay();
    void checkTurnover(double sum, const QString &agreement);
    void showTotals(int unfiscalised, int unsynchronised);
    /// Runs `call` in the printer's thread, in the order of the calls.
    template<typename Call> void onPrinter(Call call);

    QSqlRelationalTableModel *shiftModel = nullptr;
    QTableView *shiftView = nullptr;
    bool loading = true;
    FiscalPrinter *printer = nullptr;
    Ui_SalesForShiftForm *ui = nullptr;
    SqlQuery itemsQuery;
    SqlQuery paymentsQuery;
    SalesTotalsQuery *totalsQuery = nullptr;
    QSqlQueryModel *itemsModel = nullptr;
    QSqlQueryModel *paymentsModel = nullptr;
    TaxSumModel *taxSumModel = nullptr;
    CashFlowModel *cashFlowModel = nullptr;
    int homeId = 0;
    double m_paymentsTotal = 0;
    double m_itemsTotal = 0;
    int m_receiptCount = 0;
    // The newest day's fiscal-sale payments as the X or Z button's own refresh found them:
    // the printer's answer is checked against it, whatever was refreshed in between.
    bool m_reportTotalKept = false;
    double m_reportTotal = 0;
};

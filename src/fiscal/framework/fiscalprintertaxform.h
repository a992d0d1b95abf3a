#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class FiscalPrinter;
class QLineEdit;
class QTableView;

/// Ties the application's taxes to the printer's tax groups A to H (column `tax_group`),
/// shows the printer's rates, reads them and, after the operator confirmed the map, programs
/// the printer with the mapped rates. GUI thread only; does not own the printer.
class FiscalPrinterTaxForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FiscalPrinterTaxForm(QWidget *parent = nullptr);

signals:
    void getTaxRates();
    void setTaxRates();

public slots:
    /// Binds `printer` and shows its own rate table; a printer bound before is let go first.
    void connectPrinter(FiscalPrinter *printer);
    void dbTaxSave();
    void dbTaxSelected(const QModelIndex &index);
    void on_getTaxRates_clicked();
    void on_setTaxRate_clicked();

private:
    QPointer<FiscalPrinter> m_fp;
    QTableView *m_fpTax = nullptr;
    QTableView *m_dbTax = nullptr;
    QLineEdit *m_group = nullptr;
};

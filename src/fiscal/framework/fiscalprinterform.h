#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class FiscalPrinter;
class FiscalPrinterKlenForm;
class FiscalPrinterTaxForm;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTabWidget;

/// The service window of one fiscal printer: its last error and status table, its service
/// commands, report ranges, receipt header and footer, and the tax mapping and journal pages.
/// Every command is a signal of the form connected to the printer slot of the same name, so it
/// runs queued in the printer's thread. GUI thread only; does not own the printer.
class FiscalPrinterForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)

public:
    Q_INVOKABLE explicit FiscalPrinterForm(QWidget *parent = nullptr);

    FiscalPrinterTaxForm *taxForm = nullptr;
    FiscalPrinterKlenForm *klenForm = nullptr;

signals:
    void printerChanged(QString printer);
    void test();
    void deposit(double amount);
    void cancelAll();
    void detailReportByDate(QDateTime from, QDateTime to);
    void detailReportByNumber(unsigned int from, unsigned int to);
    void sumReportByDate(QDateTime from, QDateTime to);
    void sumReportByNumber(unsigned int from, unsigned int to);
    void openDrawer();
    void lastReceiptCopy();
    void deleteAllItems();
    void setDateTime();
    void verifyAllItems();
    void setLogo();
    void closeReceipt();
    void cancelReceipt();
    void registerPayment(double received, int type);
    void setHeader(QString header);
    void getHeader();
    void setFooter(QString footer);
    void getFooter();

public slots:
    void setPrinter(QString printer);
    /// Binds `printer`; a printer bound before loses its connections to this form first.
    void connectPrinter(FiscalPrinter *printer);
    QString printer() const { return m_printer; }

    void on_test_clicked();
    void on_Depozit_clicked();
    void on_Otkazi_clicked();
    void on_detailReport_clicked();
    void on_sumReport_clicked();
    void on_drawer_clicked();
    void on_duplicate_clicked();
    void on_xReport_clicked();
    void on_zReport_clicked();
    void on_deleteAllItems_clicked();
    void on_setDateTime_clicked();
    void on_verifyAllItems_clicked();
    void on_selectImage_clicked();
    void on_writeHeader_clicked();
    void on_readHeader_clicked();
    void on_readFooter_clicked();
    void on_writeFooter_clicked();
    void on_closeReceipt_clicked();
    void on_cancelReceipt_clicked();
    void on_completePayment_clicked();

private:
    void buildGeneralPage(QWidget *page);
    void buildPrintPage(QWidget *page);

    QString m_printer;
    QPointer<FiscalPrinter> m_fp;
    QLabel *m_lastError = nullptr;
    QTableView *m_state = nullptr;
    QTabWidget *m_tabs = nullptr;
    QDoubleSpinBox *m_depozit = nullptr;
    QRadioButton *m_period = nullptr;
    QRadioButton *m_closure = nullptr;
    QDateTimeEdit *m_datumOd = nullptr;
    QDateTimeEdit *m_datumDo = nullptr;
    QSpinBox *m_danOd = nullptr;
    QSpinBox *m_danDo = nullptr;
    QPlainTextEdit *m_header = nullptr;
    QPlainTextEdit *m_footer = nullptr;
};

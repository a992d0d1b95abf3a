#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class FiscalPrinter;
class QDateTimeEdit;
class QLineEdit;
class QTextEdit;

/// Reads, prints and keeps the electronic journal of a fiscal printer for a period, and sends
/// raw journal commands. The journal text arrives piece by piece through the printer's
/// `receivedKlen` and can be cleared or saved as UTF-8 text. GUI thread only.
class FiscalPrinterKlenForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)

public:
    Q_INVOKABLE explicit FiscalPrinterKlenForm(QWidget *parent = nullptr);

signals:
    void printerChanged(QString printer);

public slots:
    void setPrinter(QString printer);
    /// Binds `printer`; a printer bound before stops feeding the text first.
    void connectPrinter(FiscalPrinter *printer);
    QString printer() const { return m_printer; }

    void on_writeKlenCommand_clicked();
    void on_printKlen_clicked();
    void on_readKlen_clicked();
    void on_saveKlen_clicked();
    void on_clearKlen_clicked();
    void on_dtStart_dateTimeChanged(const QDateTime &start);

private:
    QString m_printer;
    QPointer<FiscalPrinter> m_fp;
    QLineEdit *m_command = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QTextEdit *m_klen = nullptr;
};

#pragma once

#include <QDialog>
#include <QPointer>

class CorvalenFiscalizer;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

/// The issuer-code calculator: the user types the seven fields of an issuer-code line, or a
/// whole line, and gets the issuer code ("IKOF") the e-fiscal fiscaliser makes of it, to
/// compare with a printed receipt. Binds to the one configured e-fiscal fiscaliser; with
/// none or several it stays unbound and cannot calculate. Every use is logged with the user
/// and the line, since it signs any text with the company's key. GUI thread; no parent.
class FiscalSignatureForm : public QDialog
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FiscalSignatureForm(QWidget *parent = nullptr);

    CorvalenFiscalizer *fiscalizer() const { return m_fiscalizer; }

public slots:
    /// Binds to the only configured e-fiscal fiscaliser (the argument is not used) and
    /// fills the fields from it.
    void setFiscalizer(CorvalenFiscalizer *tf);

protected slots:
    /// The issuer-code line of the seven fields.
    QString fieldsToLine();

private slots:
    void on_calculate_clicked();

private:
    QLineEdit *addField(class QFormLayout *form, const QString &label, const char *name);

    QPointer<CorvalenFiscalizer> m_fiscalizer;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_issueDate = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_store = nullptr;
    QLineEdit *m_device = nullptr;
    QLineEdit *m_software = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QToolButton *m_calculate = nullptr;
    QLineEdit *m_signature = nullptr;
};

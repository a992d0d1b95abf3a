#include "receiptform.h"
#include "ui_receiptform.h"

#include "gui/modaldialog.h"

#include <QFontDatabase>
#include <QPushButton>

ReceiptForm::ReceiptForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ReceiptForm)
{
    ui->setupUi(this);
    // Receipt columns line up only in a fixed-width font, whatever the form's font is.
    ui->plainTextEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Štampaj"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Odustani"));
}

ReceiptForm::~ReceiptForm()
{
    delete ui;
}

void ReceiptForm::setText(QString text)
{
    // Printer layouts may pad with NUL characters, which the text area would show.
    text.remove(QChar(0));
    ui->plainTextEdit->setPlainText(text);
}

bool ReceiptForm::confirmPrint(const QString &title, const QString &text)
{
    ReceiptForm form;
    form.setWindowTitle(title);
    form.setText(text);
    return ModalDialog::exec(&form) == QDialog::Accepted;
}

void ReceiptForm::on_buttonBox_accepted()
{
    accept();
}

void ReceiptForm::on_buttonBox_rejected()
{
    reject();
}

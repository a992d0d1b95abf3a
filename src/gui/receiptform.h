#pragma once

#include <QDialog>

namespace Ui {
class ReceiptForm;
}

/// Shows the plain text of a receipt or report in a fixed-width font before it is printed
/// and asks the user to confirm the printing. Modal; created by the printer that asks and
/// deleted by it afterwards. GUI thread only.
class ReceiptForm : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiptForm(QWidget *parent = nullptr);
    ~ReceiptForm() override;

    /// Shows `text` without its NUL characters; everything else stays as laid out.
    void setText(QString text);

    /// Opens a parentless form titled `title` with `text` through the modal dialog runner;
    /// true only when the user chose to print.
    static bool confirmPrint(const QString &title, const QString &text);

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    Ui::ReceiptForm *ui;
};

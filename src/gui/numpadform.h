#pragma once

#include "gui/responsivewidget.h"

#include <QDialog>
#include <QPoint>
#include <QSize>

class QLineEdit;
namespace Ui {
class NumpadForm;
}

/// The on-screen numeric keypad of the touch screens: a borderless, always-on-top modal
/// dialog centred on the pointer. Keys always append (or replace a selection); Enter puts
/// the text, with "," read as ".", into `enteredNumber` and accepts; Cancel clears, then
/// closes. With `lineEdit` set the keys work on that outside field instead and Enter only
/// emits its `returnPressed()`. Made by code, run modal to the window it is typed for
/// (`ModalDialog::exec` with that window's widget), read and deleted by the caller. GUI
/// thread only.
class NumpadForm : public QDialog, public ResponsiveWidget
{
    Q_OBJECT

public:
    explicit NumpadForm(QWidget *parent = nullptr);
    ~NumpadForm() override;

    void setLineEdit(QLineEdit *lineEdit) { this->lineEdit = lineEdit; }
    /// Makes the keypad one for a quantity: digits and one decimal separator ("," or ".")
    /// with at most `decimals` decimals; any other key, or a character typed on a keyboard,
    /// leaves the text as it was.
    void setQuantityEntry(int decimals);
    void responsive() override;

    /// Where a form of `size` goes so that it is centred on `pointer` but stays within a
    /// desktop of `desktop` size.
    static QPoint placement(const QPoint &pointer, const QSize &size, const QSize &desktop);

    QString enteredNumber;
    QLineEdit *lineEdit = nullptr;

public slots:
    void setNumber(QString number);
    void paste(QString text);

private slots:
    void on_digit0_clicked();
    void on_digit1_clicked();
    void on_digit2_clicked();
    void on_digit3_clicked();
    void on_digit4_clicked();
    void on_digit5_clicked();
    void on_digit6_clicked();
    void on_digit7_clicked();
    void on_digit8_clicked();
    void on_digit9_clicked();
    void on_comma_clicked();
    void on_slash_clicked();
    void on_asterisk_clicked();
    void on_minus_clicked();
    void on_plus_clicked();
    void on_backspace_clicked();
    void on_cancel_clicked();
    void on_enter_clicked();

private:
    QLineEdit *target() const;

    /// Whether `text` may stand in the field: anything, unless a quantity is entered.
    bool acceptable(const QString &text) const;

    Ui::NumpadForm *ui;
    int m_quantityDecimals = -1;
    bool m_compact = false;
};

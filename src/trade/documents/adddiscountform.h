#pragma once

#include "trade/documents/discount.h"

#include <QDialog>
#include <QItemSelection>

class LineEdit;
class NumpadLineEdit;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListView;
class QRadioButton;
class QToolButton;
class DiscountModel;

/// The keyboard-driven dialog in which the cashier picks a discount definition from the
/// discount model's filtered view (F7, Up, Down), may change its percent or amount, enters
/// the reference it demands, chooses how it joins the line's discounts (F8) and adds it
/// (Return), takes all discounts off (Ctrl+R) or cancels (Esc). After Accepted,
/// `selectedDiscount` points at the form's own copy of the definition with the values
/// entered, or is null for "take the discounts off"; the copy lives as long as the form,
/// so callers delete the form after they used it. Refusals (a missing reference, a zero
/// discount) keep it open. GUI thread only.
class AddDiscountForm : public QDialog
{
    Q_OBJECT

public:
    explicit AddDiscountForm(QWidget *parent = nullptr);
    ~AddDiscountForm() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    Discount *selectedDiscount = nullptr;

    // The form's widgets, by the object names its style sheet and tests use.
    QListView *discountList = nullptr;
    NumpadLineEdit *percent = nullptr;
    NumpadLineEdit *amount = nullptr;
    LineEdit *reference = nullptr;
    QGroupBox *apply = nullptr;
    QRadioButton *applyReplace = nullptr;
    QRadioButton *applyBase = nullptr;
    QRadioButton *applyDiscount = nullptr;
    QToolButton *back = nullptr;
    QToolButton *remove = nullptr;
    QToolButton *add = nullptr;

public slots:
    void nextApplyType();
    void nextDiscount();
    void prevDiscount();

private slots:
    void on_discount_currentIndexChanged(int index);
    void on_add_clicked();
    void on_back_clicked();
    void on_remove_clicked();
    void selectionChanged(QItemSelection selected, QItemSelection deselected);

private:
    void setupUi();
    QLabel *m_message = nullptr;
    void makeCurrent(int row);

    Discount m_discount;
    DiscountModel *m_model = nullptr;
    QButtonGroup *m_applyGroup = nullptr;
};

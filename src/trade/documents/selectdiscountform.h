#pragma once

#include <QWidget>

class Ui_SelectDiscountForm;

/// A layout of the discounts of one line: the amount before discounts, the active ones,
/// a definition to choose from the process-wide `DiscountModel`, its percent or amount,
/// and the totals. It only shows its widgets: nothing creates it and it applies nothing.
/// GUI thread only.
class SelectDiscountForm : public QWidget
{
    Q_OBJECT

public:
    explicit SelectDiscountForm(QWidget *parent = nullptr);
    ~SelectDiscountForm() override;

private:
    Ui_SelectDiscountForm *ui;
};

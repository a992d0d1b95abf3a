#pragma once

#include <QDialog>

namespace Ui {
class DelayReasonDialog;
}

/// The late-fiscalisation reasons with their English descriptions beside radio buttons;
/// a form only, with no behaviour of its own.
class DelayReasonDialog : public QDialog
{
public:
    explicit DelayReasonDialog(QWidget *parent = nullptr);
    ~DelayReasonDialog() override;

private:
    Ui::DelayReasonDialog *ui;
};

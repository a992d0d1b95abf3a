#include "delayreasondialog.h"

#include "ui_delayreasondialog.h"

DelayReasonDialog::DelayReasonDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DelayReasonDialog)
{
    ui->setupUi(this);
}

DelayReasonDialog::~DelayReasonDialog()
{
    delete ui;
}

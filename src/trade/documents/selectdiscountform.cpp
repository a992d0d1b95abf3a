#include "trade/documents/selectdiscountform.h"
#include "ui_selectdiscountform.h"

#include "trade/documents/discountmodel.h"

SelectDiscountForm::SelectDiscountForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_SelectDiscountForm)
{
    ui->setupUi(this);
    ui->comboBox_2->setModel(DiscountModel::instance());
}

SelectDiscountForm::~SelectDiscountForm()
{
    delete ui;
}

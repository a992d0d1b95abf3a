#include "trade/partners/subjectgrapheditform.h"

#include "ui_subjectgrapheditform.h"

SubjectGraphEditForm::SubjectGraphEditForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SubjectGraphEditForm)
{
    ui->setupUi(this);
}

SubjectGraphEditForm::~SubjectGraphEditForm()
{
    delete ui;
}

#include "gui/admin/sqlform.h"
#include "ui_sqlform.h"

#include "db/sqlquery.h"

#include <QSqlError>

SQLForm::SQLForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SQLForm)
{
    ui->setupUi(this);
}

SQLForm::~SQLForm()
{
    delete ui;
}

void SQLForm::on_pushButton_clicked()
{
    ui->response->setText(QStringLiteral("Radim...."));
    ui->response->repaint();
    // The default connection: the one the database manager keeps for the main thread.
    SqlQuery query{ QSqlDatabase() };
    if (query.exec(ui->sql->toPlainText()))
        ui->response->setText(QStringLiteral("Upit izvršen za %1 zapisa").arg(query.numRowsAffected()));
    else
        ui->response->setText(QStringLiteral("Greska: ") + query.lastError().text());
}

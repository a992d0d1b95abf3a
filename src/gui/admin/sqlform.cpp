#include "gui/admin/sqlform.h"
#include "ui_sqlform.h"

#include "db/sqlquery.h"
#include "gui/cashieractions.h"

#include <QDebug>
#include <QHideEvent>
#include <QShowEvent>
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

// A window coming back from the task bar is the same sitting; only a show by the program
// (opened, its page chosen) asks again.
void SQLForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        authorize();
}

void SQLForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_authorized = false;
}

bool SQLForm::authorize()
{
    if (m_authorized)
        return true;
    m_authorized = CashierActions::admit(CashierActions::nameOf(ui->pushButton));
    if (!m_authorized) {
        qCritical() << objectName() << "SQL konzola odbijena: potrebna je prijava administratora";
        ui->response->setText(QStringLiteral("Pristup odbijen: potrebna je prijava administratora"));
    } else {
        ui->response->clear();
    }
    return m_authorized;
}

void SQLForm::on_pushButton_clicked()
{
    if (!authorize())
        return;
    ui->response->setText(QStringLiteral("Radim...."));
    ui->response->repaint();
    // The default connection: the one the database manager keeps for the main thread.
    SqlQuery query{ QSqlDatabase() };
    if (query.exec(ui->sql->toPlainText()))
        ui->response->setText(QStringLiteral("Upit izvršen za %1 zapisa").arg(query.numRowsAffected()));
    else
        ui->response->setText(QStringLiteral("Greska: ") + query.lastError().text());
}

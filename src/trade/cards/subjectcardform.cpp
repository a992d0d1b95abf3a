/*
 * Builds the form in its constructor and places the table at a fixed spot without a layout, so the
 * table does not follow a resize.
 */
#include "trade/cards/subjectcardform.h"

#include <QCoreApplication>
#include <QTableView>

SubjectCardForm::SubjectCardForm(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SubjectCardForm"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("SubjectCardForm", "Form"));
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setGeometry(30, 20, 310, 440);
    QMetaObject::connectSlotsByName(this);
}

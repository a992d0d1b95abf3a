/*
 * Builds a form with one line edit at a fixed position; no layout holds it, so it keeps its size
 * when the form is resized.
 */
#include "trade/cards/cardsearchform.h"

#include <QCoreApplication>
#include <QLineEdit>

CardSearchForm::CardSearchForm(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CardSearchForm"));
    resize(337, 390);
    setWindowTitle(QCoreApplication::translate("CardSearchForm", "Form"));
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(10, 10, 320, 31);
    QMetaObject::connectSlotsByName(this);
}

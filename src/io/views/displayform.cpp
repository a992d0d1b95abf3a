#include "io/views/displayform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

DisplayForm::DisplayForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DisplayForm"));
    resize(304, 80);
    setWindowTitle(QStringLiteral("Form"));
    setStyleSheet(QString());
    auto *column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(2, 2, 2, 2);
    auto *row = new QHBoxLayout;
    column->addLayout(row, 100);

    m_text = new QLabel(QStringLiteral("V25-UI1"), this);
    m_text->setObjectName(QStringLiteral("text"));
    QFont font = m_text->font();
    font.setPointSize(24);
    m_text->setFont(font);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);\ncolor: rgb(238, 238, 236);\nborder: 3px solid "
                                         "gray;\nborder-radius: 10px;\nbackground-color: black;"));
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setAutoRaise(true);
    m_edit->setIcon(QIcon(QStringLiteral(":/RES/Edit.png")));
    m_edit->setIconSize(QSize(48, 48));
    row->addWidget(m_text);
    row->addWidget(m_edit);
}

#include "gui/usermessagesform.h"

#include "ui_usermessagesform.h"

UserMessagesForm::UserMessagesForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::UserMessagesForm)
    , m_list(this)
{
    ui->setupUi(this);
    m_list.attach(this, ui->listView);
    connect(ui->clear, &QPushButton::clicked, this, &UserMessagesForm::clearMessages);
}

UserMessagesForm::~UserMessagesForm()
{
    delete ui;
}

void UserMessagesForm::newMessage(QString text)
{
    m_list.add(text);
    show();
}

void UserMessagesForm::clearMessages()
{
    m_list.clear();
}

#include "gui/messagepopupform.h"

#include "core/coremessagehandler.h"
#include "ui_messagepopupform.h"

MessagePopupForm::MessagePopupForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MessagePopupForm)
    , m_list(this)
{
    ui->setupUi(this);
    m_list.attach(this, ui->listView);
    connect(ui->clear, &QPushButton::clicked, this, &MessagePopupForm::clearMessages);

    // A plain CoreMessageHandler does not count: only a handler that also keeps the file.
    const QList<QObject *> handlers = Object::findClass(QStringLiteral("MessageHandler"));
    if (auto *handler = qobject_cast<CoreMessageHandler *>(handlers.isEmpty() ? nullptr : handlers.last()))
        m_handlerConnection = connect(handler, &CoreMessageHandler::onCritical, this, &MessagePopupForm::newMessage);
}

MessagePopupForm::~MessagePopupForm()
{
    disconnect(m_handlerConnection);
    delete ui;
}

void MessagePopupForm::newMessage(QString text)
{
    const bool repeated = m_list.add(text);
    show();
    // Only a new text brings a minimised or maximised window back to its normal size.
    if (!repeated)
        showNormal();
}

void MessagePopupForm::clearMessages()
{
    m_list.clear();
}

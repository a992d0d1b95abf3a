#pragma once

#include "gui/messagelist.h"

#include <QWidget>

namespace Ui {
class MessagePopupForm;
}

/// A stay-on-top window listing the texts of the critical log messages, newest first,
/// each once; it shows itself with every such message. Follows the log handler registered
/// as a `MessageHandler` (the last in path order) found when it is built; messages of
/// other threads arrive queued. Created by configuration; GUI thread.
class MessagePopupForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit MessagePopupForm(QWidget *parent = nullptr);
    ~MessagePopupForm() override;

    QStringList messages() const { return m_list.messages; }

public slots:
    void newMessage(QString text);
    void clearMessages();

private:
    /// The handler's messages stop before the form is taken apart: a child going away may
    /// itself log.
    QMetaObject::Connection m_handlerConnection;
    Ui::MessagePopupForm *ui;
    MessageList m_list;
};

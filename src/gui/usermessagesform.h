#pragma once

#include "gui/messagelist.h"

#include <QWidget>

namespace Ui {
class UserMessagesForm;
}

/// The stay-on-top list "Greške" of texts handed to `newMessage`, newest first, each once.
/// Connected to no log handler: only callers of the slot fill it. The main window owns
/// one; GUI thread.
class UserMessagesForm : public QWidget
{
    Q_OBJECT

public:
    explicit UserMessagesForm(QWidget *parent = nullptr);
    ~UserMessagesForm() override;

    QStringList messages() const { return m_list.messages; }

public slots:
    void newMessage(QString text);
    void clearMessages();

private:
    Ui::UserMessagesForm *ui;
    MessageList m_list;
};

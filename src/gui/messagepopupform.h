#pragma once

#include "gui/messagelist.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

class QTimer;

namespace Ui {
class MessagePopupForm;
}

/// A stay-on-top window listing the texts of the critical log messages, newest first,
/// each once (a text repeated within 60 s of its last time with its count); it shows itself
/// at the bottom right of the screen with every such message, below the sales screen's
/// controls and above the main window's status bar, stays closable over a modal dialog,
/// and hides itself 15 s after the last one. Follows the log handler registered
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
    /// What the window showed of one text: when it came last, how often in a row.
    struct Seen
    {
        QDateTime last;
        int count = 0;
        QString shown;
    };
    /// Puts the window at the bottom right of the screen it is on, above the main window's
    /// status bar.
    void place();
    /// Ties the shown window to the open modal dialog, else to its parent.
    void followModalDialog();

    QHash<QString, Seen> m_seen;
    /// The dialog's window, while the window shown again over it may take its keyboard.
    QPointer<QWindow> m_giveFocusBack;
    QTimer *m_hide;
    /// The handler's messages stop before the form is taken apart: a child going away may
    /// itself log.
    QMetaObject::Connection m_handlerConnection;
    Ui::MessagePopupForm *ui;
    MessageList m_list;
};

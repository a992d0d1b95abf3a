#include "gui/messagelist.h"

#include <QListView>
#include <QStringListModel>
#include <QWidget>

MessageList::MessageList(QObject *modelParent)
    : model(new QStringListModel(modelParent))
{
}

bool MessageList::add(const QString &text)
{
    const bool repeated = messages.removeOne(text);
    messages.prepend(text);
    model->setStringList(messages);
    return repeated;
}

void MessageList::attach(QWidget *window, QListView *view)
{
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    view->setModel(model);
}

#include "toolbar.h"

#include "core/object.h"
#include "gui/tabwidget.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

ToolBar::ToolBar(QWidget *parent)
    : QToolBar(parent)
{
}

// A tab page sits in the tab widget's own page stack, so the tab widget is either the
// item's parent or its parent's parent.
void ToolBar::addTabItem(QString item, QString icon)
{
    QObject *found = Object::findObject(item);
    QObject *parent = found ? found->parent() : nullptr;
    if (!parent)
        return;
    auto *tabs = qobject_cast<TabWidget *>(parent);
    if (!tabs)
        tabs = qobject_cast<TabWidget *>(parent->parent());
    if (!tabs)
        return;
    auto *action = new QAction(QIcon(icon), QString(), found);
    connect(action, &QAction::triggered, tabs, &TabWidget::setSenderParentCurrentWidget);
    addAction(action);
}

void ToolBar::loadFromStackedWidget(QStackedWidget *stack)
{
    setWindowTitle(objectName());
    setToolTip(objectName());
    for (int i = 0; i < stack->count(); ++i)
        addAction(new QAction(QIcon(QStringLiteral(":/barrier.png")), QString(), this));
}

void ToolBar::loadFromMenu(QMenu *menu)
{
    setWindowTitle(objectName());
    setToolTip(objectName());
    for (QAction *action : menu->actions()) {
        if (!action->icon().isNull())
            addAction(action);
    }
}

#include "stackedwidget.h"

#include <QAction>
#include <QToolBar>

StackedWidget::StackedWidget(QWidget *parent)
    : QStackedWidget(parent)
{
}

void StackedWidget::addWidget(QWidget *w)
{
    QStackedWidget::addWidget(w);
    addWidgetToToolBar(w);
}

void StackedWidget::addWidgetToToolBar(QWidget *w)
{
    if (QToolBar *toolBar = getToolBar())
        addActionFor(toolBar, w);
}

void StackedWidget::addActionFor(QToolBar *toolBar, QWidget *w)
{
    auto *action = new QAction(w);
    action->setCheckable(true);
    connect(w, &QWidget::windowIconChanged, action, &QAction::setIcon);
    connect(w, &QWidget::windowTitleChanged, action, &QAction::setToolTip);
    action->setIcon(w->windowIcon());
    action->setToolTip(w->objectName());
    toolBar->addAction(action);
    connect(action, &QAction::triggered, this, &StackedWidget::toolBarActivateWidget);
    if (!m_defaultAction) {
        m_defaultAction = action;
        setCurrentWidget(w);
        checkOnly(toolBar, action);
    }
    w->adjustSize();
}

// Pages added before anyone asked for the tool bar get their actions now, once.
QToolBar *StackedWidget::newToolBar()
{
    auto *toolBar = new QToolBar;
    toolBar->setWindowTitle(objectName());
    toolBar->setToolTip(objectName());
    for (int i = 0; i < count(); ++i)
        addActionFor(toolBar, widget(i));
    return toolBar;
}

void StackedWidget::add(QString object, int location, int stretch)
{
    if (QWidget *w = widgetToAdd(this, object, location, stretch))
        addWidget(w);
}

void StackedWidget::setCurrentWidget(QWidget *w)
{
    QStackedWidget::setCurrentWidget(w);
}

void StackedWidget::setCurrentAction(QAction *a)
{
    if (QToolBar *toolBar = getToolBar())
        checkOnly(toolBar, a);
}

// Also used while the tool bar is being made, before getToolBar() can hand it out.
void StackedWidget::checkOnly(QToolBar *toolBar, QAction *a)
{
    for (QAction *action : toolBar->actions())
        action->setChecked(action == a);
}

// A click on the checked action unchecks it; the page stays, so check it again.
void StackedWidget::toolBarActivateWidget(bool activate)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    if (!activate) {
        action->setChecked(true);
        return;
    }
    if (auto *page = qobject_cast<QWidget *>(action->parent()))
        setCurrentWidget(page);
    setCurrentAction(action);
}

void StackedWidget::selectDefault()
{
    if (m_defaultAction)
        m_defaultAction->trigger();
}

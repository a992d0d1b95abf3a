#pragma once

#include "gui/layout.h"
#include "gui/toolbarinterface.h"

#include <QPointer>
#include <QStackedWidget>

class QAction;

/// A page stack with its own tool bar: one checkable action per page (icon = the page's
/// window icon, tool tip = its object name, later its window title) switches the page.
/// The first page that gets an action is the default page `selectDefault()` returns to.
/// Configuration rows create it by class name and fill it with "add(/path,0,0)"; the main
/// window adopts its tool bar. Only callers holding it as a `StackedWidget` get tool-bar
/// actions from `addWidget`. GUI thread only.
class StackedWidget : public QStackedWidget, public ToolBarInterface, public Layout
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)

public:
    Q_INVOKABLE explicit StackedWidget(QWidget *parent = nullptr);

    /// Appends `w` as the last page and gives it a tool-bar action.
    void addWidget(QWidget *w);
    QToolBar *newToolBar() override;

public slots:
    void add(QString object, int location, int stretch) override;
    void setCurrentWidget(QWidget *w);
    void setCurrentAction(QAction *a);
    void toolBarActivateWidget(bool activate);
    void selectDefault();

protected slots:
    void addWidgetToToolBar(QWidget *w);

private:
    void addActionFor(QToolBar *toolBar, QWidget *w);
    static void checkOnly(QToolBar *toolBar, QAction *a);

    QPointer<QAction> m_defaultAction;
};

#pragma once

#include <QToolBar>

class QStackedWidget;

/// A tool bar that can mirror tab items (an icon that brings an item's tab forward), the
/// pages of a stack, or the iconed entries of a menu. Made by code; not configurable. GUI
/// thread only.
class ToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ToolBar(QWidget *parent = nullptr);

public slots:
    void addTabItem(QString item, QString icon);
    void loadFromStackedWidget(QStackedWidget *stack);
    void loadFromMenu(QMenu *menu);
};

#pragma once

#include <QTabWidget>

/// A tab widget that configuration rows create by class name; the main window adds each
/// configured child as a tab titled with the child's object name. GUI thread only.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TabWidget(QWidget *parent = nullptr);

public slots:
    /// Brings forward the tab that owns the signal's sender, as a tool-bar action made for
    /// a tab page does.
    void setSenderParentCurrentWidget();
};

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

/// The process-wide keeper of the widgets that can take the keyboard focus back:
/// `returnFocus()` gives it to the last one listed that still exists. The widgets are not
/// owned. GUI thread only.
class FocusManager : public QObject
{
    Q_OBJECT

public:
    explicit FocusManager(QObject *parent = nullptr);

    static FocusManager *instance();

    /// Appends the widget, even when it is listed already.
    void addFocusWidget(QWidget *widget);
    /// Appends the widget unless it is listed already.
    void setCurrentFocus(QWidget *widget);
    void returnFocus();

    QList<QWidget *> widgets() const;

    static FocusManager *one;

private:
    QList<QPointer<QWidget>> m_widgets;
};

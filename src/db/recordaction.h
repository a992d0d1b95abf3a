#pragma once

#include <QAction>

/// A QAction for record menus, taking only its parent. Adds nothing of its own; lives on
/// the GUI thread.
class RecordAction : public QAction
{
public:
    explicit RecordAction(QObject *parent = nullptr)
        : QAction(parent)
    {
    }
};

#pragma once

#include "gui/contributioncache.h"

#include <QToolBar>
#include <QtPlugin>

/// Lets a configured object offer a tool bar, which the main window adopts and shows. The
/// tool bar is made (parentless) on the first `getToolBar()` and the same pointer (even a
/// null one) is handed out ever after; once destroyed, null is returned. GUI thread only.
class ToolBarInterface
{
public:
    QToolBar *getToolBar() { return m_cache.get([this] { return newToolBar(); }); }
    virtual QToolBar *newToolBar() = 0;

protected:
    // Implementers are never deleted through the interface.
    ~ToolBarInterface() = default;

private:
    ContributionCache<QToolBar> m_cache;
};

#define ToolBarInterface_iid "holmvard.ToolBarInterface"
Q_DECLARE_INTERFACE(ToolBarInterface, ToolBarInterface_iid)

#pragma once

#include "gui/contributioncache.h"

#include <QWidget>
#include <QtPlugin>

/// Lets a configured object offer a widget without the main window knowing its class. The
/// widget is made on the first `getWidget()` and the same pointer (even a null one) is
/// handed out ever after; the interface does not own it. GUI thread only.
class WidgetInterface
{
public:
    QWidget *getWidget() { return m_cache.get([this] { return newWidget(); }); }
    virtual QWidget *newWidget() = 0;

protected:
    // Implementers are never deleted through the interface.
    ~WidgetInterface() = default;

private:
    ContributionCache<QWidget> m_cache;
};

#define WidgetInterface_iid "holmvard.WidgetInterface"
Q_DECLARE_INTERFACE(WidgetInterface, WidgetInterface_iid)

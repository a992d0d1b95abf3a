#pragma once

#include "gui/contributioncache.h"

#include <QMenu>
#include <QtPlugin>

/// Lets a configured object offer a menu without the main window knowing its class. The
/// menu is made on the first `getMenu()` and the same pointer (even a null one) is handed
/// out ever after; the interface does not own it. GUI thread only.
class MenuInterface
{
public:
    QMenu *getMenu() { return m_cache.get([this] { return newMenu(); }); }
    virtual QMenu *newMenu() = 0;

protected:
    // Implementers are never deleted through the interface.
    ~MenuInterface() = default;

private:
    ContributionCache<QMenu> m_cache;
};

#define MenuInterface_iid "holmvard.MenuInterface"
Q_DECLARE_INTERFACE(MenuInterface, MenuInterface_iid)

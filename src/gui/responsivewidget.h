#pragma once

#include <QList>
#include <QObject>

/// The mixin of forms that can switch, one way, to a compact layout for small touch
/// screens. Every live instance is in `list`; `isResponsive` turns true once the main
/// window went compact, and forms built after that call their own `responsive()`. A second
/// `responsive()` must do no harm. GUI thread only, unlocked.
class ResponsiveWidget
{
    Q_GADGET

public:
    ResponsiveWidget();
    virtual ~ResponsiveWidget();

    Q_INVOKABLE virtual void responsive() = 0;

    static QList<ResponsiveWidget *> list;
    static bool isResponsive;

    ResponsiveWidget(const ResponsiveWidget &) = delete;
    ResponsiveWidget &operator=(const ResponsiveWidget &) = delete;
};

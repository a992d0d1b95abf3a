#pragma once

#include <QObject>
#include <QString>

class QWidget;

/// The contract of containers that take configured widgets by registry path: a
/// configuration row calls "add(/path,location,stretch)" on the container. `location`
/// and `stretch` mean what the container says (a column and its stretch, or nothing). Cast
/// to it by the class name "Layout". GUI thread only.
class Layout
{
    Q_GADGET

public:
    Q_INVOKABLE virtual void add(QString object, int location = 0, int stretch = 0) = 0;

protected:
    /// The widget registered at `object` for `container`'s `add`, with the diagnostics the
    /// appending containers share: a debug line first, a critical line when nothing is
    /// registered there or it is not a widget (and null then).
    static QWidget *widgetToAdd(const QObject *container, const QString &object, int location, int stretch);

    // Implementers are never deleted through the interface.
    ~Layout() = default;
};

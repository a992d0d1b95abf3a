#pragma once

#include <QObject>
#include <QString>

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
    // Implementers are never deleted through the interface.
    ~Layout() = default;
};

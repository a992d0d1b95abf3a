/*
 * Finds a configured path in the object registry and narrows the result to a widget, so a caller
 * needs just one null check for both kinds of failure.
 */
#include "layout.h"

#include "core/object.h"

#include <QDebug>
#include <QWidget>

QWidget *Layout::widgetToAdd(const QObject *container, const QString &object, int location, int stretch)
{
    qDebug() << container->objectName() << "Dodavanje forme" << object << location << stretch;
    QObject *found = Object::findObject(object);
    if (!found) {
        qCritical() << container->objectName() << "Dodavanje forme 0" << location << stretch;
        return nullptr;
    }
    auto *w = qobject_cast<QWidget *>(found);
    if (!w)
        qCritical() << object << "Ne nasledjuje QWidget";
    return w;
}

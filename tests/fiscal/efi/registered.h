#pragma once

#include "core/object.h"

/// Registers an object under a path for the time of a test and takes it, with the children
/// registered beside it, out of the registry again.
class Registered
{
public:
    Registered(const QString &path, QObject *object)
        : m_object(object)
    {
        Object::registerObject(path, object);
    }
    ~Registered()
    {
        for (auto it = Object::objectMap.begin(); it != Object::objectMap.end();) {
            QObject *o = it.value();
            if (o == m_object || o->parent() == m_object)
                it = Object::objectMap.erase(it);
            else
                ++it;
        }
    }

private:
    QObject *m_object;
};

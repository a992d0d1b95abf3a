#pragma once

#include "core/object.h"

#include <QStringList>

/// Registers objects by path for one test and takes them (and the children registered
/// with them) out of the process-wide registry afterwards, so a later lookup never meets
/// an object a finished test deleted.
class RegistryScope
{
public:
    RegistryScope() = default;
    RegistryScope(const RegistryScope &) = delete;
    RegistryScope &operator=(const RegistryScope &) = delete;

    ~RegistryScope()
    {
        for (const QString &path : qAsConst(m_paths)) {
            const QString prefix = path + QLatin1Char('/');
            for (auto it = Object::objectMap.begin(); it != Object::objectMap.end();) {
                if (it.key() == path || it.key().startsWith(prefix))
                    it = Object::objectMap.erase(it);
                else
                    ++it;
            }
        }
    }

    template <typename T>
    T *add(const QString &path, T *object)
    {
        Object::registerObject(path, object);
        m_paths << path;
        return object;
    }

private:
    QStringList m_paths;
};

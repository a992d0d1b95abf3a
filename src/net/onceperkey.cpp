/*
 * Lookup and insert share one lock, so of threads racing on a key just one gets true.
 */
#include "onceperkey.h"

#include <QMutexLocker>

bool OncePerKey::first(const QString &key)
{
    QMutexLocker locker(&m_lock);
    if (m_seen.contains(key))
        return false;
    m_seen.insert(key);
    return true;
}

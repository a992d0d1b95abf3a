#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

/// Tells the first time a key is seen, so that a warning about an address or a server is
/// logged once per key rather than at every use. Any thread.
class OncePerKey
{
public:
    /// True the first time `key` is passed, false after.
    bool first(const QString &key);

private:
    QMutex m_lock;
    QSet<QString> m_seen;
};

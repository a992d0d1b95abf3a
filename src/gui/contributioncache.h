#pragma once

#include <QPointer>

/// The one-object cache behind the GUI contribution interfaces: the factory runs on the
/// first `get` only, even when it gives null, so asking again never builds a second menu,
/// widget or tool bar behind the main window's back. Once the object is destroyed, null.
template<class T>
class ContributionCache
{
public:
    template<class Factory>
    T *get(Factory factory)
    {
        if (!m_made) {
            m_made = true;
            m_object = factory();
        }
        return m_object;
    }

private:
    QPointer<T> m_object;
    bool m_made = false;
};

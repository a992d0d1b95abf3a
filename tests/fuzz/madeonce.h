#pragma once

#include <QCoreApplication>

/// The one `T` of a fuzz target's run: made on first use, deleted when the application
/// ends, while Qt still runs (a target's sockets, models and database go before the
/// application object they need).
template<class T>
T &madeOnce()
{
    static T *made = [] {
        auto *one = new T;
        qAddPostRoutine([] { delete made; });
        return one;
    }();
    return *made;
}

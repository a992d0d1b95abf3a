#include "systemclock.h"

#include <atomic>
#include <limits>

namespace {
constexpr qint64 kNotFixed = std::numeric_limits<qint64>::min();
std::atomic<qint64> s_fixed { kNotFixed };
std::atomic<qint64> s_offset { 0 };
} // namespace

qint64 SystemClock::currentMSecsSinceEpoch()
{
    const qint64 fixed = s_fixed.load();
    if (fixed != kNotFixed)
        return fixed;
    return QDateTime::currentMSecsSinceEpoch() + s_offset.load();
}

qint64 SystemClock::currentSecsSinceEpoch()
{
    return currentMSecsSinceEpoch() / 1000;
}

QDateTime SystemClock::now()
{
    if (s_fixed.load() == kNotFixed && s_offset.load() == 0)
        return QDateTime::currentDateTime();
    return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch());
}

void SystemClock::setFixed(const QDateTime &t)
{
    s_offset = 0;
    s_fixed = t.toMSecsSinceEpoch();
}

void SystemClock::advance(qint64 ms)
{
    qint64 fixed = s_fixed.load();
    if (fixed != kNotFixed)
        s_fixed = fixed + ms;
    else
        s_offset += ms;
}

void SystemClock::reset()
{
    s_fixed = kNotFixed;
    s_offset = 0;
}

#pragma once

#include <QDateTime>

/// The one place the program reads the wall-clock time from. Tests fix or shift it, so
/// time-dependent rules (repeat windows, schedules, time-stamped names) are tested without
/// waiting and without luck. Thread-safe.
namespace SystemClock {
QDateTime now();
qint64 currentMSecsSinceEpoch();
qint64 currentSecsSinceEpoch();

/// Freezes the time at `t` until `reset`.
void setFixed(const QDateTime &t);
/// Moves the (fixed or running) time by `ms`.
void advance(qint64 ms);
/// Back to the real time.
void reset();
} // namespace SystemClock

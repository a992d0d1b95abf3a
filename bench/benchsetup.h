// What every benchmark shares about a run: its smallest size and the failures of its set-up.
#pragma once

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>

/// A benchmark's run. With BENCH_SMALLEST=1 a benchmark runs at its smallest size: its whole
/// set-up (the database as the program makes it, the rows, the devices) and a round or two
/// of its work, in seconds, so that a test sees it start; its figures then mean nothing and
/// no target is checked. A set-up that fails is said with `fail` and ends the program with
/// status 1 (`exitStatus`). Main thread.
namespace BenchSetup {

inline bool smallest()
{
    static const bool small = qEnvironmentVariableIntValue("BENCH_SMALLEST") != 0;
    return small;
}

/// `full`, or `small` at the smallest size.
template <typename T>
inline T sized(T full, T small)
{
    return smallest() ? small : full;
}

inline bool &failedFlag()
{
    static bool failed = false;
    return failed;
}

/// Says on the error output what did not work (a printf format) and marks the run failed.
inline void fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    failedFlag() = true;
}

inline bool failed()
{
    return failedFlag();
}

/// The program's status: 1 when something failed, else `status`; a target missed at the
/// smallest size is no failure.
inline int exitStatus(int status = 0)
{
    if (failed())
        return 1;
    return smallest() ? 0 : status;
}

} // namespace BenchSetup

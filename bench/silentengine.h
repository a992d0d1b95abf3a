// The start of a benchmark that runs the engine: log lines off (their cost is no part of the
// path timed), the shared models loaded as the program loads them.
#pragma once

#include "enginedatabase.h"

#include <QLoggingCategory>

#include <cstdio>

namespace BenchSetup {

/// False, said on standard error, when the shared models did not load. `logLines` keeps the
/// program's log lines on (a benchmark's debug switch). Main thread, after the application.
inline bool startSilentEngine(bool logLines = false)
{
    if (!logLines)
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    if (EngineDatabase::startTestProgram())
        return true;
    std::fprintf(stderr, "the shared models did not load\n");
    return false;
}

} // namespace BenchSetup

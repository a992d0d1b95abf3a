#pragma once

// Receipts of the engine tests on a Datecs printer simulator: one printed behind the
// program's back, and a clock that runs on past the printer's deadlines.
#include "core/systemclock.h"
#include "datecsrig.h"
#include "trade/documents/document.h"

#include <QTimer>
#include <QtTest>

/// Prints `document`'s receipt on the rig's printer without storing its number, as when the
/// receipt went out and its number never reached the database (the program stopped first,
/// or the printer's answers were lost): the receipt's number, 0 when not printed.
inline int printByHand(DatecsRig &rig, Document *document)
{
    FPReceipt receipt(nullptr);
    rig.fp->documentToReceipt(document, &receipt, true);
    bool done = false;
    QObject::connect(&receipt, &FPReceipt::completed, [&done] { done = true; });
    rig.print(&receipt);
    return QTest::qWaitFor([&done] { return done; }, 10000) ? receipt.fiscalId() : 0;
}

/// Runs `call` while the clock moves on, a second every 20 ms: command deadlines pass.
template <typename Call> void withMovingClock(Call call)
{
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { SystemClock::advance(1100); });
    clock.start(20);
    call();
    clock.stop();
}

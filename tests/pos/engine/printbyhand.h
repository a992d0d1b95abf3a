#pragma once

#include "../../fiscal/drivers/datecsrig.h"
#include "trade/documents/document.h"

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

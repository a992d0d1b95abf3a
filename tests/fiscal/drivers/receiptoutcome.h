#pragma once

#include "fiscal/framework/fpreceipt.h"

#include <QStringList>
#include <QtTest>

/// What became of a receipt handed to a printer: "completed" with its fiscal id, or
/// "failed" with its error, in the order they came.
struct ReceiptOutcome
{
    explicit ReceiptOutcome(FPReceipt *r)
    {
        QObject::connect(r, &FPReceipt::completed, [this, r] { events << "completed " + QString::number(r->fiscalId()); });
        QObject::connect(r, &FPReceipt::failed, [this, r] { events << "failed " + r->lastError(); });
    }
    bool wait(int timeoutMs = 30000) { return QTest::qWaitFor([this] { return !events.isEmpty(); }, timeoutMs); }
    QStringList events;
};

/*
 * Runs an FLink driver against an FLinkProgram, both working on one temporary folder, so a test
 * can print without outside software. A test builds a receipt with receipt(), passes it to
 * print(), which keeps the event loop turning until the receipt completes or fails, and then looks
 * at the folder through files(). idle() waits until no command, pending name or current receipt is
 * left in the driver.
 */
#pragma once

#include "core/systemclock.h"
#include "fiscal/drivers/flink.h"
#include "logcapture.h"
#include "sim/flinkprogram.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

/// The driver on its own work timer in the test's thread, the program on a fresh folder.
struct FLinkRig
{
    FLinkRig()
    {
        log.setQuiet(true);
        QDir(dir.path()).mkdir(QStringLiteral("Printed"));
        fp = std::make_unique<FLink>();
        fp->setObjectName(QStringLiteral("fl"));
        fp->setExchangeDir(dir.path());
        program = std::make_unique<FLinkProgram>(dir.path());
        fp->selfInit();
    }
    ~FLinkRig()
    {
        fp->workTimer->stop();
        SystemClock::reset();
    }
    FPReceipt *receipt(const QList<FPSale> &sales, const QList<FPPayment> &payments, int returnId = 0)
    {
        auto *r = new FPReceipt(fp.get());
        r->id = ++lastId;
        r->returnId = returnId;
        r->sales = sales;
        r->payments = payments;
        return r;
    }
    /// Prints and waits for the outcome: true completed, false failed.
    bool print(FPReceipt *r, int timeoutMs = 10000)
    {
        QSignalSpy done(r, &FPReceipt::completed);
        QSignalSpy failed(r, &FPReceipt::failed);
        fp->printReceipt(r);
        // QVERIFY expands to a bare return, which a bool function cannot contain, so it sits in a
        // lambda; after a timeout the failure is recorded and print() returns false.
        [&] { QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, timeoutMs)); }();
        return !done.isEmpty();
    }
    bool idle(int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&fp->mutex);
                return fp->commands.isEmpty() && fp->pendingName().isEmpty() && !fp->currentReceipt;
            },
            timeoutMs);
    }
    QStringList files(const QString &sub = QString(), const QString &pattern = QStringLiteral("*")) const
    {
        return QDir(dir.filePath(sub)).entryList({ pattern }, QDir::Files, QDir::Name);
    }

    LogCapture log;
    QTemporaryDir dir;
    std::unique_ptr<FLink> fp;
    std::unique_ptr<FLinkProgram> program;
    int lastId = 0;
};

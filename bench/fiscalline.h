// A fiscal printer driver as the program runs it, for the drivers' benchmarks: in its own
// thread, behind a serial port on the slave of a printer simulator's pseudo terminal, with
// the simulator pacing the line at a baud rate.
#pragma once

#include "benchsetup.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fpreceipt.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/ptydevice.h"
#include "shippeddatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>

/// Runs the event loop until `done` or `timeoutMs`. Unlike QTest::qWaitFor it never sleeps
/// between passes, which would hold back the port and the simulator living in this thread.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    bound.start(timeoutMs);
    if (!done())
        loop.exec();
    return done();
}

struct LineRun
{
    bool completed = false;
    double seconds = 0;
    double wire = 0;
};

/// Puts `fp` behind `port`, opened on the simulator's end of the line at `baud`, starts it
/// and waits for its start-up queries; false when they do not end.
template <class Driver>
bool startOnLine(Driver *fp, SerialPort &port, PtyDevice &device, int baud)
{
    port.setAddress(device.portPath());
    port.setBaudRate(baud);
    port.open();
    QObject::connect(&port, &Port::received, fp, &Driver::read);
    QObject::connect(fp, &Driver::sent, &port, &Port::write);
    fp->start();
    return spinUntil([fp] {
        QMutexLocker lock(&fp->mutex);
        return fp->pendingInfo == 0 && fp->commands.isEmpty() && !fp->waitingResponse();
    }, 20000);
}

/// Deletes a started driver and ends its thread.
inline void releaseDriver(QObject *fp)
{
    QThread *thread = fp->thread();
    QMetaObject::invokeMethod(fp, "deleteLater");
    if (thread != QThread::currentThread()) {
        thread->quit();
        thread->wait(10000);
        delete thread;
    }
}

/// Starts `fp` (taking it over), waits for its start-up queries, paces the line at `baud`
/// and prints `receipt`: the time from the receipt's first byte to completed() against the
/// wire time of every byte both ways in that span, ten bit times a byte.
template <class Driver>
LineRun printOnLine(Driver *fp, PtyDevice &device, int baud, FPReceipt *receipt)
{
    LineRun run;
    SerialPort port;
    const bool started = startOnLine(fp, port, device, baud);
    if (started) {
        device.setBaudRate(baud);
        QElapsedTimer timer;
        qint64 bytes = 0;
        bool counting = false;
        std::atomic<qint64> doneAt { 0 };
        std::atomic<int> outcome { 0 };
        QObject::connect(&port, &Port::sent, &port, [&](const QByteArray &data) {
            if (!counting && !doneAt) {
                counting = true;
                timer.start();
            }
            if (counting)
                bytes += data.size();
        });
        QObject::connect(&port, &Port::received, &port, [&](const QByteArray &data) {
            if (counting)
                bytes += data.size();
        });
        // Taken in the printer's thread, where completion happens, not when it is seen here.
        QObject::connect(receipt, &FPReceipt::completed, receipt, [&] { doneAt = timer.nsecsElapsed(); outcome = 1; },
                         Qt::DirectConnection);
        QObject::connect(receipt, &FPReceipt::failed, receipt, [&] { outcome = 2; }, Qt::DirectConnection);
        fp->printReceipt(receipt);
        spinUntil([&] { return outcome != 0; }, 120000);
        counting = false;
        run.completed = outcome == 1;
        run.seconds = doneAt / 1e9;
        run.wire = PtyDevice::wireSeconds(bytes, baud);
        device.setBaudRate(0);
    }
    releaseDriver(fp);
    return run;
}

/// The drivers' benchmark receipt: 50 sales (5 at the smallest size), every fifth with a
/// discount, paid in three types (the first as the rest of the bill).
inline FPReceipt *benchReceipt()
{
    const int sales = BenchSetup::sized(50, 5);
    auto *r = new FPReceipt(nullptr);
    r->id = 1;
    r->user.id = 1;
    r->user.name = QStringLiteral("Operater 1");
    double total = 0;
    for (int i = 0; i < sales; ++i) {
        FPSale sale;
        sale.item = 100 + i;
        sale.quantity = 1 + i % 3;
        sale.price = 1.25 + i;
        sale.text = QStringLiteral("Artikal %1").arg(i);
        if (i % 5 == 0)
            sale.discountPrice = 0.5;
        total += sale.total();
        r->sales << sale;
    }
    // The second and third types pay a part each, the first the rest.
    const double other = BenchSetup::sized(100.0, 1.0);
    for (int type : { 0, 1, 3 }) {
        FPPayment payment;
        payment.type = type;
        payment.received = type == 0 ? total - 2 * other : other;
        r->payments << payment;
    }
    return r;
}

/// What a fiscal printer benchmark runs in: log lines kept quiet, and the database the
/// program makes (the `pos` scenario), whose fiscal days a started printer reports to.
struct FiscalBenchSetting
{
    FiscalBenchSetting()
        : db(TestDatabase::SQLite)
        , on(db)
    {
        log.setQuiet(true);
        ready = ShippedDatabase::prepare(QStringLiteral("pos"));
        if (!ready)
            std::printf("no database for the fiscal days\n");
    }
    LogCapture log;
    TestDatabase db;
    BazaTestDatabase on;
    bool ready = false;
};

/// Runs `once` three times (once at the smallest size) at 115,200 and at 9,600 baud (on a
/// database for the fiscal days) and prints the best run of each against the wire time. 0
/// when both meet the target, 1 when a receipt did not complete.
inline int reportLineRuns(const std::function<LineRun(int baud)> &once)
{
    FiscalBenchSetting setting;
    if (!setting.ready)
        return 1;
    bool met = true;
    for (int baud : { 115200, 9600 }) {
        LineRun best;
        for (int i = 0; i < BenchSetup::sized(3, 1); ++i) {
            const LineRun run = once(baud);
            if (!run.completed) {
                BenchSetup::fail("%d baud: the receipt did not complete", baud);
                return BenchSetup::exitStatus();
            }
            if (!best.completed || run.seconds < best.seconds)
                best = run;
        }
        const double ratio = best.seconds / best.wire;
        met = met && ratio <= 1.2;
        std::printf("%6d baud: %.3f s against %.3f s on the wire, %.2f of it (target <= 1.2)\n", baud, best.seconds,
                    best.wire, ratio);
    }
    return BenchSetup::exitStatus(met ? 0 : 2);
}

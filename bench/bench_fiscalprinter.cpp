// A 200-line fiscal receipt through the fake fiscal printer on a pseudo terminal, from
// printReceipt to completed(), against the time the same bytes take both ways on a serial
// line at 115,200 baud (ten bit times a byte). Run once on an unpaced line (what the program
// adds to the device's answers) and once with the simulator pacing the line at 115,200 baud
// (the receipt as a real line carries it). The next command must go out on the answer, not
// on the next 50 ms work tick. Prints the best of three runs; not a test.
#include "core/systemclock.h"
#include "fiscalline.h"
#include "sim/fakefiscalprinterrig.h"
#include "synctables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {
const int kLines = BenchSetup::sized(200, 10);
constexpr int kBaud = 115200;

FPReceipt *receipt(int id)
{
    auto *r = new FPReceipt(nullptr);
    r->id = id;
    for (int i = 0; i < kLines; ++i) {
        FPSale sale;
        sale.item = 100 + i;
        sale.quantity = 1;
        sale.price = 1.25;
        sale.text = QStringLiteral("Artikal %1").arg(i);
        r->sales << sale;
    }
    r->payments << FPPayment();
    return r;
}

struct Run
{
    double seconds = 0;
    double wire = 0;
};

Run printOne(int baud, int id)
{
    FakeFiscalPrinterRig rig;
    for (int i = 0; i < kLines; ++i)
        rig.device.items.insert(100 + i, { QStringLiteral("Artikal %1").arg(i), 0, 1.25 });
    if (!rig.isReady() || !rig.waitUntilInitialised())
        return {};
    rig.device.setBaudRate(baud);
    QScopedPointer<FPReceipt> r(receipt(id));
    QSignalSpy completed(r.data(), &FPReceipt::completed);
    const qint64 before = rig.device.bytesIn() + rig.device.bytesOut();
    QElapsedTimer timer;
    timer.start();
    rig.printer->printReceipt(r.data());
    // A real event loop: the port and the device live in this thread.
    if (!completed.wait(120000))
        return {};
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.wire = PtyDevice::wireSeconds(rig.device.bytesIn() + rig.device.bytesOut() - before, kBaud);
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FiscalBenchSetting setting;
    if (!setting.ready)
        return 1;
    // Each line three times, the best run reported: on a shared machine a run is slowed by
    // whatever else is scheduled, never sped up.
    Run unpaced;
    Run paced;
    for (int i = 0; i < BenchSetup::sized(3, 1); ++i) {
        const Run a = printOne(0, 1 + 2 * i);
        const Run b = printOne(kBaud, 2 + 2 * i);
        if (a.seconds == 0 || b.seconds == 0) {
            BenchSetup::fail("the receipt did not complete");
            return BenchSetup::exitStatus();
        }
        if (unpaced.seconds == 0 || a.seconds < unpaced.seconds)
            unpaced = a;
        if (paced.seconds == 0 || b.seconds < paced.seconds)
            paced = b;
    }
    std::printf("%d-line receipt, wire time of its bytes at %d baud: %.3f s\n", kLines, kBaud, unpaced.wire);
    std::printf("unpaced line: %.3f s, %.2f of the wire time (target <= 0.5)\n", unpaced.seconds,
                unpaced.seconds / unpaced.wire);
    std::printf("paced line:   %.3f s, %.2f of the wire time, %.2f added to it\n", paced.seconds,
                paced.seconds / paced.wire, (paced.seconds - paced.wire) / paced.wire);
    return BenchSetup::exitStatus(unpaced.seconds / unpaced.wire <= 0.5 ? 0 : 2);
}

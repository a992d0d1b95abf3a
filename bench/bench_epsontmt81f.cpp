// A fiscal receipt of 50 sales lines (10 with a discount) and 3 payments of three types through
// the framework, the Epson TM-T81F driver, a serial port and the printer simulator with its line
// paced at 115,200 and at 9,600 baud (ten bit times a byte, both ways). Measures the time from
// the receipt's first byte on the line to completed() against the wire time of every byte sent
// and received, with debug log lines off (the driver writes several for every command). Prints
// the figures; not a test.
#include "benchsetup.h"
#include "epsonrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

namespace {
const int kLines = BenchSetup::sized(50, 5);

FPReceipt *receipt(QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = 1;
    for (int i = 0; i < kLines; ++i) {
        FPSale sale;
        sale.item = 100 + i;
        sale.quantity = 1 + (i % 3);
        sale.price = 1.25 + i;
        sale.discountPrice = i % 5 == 0 ? 0.5 : 0;
        sale.text = QStringLiteral("Artikal %1").arg(i);
        r->sales << sale;
    }
    FPPayment card;
    card.type = 2;
    card.received = BenchSetup::sized(100.0, 5.0);
    FPPayment check;
    check.type = 1;
    check.received = BenchSetup::sized(50.0, 2.0);
    FPPayment cash;
    r->payments = { card, check, cash };
    return r;
}

struct Run
{
    double seconds = 0;
    double wire = 0;
};

Run printOne(int baud)
{
    EpsonRig rig;
    if (!rig.ready())
        return {};
    for (int i = 0; i < kLines; ++i)
        rig.printer.setItem(quint32(100 + i), 125 + 100 * i, 1, QByteArray("Artikal ") + QByteArray::number(i));
    rig.printer.setBaudRate(baud);
    qint64 bytes = 0;
    QElapsedTimer timer;
    QObject::connect(rig.fp.get(), &EpsonTMT81F::sent, [&](const QByteArray &out) {
        if (!timer.isValid())
            timer.start();
        bytes += out.size();
    });
    QObject::connect(&rig.port, &SerialPort::received, [&](const QByteArray &in) { bytes += in.size(); });
    FPReceipt *r = receipt(rig.fp.get());
    Outcome outcome(r);
    // A real event loop: QTest's waits process events only every few milliseconds.
    QEventLoop loop;
    QObject::connect(r, &FPReceipt::completed, &loop, &QEventLoop::quit);
    QObject::connect(r, &FPReceipt::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    rig.fp->printReceipt(r);
    loop.exec();
    if (outcome.events.value(0).left(9) != "completed")
        return {};
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.wire = PtyDevice::wireSeconds(bytes, baud);
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    bool met = true;
    for (const int baud : { 115200, 9600 }) {
        const Run run = printOne(baud);
        if (run.seconds == 0) {
            BenchSetup::fail("the receipt did not complete at %d baud", baud);
            return BenchSetup::exitStatus();
        }
        const double ratio = run.seconds / run.wire;
        met = met && ratio <= 1.2;
        std::printf("%d baud: %.3f s from the first byte to completed, wire time %.3f s, ratio %.2f (target <= 1.2)\n",
                    baud, run.seconds, run.wire, ratio);
    }
    return BenchSetup::exitStatus(met ? 0 : 2);
}

// A receipt of 50 sales lines (10 with discounts) and 3 payments of three types on the QUORION
// and HCP drivers, through the framework, the driver, a real serial port and the register's
// simulator on a pseudo terminal whose line is paced at 115,200 and at 9,600 baud (ten bit
// times a byte both ways). The time from the receipt's first byte to completed() is set
// against the wire time of every byte either side sent, the host's acknowledgements included.
// A first receipt on an unpaced line leaves the registers in their working state (HCP items
// programmed at their prices); the second one is measured. Prints the figures; not a test.
#include "benchsetup.h"
#include "hcprig.h"
#include "quorionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {
const int kLines = BenchSetup::sized(50, 5);
constexpr int kBauds[] = {115200, 9600};

FPReceipt *receipt(int id)
{
    auto *r = new FPReceipt(nullptr);
    r->id = id;
    r->user.id = 1;
    r->user.name = QStringLiteral("Operater");
    double total = 0;
    for (int i = 0; i < kLines; ++i) {
        FPSale sale;
        sale.item = 100 + i;
        // A discounted line sells one piece: HCP sends a net unit price that must give the total.
        sale.quantity = i % 5 == 0 ? 1 : 1 + i % 3;
        sale.price = 1.25 + i;
        sale.discountPrice = i % 5 == 0 ? sale.quantity * sale.price / 10 : 0;
        sale.text = QStringLiteral("Artikal %1").arg(i);
        r->sales << sale;
        total += sale.total();
    }
    const int types[] = {3, 1, 0};
    for (const int type : types) {
        FPPayment payment;
        payment.type = type;
        const double other = BenchSetup::sized(10.0, 1.0);
        payment.received = type == 0 ? total - 2 * other : other;
        r->payments << payment;
    }
    return r;
}

struct Run
{
    double seconds = 0;
    double wire = 0;
};

// One receipt on the rig's line; bytes and time from the receipt's first byte on.
template <class Rig>
Run printOne(Rig &rig, int id, int baud)
{
    rig.reg.setBaudRate(baud);
    QScopedPointer<FPReceipt> r(receipt(id));
    qint64 bytes = 0;
    QElapsedTimer timer;
    double seconds = 0;
    const auto out = QObject::connect(rig.fp.get(), &std::remove_reference_t<decltype(*rig.fp)>::sent,
                                      [&](const QByteArray &b) {
                                          if (!timer.isValid())
                                              timer.start();
                                          bytes += b.size();
                                      });
    const auto in = QObject::connect(&rig.port, &SerialPort::received, [&](const QByteArray &b) { bytes += b.size(); });
    QObject::connect(r.data(), &FPReceipt::completed, [&] { seconds = timer.nsecsElapsed() / 1e9; });
    // A real event loop: QTest::qWaitFor sleeps between its rounds, which a line at 115,200
    // baud would feel.
    QEventLoop loop;
    QObject::connect(r.data(), &FPReceipt::completed, &loop, &QEventLoop::quit);
    QObject::connect(r.data(), &FPReceipt::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    rig.fp->printReceipt(r.data());
    if (r->isQueued())
        loop.exec();
    QObject::disconnect(out);
    QObject::disconnect(in);
    // The ACK of the last answer may still be on its way.
    QTest::qWait(50);
    if (seconds == 0)
        return {};
    return {seconds, PtyDevice::wireSeconds(bytes, baud)};
}

template <class Rig>
bool bench(const char *name, Rig &rig)
{
    if (!rig.ready() || !rig.idle(30000))
        return false;
    if (printOne(rig, 1, 0).seconds == 0 || !rig.idle(30000))
        return false;
    int id = 2;
    for (const int baud : kBauds) {
        const Run run = printOne(rig, id++, baud);
        if (run.seconds == 0)
            return false;
        std::printf("%-8s %6d baud: %.3f s against %.3f s on the wire, ratio %.2f (target <= 1.2)\n", name, baud,
                    run.seconds, run.wire, run.seconds / run.wire);
        rig.reg.setBaudRate(0);
        if (!rig.idle(30000))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuorionRig quorion;
    for (int i = 0; i < kLines; ++i)
        quorion.reg.setItem(100 + i, {});
    HcpRig hcp;
    for (int i = 0; i < kLines; ++i) {
        HcpRegisterDevice::Item item;
        item.name = "Artikal";
        item.cents = 125 + 100 * i;
        hcp.reg.setItem(100 + i, item);
    }
    const bool ok = bench("QUORION", quorion) && bench("HCP", hcp);
    if (!ok)
        BenchSetup::fail("a receipt did not complete: %s / %s", qPrintable(quorion.fp->lastError()),
                         qPrintable(hcp.fp->lastError()));
    return BenchSetup::exitStatus();
}

// Two receipts of 50 sale lines and 3 payments. (1) A CAMEL batch through the driver, a
// legacy port and the printer simulator on a line paced at 9600 baud, the legacy port
// table's default speed, polled by its facade: the time from opening the batch to its end
// against the wire time of every byte both ways (frames, answers, acknowledgements).
// (2) The same receipt through the file-exchange driver and a fake of its outside program
// that answers at once, against the floor its poll step sets: two 50 ms work ticks a
// command, one to write the file and one to read the answer. Prints the figures; not a test.
#include "benchsetup.h"
#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/flink.h"
#include "fiscal/drivers/stampac.h"
#include "logcapture.h"
#include "sim/camelprinterdevice.h"
#include "sim/flinkprogram.h"
#include "sim/legacyport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
const int kSales = BenchSetup::sized(50, 5);
constexpr int kPayments = 3;
constexpr int kBaud = 9600;

/// Seconds per wire time of the CAMEL batch, or 0 when it did not finish.
double camelBatch(double *wire)
{
    CamelPrinterDevice printer;
    CPort port;
    if (!openOnPty(port, printer, QStringLiteral("camel")))
        return 0;
    qint64 received = 0;
    QObject::connect(&port, &CPort::StigaoPaket, [&received](const QByteArray &b) { received += b.size(); });
    Camel camel;
    camel.setPort(&port);
    camel.setPassword(QStringLiteral("12345"));
    Stampac facade(Stampac::VrstaCamel);
    facade.setCamel(&camel);
    // The start-up query runs first, on an unpaced line.
    if (!QTest::qWaitFor([&] { return !camel.isBusy(); }, 5000))
        return 0;
    printer.setBaudRate(kBaud);
    QTest::qWait(50);
    qint64 sent = 0;
    QObject::connect(&camel, &Camel::PoslatPaket, [&sent](const QByteArray &b) { sent += b.size(); });
    const qint64 receivedBefore = received;
    const int acksBefore = printer.acknowledgements();
    for (int i = 0; i < kSales; ++i)
        camel.DodajArtikal(1, 1.0f);
    for (int i = 0; i < kPayments; ++i)
        camel.PotvrdiPlacanje('8');
    // A real event loop: QTest::qWaitFor sleeps 10 ms between its rounds.
    QEventLoop loop;
    bool done = false;
    QObject::connect(&camel, &Camel::StampacZauzet, &loop, [&](bool busy) {
        done = !busy;
        if (done)
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    camel.PotvrdiRacun();
    loop.exec();
    if (!done)
        return 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 bytes = sent + (received - receivedBefore) + (printer.acknowledgements() - acksBefore);
    *wire = PtyDevice::wireSeconds(bytes, kBaud);
    return seconds;
}

double flinkReceipt(double *floor)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Printed"));
    FLink fp;
    fp.setExchangeDir(dir.path());
    FLinkProgram program(dir.path());
    fp.selfInit();
    FPReceipt receipt(nullptr);
    receipt.id = 1;
    for (int i = 0; i < kSales; ++i) {
        FPSale sale;
        sale.item = 100 + i;
        sale.quantity = 1;
        sale.price = 1;
        sale.text = QStringLiteral("Artikal %1").arg(i);
        receipt.sales << sale;
    }
    for (int type : { 0, 2, 3 }) {
        FPPayment payment;
        payment.type = type;
        payment.received = type == 0 ? kSales - 2 : 1;
        receipt.payments << payment;
    }
    QSignalSpy completed(&receipt, &FPReceipt::completed);
    QElapsedTimer timer;
    timer.start();
    fp.printReceipt(&receipt);
    if (!completed.wait(60000))
        return 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    fp.workTimer->stop();
    *floor = (kSales + kPayments) * 2 * 0.050;
    return seconds;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogCapture log;
    log.setQuiet(true);
    double wire = 0;
    const double camel = camelBatch(&wire);
    double floor = 0;
    const double flink = flinkReceipt(&floor);
    if (camel == 0 || flink == 0) {
        BenchSetup::fail("a receipt did not finish");
        return BenchSetup::exitStatus();
    }
    std::printf("CAMEL batch of %d sales and %d payments at %d baud: %.3f s, wire time %.3f s, ratio %.2f "
                "(target <= 1.2)\n",
                kSales, kPayments, kBaud, camel, wire, camel / wire);
    std::printf("FLink receipt of %d sales and %d payments: %.3f s, poll floor %.3f s, ratio %.2f (target <= 1.2)\n",
                kSales, kPayments, flink, floor, flink / floor);
    return BenchSetup::exitStatus(camel / wire <= 1.2 && flink / floor <= 1.2 ? 0 : 2);
}

// A whole sale as a cashier makes it: 50 items scanned by barcode on the sales screen, three
// payments (card, cash, cash), the sale completed by the sales engine and fiscalised on a
// Datecs printer (its driver in its own thread, a serial port, the printer simulator on a
// pseudo terminal paced at 115,200 baud). The time from the first scan to the printer's
// receipt number on the document, against the wire time of every byte exchanged with the
// printer in that span; best of three sales. On SQLite, debug lines off. Prints the figures;
// not a test. With `--wal` the database file keeps a write-ahead log instead of the rollback
// journal, synchronous FULL as before (one sync a commit instead of several), to weigh it.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "fiscal/drivers/datecs.h"
#include "fiscalline.h"
#include "pos/sales/retail.h"
#include "saleitems.h"
#include "silentengine.h"
#include "sim/datecsprinterdevice.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/payments/documentpayment.h"

#include <QApplication>

#include <cstdio>

#include <sys/resource.h>

namespace {
const int kSaleLines = BenchSetup::sized(50, 5);
constexpr int kSaleBaud = 115200;

/// This thread's processor time so far, in the kernel (`system`) and out of it.
struct ThreadCpu
{
    double user = 0;
    double system = 0;

    static ThreadCpu now()
    {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return { seconds(usage.ru_utime), seconds(usage.ru_stime) };
    }
};

struct SaleRun
{
    bool completed = false;
    int lines = 0;
    double seconds = 0; // first scan to the receipt number
    double scans = 0; // the 50 scans
    ThreadCpu scansCpu; // the processor time the scans took in this thread
    double firstByte = 0, lastByte = 0; // of the exchange with the printer
    double wire = 0;
};

/// One sale on the screen of `core`, timed from the first scan to the receipt number.
SaleRun sellOnce(PosCore &core, Retail &screen, SerialPort &port)
{
    SaleRun run;
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    const auto count = [&](const QByteArray &data) {
        bytes += data.size();
        run.lastByte = timer.nsecsElapsed() / 1e9;
        if (run.firstByte == 0)
            run.firstByte = run.lastByte;
    };
    QObject counter;
    QObject::connect(&port, &Port::sent, &counter, count);
    QObject::connect(&port, &Port::received, &counter, count);
    const ThreadCpu cpuBefore = ThreadCpu::now();
    for (int i = 0; i < kSaleLines; ++i)
        screen.searchItem(saleBarcode(i));
    run.scans = timer.nsecsElapsed() / 1e9;
    const ThreadCpu cpuAfter = ThreadCpu::now();
    run.scansCpu = { cpuAfter.user - cpuBefore.user, cpuAfter.system - cpuBefore.system };
    Document *document = core.document();
    document->setUserId(1);
    run.lines = document->documentItemModel->rowCount();
    const double total = document->total();
    const double card = BenchSetup::sized(100.0, 1.0);
    const double cash = BenchSetup::sized(50.0, 1.0);
    document->documentPaymentModel->add(DocumentDatabase::payment(3, card));
    document->documentPaymentModel->add(DocumentDatabase::payment(1, cash));
    document->documentPaymentModel->add(DocumentDatabase::payment(1, total - card - cash));
    const bool closed = core.completeDocument(document);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.completed = closed && document->fiscalId() > 0;
    run.wire = PtyDevice::wireSeconds(bytes, kSaleBaud);
    // The next sale on a new document, as the screen goes on after a completed one.
    const int closedId = document->id();
    core.openDocumentModel()->newDocument();
    screen.setDocument(core.document());
    core.openDocumentModel()->removeId(closedId);
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSetup::startSilentEngine())
        return 1;
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!EngineDatabase::prepare() || !EngineDatabase::openToday() || !seedSaleItems(kSaleLines, 1000)) {
        std::fprintf(stderr, "no test database\n");
        return 1;
    }
    if (app.arguments().contains(QStringLiteral("--wal"))) {
        QSqlQuery journal(BazaTestDatabase::connection());
        if (!journal.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !journal.next()
            || journal.value(0).toString() != QLatin1String("wal")
            || !journal.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
            std::fprintf(stderr, "no write-ahead log\n");
            return 1;
        }
        std::printf("write-ahead log, synchronous FULL\n");
    }
    DatecsPrinterDevice device;
    if (!device.create()) {
        std::fprintf(stderr, "no pseudo terminal\n");
        return 1;
    }
    device.setPassword("4711");
    auto *fp = new Datecs;
    fp->setObjectName(QStringLiteral("fp"));
    fp->setPassword(QStringLiteral("4711"));
    Fiscalizer::one = fp;
    SerialPort port;
    const bool started = startOnLine(fp, port, device, kSaleBaud);
    int status = 0;
    if (!started) {
        std::fprintf(stderr, "the printer did not start\n");
        status = 1;
    } else {
        device.setBaudRate(kSaleBaud);
        PosCore core;
        Retail screen;
        SaleRun best;
        for (int i = 0; i < BenchSetup::sized(3, 1) && status == 0; ++i) {
            const SaleRun run = sellOnce(core, screen, port);
            if (!run.completed || run.lines != kSaleLines) {
                std::printf("the sale did not complete (%d lines)\n", run.lines);
                status = 1;
            } else if (!best.completed || run.seconds < best.seconds) {
                best = run;
            }
        }
        if (status == 0) {
            const double ratio = best.seconds / best.wire;
            const double exchange = best.lastByte - best.firstByte;
            std::printf("%d-line sale, 3 payments, first scan to receipt number at %d baud: %.3f s against %.3f s "
                        "on the wire, %.2f of it (target <= 1.2)\n"
                        "  scans %.3f s (processor %.3f s, %.3f s of it in the kernel), closing until the first byte to the printer %.3f s, the printer's exchange "
                        "%.3f s (%.2f of the wire), after its last byte %.3f s\n",
                        kSaleLines, kSaleBaud, best.seconds, best.wire, ratio, best.scans,
                        best.scansCpu.user + best.scansCpu.system, best.scansCpu.system,
                        best.firstByte - best.scans, exchange, exchange / best.wire, best.seconds - best.lastByte);
            status = BenchSetup::exitStatus(ratio <= 1.2 ? 0 : 2);
        }
        device.setBaudRate(0);
    }
    Fiscalizer::one = nullptr;
    releaseDriver(fp);
    return status;
}

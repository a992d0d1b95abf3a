// A long day at one till: a given number of sales (default 5,000; `--sales N`), each of five
// items scanned on the sales screen, paid in cash, completed by the sales engine and
// fiscalised on a Datecs printer (its simulator on a pseudo terminal), with the program's
// log handler writing its file and the message windows of a till's main window (the
// "Sistemske poruke" tab and the pop-up of critical lines) open, every level on, as the
// program runs. Prints the median and the 95th percentile of the time per sale of the first
// and the last thousand (or fifth of a shorter run), and resident memory and the heap in
// use at the start, after the first thousand and at the end, on standard error (the log
// handler prints every line on standard output, as the program does); not a test. Exits
// non-zero when a sale does not complete.
#include "core/coremessagehandler.h"
#include "core/job.h"
#include "enginedatabase.h"
#include "fiscal/drivers/datecs.h"
#include "fiscalline.h"
#include "gui/jobform.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "pos/sales/retail.h"
#include "saleitems.h"
#include "sim/datecsprinterdevice.h"
#include "tempworkdir.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/payments/documentpayment.h"

#include <QApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

namespace {
constexpr int kLines = 5;
constexpr int kBaud = 115200;

/// What the program holds on the heap, in kB (freed memory the allocator keeps is not in it).
long heapInUseKb()
{
    return long(mallinfo2().uordblks / 1024);
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * 4;
}

/// The parts of one sale, in milliseconds: the scans, the close with its receipt, and the
/// screen going on with a new document (with what queued meanwhile).
struct SaleTimes
{
    double scans = 0;
    double close = 0;
    double next = 0;
    double cpu = 0; // this thread's processor time for the whole sale
    double total() const { return scans + close + next; }
};

/// This thread's processor time so far, in milliseconds: unlike the wall time, hardly
/// moved by other work on a shared machine.
double threadCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// One sale; false when it did not complete.
bool sellOnce(PosCore &core, Retail &screen, SaleTimes &times)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    for (int i = 0; i < kLines; ++i)
        screen.searchItem(saleBarcode(i));
    times.scans = timer.nsecsElapsed() / 1e6;
    Document *document = core.document();
    document->setUserId(1);
    document->documentPaymentModel->add(DocumentDatabase::payment(1, document->total()));
    const bool closed = core.completeDocument(document) && document->fiscalId() > 0;
    times.close = timer.nsecsElapsed() / 1e6 - times.scans;
    const int closedId = document->id();
    core.openDocumentModel()->newDocument();
    screen.setDocument(core.document());
    core.openDocumentModel()->removeId(closedId);
    // As the event loop between two sales would: what queued meanwhile, and the objects
    // given up with deleteLater (processEvents alone leaves those).
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    times.next = timer.nsecsElapsed() / 1e6 - times.scans - times.close;
    times.cpu = threadCpuMs() - cpuBefore;
    return closed;
}

struct Spread
{
    double median = 0;
    double p95 = 0;
};

Spread spreadOf(QVector<double> times)
{
    if (times.isEmpty())
        return {};
    std::sort(times.begin(), times.end());
    return { times.at(times.size() / 2), times.at(qMin(times.size() - 1, int(times.size() * 0.95))) };
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int sales = 5000;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--sales"));
    if (at >= 0)
        sales = qMax(1, args.value(at + 1).toInt());
    // As the program starts: the job centre opens a window for each job that is still running
    // when it is announced and lets go of those that are done.
    JobCenter::createInstance();
    if (!QCoreApplication::arguments().contains(QStringLiteral("--without-job-windows")))
        JobCenter::setFormFactory(&JobForm::openFor);
    if (!EngineDatabase::startTestProgram()) {
        std::fprintf(stderr, "the shared models did not load\n");
        return 1;
    }
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!EngineDatabase::prepare() || !EngineDatabase::openToday() || !seedSaleItems(kLines, 1000000)) {
        std::fprintf(stderr, "cannot prepare the database\n");
        return 1;
    }
    // The log file goes to a folder of its own, as the program's goes to its working folder.
    TempWorkDir work;
    QDir::setCurrent(work.path());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=true"));
    auto *handler = new MessageHandler;
    Object::registerObject(QStringLiteral("/log"), handler);
    // `--without-windows` leaves the two message windows out, to weigh what they cost.
    std::unique_ptr<MessageLoggerForm> messages;
    std::unique_ptr<MessagePopupForm> popup;
    if (!args.contains(QStringLiteral("--without-windows"))) {
        // A page behind the sales screen, as the tab is while the cashier sells.
        messages = std::make_unique<MessageLoggerForm>();
        messages->resize(800, 600);
        popup = std::make_unique<MessagePopupForm>();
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
    int status = 0;
    if (!startOnLine(fp, port, device, kBaud)) {
        std::fprintf(stderr, "the printer did not start\n");
        status = 1;
    } else {
        PosCore core;
        Retail screen;
        const int window = qMax(1, qMin(1000, sales / 5));
        QVector<double> first, last;
        QVector<SaleTimes> firstParts, lastParts;
        QVector<double> block;
        const long rssStart = residentKb();
        const long heapStart = heapInUseKb();
        // What the first sales fill once (SQLite's page cache, the messages tab up to its
        // paragraphs, the pictures drawn) is left behind by the end of the first window:
        // from there on memory should stay flat.
        long rssWarm = rssStart;
        long heapWarm = heapStart;
        for (int i = 0; i < sales && status == 0; ++i) {
            SaleTimes times;
            // The simulator's record of every command, its printed journal and the bytes it
            // was sent are held by the test's printer, not by the program.
            device.forgetCommands();
            device.setJournal({});
            device.takeReceived();
            if (!sellOnce(core, screen, times)) {
                std::fprintf(stderr, "sale %d did not complete\n", i + 1);
                status = 1;
                break;
            }
            if (i < window) {
                first << times.total();
                firstParts << times;
            }
            if (i == window - 1) {
                rssWarm = residentKb();
                heapWarm = heapInUseKb();
            }
            if (i >= sales - window) {
                last << times.total();
                lastParts << times;
            }
            // Each 500 sales' processor median shows a trend apart from a busy moment.
            block << times.cpu;
            if ((i + 1) % 500 == 0) {
                std::fprintf(stderr, "%d sales, resident %ld kB, heap %ld kB, processor median %.1f ms\n", i + 1,
                             residentKb(), heapInUseKb(), spreadOf(block).median);
                block.clear();
            }
        }
        if (status == 0) {
            const Spread a = spreadOf(first), b = spreadOf(last);
            const long rssEnd = residentKb();
            // What the allocator keeps of freed memory, given back: the rest is held.
            malloc_trim(0);
            std::fprintf(stderr, "%d sales of %d lines: first %d median %.1f ms p95 %.1f ms, last %d median %.1f ms p95 "
                        "%.1f ms (%+.0f %%); resident %ld kB at the start, %ld kB at the end (%+.1f kB a sale), "
                        "%ld kB once the allocator gave back what is free\n",
                        sales, kLines, int(first.size()), a.median, a.p95, int(last.size()), b.median, b.p95,
                        a.median > 0 ? (b.median / a.median - 1) * 100 : 0.0, rssStart, rssEnd,
                        double(rssEnd - rssStart) / sales, residentKb());
            const auto part = [](const QVector<SaleTimes> &all, double SaleTimes::*field) {
                QVector<double> values;
                for (const SaleTimes &t : all)
                    values << t.*field;
                return spreadOf(values).median;
            };
            std::fprintf(stderr, "  windows open at the end: %d\n", int(QApplication::topLevelWidgets().size()));
            const long heapEnd = heapInUseKb();
            const int later = qMax(1, sales - window);
            std::fprintf(stderr, "  heap in use %ld kB at the start, %ld kB after the first %d, %ld kB at the end (%+.2f kB a "
                                 "sale after the first %d)\n",
                         heapStart, heapWarm, window, heapEnd, double(heapEnd - heapWarm) / later, window);
            std::fprintf(stderr, "  resident %ld kB after the first %d, %ld kB at the end (%+.2f kB a sale after them, "
                                 "%+.1f %%)\n",
                         rssWarm, window, rssEnd, double(rssEnd - rssWarm) / later,
                         rssWarm > 0 ? (double(rssEnd) / rssWarm - 1) * 100 : 0.0);
            std::fprintf(stderr, "  medians, first / last: processor %.1f / %.1f ms, scans %.1f / %.1f ms, close %.1f / "
                                 "%.1f ms, next document %.1f / %.1f ms\n",
                         part(firstParts, &SaleTimes::cpu), part(lastParts, &SaleTimes::cpu),
                         part(firstParts, &SaleTimes::scans), part(lastParts, &SaleTimes::scans),
                         part(firstParts, &SaleTimes::close), part(lastParts, &SaleTimes::close),
                         part(firstParts, &SaleTimes::next), part(lastParts, &SaleTimes::next));
        }
    }
    Fiscalizer::one = nullptr;
    releaseDriver(fp);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return status;
}

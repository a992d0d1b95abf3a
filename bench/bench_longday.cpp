// A long day at one till: a given number of sales (default 5,000; `--sales N`), each of five
// items scanned on the sales screen, paid in cash, completed by the sales engine and
// fiscalised on a Datecs printer (its simulator on a pseudo terminal), with the program's
// log handler writing its file and the message windows of a till's main window (the
// "Sistemske poruke" tab and the pop-up of critical lines) open, every level on, as the
// program runs. Prints the median and the 95th percentile of the time per sale of the first
// and the last thousand (or tenth of a shorter run) and resident memory at the start and
// the end, on standard error (the log handler prints every line on standard output, as the
// program does); not a test. Exits non-zero when a sale does not complete.
#include "core/coremessagehandler.h"
#include "enginedatabase.h"
#include "fiscal/drivers/datecs.h"
#include "fiscalline.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "pos/sales/retail.h"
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

namespace {
constexpr int kLines = 5;
constexpr int kBaud = 115200;

QString barcodeOf(int i) { return QStringLiteral("38%1").arg(2000 + i, 11, 10, QLatin1Char('0')); }

/// The day's goods, each with a barcode, an article number on the printer and stock.
bool seedItems()
{
    QSqlDatabase db = BazaTestDatabase::connection();
    QSqlQuery item(db);
    item.prepare(QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, "
                                "fiscal_name, status_id) VALUES (?, 1, 1, ?, ?, 'kom', ?, ?, ?, 1)"));
    QSqlQuery barcode(db);
    barcode.prepare(QStringLiteral("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (?, ?, ?, 1)"));
    QSqlQuery stock(db);
    stock.prepare(QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (?, 1, ?, 1000000)"));
    for (int i = 0; i < kLines; ++i) {
        const int id = 2000 + i;
        const QString name = QStringLiteral("Artikal dana %1").arg(i);
        for (const QVariant &v : { QVariant(id), QVariant(QStringLiteral("D%1").arg(i)), QVariant(name),
                                   QVariant(0.5 + i), QVariant(200 + i), QVariant(name) })
            item.addBindValue(v);
        barcode.addBindValue(id);
        barcode.addBindValue(id);
        barcode.addBindValue(barcodeOf(i));
        stock.addBindValue(id);
        stock.addBindValue(id);
        if (!item.exec() || !barcode.exec() || !stock.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(item.lastError().text() + barcode.lastError().text()
                                                     + stock.lastError().text()));
            return false;
        }
    }
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    ItemStockModel::instance()->load(0);
    return true;
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * 4;
}

/// One sale; its time in milliseconds, or a negative value when it did not complete.
double sellOnce(PosCore &core, Retail &screen)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLines; ++i)
        screen.searchItem(barcodeOf(i));
    Document *document = core.document();
    document->setUserId(1);
    document->documentPaymentModel->add(DocumentDatabase::payment(1, document->total()));
    const bool closed = core.completeDocument(document) && document->fiscalId() > 0;
    // The screen goes on with a new document, and what queued meanwhile is handled.
    const int closedId = document->id();
    core.openDocumentModel()->newDocument();
    screen.setDocument(core.document());
    core.openDocumentModel()->removeId(closedId);
    QCoreApplication::processEvents();
    return closed ? timer.nsecsElapsed() / 1e6 : -1;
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
    if (!EngineDatabase::startTestProgram()) {
        std::fprintf(stderr, "the shared models did not load\n");
        return 1;
    }
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!EngineDatabase::prepare() || !EngineDatabase::openToday() || !seedItems()) {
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
        const int window = qMax(1, qMin(1000, sales / 10));
        QVector<double> first, last;
        const long rssStart = residentKb();
        for (int i = 0; i < sales && status == 0; ++i) {
            const double ms = sellOnce(core, screen);
            if (ms < 0) {
                std::fprintf(stderr, "sale %d did not complete\n", i + 1);
                status = 1;
                break;
            }
            if (i < window)
                first << ms;
            if (i >= sales - window)
                last << ms;
            if ((i + 1) % 500 == 0)
                std::fprintf(stderr, "%d sales, resident %ld kB\n", i + 1, residentKb());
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
        }
    }
    Fiscalizer::one = nullptr;
    releaseDriver(fp);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return status;
}

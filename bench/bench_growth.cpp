// Five years of a shop: the operations that once grew with the whole history or the whole
// catalogue, on a database made as the program makes it (the schema, the shipped pos
// scenario, the updater, the start-up schema steps) and grown to 10,000 documents, then to
// the size asked (default 1,000,000 documents of five lines, about 550 a day, and 100,000
// items, each day with its shift and fiscal period, each sale with its payment and fiscal
// row), on an SQLite file on disk with the program's settings (never a memory file system,
// whatever the tests' KELVORA_TEST_ON_DISK says: a shop's file is on disk) and (when
// scripts/test.sh's server variables are set) on MariaDB. Each row runs the program's own
// path it names: the push job against the fake back office, a sale's close that finds no
// counter for its year, the document browser opening, the stock window until shown, a
// sale saved open and then closed by `Document`. Each is timed at both sizes (median of
// BENCH_RUNS runs, 5 by default, after a warm-up; what a run needs set first is set
// outside the time) and set against its bare statement: the fewest rows of the same
// answer read by one plain statement. The start-up steps on the grown database (the
// indexes and the stock totals made at a first start) are timed once. Prints a table;
// not a test.
//
//   bench_growth [documents [items]]     BENCH_DRIVER=sqlite|mariadb runs one driver
//   BENCH_SMALLEST=1                     2,000 documents and 500 items, one run: does it start
//   BENCH_STEPS=1                        prints the start-up steps' lines
//   BENCH_EXPLAIN=1, BENCH_KEEP=<file>   SQLite: prints the item card's plans, keeps a copy of the file
//   TMPDIR                               where SQLite's file goes (/var/tmp when it is a memory file system)
#include "app/registration.h"
#include "benchsetup.h"
#include "documentdatabase.h"
#include "enginedatabase.h"
#include "growndatabase.h"
#include "net/sync.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemcardmodel.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/opendocumentmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSqlError>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
const bool kSmallest = BenchSetup::smallest();
const int kRuns = kSmallest ? 1 : qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
const qint64 kFirstSize = 10000;
bool setUpFailed = false;
bool runFailed = false;
/// The GUI thread's longest single stretch of work while the stock window was read.
double longestStall = 0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Median ms of `run` after one warm-up; `run` gets the run's number. `before`, when
/// given, sets each run up outside the time.
double timed(const std::function<void(int)> &run, const std::function<void(int)> &before = nullptr)
{
    if (before)
        before(0);
    run(0);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 1; i <= kRuns; ++i) {
        if (before)
            before(i);
        timer.start();
        run(i);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

/// Runs `sql` and reads every row; a failure is reported once and marks the run.
void readAll(const QString &sql)
{
    SqlQuery query(BazaTestDatabase::connection());
    if (!query.exec(sql)) {
        std::printf("    failed: %s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
        runFailed = true;
        return;
    }
    while (query.next()) {
    }
}

struct Operation
{
    const char *name;
    const char *target;
    std::function<void(int)> run;
    std::function<void(int)> bare;
    /// Sets a run of `run` up, untimed.
    std::function<void(int)> before = nullptr;
};

/// Runs `sql` on the manager's connection; a failure marks the run.
void exec(const QString &sql)
{
    if (!BazaTestDatabase::exec(sql))
        runFailed = true;
}

/// A sale of the store as the sales screen makes it: five lines of the grown items, paid
/// in cash, open.
void fillSale(Document &document, const GrownDatabase::Grown &grown)
{
    document.setTypeId(1);
    document.setSupplierId(GrownDatabase::kStore);
    document.setIssueDate(SystemClock::now());
    document.setStatus(QStringLiteral("open"));
    for (int k = 0; k < GrownDatabase::kLinesPerDocument; ++k) {
        DocumentItem *line = DocumentDatabase::line(QStringLiteral("Artikal %1").arg(k), 1, 2);
        line->setItemId(int(grown.firstItem + k));
        line->insert(QStringLiteral("tax_id"), 1);
        document.documentItemModel->add(line);
    }
    document.documentPaymentModel->add(DocumentDatabase::payment(EngineDatabase::kCash, 10));
}

/// Closes the open `document` as the program does: numbered by its series, then saved.
bool closeSale(Document &document)
{
    document.setStatus(QStringLiteral("ok"));
    return document.generateDocumentNumber() && document.dbSave();
}

struct Figure
{
    double time = 0;
    double bare = 0;
};

/// The operations on the grown database; `grown` says where its rows are, `today` its last day.
std::vector<Operation> operations(const GrownDatabase::Grown &grown, const QDate &today, PosSync *sync)
{
    const int year = SystemClock::now().date().year();
    const QDateTime dayStart(today, QTime(0, 0));
    const QDateTime yearStart(QDate(today.year(), 1, 1), QTime(0, 0));
    return {
        { "push: the unsent documents, sent and confirmed", "< 100 ms",
          [sync](int) {
              // The job the push timer runs after a sale: shifts, documents with their lines,
              // payments and fiscal rows, the post and the confirmations.
              sync->pushJob(false);
          },
          [](int) { readAll(QStringLiteral("SELECT id FROM document WHERE remote_id IS NULL")); },
          [grown](int) {
              // The last sales and the last shift not sent yet, as after a day's last sale.
              exec(QStringLiteral("UPDATE document SET remote_id = NULL WHERE id > %1 AND id <= %2")
                       .arg(grown.lastDocument - GrownDatabase::kUnsent)
                       .arg(grown.lastDocument));
              exec(QStringLiteral("UPDATE shift SET remote_version = NULL WHERE id = %1")
                       .arg(grown.firstShift + grown.days - 1));
          } },
        { "engine's start: the open documents", "< 10 ms",
          [](int) {
              OpenDocumentModel open;
              open.load();
          },
          [](int) { readAll(QStringLiteral("SELECT id FROM document WHERE status = 'open'")); } },
        { "a year's first sale on this till: counter row missing", "< 10 ms",
          [grown, year](int) {
              // The year holds its documents; its counter row is gone (a till whose counters
              // were never made, or made on another server): the close starts it from them.
              Document document;
              fillSale(document, grown);
              if (!closeSale(document) || !document.code().startsWith(QStringLiteral("MP2.1.%1.").arg(year)))
                  runFailed = true;
          },
          [year](int) {
              readAll(QStringLiteral("SELECT MAX(number) FROM document WHERE code >= 'MP2.1.%1.' AND code < "
                                     "'MP2.1.%1/'")
                          .arg(year));
          },
          [year](int) { exec(QStringLiteral("DELETE FROM sequence WHERE name LIKE 'document.%.%1'").arg(year)); } },
        { "document browser: open on today's documents", "< 100 ms",
          [](int) {
              // Opened from the menu: no parent, the types listed, today's documents shown.
              auto *browser = new DocumentSearchForm;
              QCoreApplication::processEvents();
              delete browser;
          },
          [](int) { readAll(QStringLiteral("SELECT DISTINCT type FROM document_type")); } },
        { "item card: one day, all items", "< 10 ms",
          [dayStart](int) {
              ItemCardModel card;
              if (!card.load(BazaTestDatabase::connection(), GrownDatabase::kStore, 0, dayStart, dayStart.addDays(1)))
                  runFailed = true;
          },
          [grown](int) {
              readAll(QStringLiteral("SELECT id FROM document_item WHERE document_id > %1 LIMIT 256")
                          .arg(grown.lastDocument - GrownDatabase::kSalesPerDay));
          } },
        { "item card: a best seller's year, first page", "< 200 ms",
          [grown, yearStart](int) {
              ItemCardModel card;
              if (!card.load(BazaTestDatabase::connection(), GrownDatabase::kStore, int(grown.bestSeller), yearStart,
                             yearStart.addYears(1)))
                  runFailed = true;
          },
          [grown](int) {
              readAll(QStringLiteral("SELECT id FROM document_item WHERE item_id = %1 LIMIT 256").arg(grown.bestSeller));
          } },
        { "\"Stanje artikala\": open the window", "< 1000 ms",
          [](int) {
              StoreStockForm form(GrownDatabase::kStore);
              // On MariaDB the rows come from a thread of their own: timed until shown.
              QElapsedTimer step;
              while (form.isLoading()) {
                  step.start();
                  QCoreApplication::processEvents();
                  longestStall = std::max(longestStall, step.nsecsElapsed() / 1e6);
              }
              if (form.findChild<QLabel *>(QStringLiteral("ukupno"))->text() == QLatin1String("0.00  "))
                  runFailed = true;
          },
          [](int) {
              readAll(QStringLiteral("SELECT item_id, quantity FROM store_stock_total WHERE subject_id = %1")
                          .arg(GrownDatabase::kStore));
          } },
        { "a sale saved open, then closed", "flat",
          [grown](int) {
              // The sales screen's two saves of a sale: its lines and payment as it is made,
              // then closed with its number.
              Document document;
              fillSale(document, grown);
              if (!document.dbSave() || !closeSale(document))
                  runFailed = true;
          },
          nullptr },
    };
}

std::vector<Figure> measure(const std::vector<Operation> &ops)
{
    std::vector<Figure> figures;
    for (const Operation &op : ops) {
        Figure figure;
        figure.time = timed(op.run, op.before);
        if (op.bare)
            figure.bare = timed(op.bare);
        figures.push_back(figure);
    }
    return figures;
}

/// Drops the stock totals' triggers, so that growing does not keep the totals line by line;
/// the next start-up steps make them again and set the totals from the documents.
void dropTotalsTriggers()
{
    const QString sql = BazaTestDatabase::isSqlite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'store_stock_total%'")
        : QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = DATABASE() AND "
                         "trigger_name LIKE 'store_stock_total%'");
    for (const QVariantList &row : BazaTestDatabase::rows(sql))
        BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER %1").arg(row.value(0).toString()));
}

/// Makes the program's start-up schema steps run as at a start; ms.
double startUp()
{
    QElapsedTimer timer;
    timer.start();
    Registration::prepareDatabase();
    return timer.nsecsElapsed() / 1e6;
}

void run(TestDatabase::Driver driver, qint64 documents, qint64 items)
{
    const char *driverName = driver == TestDatabase::SQLite ? "SQLite" : "MariaDB";
    TestDatabase database(driver);
    if (!database.isValid()) {
        std::printf("%s: %s\n", driverName, qPrintable(database.unavailableReason()));
        setUpFailed = setUpFailed || driver == TestDatabase::SQLite || TestDatabase::mariaDbConfigured();
        return;
    }
    BazaTestDatabase on(database);
    SystemClock::setFixed(EngineDatabase::now());
    const QDate today = EngineDatabase::now().date();
    const qint64 first = std::min(kFirstSize, documents);
    GrownDatabase::Grown grown;
    QElapsedTimer timer;
    timer.start();
    // The first size ends as many days before today as the rest takes.
    const qint64 laterDays = (documents - first + GrownDatabase::kSalesPerDay - 1) / GrownDatabase::kSalesPerDay;
    // The sales measured are made on the evening of the grown data's last day: after its
    // ids and its dates, as a till's next sale is (a document dated before the day's last
    // ids is another case), and on the first size before the years grown after it.
    SystemClock::setFixed(QDateTime(today.addDays(-laterDays), QTime(20, 0)));
    if (!EngineDatabase::prepare() || !GrownDatabase::grow(first, items, today.addDays(-laterDays), &grown, true)) {
        std::printf("%s: growing the database failed\n", driverName);
        setUpFailed = true;
        return;
    }
    const double firstStart = startUp();
    // The program holds its catalogue loaded: the sales it saves find their items there.
    ItemModel::instance()->loadTable();
    // A shop whose sales go to the back office: the fake one confirms them, keeping the
    // till's numbers.
    BackOfficeServer server;
    if (!server.listen()) {
        std::printf("%s: the back office would not listen\n", driverName);
        setUpFailed = true;
        return;
    }
    server.setKeepsTillNumbers(true);
    PosSync sync;
    sync.setUrl(server.url(QStringLiteral("/sync")));
    Sync::instance()->setToken(QString());
    exec(QStringLiteral("UPDATE document_type SET sync = 1 WHERE id = 1"));
    std::printf("%s\n  %lld documents and %lld items made in %lld ms; the start-up steps took %.0f ms\n", driverName,
                first, items, timer.elapsed(), firstStart);
    std::vector<Figure> small = measure(operations(grown, today.addDays(-laterDays), &sync));
    std::vector<Figure> large = small;
    double secondStart = 0;
    if (documents > first) {
        dropTotalsTriggers();
        // The first size's last day closes its period, as the night's close does.
        exec(QStringLiteral("UPDATE fiscal_closure SET closure = 'Z', closed_at = %1 WHERE closed_at IS NULL")
                 .arg(EngineDatabase::written(QDateTime(today.addDays(-laterDays), QTime(23, 0)))));
        SystemClock::setFixed(QDateTime(today, QTime(20, 0)));
        timer.start();
        GrownDatabase::Grown more = grown;
        if (!GrownDatabase::grow(documents - first, items, today, &more, true)) {
            std::printf("%s: growing the database failed\n", driverName);
            setUpFailed = true;
            return;
        }
        const qint64 grew = timer.elapsed();
        secondStart = startUp();
        ItemModel::instance()->loadTable();
        std::printf("  grown to %lld documents in %lld ms; the start-up steps (stock totals from every document) "
                    "took %.0f ms\n",
                    documents, grew, secondStart);
        grown.lastDocument = more.lastDocument;
        grown.firstShift = more.firstShift;
        grown.firstPeriod = more.firstPeriod;
        grown.days = more.days;
        large = measure(operations(grown, today, &sync));
    }
    if (qEnvironmentVariableIntValue("BENCH_EXPLAIN") && BazaTestDatabase::isSqlite()) {
        const QDateTime day(today, QTime(0, 0));
        const QSqlDatabase db = BazaTestDatabase::connection();
        for (const QString &sql : { ItemCardModel::boundsStatement(db), ItemCardModel::pageStatement(db, false),
                                    ItemCardModel::pageStatement(db, true) }) {
            SqlQuery plan(db);
            plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            const QVariantMap values { { ":minDate", Record::isoDateTime(day) },
                                       { ":maxDate", Record::isoDateTime(day.addDays(1)) },
                                       { ":minDay", day.date().addDays(-1).toString(Qt::ISODate) },
                                       { ":maxDay", day.date().addDays(2).toString(Qt::ISODate) },
                                       { ":afterDocument", grown.firstDocument },
                                       { ":lastDocument", grown.lastDocument },
                                       { ":afterLine", -1 },
                                       { ":home", GrownDatabase::kStore },
                                       { ":item", grown.bestSeller } };
            for (auto v = values.cbegin(); v != values.cend(); ++v)
                if (sql.contains(v.key()))
                    plan.bindValue(v.key(), v.value());
            plan.exec();
            if (!qEnvironmentVariableIsEmpty("BENCH_KEEP"))
                QFile::copy(Baza::dbName, qEnvironmentVariable("BENCH_KEEP"));
            std::printf("  plan:\n");
            while (plan.next())
                std::printf("    %s\n", qPrintable(plan.value(3).toString()));
        }
    }
    std::printf("  the stock window's longest stall of the GUI thread: %.1f ms (construction apart)\n", longestStall);
    int pushed = 0;
    for (int times : server.pushCounts(QStringLiteral("document")))
        pushed += times;
    std::printf("  the back office confirmed %d documents' pushes in %d requests\n", pushed,
                int(server.requests().size()));
    const std::vector<Operation> ops = operations(grown, today, &sync);
    std::printf("  %-46s %10s %10s %8s %10s %8s  %s\n", "operation", "10k ms", "size ms", "size/10k", "bare ms",
                "x bare", "target");
    for (size_t i = 0; i < ops.size(); ++i) {
        const Figure &s = small[i];
        const Figure &l = large[i];
        std::printf("  %-46s %10.2f %10.2f %8.2f %10s %8s  %s\n", ops[i].name, s.time, l.time,
                    s.time > 0 ? l.time / s.time : 0,
                    ops[i].bare ? qPrintable(QString::number(l.bare, 'f', 2)) : "-",
                    ops[i].bare && l.bare > 0 ? qPrintable(QString::number(l.time / l.bare, 'f', 1)) : "-",
                    ops[i].target);
    }
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // The start-up steps' own lines say what a first start on a large database says.
        if (type == QtInfoMsg && qEnvironmentVariableIntValue("BENCH_STEPS"))
            std::printf("    %s\n", qPrintable(message));
        // What went wrong is said: a failed run's figure means nothing.
        if (type == QtCriticalMsg || type == QtFatalMsg || message.startsWith(QLatin1String("test statement failed")))
            std::fprintf(stderr, "    %s\n", qPrintable(message));
    });
    const QStringList args = app.arguments();
    qint64 documents = kSmallest ? 2000 : 1000000;
    qint64 items = kSmallest ? 500 : 100000;
    if (args.size() > 1)
        documents = args.at(1).toLongLong();
    if (args.size() > 2)
        items = args.at(2).toLongLong();
    if (documents < 1 || items < 1) {
        std::printf("usage: bench_growth [documents [items]]\n");
        return 2;
    }
    // On disk, as a shop's file is: the tests' memory file system would time no disk at all.
    qputenv("KELVORA_TEST_ON_DISK", "1");
    if (QStorageInfo(QDir::tempPath()).fileSystemType() == "tmpfs")
        qputenv("TMPDIR", "/var/tmp");
    std::printf("SQLite's file in %s (%s)\n", qPrintable(QDir::tempPath()),
                QStorageInfo(QDir::tempPath()).fileSystemType().constData());
    if (!EngineDatabase::startTestProgram())
        return 1;
    const QByteArray only = qgetenv("BENCH_DRIVER");
    if (only != "mariadb")
        run(TestDatabase::SQLite, documents, items);
    if (only != "sqlite")
        run(TestDatabase::MariaDB, documents, items);
    SyncTables::dropMysqlSchema();
    if (runFailed)
        std::printf("some runs failed\n");
    return setUpFailed || runFailed ? 1 : 0;
}

// Five years of a shop: the operations that once grew with the whole history or the whole
// catalogue, on a database made as the program makes it (the schema, the shipped pos
// scenario, the updater, the start-up schema steps) and grown to 10,000 documents, then to
// the size asked (default 1,000,000 documents of five lines, about 550 a day, and 100,000
// items), on an SQLite file with the program's settings and (when scripts/test.sh's
// server variables are set) on MariaDB. Each operation is timed at both sizes (median of
// BENCH_RUNS runs, 5 by default) and set against its bare statement: the fewest rows of
// the same answer read by one plain statement. The start-up steps on the grown database
// (the indexes and the stock totals made at a first start) are timed once. Prints a table;
// not a test.
//
//   bench_growth [documents [items]]     BENCH_DRIVER=sqlite|mariadb runs one driver
//   BENCH_SMALLEST=1                     2,000 documents and 500 items, one run: does it start
//   BENCH_STEPS=1                        prints the start-up steps' lines
//   BENCH_EXPLAIN=1, BENCH_KEEP=<file>   SQLite: prints the item card's plans, keeps a copy of the file
//   KELVORA_TEST_ON_DISK=1               SQLite's file on disk (TMPDIR) rather than in memory
#include "app/registration.h"
#include "benchsetup.h"
#include "enginedatabase.h"
#include "growndatabase.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemcardmodel.h"
#include "trade/documents/opendocumentmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSqlError>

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

/// Median ms of `run` after one warm-up; `run` gets the run's number.
double timed(const std::function<void(int)> &run)
{
    run(0);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 1; i <= kRuns; ++i) {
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
};

struct Figure
{
    double time = 0;
    double bare = 0;
};

QString written(const QDateTime &moment)
{
    return EngineDatabase::written(moment);
}

/// The operations on the grown database; `grown` says where its rows are, `today` its last day.
std::vector<Operation> operations(const GrownDatabase::Grown &grown, const QDate &today)
{
    const QDateTime dayStart(today, QTime(0, 0));
    const QDateTime yearStart(QDate(today.year(), 1, 1), QTime(0, 0));
    return {
        { "push: the unsent documents", "< 5 ms",
          [](int) {
              // The push's statement as it runs after every sale.
              readAll(QStringLiteral("select document.* from document INNER JOIN document_type ON document.type_id = "
                                     "document_type.id where status = 'ok' and document_type.sync != 0  AND status = "
                                     "'ok' and remote_id IS NULL"));
          },
          [](int) { readAll(QStringLiteral("SELECT id FROM document WHERE remote_id IS NULL")); } },
        { "engine's start: the open documents", "< 10 ms",
          [](int) {
              OpenDocumentModel open;
              open.load();
          },
          [](int) { readAll(QStringLiteral("SELECT id FROM document WHERE status = 'open'")); } },
        { "a new year's counter: close one sale", "< 10 ms",
          [](int) {
              // Each run numbers the first document of another year.
              static int year = 2040;
              // The save dates the document now: the clock is set in the new year.
              SystemClock::setFixed(QDateTime(QDate(++year, 1, 1), QTime(9, 0)));
              Document document;
              document.setTypeId(1);
              document.setSupplierId(GrownDatabase::kStore);
              document.setIssueDate(SystemClock::now());
              document.setStatus(QStringLiteral("ok"));
              if (!document.generateDocumentNumber() || !document.dbSave() || !document.code().contains(
                      QStringLiteral(".%1.").arg(year)))
                  runFailed = true;
              SystemClock::setFixed(EngineDatabase::now());
          },
          [](int run) {
              readAll(QStringLiteral("SELECT MAX(number) FROM document WHERE issue_date >= '%1' AND issue_date < '%2'")
                          .arg(QStringLiteral("%1-01-01").arg(2080 + run), QStringLiteral("%1-01-01").arg(2081 + run)));
          } },
        { "document browser: the types", "< 10 ms",
          [](int) { readAll(QStringLiteral("SELECT DISTINCT type FROM document")); },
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
        { "a sale's rows: written open, then closed", "flat",
          [](int) {
              // Dated after every period measured, so that the rows it adds stay out of them.
              QSqlDatabase db = BazaTestDatabase::connection();
              db.transaction();
              SqlQuery document(db);
              bool ok = document.exec(QStringLiteral("INSERT INTO document (type, type_id, issue_date, status, "
                                                     "supplier_id) VALUES ('racun', 1, %1, 'open', %2)")
                                          .arg(written(QDateTime(QDate(2099, 1, 1), QTime(18, 0))))
                                          .arg(GrownDatabase::kStore));
              const qint64 id = document.lastInsertId().toLongLong();
              for (int k = 0; k < GrownDatabase::kLinesPerDocument && ok; ++k)
                  ok = BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, "
                                                             "quantity, price, total, tax_id) VALUES (%1, %2, 1, 2, "
                                                             "2, 1)")
                                                  .arg(id)
                                                  .arg(k + 1));
              ok = ok && BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok' WHERE id = %1").arg(id));
              ok = ok && db.commit();
              runFailed = runFailed || !ok;
          },
          nullptr },
    };
}

std::vector<Figure> measure(const std::vector<Operation> &ops)
{
    std::vector<Figure> figures;
    for (const Operation &op : ops) {
        Figure figure;
        figure.time = timed(op.run);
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
    const QDate today = EngineDatabase::now().date();
    const qint64 first = std::min(kFirstSize, documents);
    GrownDatabase::Grown grown;
    QElapsedTimer timer;
    timer.start();
    // The first size ends as many days before today as the rest takes.
    const qint64 laterDays = (documents - first + GrownDatabase::kSalesPerDay - 1) / GrownDatabase::kSalesPerDay;
    if (!EngineDatabase::prepare() || !GrownDatabase::grow(first, items, today.addDays(-laterDays), &grown)) {
        std::printf("%s: growing the database failed\n", driverName);
        setUpFailed = true;
        return;
    }
    const double firstStart = startUp();
    std::printf("%s\n  %lld documents and %lld items made in %lld ms; the start-up steps took %.0f ms\n", driverName,
                first, items, timer.elapsed(), firstStart);
    std::vector<Figure> small = measure(operations(grown, today.addDays(-laterDays)));
    std::vector<Figure> large = small;
    double secondStart = 0;
    if (documents > first) {
        dropTotalsTriggers();
        timer.start();
        GrownDatabase::Grown more = grown;
        if (!GrownDatabase::grow(documents - first, items, today, &more)) {
            std::printf("%s: growing the database failed\n", driverName);
            setUpFailed = true;
            return;
        }
        const qint64 grew = timer.elapsed();
        secondStart = startUp();
        std::printf("  grown to %lld documents in %lld ms; the start-up steps (stock totals from every document) "
                    "took %.0f ms\n",
                    documents, grew, secondStart);
        grown.lastDocument = more.lastDocument;
        large = measure(operations(grown, today));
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
    const std::vector<Operation> ops = operations(grown, today);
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

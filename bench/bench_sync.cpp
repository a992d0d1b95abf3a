// What the first clone of a catalogue costs: 100,000 items and 100,000 barcodes served by
// the fake back-office server, cloned by `PosSync` into an empty catalogue (the exchange
// and the writes on the thread pool, the comparison and the rows shown on the GUI thread in
// slices), against the floor: the same bytes fetched with a bare QNetworkAccessManager,
// parsed, and inserted with one prepared statement per table in one transaction. SQLite on
// disk (the folder in BENCH_DIR, else the current one) with the program's own settings, as
// its connections open the file: nothing here turns syncing off. Also prints the GUI
// thread's longest stall while the clone runs (the gap between two ticks of a 1 ms timer)
// and the thread's processor time within it, then clones the same rows once more over the
// cloned catalogue, with its stall. Debug lines are off, as a program logging at info level
// runs. BENCH_ROWS sets another row count, BENCH_SMALLEST=1 clones 500 of each to see that
// the benchmark starts. Exits non-zero when its set-up fails or the clone does not bring
// every row. Not a test.
#include "enginedatabase.h"
#include "net/sync.h"
#include "pos/sync/possync.h"
#include "silentengine.h"
#include "sim/backofficeserver.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
int kRows = 100000;

QJsonArray itemRows()
{
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(QJsonObject { { "id", 100 + i }, { "type_id", 1 }, { "tax_id", 1 },
                                  { "code", QStringLiteral("A%1").arg(i) }, { "name", QStringLiteral("Artikal %1").arg(i) },
                                  { "measure", "kom" }, { "price", 1.5 + i % 100 }, { "fiscal_id", 1000 + i },
                                  { "fiscal_name", QStringLiteral("Artikal %1").arg(i) } });
    return rows;
}

QJsonArray barcodeRows()
{
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(QJsonObject { { "id", 1 + i }, { "item_id", 100 + i }, { "barcode", QStringLiteral("389%1").arg(i, 10, 10, QLatin1Char('0')) } });
    return rows;
}

/// Both sides start from the seeded tables: no item of the clone and no barcode.
bool resetTables()
{
    if (!BazaTestDatabase::exec(QStringLiteral("DELETE FROM item WHERE id >= 100"))
        || !BazaTestDatabase::exec(QStringLiteral("DELETE FROM item_barcode")))
        return false;
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    return true;
}

/// Inserts `rows` into `table` with one prepared statement, the columns of the first row.
bool insertAll(QSqlDatabase &db, const QString &table, const QJsonArray &rows)
{
    const QStringList columns = rows.first().toObject().keys();
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')),
                                 QStringList(QVector<QString>(columns.size(), QStringLiteral("?")).toList()).join(QLatin1Char(',')))))
        return false;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        for (int i = 0; i < columns.size(); ++i)
            insert.bindValue(i, row.value(columns.at(i)).toVariant());
        if (!insert.exec())
            return false;
    }
    return true;
}

/// The floor: the bytes of the same clone fetched, parsed and inserted in one transaction;
/// negative when a statement failed.
double bareClone(const QString &url, const QJsonObject &request)
{
    QElapsedTimer timer;
    timer.start();
    QNetworkAccessManager manager;
    QNetworkRequest post{QUrl(url)};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager.post(post, QJsonDocument(request).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    QSqlDatabase db = BazaTestDatabase::connection();
    if (!db.transaction() || !insertAll(db, QStringLiteral("item"), answer.value(QStringLiteral("item")).toArray())
        || !insertAll(db, QStringLiteral("item_barcode"), answer.value(QStringLiteral("item_barcode")).toArray())
        || !db.commit())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

/// The database file with its log and index beside it.
bool removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        if (QFile::exists(path + QLatin1String(suffix)) && !QFile::remove(path + QLatin1String(suffix)))
            return false;
    return true;
}

/// The prepared database moved to a file on disk, where the clone is measured.
bool moveToDisk(const QString &folder)
{
    const QString target = QDir(folder).absoluteFilePath(QStringLiteral("bench_sync.db"));
    // Closing the last connection writes the whole database into its one file.
    BazaTestDatabase::forgetMainConnection();
    if (!removeDatabaseFiles(target) || !QFile::copy(Baza::dbName, target))
        return false;
    Baza::dbName = target;
    return BazaTestDatabase::connection().isOpen();
}

int rowsOnDisk()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM item WHERE id >= 100) + "
                                                 "(SELECT COUNT(*) FROM item_barcode)"))
        .value(0)
        .value(0)
        .toInt();
}

/// The processor time the calling thread has used, in ns.
qint64 threadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The GUI thread's longest stall: the longest gap between two ticks of a 1 ms timer, and
/// how much of it the thread spent on the processor (the rest it waited, or the machine
/// gave the processor to others).
struct Stall
{
    double wall = 0;
    double cpu = 0;
};

/// Runs one clone through `sync` and answers its time in ms, with the GUI thread's longest
/// stall meanwhile.
double timedClone(PosSync &sync, Stall *stall)
{
    QElapsedTimer stallClock;
    qint64 lastTick = 0;
    qint64 lastCpu = threadCpu();
    qint64 longest = 0;
    qint64 longestCpu = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = stallClock.nsecsElapsed();
        const qint64 cpu = threadCpu();
        if (now - lastTick > longest) {
            longest = now - lastTick;
            longestCpu = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
    });
    QElapsedTimer timer;
    timer.start();
    stallClock.start();
    ticker.start();
    sync.pull();
    while (!sync.backgroundFuture().isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    ticker.stop();
    stall->wall = longest / 1e6;
    stall->cpu = longestCpu / 1e6;
    return elapsed;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSetup::startSilentEngine())
        return 1;
    if (qEnvironmentVariableIsSet("BENCH_ROWS"))
        kRows = qEnvironmentVariableIntValue("BENCH_ROWS");
    if (qEnvironmentVariableIntValue("BENCH_SMALLEST") != 0)
        kRows = 500;
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!db.isValid() || !EngineDatabase::prepare()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(db.unavailableReason()));
        return 1;
    }
    const QString folder = qEnvironmentVariableIsSet("BENCH_DIR") ? qEnvironmentVariable("BENCH_DIR") : QDir::currentPath();
    if (!moveToDisk(folder)) {
        std::fprintf(stderr, "the database could not be moved to %s\n", qPrintable(folder));
        return 1;
    }
    const QString mode = BazaTestDatabase::rows(QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString();
    const QString synchronous = BazaTestDatabase::rows(QStringLiteral("PRAGMA synchronous")).value(0).value(0).toString();
    BackOfficeServer server;
    if (!server.listen())
        return 1;
    const QJsonArray items = itemRows();
    const QJsonArray barcodes = barcodeRows();
    server.setTable(QStringLiteral("item"), items);
    server.setTable(QStringLiteral("item_barcode"), barcodes);
    const QString url = server.url(QStringLiteral("/sync?id=3"));

    PosSync sync;
    sync.setUrl(url);
    Sync::instance()->setToken(QString());
    QJsonObject request = sync.jsonObjectInit();
    request.insert(QStringLiteral("command"), QStringLiteral("clone"));

    if (!resetTables())
        return 1;
    const double bare = bareClone(url, request);
    const int bareRows = rowsOnDisk();
    if (bare < 0 || bareRows != 2 * kRows) {
        std::fprintf(stderr, "the floor's insert failed (%d rows)\n", bareRows);
        return 1;
    }

    if (!resetTables())
        return 1;
    Baza::setDialogRunner([](QDialog *) { return 0; });
    Stall stall;
    const double cloned = timedClone(sync, &stall);
    const int clonedRows = rowsOnDisk();
    std::printf("SQLite on disk (journal_mode %s, synchronous %s), %d items and %d barcodes into an empty catalogue: "
                "floor (fetch, parse, one-transaction insert) %.0f ms, PosSync clone %.0f ms (%d rows), ratio %.2f; "
                "GUI thread's longest stall during the clone %.0f ms (%.0f ms of it on the processor)\n",
                qPrintable(mode), qPrintable(synchronous), kRows, kRows, bare, cloned, clonedRows, cloned / bare,
                stall.wall, stall.cpu);
    // The same clone again: every row is held and unchanged, so nothing is written and every
    // held record gives its row to the received one.
    Stall againStall;
    const double again = timedClone(sync, &againStall);
    std::printf("the same clone again over the cloned catalogue: %.0f ms (%d rows); GUI thread's longest stall %.0f ms "
                "(%.0f ms on the processor)\n",
                again, rowsOnDisk(), againStall.wall, againStall.cpu);
    removeDatabaseFiles(Baza::dbName);
    return clonedRows == 2 * kRows ? 0 : 1;
}

// What the synchroniser costs for a full clone: 100,000 items and 100,000 barcodes served
// by the fake back-office server, cloned by `PosSync` on the thread pool (the exchange
// there, the merge handed to the GUI thread), against the same bytes fetched with a bare
// QNetworkAccessManager, parsed and merged into the same models directly. On SQLite, the
// tables emptied before each side. Also prints the GUI thread's longest stall while the
// clone runs (the gap between two ticks of a 1 ms timer). Debug lines are off, as a
// program logging at info level runs; SQLite does not sync each row to disk (both sides
// write row by row). BENCH_ROWS sets another row count; BENCH_ONE_PIECE=1 merges each table
// in one piece on the GUI thread instead of in slices, for comparison. Prints the figures;
// not a test.
#include "enginedatabase.h"
#include "net/sync.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstdio>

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

/// Both sides start from the seeded tables.
bool resetTables()
{
    if (!BazaTestDatabase::exec(QStringLiteral("DELETE FROM item WHERE id >= 100"))
        || !BazaTestDatabase::exec(QStringLiteral("DELETE FROM item_barcode")))
        return false;
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    return true;
}

/// The floor: the bytes of the same clone, fetched, parsed and merged with nothing between.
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
    ItemModel::instance()->loadJson(answer.value(QStringLiteral("item")).toArray(), true);
    ItemBarcodeModel::instance()->update(answer.value(QStringLiteral("item_barcode")).toArray(), true);
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    if (!EngineDatabase::startTestProgram()) {
        std::fprintf(stderr, "the shared models did not load\n");
        return 1;
    }
    if (qEnvironmentVariableIsSet("BENCH_ROWS"))
        kRows = qEnvironmentVariableIntValue("BENCH_ROWS");
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!db.isValid() || !EngineDatabase::prepare()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(db.unavailableReason()));
        return 1;
    }
    // Both sides write row by row without a transaction: with a sync to disk per row the
    // disk, not the code, would be measured.
    if (!BazaTestDatabase::exec(QStringLiteral("PRAGMA synchronous = OFF"))
        || !BazaTestDatabase::exec(QStringLiteral("PRAGMA journal_mode = MEMORY")))
        return 1;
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
    const int bareRows = ItemModel::instance()->rowCount() + ItemBarcodeModel::instance()->rowCount();

    if (!resetTables())
        return 1;
    const bool onePiece = qEnvironmentVariableIntValue("BENCH_ONE_PIECE") == 1;
    if (onePiece) {
        ItemModel::instance()->mergeSliceRows = 0;
        ItemBarcodeModel::instance()->mergeSliceRows = 0;
    }
    Baza::setDialogRunner([](QDialog *) { return 0; });
    QElapsedTimer stallClock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = stallClock.nsecsElapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });
    QElapsedTimer timer;
    timer.start();
    stallClock.start();
    ticker.start();
    sync.pull();
    while (!sync.backgroundFuture().isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double cloned = timer.nsecsElapsed() / 1e6;
    ticker.stop();
    const int clonedRows = ItemModel::instance()->rowCount() + ItemBarcodeModel::instance()->rowCount();

    std::printf("SQLite, %d items and %d barcodes: bare fetch+parse+merge %.0f ms (%d rows), PosSync clone %.0f ms "
                "(%d rows, merged %s), ratio %.2f; GUI thread's longest stall during the clone %.0f ms\n",
                kRows, kRows, bare, bareRows, cloned, clonedRows, onePiece ? "in one piece" : "in slices", cloned / bare,
                longestStall / 1e6);
    return bareRows == clonedRows ? 0 : 1;
}

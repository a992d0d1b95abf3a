// The stock totals' start-up step on a database with years of documents: another till
// closes sales through the engine while the fill runs, each at once, and the totals come
// out as the documents sum; tills starting the step at once make the totals once; a fill
// stopped between its slices does not count, and the next start finishes it exactly; the
// triggers' definitions wait for an open transaction only briefly.
#include "enginedatabase.h"
#include "growndatabase.h"
#include "pos/backoffice/storestocktotals.h"
#include "sim/fakefiscalizer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
bool exec(const QString &sql)
{
    return BazaTestDatabase::exec(sql);
}

/// The rows of `sql` (store, item, quantity, lines) as "store|item|quantity|lines".
QStringList totalsOf(const QString &sql)
{
    QStringList totals;
    for (const QVariantList &row : BazaTestDatabase::rows(sql))
        totals << QStringLiteral("%1|%2|%3|%4")
                      .arg(row.value(0).toInt())
                      .arg(row.value(1).toInt())
                      .arg(row.value(2).toDouble(), 0, 'f', 3)
                      .arg(row.value(3).toInt());
    return totals;
}

/// The totals the table holds, but those left at nothing.
QStringList heldTotals()
{
    return totalsOf(QStringLiteral("SELECT subject_id, item_id, quantity, line_count FROM store_stock_total WHERE "
                                   "line_count <> 0 OR quantity <> 0 ORDER BY subject_id, item_id"));
}

/// The same summed from every line of every closed document: in for its customer, out for
/// its supplier.
QStringList summedTotals()
{
    return totalsOf(QStringLiteral(
        "SELECT s, i, SUM(q), COUNT(*) FROM (SELECT d.customer_id AS s, di.item_id AS i, di.quantity AS q FROM "
        "document d INNER JOIN document_item di ON di.document_id = d.id WHERE d.status = 'ok' AND d.customer_id IS "
        "NOT NULL AND di.item_id IS NOT NULL UNION ALL SELECT d.supplier_id, di.item_id, -di.quantity FROM document d "
        "INNER JOIN document_item di ON di.document_id = d.id WHERE d.status = 'ok' AND d.supplier_id IS NOT NULL AND "
        "di.item_id IS NOT NULL) t GROUP BY s, i ORDER BY s, i"));
}

/// Where the two differ, for a failure's message.
QString difference(const QStringList &held, const QStringList &summed)
{
    QStringList lines;
    for (const QString &total : held)
        if (!summed.contains(total))
            lines << QStringLiteral("held   ") + total;
    for (const QString &total : summed)
        if (!held.contains(total))
            lines << QStringLiteral("summed ") + total;
    return QStringLiteral("%1 held, %2 summed\n").arg(held.size()).arg(summed.size())
        + QStringList(lines.mid(0, 20)).join(QLatin1Char('\n'));
}

bool present()
{
    bool known = false;
    QString error;
    return StoreStockTotals::present(BazaTestDatabase::connection(), &known, &error) && known;
}

/// The till that sells: the engine selling from the installation's store, with a
/// fiscaliser that numbers every receipt.
struct Till
{
    Till()
    {
        Fiscalizer::one = &fiscalizer;
        EngineDatabase::configure(core);
    }
    ~Till() { Fiscalizer::one = nullptr; }
    FakeFiscalizer fiscalizer;
    PosCore core;
};

/// Waits up to `ms` for `done`, which another thread sets under `mutex` and tells `changed`.
bool waitFor(std::mutex &mutex, std::condition_variable &changed, const std::function<bool()> &done, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), done);
}
} // namespace

/// The steps' and the engine's lines of one test, kept out of the output.
struct QuietLog : LogCapture
{
    QuietLog() { setQuiet(qEnvironmentVariableIsEmpty("KELVORA_TEST_VERBOSE")); }
};

/// The one row of a test of tills sharing a server: the engine's database on MariaDB.
void onTheServer()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::newRow("mariadb") << TestDatabase::MariaDB;
}

class TestStoreStockTotals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanup() { StoreStockTotals::setSliceHook(nullptr); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // The first start after the update on a database of a few years: while it fills the
    // totals on its connection, another till closes one sale after another through the
    // engine, each within a second, some of them after the fill's snapshot; at the end the
    // totals are what the documents sum to, those sales' lines included.
    void salesCloseThroughoutTheFill_data() { onTheServer(); }
    void salesCloseThroughoutTheFill()
    {
        ENGINE_DATABASE();
        QuietLog quiet;
        QVERIFY(EngineDatabase::openToday());
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(100000, 2000, EngineDatabase::now().date().addDays(-1), &grown));
        Till till;
        // The other till has been selling before this one starts.
        auto before = EngineDatabase::openSale();
        QVERIFY(before && till.core.completeDocument(before.get()));

        std::mutex mutex;
        std::condition_variable changed;
        bool snapshotTaken = false;
        int closedAfterSnapshot = 0;
        // The fill waits after its snapshot until sales have been closed on top of it.
        StoreStockTotals::setSliceHook([&](int slice) {
            if (slice == 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    snapshotTaken = true;
                }
                waitFor(
                    mutex, changed, [&] { return closedAfterSnapshot >= 3; }, 30000);
            }
            return true;
        });
        std::atomic<bool> filling { true };
        SchemaSteps::Outcome outcome;
        std::thread first([&] {
            {
                QSqlDatabase connection = BazaTestDatabase::tillConnection(QStringLiteral("first start"));
                outcome = StoreStockTotals::ensure(connection);
            }
            QSqlDatabase::removeDatabase(QStringLiteral("first start"));
            filling = false;
        });

        int sales = 0;
        qint64 longest = 0;
        QStringList refused;
        while (filling) {
            QElapsedTimer timer;
            timer.start();
            auto sale = EngineDatabase::openSale();
            const bool closed = sale && till.core.completeDocument(sale.get());
            longest = qMax(longest, timer.elapsed());
            if (!closed)
                refused << QString::number(sales);
            ++sales;
            std::lock_guard<std::mutex> lock(mutex);
            if (snapshotTaken)
                ++closedAfterSnapshot;
            changed.notify_all();
        }
        first.join();

        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.changed.startsWith(QStringLiteral("zalihe po magacinima izracunate iz dokumenata")));
        QCOMPARE(refused, QStringList());
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("%1 sales, the longest %2 ms").arg(sales).arg(longest)));
        QVERIFY2(closedAfterSnapshot >= 3, qPrintable(QString::number(closedAfterSnapshot)));
        QVERIFY(present());
        const QStringList held = heldTotals();
        const QStringList summed = summedTotals();
        QVERIFY2(held == summed, qPrintable(difference(held, summed)));
        // The sales' own lines are among them: the store gave out two coffees and a water each.
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT quantity FROM store_stock_total WHERE subject_id = %1 "
                                                      "AND item_id = 1")
                                           .arg(EngineDatabase::kStoreId))
                     .toDouble(),
                 -2.0 * (sales + 1));
    }

    // Tills starting at the same moment: one fills the totals, the others wait for it and
    // find them made; the totals are the documents' sums, not twice their difference.
    void tillsStartingAtOnce_data() { onTheServer(); }
    void tillsStartingAtOnce()
    {
        ENGINE_DATABASE();
        QuietLog quiet;
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(2000, 700, EngineDatabase::now().date(), &grown));
        // Each fill waits after its snapshot for the others' (as long as they would take).
        constexpr int kTills = 3;
        std::mutex mutex;
        std::condition_variable changed;
        int snapshots = 0;
        StoreStockTotals::setSliceHook([&](int slice) {
            if (slice == 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++snapshots;
                }
                changed.notify_all();
                waitFor(
                    mutex, changed, [&] { return snapshots == kTills; }, 2000);
            }
            return true;
        });
        SchemaSteps::Outcome outcomes[kTills];
        QVERIFY(BazaTestDatabase::onTillsAtOnce(kTills, [&](int till, QSqlDatabase &connection) {
            outcomes[till] = StoreStockTotals::ensure(connection);
        }));
        int made = 0;
        for (const SchemaSteps::Outcome &outcome : outcomes) {
            QCOMPARE(outcome.error, QString());
            made += outcome.changed.isEmpty() ? 0 : 1;
        }
        QCOMPARE(made, 1);
        QVERIFY(present());
        const QStringList held = heldTotals();
        const QStringList summed = summedTotals();
        QVERIFY(held.size() > 400);
        QVERIFY2(held == summed, qPrintable(difference(held, summed)));
    }

    // The fill stops between two slices, as a program ended there: the totals do not count
    // as made (the stock window sums the documents), documents change meanwhile, and the
    // next start finds the triggers without the mark and brings the totals to the
    // documents' sums. Documents closed, edited and deleted after a fill's snapshot are
    // counted once.
    void stoppedFillIsFinishedAtTheNextStart_data() { TestDatabase::addDriverRows(); }
    void stoppedFillIsFinishedAtTheNextStart()
    {
        ENGINE_DATABASE();
        QuietLog quiet;
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(1500, 900, EngineDatabase::now().date(), &grown));
        const qint64 item = grown.firstItem;
        const qint64 last = grown.lastDocument;
        // What another till does between the slices: a delivery of a new item and a sale
        // closed, a line changed, a document deleted and one marked deleted.
        int round = 0;
        const auto othersWrite = [&] {
            ++round;
            const qint64 id = last + 10 * round;
            return exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, customer_id) "
                                       "VALUES (%1, 'prijem', 1, %2, 'ok', %3)")
                            .arg(id)
                            .arg(EngineDatabase::written(EngineDatabase::now()))
                            .arg(GrownDatabase::kStore))
                && exec(QStringLiteral("INSERT INTO item (id, type_id, name, price) VALUES (%1, 1, 'Novi %1', 1)")
                            .arg(item + 900 + round))
                && exec(
                       QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, total) VALUES "
                                      "(%1, %2, 40.5, 1, 40.5), (%1, 1, 7, 1, 7)")
                           .arg(id)
                           .arg(item + 900 + round))
                && exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, supplier_id) "
                                       "VALUES (%1, 'racun', 1, %2, 'open', %3)")
                            .arg(id + 1)
                            .arg(EngineDatabase::written(EngineDatabase::now()))
                            .arg(GrownDatabase::kStore))
                && exec(
                       QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, total) VALUES "
                                      "(%1, %2, 3, 1, 3)")
                           .arg(id + 1)
                           .arg(item))
                && exec(QStringLiteral("UPDATE document SET status = 'ok' WHERE id = %1").arg(id + 1))
                && exec(QStringLiteral("UPDATE document_item SET quantity = quantity + 2 WHERE document_id = %1")
                            .arg(last - round))
                && exec(QStringLiteral("DELETE FROM document_item WHERE document_id = %1").arg(last - 100 - round))
                && exec(QStringLiteral("DELETE FROM document WHERE id = %1").arg(last - 100 - round))
                && exec(QStringLiteral("UPDATE document SET status = 'deleted' WHERE id = %1").arg(last - 200 - round));
        };
        bool wrote = true;
        StoreStockTotals::setSliceHook([&](int slice) {
            if (slice == 0)
                wrote = othersWrite() && wrote;
            return slice < 2;
        });
        const SchemaSteps::Outcome stopped = StoreStockTotals::ensure(BazaTestDatabase::connection());
        QVERIFY(wrote);
        QVERIFY(!stopped.error.isEmpty());
        QVERIFY(!present());
        // Two slices are written, the rest are not.
        QVERIFY(!heldTotals().isEmpty());
        QVERIFY(heldTotals() != summedTotals());
        QVERIFY(othersWrite());

        StoreStockTotals::setSliceHook([&](int slice) {
            if (slice == 1)
                wrote = othersWrite() && wrote;
            return true;
        });
        const SchemaSteps::Outcome finished = StoreStockTotals::ensure(BazaTestDatabase::connection());
        QVERIFY(wrote);
        QCOMPARE(finished.error, QString());
        QVERIFY(!finished.changed.isEmpty());
        QVERIFY(present());
        const QStringList held = heldTotals();
        const QStringList summed = summedTotals();
        QVERIFY2(held == summed, qPrintable(difference(held, summed)));
        QVERIFY(held.size() > 900);

        // Made: the next start finds everything in place and changes nothing.
        StoreStockTotals::setSliceHook(nullptr);
        QCOMPARE(StoreStockTotals::ensure(BazaTestDatabase::connection()).changed, QString());
        QCOMPARE(heldTotals(), held);
    }

    // Another program keeps a transaction open over the documents: the triggers' definitions
    // wait for it only briefly, the step fails without filling anything or counting as made,
    // and the next start makes the totals.
    void definitionsWaitBrieflyForAnOpenTransaction_data() { onTheServer(); }
    void definitionsWaitBrieflyForAnOpenTransaction()
    {
        ENGINE_DATABASE();
        QuietLog quiet;
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(200, 50, EngineDatabase::now().date(), &grown));
        SchemaSteps::Outcome refused;
        qint64 waited = 0;
        QVariantList sessionWait;
        QThread *start = QThread::create([&] {
            {
                QSqlDatabase connection = BazaTestDatabase::tillConnection(QStringLiteral("start"));
                QElapsedTimer timer;
                timer.start();
                refused = StoreStockTotals::ensure(connection);
                waited = timer.elapsed();
                QSqlQuery wait(connection);
                if (wait.exec(QStringLiteral("SELECT @@SESSION.lock_wait_timeout, @@GLOBAL.lock_wait_timeout"))
                    && wait.next())
                    sessionWait = { wait.value(0), wait.value(1) };
            }
            QSqlDatabase::removeDatabase(QStringLiteral("start"));
        });
        {
            QSqlDatabase reader = TestDatabase::adminConnection(QStringLiteral("reader"));
            QSqlQuery report(reader);
            QVERIFY(report.exec(QStringLiteral("USE `%1`").arg(db.name()))
                    && report.exec(QStringLiteral("START TRANSACTION"))
                    && report.exec(QStringLiteral("SELECT COUNT(*) FROM document_item di INNER JOIN document d ON "
                                                  "d.id = di.document_id"))
                    && report.next());
            start->start();
            // Were the definitions to wait as long as the server lets them, the report ends in 20 s.
            start->wait(20000);
            report.exec(QStringLiteral("COMMIT"));
            QVERIFY(start->wait(60000));
            delete start;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
        QVERIFY(refused.error.contains(QStringLiteral("pokusace se pri sljedecem pokretanju")));
        QVERIFY(!present());
        QCOMPARE(heldTotals(), QStringList());
        // The session's own wait is as it was.
        QCOMPARE(sessionWait.size(), 2);
        QCOMPARE(sessionWait.value(0).toLongLong(), sessionWait.value(1).toLongLong());

        const SchemaSteps::Outcome made = StoreStockTotals::ensure(BazaTestDatabase::connection());
        QCOMPARE(made.error, QString());
        QVERIFY(present());
        QCOMPARE(heldTotals(), summedTotals());
    }
};

QTEST_MAIN(TestStoreStockTotals)
#include "tst_storestocktotals.moc"

// Closing sales on a shared MariaDB server: a lock held by another till (the close waits,
// is rolled back whole and retried, or refused), the till's session killed before each
// statement of a close and after its commit, a commit whose answer is lost (the sale stored
// closed, matched in the printer's journal before it prints; or not stored, saved as new),
// and two tills selling from the same stock on the same period at once, each pushing to
// the back office.
#include "datecsreceipts.h"
#include "db/sqlwrite.h"
#include "enginedatabase.h"
#include "net/sync.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "sim/fakefiscalizer.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/opendocumentmodel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {
QVariantList firstRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

/// The till's session (the engine's connection), read without running the statement hook.
qint64 tillSession()
{
    QSqlQuery query(BazaTestDatabase::connection());
    return query.exec(QStringLiteral("SELECT CONNECTION_ID()")) && query.next() ? query.value(0).toLongLong() : -1;
}

/// Ends session `session` from an administrator's connection and waits until the server has
/// ended it: KILL only marks the session.
bool killSession(qint64 session)
{
    QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("killer"));
    if (!QSqlQuery(admin).exec(QStringLiteral("KILL %1").arg(session)))
        return false;
    for (int i = 0; i < 500; ++i) {
        QSqlQuery alive(admin);
        alive.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?"));
        alive.addBindValue(session);
        if (alive.exec() && alive.next() && alive.value(0).toInt() == 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

/// A statement hook that loses the answer to the next commit with the till's session: the
/// server has stored the transaction (`committed`) or never got the commit.
std::function<void(const QString &)> loseCommitAnswer(bool committed)
{
    return [committed](const QString &statement) {
        if (statement != QLatin1String("COMMIT"))
            return;
        // Dropping the hook frees this closure: what it holds is read before.
        const bool stored = committed;
        SqlWrite::setStatementHook(nullptr);
        const qint64 session = tillSession();
        if (stored)
            QSqlQuery(BazaTestDatabase::connection()).exec(QStringLiteral("COMMIT"));
        QVERIFY(killSession(session));
    };
}

/// The till under test: the engine (`Engine`) selling from the installation's store, with
/// a fiscaliser that numbers every receipt.
template <class Engine = PosCore>
struct Till
{
    Till()
    {
        Fiscalizer::one = &fiscalizer;
        EngineDatabase::configure(core);
    }
    FakeFiscalizer fiscalizer;
    Engine core;
};

/// An engine whose completion refuses once when told to, as a synchronising engine's
/// check with the back office may.
struct RefusingOnce : PosCore
{
    bool refuse = false;
    bool completeDocument(Document *document) override
    {
        if (!refuse)
            return PosCore::completeDocument(document);
        refuse = false;
        return false;
    }
};

/// Another till holding row `id` of `table` locked in a transaction of its own, on a
/// thread and connection of its own, until `release`.
class RowHolder
{
public:
    RowHolder(const QString &database, const QString &table, int id)
        : RowHolder(database, table, QStringLiteral("id = %1").arg(id))
    {
    }
    /// The rows of `table` that `condition` selects.
    RowHolder(const QString &database, const QString &table, const QString &condition)
    {
        std::promise<bool> locked;
        std::future<bool> isLocked = locked.get_future();
        std::future<void> released = m_release.get_future();
        const QString lock
            = QStringLiteral("SELECT id FROM `%1`.%2 WHERE %3 FOR UPDATE").arg(database, table, condition);
        m_thread = std::thread([lock, &locked, released = std::move(released)]() mutable {
            {
                QSqlDatabase db = TestDatabase::adminConnection(QStringLiteral("holder"));
                QSqlQuery query(db);
                const bool ok = query.exec(QStringLiteral("START TRANSACTION"))
                    && query.exec(lock)
                    && query.next();
                locked.set_value(ok);
                released.wait();
                query.exec(QStringLiteral("COMMIT"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        m_locked = isLocked.get();
    }
    ~RowHolder() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
    bool m_locked = false;
};

/// What the database holds of the closes so far: closed sales, their distinct numbers,
/// stock of entry 1, the period's total.
struct StoredCloses
{
    int closed;
    int numbers;
    double coffee;
    double total;
};

/// The remote id the fake back office gives a pushed row: its own id moved by this.
constexpr int kRemoteIdOffset = 100000;

/// The back office's answer to a push: every shift and document it carried confirmed,
/// under a remote id of its own, and no number of its own (the tills' numbers are what
/// is checked).
QJsonObject confirmEveryPush(const QJsonObject &request)
{
    QJsonObject reply;
    if (request.value(QStringLiteral("command")).toString() != QLatin1String("push"))
        return reply;
    for (const QString &table : { QStringLiteral("shift"), QStringLiteral("document") }) {
        QJsonArray confirmations;
        for (const QJsonValue &row : request.value(table).toArray()) {
            const int id = row.toObject().value(QStringLiteral("id")).toInt();
            confirmations.append(QJsonObject { { QStringLiteral("id"), id },
                                               { QStringLiteral("remote_id"), id + kRemoteIdOffset } });
        }
        reply.insert(table, confirmations);
    }
    return reply;
}

/// The shipped sale type, as a shop whose back office keeps its sales sets it: its
/// documents are pushed.
bool salesGoToTheBackOffice()
{
    return BazaTestDatabase::exec(QStringLiteral("UPDATE document_type SET sync = 1 WHERE id = 1"));
}

/// Closed sales of the database the back office has not confirmed.
int unsentSales()
{
    return EngineDatabase::value(
               QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok' AND remote_id IS NULL"))
        .toInt();
}

StoredCloses storedCloses()
{
    return { EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'"))
                 .toInt(),
             EngineDatabase::value(QStringLiteral("SELECT COUNT(DISTINCT number) FROM document WHERE type_id = 1 AND "
                                                  "status = 'ok'"))
                 .toInt(),
             EngineDatabase::quantity(1),
             EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble() };
}
} // namespace

/// The engine's database on the test MariaDB server, prepared and seeded.
#define ENGINE_MARIADB()                                                                                               \
    KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);                                                                  \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(EngineDatabase::prepare())

class TestPosSaleServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        // A test that ran the clock on past the printer's deadlines leaves it there.
        SystemClock::setFixed(EngineDatabase::now());
        Fiscalizer::one = nullptr;
        m_log.reset(new LogCapture);
        m_log->setQuiet(qEnvironmentVariableIsEmpty("KELVORA_TEST_VERBOSE"));
    }
    void cleanup()
    {
        SqlWrite::setStatementHook(nullptr);
        Baza::setDialogRunner(nullptr);
        Fiscalizer::one = nullptr;
        m_log.reset();
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // Another client holds rows the close must lock (the period's row, as another till's
    // close does; the sale's stock rows, as a back-office client's open edit does): the
    // close waits the session's few seconds for them, not InnoDB's 50 s, and is refused at
    // once with nothing stored and the cashier told; once the rows are free, the next press
    // closes.
    void aLockedRowRefusesTheCloseUntilFreed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rows");
        QTest::newRow("the period's row") << "fiscal_closure"
                                          << "id = 1";
        QTest::newRow("the sale's stock rows") << "item_stock"
                                               << "id IN (1, 2)";
    }
    void aLockedRowRefusesTheCloseUntilFreed()
    {
        QFETCH(QString, table);
        QFETCH(QString, rows);
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<> till;
        FakeFiscalizer &fiscalizer = till.fiscalizer;
        PosCore &core = till.core;
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        QCOMPARE(firstRow(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout")),
                 QVariantList({ Baza::kLockWaitSeconds }));
        QSignalSpy notices(&core, &PosCore::cashierNotice);

        RowHolder holder(db.name(), table, rows);
        QVERIFY(holder.locked());
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!core.completeDocument(document.get()));
        // One wait, not one for each retry: the screen is still for the session's time-out.
        QVERIFY2(waited.elapsed() < 2 * Baza::kLockWaitSeconds * 1000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(
            !m_log->contains(QtWarningMsg, QStringLiteral("nije sacuvan zbog zakljucanih zapisa, pokusavam ponovo")));
        const QString busy = QString::fromUtf8("Prodaja nije sačuvana: baza je zauzeta, pokušajte ponovo");
        QVERIFY(m_log->contains(QtCriticalMsg, busy));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), busy);
        QCOMPARE(firstRow(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "open", QVariant() }));
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        QCOMPARE(FiscalClosureModel::instance()->current()->total(), 0.0);
        QVERIFY(fiscalizer.fiscalized.isEmpty());

        holder.release();
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(firstRow(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 1 }));
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::quantity(2), 19.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(FiscalClosureModel::instance()->current()->total(), 6.0);
        QCOMPARE(fiscalizer.fiscalized.size(), 1);
    }

    // A statement of the close falls victim to a lock and whoever ran it goes on regardless:
    // nothing more runs in that transaction (after a deadlock it would run outside it, each
    // statement committed on its own), the save is rolled back whole and refused, and the
    // next press closes.
    void ignoredLockVictimFailsTheSave()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<> till;
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        RowHolder holder(db.name(), QStringLiteral("subject"), 3);
        QVERIFY(holder.locked());
        bool injected = false;
        SqlWrite::setStatementHook([&](const QString &statement) {
            if (injected || !statement.startsWith(QLatin1String("UPDATE item_stock")))
                return;
            injected = true;
            // Its failure looked at by nobody.
            SqlQuery(BazaTestDatabase::connection())
                .exec(QStringLiteral("SELECT id FROM subject WHERE id = 3 FOR UPDATE"));
        });
        QVERIFY(!till.core.completeDocument(document.get()));
        SqlWrite::setStatementHook(nullptr);
        QVERIFY(injected);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("upit nije izvrsen")));
        QCOMPARE(storedCloses().closed, 0);
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        holder.release();
        QVERIFY(till.core.completeDocument(document.get()));
        // (The number the first attempt drew may be gone: the counter table does not roll back.)
        QCOMPARE(storedCloses().closed, 1);
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::quantity(2), 19.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(till.fiscalizer.fiscalized.size(), 1);
    }

    // The till's session is killed before each statement of a close in turn, and after its
    // commit: each close is stored whole or refused with nothing moved (the program opens
    // the connection anew before the next save), and the retry closes it once.
    void killedSessionLeavesEveryCloseWholeOrUndone()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<> till;
        FakeFiscalizer &fiscalizer = till.fiscalizer;
        PosCore &core = till.core;
        // One close, counted: the statements every later close runs too.
        auto first = EngineDatabase::openSale();
        QVERIFY(first);
        int statements = 0;
        SqlWrite::setStatementHook([&](const QString &) { ++statements; });
        QVERIFY(core.completeDocument(first.get()));
        SqlWrite::setStatementHook(nullptr);
        QVERIFY(statements > 5);

        int closes = 1;
        for (int cut = 1; cut <= statements + 1; ++cut) {
            auto document = EngineDatabase::openSale();
            QVERIFY2(document, qPrintable(QStringLiteral("sale before cut %1").arg(cut)));
            int seen = 0;
            bool killed = false;
            SqlWrite::setStatementHook([&](const QString &) {
                if (++seen == cut)
                    killed = killSession(tillSession());
            });
            const bool closed = core.completeDocument(document.get());
            SqlWrite::setStatementHook(nullptr);
            const bool after = seen < cut;
            QVERIFY2(killed || after, qPrintable(QStringLiteral("cut %1").arg(cut)));
            const QVariant status
                = EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(document->id()));
            if (!closed) {
                QCOMPARE(status, QVariant("open"));
                QCOMPARE(document->status(), QStringLiteral("open"));
                QCOMPARE(storedCloses().closed, closes);
                QCOMPARE(storedCloses().coffee, 10.0 - 2 * closes);
                QCOMPARE(storedCloses().total, 6.0 * closes);
                QVERIFY2(core.completeDocument(document.get()), qPrintable(QStringLiteral("retry after cut %1").arg(cut)));
            }
            ++closes;
            const StoredCloses now = storedCloses();
            QCOMPARE(now.closed, closes);
            QCOMPARE(now.numbers, closes);
            QCOMPARE(now.coffee, 10.0 - 2 * closes);
            QCOMPARE(now.total, 6.0 * closes);
            QCOMPARE(FiscalClosureModel::instance()->current()->total(), now.total);
            QCOMPARE(fiscalizer.fiscalized.size(), closes);
            // Past the close's last statement (a later close runs fewer: its counter is made):
            // cut after its commit, before the next close.
            if (after)
                QVERIFY(killSession(tillSession()));
        }
    }

    // The server stores the close and its answer is lost with the session: the close reads
    // the sale back before saving it again, finds it closed and only fiscalises it, once.
    void lostCommitAnswerIsNotClosedTwice()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<> till;
        FakeFiscalizer &fiscalizer = till.fiscalizer;
        PosCore &core = till.core;
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        SqlWrite::setStatementHook(loseCommitAnswer(true));
        QVERIFY(!core.completeDocument(document.get()));
        QCOMPARE(document->lastSaveOutcome(), Document::SaveOutcome::Unknown);
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        // Saved as it is in memory (open), it would open the stored closed sale again.
        QVERIFY(!document->dbSave());
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(document->id())),
                 QVariant("ok"));

        QVERIFY(core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Dokument je sacuvan kao zakljucen, ucitavam ga iz baze")));
        QCOMPARE(firstRow(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 1 }));
        QCOMPARE(document->number(), 1);
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(FiscalClosureModel::instance()->current()->total(), 6.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = %1")
                                           .arg(document->id()))
                     .toInt(),
                 2);
        QCOMPARE(fiscalizer.fiscalized, QList<int>() << document->id());
    }

    // The server stores the close and its answer is lost; the sale's receipt may have been
    // printed meanwhile, its number never stored. Read back closed, the sale is matched
    // against the printer's journal before it is fiscalised: a receipt found there is the
    // sale's and is not printed again; one the journal does not hold is printed now, once;
    // while the journal cannot be read nothing is printed and the cashier is told why.
    void lostCommitAnswerIsMatchedInTheJournalFirst_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("journalRead");
        QTest::newRow("printed meanwhile") << true << true;
        QTest::newRow("not printed") << false << true;
        QTest::newRow("printed, the journal unread") << true << false;
    }
    void lostCommitAnswerIsMatchedInTheJournalFirst()
    {
        QFETCH(bool, printed);
        QFETCH(bool, journalRead);
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        rig.fp->setMaxResends(2);
        Fiscalizer::one = rig.fp.get();
        QStringList boxes;
        Baza::setDialogRunner([&boxes](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                boxes << box->informativeText();
            return int(QDialog::Accepted);
        });
        PosCore core;
        EngineDatabase::configure(core);
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        SqlWrite::setStatementHook(loseCommitAnswer(true));
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(rig.printer.printedReceipts().isEmpty());
        int number = 0;
        if (printed) {
            number = printByHand(rig, document.get());
            QVERIFY(number > 0);
        }

        if (!journalRead) {
            // The printer is silent while the journal is asked for, and answers again once the
            // driver has sent the request for the last time: a receipt sent then would print.
            rig.printer.setSilent(true);
            QTimer wake;
            QObject::connect(&wake, &QTimer::timeout, [&rig] {
                const QList<QByteArray> commands = rig.printer.commands();
                if (std::count_if(commands.cbegin(), commands.cend(),
                                  [](const QByteArray &command) { return command.startsWith("wR"); })
                    >= 2)
                    rig.printer.setSilent(false);
            });
            wake.start(5);
            withMovingClock([&] { QVERIFY(core.completeDocument(document.get())); });
            QCOMPARE(rig.printer.printedReceipts(), QList<int>() << number);
            QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1")
                                               .arg(document->id()))
                         .toInt(),
                     0);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().contains(
                         QStringLiteral("Zurnal stampaca nije procitan, racun %1 nije ponovo stampan").arg(document->id())),
                     qPrintable(boxes.first()));
            return;
        }
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
        const int receipt = rig.printer.printedReceipts().first();
        if (printed)
            QCOMPARE(receipt, number);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document->id()))
                     .toInt(),
                 receipt);
        QCOMPARE(document->fiscalId(), receipt);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
    }

    // The screen's save finds the sale stored closed by a commit whose answer was lost and
    // finishes it through the engine's completion; refused there, the sale waits, and the
    // next save finishes it: fiscalised once, a new sale current, the closed one let go once
    // the event loop turns (whoever saved it may still reach it until then).
    void lostCommitAnswerIsFinishedByALaterSave()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<RefusingOnce> till;
        RefusingOnce &core = till.core;
        Document *sale = EngineDatabase::openSale().release();
        QVERIFY(sale);
        const int id = sale->id();
        core.openDocumentModel()->add(sale);
        core.openDocumentModel()->setCurrent(sale);
        QPointer<Document> held(sale);
        SqlWrite::setStatementHook(loseCommitAnswer(true));
        QVERIFY(!core.completeDocument(sale));
        QCOMPARE(sale->lastSaveOutcome(), Document::SaveOutcome::Unknown);

        core.refuse = true;
        QVERIFY(!core.saveCurrent());
        QCOMPARE(core.document(), sale);
        QVERIFY(till.fiscalizer.fiscalized.isEmpty());
        QVERIFY(core.saveCurrent());
        QCOMPARE(till.fiscalizer.fiscalized, QList<int>() << id);
        QVERIFY(core.document() != sale);
        QVERIFY(!core.openDocumentModel()->map.contains(id));
        QVERIFY(!held.isNull());
        QTRY_VERIFY(held.isNull());
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(),
                 6.0);
    }

    // The session is lost at the commit of a sale never stored before, and the server never
    // got the commit: read back, the sale is not there, and the cashier's retry saves it as
    // new, its lines and payments once, its stock and cash moved once.
    void lostCommitOfANewSaleSavesItAsNew()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        Till<> till;
        // What the installation holds already (its own open sale), counted per table.
        const auto rowsOf = [](const QString &table) {
            return EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
        };
        const QStringList tables { QStringLiteral("document"), QStringLiteral("document_item"), QStringLiteral("payment") };
        QList<int> before;
        for (const QString &table : tables)
            before << rowsOf(table);
        auto document = EngineDatabase::newSale();
        SqlWrite::setStatementHook(loseCommitAnswer(false));
        QVERIFY(!till.core.completeDocument(document.get()));
        QCOMPARE(document->lastSaveOutcome(), Document::SaveOutcome::Unknown);
        QCOMPARE(document->saveState(), Record::New);
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(rowsOf(tables.at(i)), before.at(i));

        QVERIFY(till.core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Dokument nije sacuvan kao zakljucen, cuvam ga ponovo")));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id, number FROM document WHERE status = 'ok'")),
                 QList<QVariantList>({ { document->id(), 1 } }));
        const QList<int> added { 1, 2, 2 };
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(rowsOf(tables.at(i)), before.at(i) + added.at(i));
        for (const QString &table : { QStringLiteral("document_item"), QStringLiteral("payment") }) {
            QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE document_id = %2")
                                               .arg(table)
                                               .arg(document->id()))
                         .toInt(),
                     2);
        }
        QCOMPARE(document->documentItemModel->rows.size(), 2);
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::quantity(2), 19.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(till.fiscalizer.fiscalized, QList<int>() << document->id());
    }

    // Two tills, each a process of its own with its own connection and fiscaliser, sell from
    // the same stock entries on the same period at once, each pushing its sales to the back
    // office as it closes them: every receipt belongs to exactly one closed document,
    // numbers are neither missing nor repeated, stock and the period's total are those of
    // the closed sales, and every document reached the back office once, whichever till
    // sent it.
    void twoTillsSellAtOnce()
    {
        ENGINE_MARIADB();
        QVERIFY(EngineDatabase::openToday());
        // Enough stock for every sale of both tills.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE item_stock SET quantity = 1000")));
        QVERIFY(salesGoToTheBackOffice());
        BackOfficeServer backOffice;
        QVERIFY(backOffice.listen());
        backOffice.setHandler(confirmEveryPush);
        const int perTill = 120;
        std::vector<std::unique_ptr<QProcess>> tills;
        for (const char *name : { "A", "B" }) {
            auto till = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KELVORA_TILL_DATABASE"), db.name());
            environment.insert(QStringLiteral("KELVORA_TILL_SALES"), QString::number(perTill));
            environment.insert(QStringLiteral("KELVORA_TILL_NAME"), QLatin1String(name));
            environment.insert(QStringLiteral("KELVORA_TILL_BACKOFFICE"), backOffice.url(QStringLiteral("/sync")));
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
            till->setProcessEnvironment(environment);
            till->setProcessChannelMode(QProcess::SeparateChannels);
            // The same program again (a grouped test executable finds this test through the
            // environment it inherits), running only the till's part.
            till->start(QCoreApplication::applicationFilePath(), { QStringLiteral("sellAsTill") });
            QVERIFY(till->waitForStarted(10000));
            tills.push_back(std::move(till));
        }
        QList<int> printed;
        for (auto &till : tills) {
            QVERIFY2(till->waitForFinished(120000), "a till did not finish its sales");
            const QString out = QString::fromUtf8(till->readAllStandardOutput());
            QVERIFY2(till->exitCode() == 0, qPrintable(out.right(3000)));
            for (const QString &line : out.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("receipt ")))
                    printed << line.section(QLatin1Char(' '), 2, 2).toInt();
            }
        }
        const int sales = 2 * perTill;
        QCOMPARE(printed.size(), sales);
        const QList<QVariantList> closed = BazaTestDatabase::rows(
            QStringLiteral("SELECT id, number FROM document WHERE type_id = 1 AND status = 'ok' ORDER BY number"));
        QCOMPARE(closed.size(), sales);
        QSet<int> closedIds;
        for (int i = 0; i < closed.size(); ++i) {
            closedIds << closed[i].value(0).toInt();
            QCOMPARE(closed[i].value(1).toInt(), i + 1);
        }
        const QSet<int> printedIds(printed.cbegin(), printed.cend());
        QCOMPARE(printedIds.size(), sales);
        QCOMPARE(printedIds, closedIds);
        QCOMPARE(EngineDatabase::quantity(1), 1000.0 - 2 * sales);
        QCOMPARE(EngineDatabase::quantity(2), 1000.0 - sales);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(),
                 6.0 * sales);
        QMap<int, int> pushes;
        for (const BackOfficeServer::Request &request : backOffice.requests()) {
            if (request.body.value(QStringLiteral("command")).toString() != QLatin1String("push"))
                continue;
            for (const QJsonValue &row : request.body.value(QStringLiteral("document")).toArray())
                ++pushes[row.toObject().value(QStringLiteral("id")).toInt()];
        }
        QList<int> repeated;
        for (auto it = pushes.cbegin(); it != pushes.cend(); ++it) {
            if (it.value() != 1)
                repeated << it.key();
        }
        QVERIFY2(repeated.isEmpty(), qPrintable(QStringLiteral("pushed more than once: %1 of %2")
                                                    .arg(repeated.size())
                                                    .arg(pushes.size())));
        const QList<int> pushedIds = pushes.keys();
        QCOMPARE(QSet<int>(pushedIds.cbegin(), pushedIds.cend()), closedIds);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 1 AND "
                                                      "remote_id = id + %1")
                                           .arg(kRemoteIdOffset))
                     .toInt(),
                 sales);
    }

    // One till of twoTillsSellAtOnce, started by it as a process of its own: sells on the
    // database it is given and prints the document of every receipt it fiscalised.
    void sellAsTill()
    {
        const QString database = qEnvironmentVariable("KELVORA_TILL_DATABASE");
        if (database.isEmpty())
            QSKIP("a till of twoTillsSellAtOnce, started by it");
        BazaTestDatabase::forgetMainConnection();
        Baza::dbType = QStringLiteral("QMYSQL");
        Baza::dbName = database;
        Baza::dbHost = qEnvironmentVariable("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1"));
        Baza::dbPort = qEnvironmentVariable("KELVORA_TEST_MYSQL_PORT");
        Baza::dbUsername = qEnvironmentVariable("KELVORA_TEST_MYSQL_USER", QStringLiteral("root"));
        Baza::dbPassword = qEnvironmentVariable("KELVORA_TEST_MYSQL_PASSWORD");
        Record::resetSchemaCache();
        // The types as the shop's database holds them: its sales go to the back office.
        DocumentTypeModel::instance()->load();
        FiscalClosureModel::instance()->load();
        ItemStockModel::instance()->load(0);
        Sync::instance()->setToken(QString());
        Till<PosSync> till;
        till.core.setUrl(qEnvironmentVariable("KELVORA_TILL_BACKOFFICE"));
        const int sales = qEnvironmentVariableIntValue("KELVORA_TILL_SALES");
        for (int i = 0; i < sales; ++i) {
            auto document = EngineDatabase::openSale();
            QVERIFY(document);
            // A close refused because the other till held the rows is tried again, as the
            // cashier would.
            bool closed = false;
            for (int attempt = 0; attempt < 5 && !closed; ++attempt)
                closed = till.core.completeDocument(document.get());
            QVERIFY2(closed, qPrintable(QStringLiteral("sale %1").arg(i)));
            // The push the close started hands its reading and its reply to this thread.
            QCoreApplication::processEvents();
        }
        // A push that found the other till's under way was skipped: what is still unsent
        // goes with a later one, of this till or of the other.
        QDeadlineTimer bound(60000);
        while (unsentSales() > 0 && !bound.hasExpired()) {
            if (!till.core.backgroundFuture().isRunning())
                till.core.pushNow(false);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!till.core.backgroundFuture().isRunning(), 30000);
        QCOMPARE(unsentSales(), 0);
        for (const int id : qAsConst(till.fiscalizer.fiscalized))
            std::printf("receipt %s %d\n", qPrintable(qEnvironmentVariable("KELVORA_TILL_NAME")), id);
        std::fflush(stdout);
    }
};

QTEST_MAIN(TestPosSaleServer)
#include "tst_possaleserver.moc"

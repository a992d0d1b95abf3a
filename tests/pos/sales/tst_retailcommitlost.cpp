// The sales screen on a MariaDB server whose answer to a close's COMMIT is lost after the
// server applied it: the sale is stored closed and not yet printed, and the cashier's next
// F10 must print it once and go on to a new sale, not refuse every save until a restart.
#include "db/baza.h"
#include "enginedatabase.h"
#include "gui/modaldialog.h"
#include "mysqlproxy.h"
#include "pos/sales/retail.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalprinterrig.h"
#include "trade/catalogue/item.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/shiftusermodel.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
/// A till on the fake fiscal printer whose database connection goes through `proxy`: the
/// closing names the shipped shift's first account, tickets go to a fake printer and the
/// day is opened with 100.00. A synchronising till pushes its sales (document type 1
/// synchronised, in the shared model and the table) to the fake back office.
struct ProxiedTill
{
    FakeFiscalPrinterRig rig;
    FakeDocumentPrinter tickets;
    BackOfficeServer backOffice;
    std::unique_ptr<PosCore> core;
    std::unique_ptr<Retail> screen;
    DocumentType *saleType = static_cast<DocumentType *>(DocumentTypeModel::instance()->map.value(1));
    QVariant saleTypeSync = saleType->value("sync");

    bool open(const MysqlProxy &proxy, bool synchronising)
    {
        if (synchronising) {
            saleType->insert("sync", 1);
            if (!backOffice.listen()
                || !BazaTestDatabase::exec(QStringLiteral("UPDATE document_type SET sync = 1 WHERE id = 1")))
                return false;
            auto *engine = new PosSync;
            engine->setUrl(backOffice.url("/sync"));
            core.reset(engine);
        } else {
            core.reset(new PosCore);
        }
        Baza::dbHost = QStringLiteral("127.0.0.1");
        Baza::dbPort = QString::number(proxy.port());
        BazaTestDatabase::forgetMainConnection();
        Shift *shift = Shift::instance();
        shift->shiftUserModel->load(shift->id());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        if (!rig.isReady() || !rig.waitUntilInitialised() || shift->shiftUserModel->rowCount() != 1)
            return false;
        Fiscalizer::one = rig.printer;
        ModalDialog::setRunner([](QDialog *dialog) {
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = static_cast<User *>(UserModel::instance()->map.value(1));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        EngineDatabase::configure(*core);
        core->setPrinter(QStringLiteral("/tickets"));
        core->startFiscalPeriod(100);
        screen.reset(new Retail);
        screen->show();
        screen->activateWindow();
        return rig.waitUntilIdle() && QTest::qWaitForWindowActive(screen.get());
    }
    /// A coffee on the screen's sale, paid in cash (F8).
    void sellACoffee()
    {
        screen->addItem(static_cast<Item *>(ItemModel::instance()->map.value(1)));
        QTest::keyClick(screen.get(), Qt::Key_F8);
    }
    /// How many tickets were printed for document `id`.
    int ticketsOf(int id) const
    {
        return int(std::count_if(tickets.printed.cbegin(), tickets.printed.cend(),
                                 [id](const FakeDocumentPrinter::Printed &ticket) { return ticket.documentId == id; }));
    }
    /// The closing button, as F10 clicks it.
    void close() { screen->printDocument->click(); }
    ~ProxiedTill()
    {
        // A push on the pool hands its results to this thread and waits for them.
        while (!QThreadPool::globalInstance()->waitForDone(10))
            QCoreApplication::processEvents();
        screen.reset();
        core.reset();
        saleType->insert("sync", saleTypeSync);
        Object::objectMap.remove(QStringLiteral("/tickets"));
    }
};

/// One value read on the server directly, past the proxy.
QVariant stored(QSqlDatabase &direct, const QString &sql)
{
    QSqlQuery query(direct);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}
} // namespace

class TestRetailCommitLost : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        m_log.reset();
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // The close's COMMIT is applied and its answer lost: the sale is stored closed, its
    // stock and cash moved, not printed. The next F10 reads it back and prints it once, and
    // the screen goes on; while the server cannot be reached that F10 is refused with the
    // cause and prints nothing. The next sale closes as usual; nothing prints twice. A
    // synchronising till sends the finished sale on as its close would have.
    void lostCommitAnswerOfAClose_data()
    {
        QTest::addColumn<bool>("synchronising");
        QTest::addColumn<bool>("unreachableAtFirst");
        QTest::newRow("server back at once") << false << false;
        QTest::newRow("server unreachable at first") << false << true;
        QTest::newRow("synchronising till") << true << false;
    }
    void lostCommitAnswerOfAClose()
    {
        QFETCH(bool, synchronising);
        QFETCH(bool, unreachableAtFirst);
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QSqlDatabase direct = db.open(QStringLiteral("direct"));
        MysqlProxy proxy(db.host(), db.port());
        QVERIFY(proxy.isListening());
        ProxiedTill till;
        QVERIFY(till.open(proxy, synchronising));
        PosCore &core = *till.core;
        Retail &screen = *till.screen;
        const int saleId = core.document()->id();
        till.sellACoffee();

        // The close is the transaction that locks the fiscal period's row (its cash goes there).
        proxy.loseCommitAnswerAfter("FROM fiscal_closure WHERE id = ? FOR UPDATE");
        till.close();
        QCOMPARE(proxy.lostCommitAnswers(), 1);
        QCOMPARE(stored(direct, QStringLiteral("SELECT status FROM document WHERE id = %1").arg(saleId)).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(stored(direct, QStringLiteral("SELECT quantity FROM item_stock WHERE id = 1")).toDouble(), 9.0);
        QCOMPARE(till.rig.device.receiptNumber, 0);
        QCOMPARE(core.document()->id(), saleId);

        if (unreachableAtFirst) {
            proxy.setUnreachable(true);
            till.close();
            QCOMPARE(core.document()->id(), saleId);
            QVERIFY2(screen.lastError().contains(QStringLiteral("baza nije dostupna")), qPrintable(screen.lastError()));
            QCOMPARE(till.rig.device.receiptNumber, 0);
            QCOMPARE(till.ticketsOf(saleId), 0);
            proxy.setUnreachable(false);
        }
        till.close();
        QVERIFY2(core.document()->id() != saleId, qPrintable(screen.lastError()));
        QCOMPARE(screen.document(), core.document());
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);
        QVERIFY(!core.openDocumentModel()->map.contains(saleId));
        QVERIFY(till.rig.waitUntilIdle());
        QCOMPARE(till.rig.device.receiptNumber, 1);
        QCOMPARE(till.ticketsOf(saleId), 1);
        QCOMPARE(stored(direct, QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(saleId)).toInt(), 1);
        if (synchronising)
            QTRY_COMPARE_WITH_TIMEOUT(till.backOffice.pushCounts(QStringLiteral("document")).value(saleId), 1, 20000);

        // The next sale closes at the first F10.
        const int nextId = core.document()->id();
        till.sellACoffee();
        till.close();
        QVERIFY2(core.document()->id() != nextId, qPrintable(screen.lastError()));
        QVERIFY(till.rig.waitUntilIdle());
        QCOMPARE(till.rig.device.receiptNumber, 2);
        QCOMPARE(till.ticketsOf(saleId), 1);
        QCOMPARE(till.ticketsOf(nextId), 1);
        QCOMPARE(stored(direct, QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(nextId)).toInt(), 2);
        QCOMPARE(stored(direct,
                        QStringLiteral("SELECT COUNT(*) FROM document WHERE status = 'ok' AND type_id = %1")
                            .arg(core.document()->typeId()))
                     .toInt(),
                 2);
        QCOMPARE(stored(direct, QStringLiteral("SELECT quantity FROM item_stock WHERE id = 1")).toDouble(), 8.0);
        QCOMPARE(stored(direct,
                        QStringLiteral("SELECT total FROM fiscal_closure WHERE id = %1")
                            .arg(FiscalClosureModel::instance()->currentId()))
                     .toDouble(),
                 7.0);
        direct.close();
    }
};

QTEST_MAIN(TestRetailCommitLost)
#include "tst_retailcommitlost.moc"

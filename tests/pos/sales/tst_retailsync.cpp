// The sales screen on the synchronising engine against the fake back-office server: a
// closed sale pushed, a discount checked by the server, a barcode stored from the server's
// reply, and the document check of a type that asks the server first.
#include "enginedatabase.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/itembarcodeform.h"
#include "pos/sales/retail.h"
#include "pos/sync/possync.h"
#include "salesdriverrows.h"
#include "sim/backofficeserver.h"
#include "sim/fakefiscalizer.h"
#include "syncedscreen.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/discount.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/users/selectshiftuser.h"

#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QThreadPool>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
Item *syncedItem(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

/// The synchronised screen with its current lines and what the server was sent.
struct SyncedSale : SyncedScreen
{
    DocumentItem *line(int row) const { return core.document()->documentItemModel->at(row); }
    /// The requests of `command` that carry `member`.
    QList<QJsonObject> sent(const QString &command, const QString &member) const
    {
        QList<QJsonObject> bodies;
        for (const BackOfficeServer::Request &request : server.requests())
            if (request.body.value("command").toString() == command && request.body.contains(member))
                bodies << request.body;
        return bodies;
    }
};

/// Sets the sync value of document type 1 for one test, in the shared model and in the
/// test's table (the push selects by the table).
struct TypeSync
{
    DocumentType *type = static_cast<DocumentType *>(DocumentTypeModel::instance()->map.value(1));
    QVariant before = type->value("sync");
    bool stored = false;
    explicit TypeSync(int sync)
    {
        type->insert("sync", sync);
        stored = BazaTestDatabase::exec(QStringLiteral("UPDATE document_type SET sync = %1 WHERE id = 1").arg(sync));
    }
    ~TypeSync() { type->insert("sync", before); }
};

/// A paid sale of `quantity` coffees on the synchronised screen, today's period open, a
/// scripted fiscaliser and document type 1 at sync value `sync`.
struct SyncedClosing : SyncedSale
{
    FakeFiscalizer fiscalizer;
    TypeSync type;
    int saleId = 0;
    explicit SyncedClosing(int sync)
        : type(sync)
    {
        Fiscalizer::one = &fiscalizer;
    }
    bool prepare(double quantity)
    {
        if (!type.stored || !EngineDatabase::openToday() || !start())
            return false;
        // The installation's first shift has its user: the closing asks who closes, and the
        // cashier names user 1. Every other dialog is declined.
        ModalDialog::setRunner([](QDialog *dialog) {
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = static_cast<User *>(UserModel::instance()->map.value(1));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        screen->addItem(syncedItem(1), quantity);
        screen->payCash();
        saleId = core.document()->id();
        return true;
    }
};
} // namespace

class TestRetailSync : public QObject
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
        // A pool thread keeps its SQLite connection for the life of the program; the next
        // test's database is another file, so the thread must open a new one.
        QThreadPool::globalInstance()->waitForDone();
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name != QLatin1String(QSqlDatabase::defaultConnection))
                QSqlDatabase::removeDatabase(name);
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // A sale closed on the screen goes to the server, which numbers it.
    void saleIsPushed_data() { TestDatabase::addDriverRows(); }
    void saleIsPushed()
    {
        ENGINE_DATABASE();
        SyncedClosing sale(1);
        QVERIFY(sale.prepare(2));
        const int saleId = sale.saleId;
        sale.screen->printDocument->click();
        QCOMPARE(sale.fiscalizer.fiscalized, QList<int>({ saleId }));
        QVERIFY(sale.core.document()->id() != saleId);
        QTRY_VERIFY_WITH_TIMEOUT(
            EngineDatabase::value(QStringLiteral("SELECT COALESCE(remote_id, 0) FROM document WHERE id = %1").arg(saleId))
                    .toInt()
                > 1000,
            20000);
        bool found = false;
        for (const QJsonObject &body : sale.sent("push", "document"))
            for (const QJsonValue &document : body.value("document").toArray())
                found = found || document.toObject().value("id").toInt() == saleId;
        QVERIFY(found);
    }

    // A server document whose partner the till does not know is loaded without a
    // customer; the screen says so under the search field, so the cashier can choose one.
    void pulledDocumentWithAnUnknownCustomerIsSaid()
    {
        ENGINE_SQLITE();
        SyncedScreen sale;
        QVERIFY(sale.start());
        sale.core.openDocumentModel()->newDocument();
        Document *current = sale.core.document();
        QVERIFY(current);
        current->setCustomerId(EngineDatabase::kCustomerId);
        sale.core.loadDocumentFromJson(current, QJsonObject { { "id", 21 }, { "type_id", 3 }, { "customer_id", 999 },
                                                              { "documentItem", QJsonArray { QJsonObject {
                                                                    { "item_id", 1 }, { "quantity", 1 }, { "price", 3.5 } } } } });
        QCOMPARE(current->customerId(), 0);
        QCOMPARE(sale.screen->lastErrorLabel->text(), QString("Kupac uklonjen: nije pronađen u lokalnoj bazi"));
        QVERIFY(!sale.screen->lastErrorLabel->isHidden());
        sale.core.openDocumentModel()->removeCurrent();
    }

    // A discount that names a reference is asked of the server: a refusal leaves the lines as
    // they were, the document saved and the selection kept.
    void discountCheckedByTheServer_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("percent");
        addSalesRowsOnBothDrivers([](auto row) {
            row("accepted") << QByteArray("{\"id\":1}") << 10.0;
            row("refused") << QByteArray("{\"error\":{\"text\":\"kupon iskoriscen\"}}") << 0.0;
            row("no answer") << QByteArray("{}") << 0.0;
        });
    }
    void discountCheckedByTheServer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(double, percent);
        ENGINE_DATABASE();
        SyncedSale sale;
        QVERIFY(sale.start());
        sale.server.setReply("checkout", reply);
        for (int id : { 1, 2, 3 })
            sale.screen->addItem(syncedItem(id));
        Discount coupon;
        coupon.insert("id", 88);
        coupon.insert("name", "Kupon");
        coupon.insert("type", "O");
        coupon.insert("percent", 10);
        coupon.setReference("K-2026");
        ModalDialog::setRunner([&coupon](QDialog *dialog) {
            qobject_cast<AddDiscountForm *>(dialog)->selectedDiscount = &coupon;
            return int(QDialog::Accepted);
        });
        QTableView *table = sale.screen->itemsTable;
        table->clearSelection();
        for (int row : { 0, 2 })
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sale.screen->selectDiscount();
        const QList<QJsonObject> asked = sale.sent("checkout", "discount");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().value("discount").toObject().value("reference").toString(), QStringLiteral("K-2026"));
        QCOMPARE(sale.line(0)->discountPercent(), percent);
        QCOMPARE(sale.line(1)->discountPercent(), 0.0);
        QCOMPARE(sale.line(2)->discountPercent(), percent);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
        const int lineId = sale.line(0)->id();
        QVERIFY(lineId > 0);
        QCOMPARE(qRound(EngineDatabase::value(
                            QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = %1").arg(sale.core.document()->id()))
                            .toDouble()),
                 3);
    }

    // A new barcode through the screen's barcode window exists only as the server gives it
    // back; a refusal keeps the window open.
    void barcodeFromTheServer_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("stored");
        addSalesRowsOnBothDrivers([](auto row) {
            row("stored") << QByteArray("{\"item_barcode\":{\"id\":70,\"item_id\":1,\"barcode\":\"999\",\"quantity\":1}}")
                          << true;
            row("refused") << QByteArray("{\"item_barcode\":{\"error\":{\"text\":\"postoji\"}}}") << false;
        });
    }
    void barcodeFromTheServer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, stored);
        ENGINE_DATABASE();
        ItemBarcodeModel::instance()->load();
        SyncedSale sale;
        QVERIFY(sale.start());
        sale.server.setReply("push", reply);
        QPointer<ItemBarcodeForm> window = sale.screen->addItemBarcode("999", 1);
        QVERIFY(window);
        window->quantity->setText("1");
        window->insert->click();
        const QList<QJsonObject> pushed = sale.sent("push", "item_barcode");
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().value("item_barcode").toObject().value("barcode").toString(), QStringLiteral("999"));
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("999"), stored ? 1 : 0);
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM item_barcode WHERE barcode = '999'").toInt(), stored ? 1 : 0);
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM item_barcode WHERE id = 70").toInt(), stored ? 1 : 0);
        if (stored) {
            QTRY_VERIFY(window.isNull());
            ItemBarcodeModel::instance()->removeId(70);
        } else {
            QVERIFY(window && window->isVisible());
            window->close();
            QTRY_VERIFY(window.isNull());
        }
    }

    // A type that asks the server shows the check button; a click sends the document.
    void checkoutForSync2()
    {
        ENGINE_SQLITE();
        TypeSync checked(2);
        QVERIFY(checked.stored);
        SyncedSale sale;
        QVERIFY(sale.start());
        sale.screen->addItem(syncedItem(1));
        sale.screen->repaintDocument();
        QVERIFY(!sale.screen->checkout->isHidden());
        sale.screen->checkout->click();
        const QList<QJsonObject> asked = sale.sent("checkout", "document");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().value("document").toObject().value("id").toInt(), sale.core.document()->id());
    }

    // A type that always asks the server first closes only when the server agrees; a refusal
    // leaves the sale current and unfiscalised, the screen usable.
    void closingAskedOfTheServer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed");
        QTest::newRow("agreed") << QByteArray("{\"id\":1}") << true;
        QTest::newRow("refused") << QByteArray("{\"error\":{\"text\":\"ne\"}}") << false;
        QTest::newRow("no answer") << QByteArray("{}") << false;
    }
    void closingAskedOfTheServer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        ENGINE_SQLITE();
        SyncedClosing sale(4);
        QVERIFY(sale.prepare(1));
        sale.server.setReply("checkout", reply);
        Document *document = sale.core.document();
        const int saleId = sale.saleId;
        sale.screen->printDocument->click();
        QCOMPARE(sale.sent("checkout", "document").size(), 1);
        QVERIFY(sale.screen->isEnabled());
        QCOMPARE(sale.fiscalizer.fiscalized, closed ? QList<int>({ saleId }) : QList<int>());
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(saleId)).toString()
                     == QLatin1String("ok"),
                 closed);
        if (!closed)
            QCOMPARE(sale.core.document(), document);
    }
};

QTEST_MAIN(TestRetailSync)
#include "tst_retailsync.moc"

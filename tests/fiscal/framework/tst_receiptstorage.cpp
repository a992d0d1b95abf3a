// A POS receipt stored as a document on SQLite and MariaDB: everything written in one
// transaction, a failure at any step leaving nothing behind (in the tables or in the
// receipt's ids), the stored lines read back by the receipt and by the document alike,
// the status changed but never of a fiscalised sale, the inventory difference, and a
// receipt printed on the fake fiscal printer.
#include "core/systemclock.h"
#include "documentdatabase.h"
#include "fiscal/framework/receipt.h"
#include "fiscal/framework/receiptitemsmodel.h"
#include "fiscal/framework/receiptpaymentsmodel.h"
#include "sim/fakefiscalprinterrig.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemdiscount.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/payments/installment.h"

#include <QSemaphore>
#include <QSqlField>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 30, 0));

/// The catalogue on the test database and in the shared models: coffee at the
/// installation's 21 % (tax 1), juice at its 7 % (tax 2).
bool seedCatalogue()
{
    const bool ok = BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO item (id, type_id, name, code, price, tax_id, fiscal_id, fiscal_name) VALUES "
        "(5, 1, 'Kafa', 'K5', 2.5, 1, 105, 'KAFA'), (6, 1, 'Sok', 'S6', 3, 2, 106, NULL)"));
    LogCapture quiet;
    quiet.setQuiet(true);
    TaxModel::instance()->load();
    ItemModel::instance()->loadTable();
    DiscountModel::instance();
    return ok && ItemModel::instance()->map.size() == 2;
}

PaymentType *paymentType(int id)
{
    return static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(id));
}

/// The installation's cash, and the way of paying the document tests pay off in instalments.
PaymentType *cash()
{
    return paymentType(DocumentDatabase::paymentTypeId(PaymentType::CASH));
}
PaymentType *inInstalments()
{
    return paymentType(DocumentDatabase::instalmentPaymentTypeId());
}

Payment paymentInReceiptstorage(PaymentType *type, double amount, const QString &reference = QString())
{
    Payment p;
    p.paymentType = type;
    p.setAmount(amount);
    p.reference = reference;
    return p;
}

std::unique_ptr<Discount> percentOff(double percent)
{
    auto d = std::make_unique<Discount>();
    d->setId(3);
    d->setName(QStringLiteral("Akcija"));
    d->setPercent(percent);
    d->setApply(Discount::OnBase);
    return d;
}

QSqlRecord itemRow(int id, const QString &name, double price, int taxId, double quantity)
{
    QSqlRecord row;
    const QVariantList values { id, 0, name, QString(), price, taxId, quantity };
    const QStringList names { "id", "remote_id", "name", "fiscal_name", "price", "tax_id", "quantity" };
    for (int i = 0; i < names.size(); ++i) {
        row.append(QSqlField(names.at(i), values.at(i).type()));
        row.setValue(i, values.at(i));
    }
    return row;
}

/// The amount the line's only discount row holds.
double discountRowAmount(ReceiptItem line)
{
    if (!line.hasDiscounts() || line.discounts()->rows.size() != 1)
        return qQNaN();
    return static_cast<DocumentItemDiscount *>(line.discounts()->rows.first())->amount();
}

/// A receipt as an import builds it in the installation's store: 2 x Kafa at 10 % off
/// (4.50), 1 x Sok from a row (3.00), a text line; paid 1.50 cash twice (joined) and 4.50
/// in installments of a plan in two rates; a customer, the buyer's contact, a courier
/// delivery to an address and a note.
void fill(Receipt &receipt)
{
    ReceiptItem coffee;
    coffee.setQuantity(2);
    coffee.loadItem(5);
    coffee.applyDiscount(percentOff(10).get());
    receipt.append(coffee);
    ReceiptItem juice;
    juice.load(itemRow(6, QStringLiteral("Sok"), 3, 2, 1));
    receipt.append(juice);
    ReceiptItem text;
    text.setName(QStringLiteral("Hvala na kupovini"));
    receipt.append(text);
    receipt.appendPayment(paymentInReceiptstorage(cash(), 1.5));
    receipt.appendPayment(paymentInReceiptstorage(cash(), 1.5));
    receipt.appendPayment(paymentInReceiptstorage(inInstalments(), 4.5));
    const QDateTime due(QDate(2027, 1, 15), QTime(0, 0));
    for (double part : { 2.25, 2.25 }) {
        auto *rate = new Installment;
        rate->insert(QStringLiteral("due_date"), due);
        rate->insert(QStringLiteral("amount"), part);
        receipt.installments()->add(rate);
    }
    receipt.customerId = 6;
    receipt.supplierId = DocumentDatabase::kStoreId;
    receipt.type = QStringLiteral("invoice");
    receipt.contact = new Contact;
    receipt.contact->setName(QStringLiteral("Marko Markovic"));
    receipt.deliveryType = static_cast<DeliveryType *>(DeliveryTypeModel::instance()->map.value(1));
    receipt.deliveryDate = QDate(2026, 12, 20);
    receipt.deliveryAddress = new Address;
    receipt.deliveryAddress->setName(QStringLiteral("Magacin"));
    receipt.deliveryAddress->insert(QStringLiteral("address"), QStringLiteral("Bulevar 1"));
    receipt.deliveryAddress->insert(QStringLiteral("city_id"), 1);
    receipt.deliveryAddress->insert(QStringLiteral("country_id"), 1);
    receipt.note = QStringLiteral("Pozvati prije dostave");
}

QStringList attemptTables()
{
    return { "document", "document_item", "document_item_discount", "payment", "installment", "contact", "address" };
}

QList<int> counts()
{
    QList<int> result;
    for (const QString &table : attemptTables())
        result << DocumentDatabase::count(table);
    return result;
}
} // namespace

class TestReceiptStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(DocumentDatabase::loadSharedModels());
        FakeFiscalPrinter::registerClass();
    }
    void init()
    {
        SystemClock::setFixed(kNow);
    }
    void cleanup()
    {
        SystemClock::reset();
    }
    void cleanupTestCase()
    {
        SyncTables::dropMysqlSchema();
    }

    void savedAndLoadedBack_data() { TestDatabase::addDriverRows(); }
    void savedAndLoadedBack()
    {
        DOCUMENT_DATABASE();
        QVERIFY(seedCatalogue());
        LogCapture log;
        log.setQuiet(true);
        Receipt receipt;
        fill(receipt);
        QCOMPARE(receipt.totalSum(), 7.5);
        QVERIFY(receipt.savea());
        QVERIFY(receipt.id > 0);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Racun unesen u bazu id:")));

        const QVariantList doc = BazaTestDatabase::rows(QStringLiteral(
            "SELECT number, code, customer_id, supplier_id, user_id, status, type, note, delivery_type_id, contact_id, "
            "delivery_address_id, issue_date FROM document WHERE id = %1").arg(receipt.id)).value(0);
        QCOMPARE(doc.value(0).toInt(), 0);
        QVERIFY(doc.value(1).isNull());
        QCOMPARE(doc.value(2).toInt(), 6);
        QCOMPARE(doc.value(3).toInt(), DocumentDatabase::kStoreId);
        QVERIFY(doc.value(4).isNull());
        QCOMPARE(doc.value(5).toString(), QStringLiteral("open"));
        QCOMPARE(doc.value(6).toString(), QStringLiteral("invoice"));
        QCOMPARE(doc.value(7).toString(), receipt.note);
        QCOMPARE(doc.value(8).toInt(), 1);
        QCOMPARE(doc.value(9).toInt(), receipt.contact->id());
        QCOMPARE(doc.value(10).toInt(), receipt.deliveryAddress->id());
        // The issue time is the clock's, in the form every record stores it.
        Document stored;
        stored.dbSelect(receipt.id);
        QCOMPARE(stored.value(QStringLiteral("issue_date")).toDateTime(), kNow);

        // Lines: the discount as document lines store it, NULL for a text line's item.
        const QList<QVariantList> lines = BazaTestDatabase::rows(QStringLiteral(
            "SELECT id, item_id, description, quantity, price, discount, tax_id, tax_percent FROM document_item "
            "WHERE document_id = %1 ORDER BY id").arg(receipt.id));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).value(0).toInt(), receipt.items()->items.at(0).documentItemId);
        QCOMPARE(lines.at(0).value(5).toDouble(), 0.5);
        QCOMPARE(lines.at(0).value(7).toInt(), 21);
        QCOMPARE(lines.at(1).value(6).toInt(), 2);
        QVERIFY(lines.at(2).value(1).isNull());
        QVERIFY(lines.at(2).value(6).isNull());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT amount, percent, document_item_id FROM "
                                                       "document_item_discount")),
                 QList<QVariantList>({ { 0.5, 10.0, lines.at(0).value(0) } }));
        // The table keeps the reduction positive, as document lines do; the receipt's row
        // holds its share of the line's discount.
        QCOMPARE(discountRowAmount(receipt.items()->items.at(0)), -0.5);
        QCOMPARE(DocumentDatabase::rowsOf("payment", receipt.id), 2);
        QCOMPARE(DocumentDatabase::rowsOf("installment", receipt.id), 2);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT price, received FROM payment WHERE payment_type_id = %1")
                                            .arg(cash()->id()))
                     .value(0),
                 QVariantList({ 3.0, 3.0 }));

        // The document reads the same lines: discount, total.
        QCOMPARE(stored.documentItemModel->rows.size(), 3);
        auto *documentLine = static_cast<DocumentItem *>(stored.documentItemModel->rows.at(0));
        QCOMPARE(documentLine->discount(), 0.5);
        QCOMPARE(stored.contact() ? stored.contact()->name() : QString(), QStringLiteral("Marko Markovic"));
        // And a receipt made from the document takes the discount back as its own.
        Receipt fromDocument;
        fromDocument.loadDocument(&stored);
        QCOMPARE(fromDocument.id, receipt.id);
        QCOMPARE(fromDocument.items()->items.size(), 3);
        QCOMPARE(fromDocument.items()->items.at(0).discount(), -0.5);
        QCOMPARE(fromDocument.items()->items.at(0).item, receipt.items()->items.at(0).item);
        QCOMPARE(fromDocument.items()->items.at(2).name(), QStringLiteral("Hvala na kupovini"));
        QCOMPARE(fromDocument.payments()->rowCount(), 2);

        // The receipt reads them back.
        Receipt loaded;
        loaded.load(uint(receipt.id));
        QCOMPARE(loaded.id, receipt.id);
        QCOMPARE(loaded.customerId, 6);
        QCOMPARE(loaded.supplierId, DocumentDatabase::kStoreId);
        QCOMPARE(loaded.status(), QStringLiteral("open"));
        QCOMPARE(loaded.items()->items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const ReceiptItem &a = receipt.items()->items.at(i);
            const ReceiptItem &b = loaded.items()->items.at(i);
            QCOMPARE(b.itemId, a.itemId);
            QCOMPARE(b.item, a.item);
            QCOMPARE(b.name(), a.name());
            QCOMPARE(b.price(), a.price());
            QCOMPARE(b.quantity(), a.quantity());
            QCOMPARE(b.discount(), a.discount());
            QCOMPARE(b.taxPercent, a.taxPercent);
            QCOMPARE(b.total(), a.total());
            QCOMPARE(b.documentItemId, a.documentItemId);
        }
        QCOMPARE(discountRowAmount(loaded.items()->items.at(0)), -0.5);
        QCOMPARE(loaded.totalSum(), 7.5);

        // Only the stored status changes, and never once the sale is fiscalised.
        loaded.update(QStringLiteral("deleted"));
        QCOMPARE(loaded.status(), QStringLiteral("open"));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(receipt.id))
                     .value(0).value(0).toString(),
                 QStringLiteral("deleted"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET fiscal_id = 44, status = 'ok' WHERE id = %1")
                                           .arg(receipt.id)));
        loaded.update(QStringLiteral("open"));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(receipt.id))
                     .value(0).value(0).toString(),
                 QStringLiteral("ok"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("je fiskalizovan")));

        // An id nothing is stored under leaves the receipt cleared.
        loaded.load(999999);
        QCOMPARE(loaded.id, 0);
        QVERIFY(loaded.isEmpty());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja racuna id =  999999")));
        loaded.update(QStringLiteral("ok"));
        QVERIFY(log.contains(QtWarningMsg,
                             QStringLiteral("Racun nije prethodno upisan u bazu, ne moze se promijeniti status")));

        // Saved again: a second document.
        QVERIFY(receipt.savea());
        QCOMPARE(DocumentDatabase::count("document"), 2);
    }

    // A document's save on another connection holds the write lock when the receipt is
    // saved: the receipt waits for it to commit instead of failing beside it.
    void savedBesideADocumentSave()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        QVERIFY(seedCatalogue());
        LogCapture log;
        log.setQuiet(true);
        Receipt receipt;
        fill(receipt);
        QSemaphore writing;
        bool otherSaved = false;
        std::thread other([&] {
            {
                QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherSave"));
                connection.setDatabaseName(db.name());
                QSqlQuery query(connection);
                const bool begun = connection.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"))
                    && query.exec(QStringLiteral("INSERT INTO document (type_id, status, issue_date) VALUES "
                                                 "(1, 'open', '%1')")
                                      .arg(Record::isoDateTime(kNow.addSecs(-5400))));
                writing.release();
                if (begun) {
                    QThread::msleep(300);
                    otherSaved = query.exec(QStringLiteral("COMMIT"));
                }
                connection.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("otherSave"));
        });
        writing.acquire();
        const bool saved = receipt.savea();
        other.join();
        QVERIFY(otherSaved);
        QVERIFY2(saved, qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(DocumentDatabase::count("document"), 2);
    }

    void failedSaveLeavesNothing_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("step");
        for (const char *step : { "incomplete", "unknown item", "unknown payment type", "failing installment" }) {
            QTest::addRow("SQLite, %s", step) << TestDatabase::SQLite << QString::fromLatin1(step);
            QTest::addRow("MariaDB, %s", step) << TestDatabase::MariaDB << QString::fromLatin1(step);
        }
    }
    // Nothing of the attempt stays, the receipt's ids are back to none, and once the
    // fault is gone the same receipt saves whole.
    void failedSaveLeavesNothing()
    {
        QFETCH(QString, step);
        DOCUMENT_DATABASE();
        QVERIFY(seedCatalogue());
        LogCapture log;
        log.setQuiet(true);
        const QList<int> before = counts();
        Receipt receipt;
        fill(receipt);
        PaymentType unknown;
        unknown.setId(77);
        unknown.setName(QStringLiteral("Nepoznato"));
        ReceiptItem gone;
        gone.itemId = 99;
        gone.setName(QStringLiteral("Obrisan"));
        gone.setPrice(0);
        if (step == QLatin1String("incomplete"))
            receipt.appendPayment(paymentInReceiptstorage(cash(), 1));
        else if (step == QLatin1String("unknown item"))
            receipt.append(gone);
        else if (step == QLatin1String("unknown payment type"))
            receipt.payments()->payments[0].paymentType = &unknown;
        else
            receipt.installments()->rows.last()->remove(QStringLiteral("due_date"));
        // A discount row built in memory comes back exactly: the same stored names, pending
        // values and state.
        Record *discount = receipt.items()->items[0].discounts()->rows.at(0);
        const QStringList discountNames = discount->keys();
        const QStringList discountColumns = discount->insertColumns();
        const QJsonObject discountValues = discount->toJsonObject();
        QVERIFY(!receipt.savea());
        QCOMPARE(receipt.id, 0);
        QCOMPARE(counts(), before);
        QCOMPARE(discount->keys(), discountNames);
        QCOMPARE(discount->insertColumns(), discountColumns);
        QCOMPARE(discount->toJsonObject(), discountValues);
        QCOMPARE(discount->saveState(), Record::New);
        for (const ReceiptItem &l : qAsConst(receipt.items()->items))
            QCOMPARE(l.documentItemId, 0);
        QCOMPARE(receipt.items()->items[0].discounts()->rows.at(0)->id(), 0);
        QCOMPARE(receipt.contact->id(), 0);
        QCOMPARE(receipt.deliveryAddress->id(), 0);
        QCOMPARE(receipt.installments()->rows.first()->id(), 0);
        if (step == QLatin1String("incomplete")) {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Račun nije kompletan... popunite potrebna polja")));
            return;
        }
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DB ROLLBACK")));

        if (step == QLatin1String("unknown item"))
            receipt.items()->items.removeLast();
        else if (step == QLatin1String("unknown payment type"))
            receipt.payments()->payments[0].paymentType = cash();
        else
            receipt.installments()->rows.last()->insert(QStringLiteral("due_date"), kNow.addMonths(1));
        QVERIFY(receipt.savea());
        QCOMPARE(DocumentDatabase::rowsOf("document_item", receipt.id), 3);
        QCOMPARE(DocumentDatabase::count("document_item_discount"), 1);
        QCOMPARE(DocumentDatabase::rowsOf("installment", receipt.id), 2);
        QCOMPARE(DocumentDatabase::count("contact"), before.at(5) + 1);
    }

    void inventoryWritesItsDifference_data() { TestDatabase::addDriverRows(); }
    // The installation's store took in 10 coffees from company 5 and sold 3 in closed
    // documents: the difference document of an inventory lists the 7 the books hold, linked
    // to the inventory.
    void inventoryWritesItsDifference()
    {
        DOCUMENT_DATABASE();
        QVERIFY(seedCatalogue());
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO document (id, type, customer_id, supplier_id, issue_date, status) VALUES "
                           "(501, 'entry', %1, 5, '%2', 'ok'), (502, 'invoice', 6, %1, '%3', 'ok')")
                .arg(DocumentDatabase::kStoreId)
                .arg(DocumentDatabase::written(QDateTime(QDate(2026, 12, 1), QTime(8, 0))),
                     DocumentDatabase::written(QDateTime(QDate(2026, 12, 2), QTime(8, 0))))));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document_item (document_id, item_id, description, quantity, price) VALUES "
            "(501, 5, 'Kafa', 10, 2.5), (502, 5, 'Kafa', 3, 2.5)")));
        Receipt inventory;
        inventory.type = QStringLiteral("inventory");
        inventory.supplierId = DocumentDatabase::kStoreId;
        ReceiptItem counted;
        counted.loadItem(5);
        counted.setPrice(0);
        counted.setQuantity(6);
        inventory.append(counted);
        QVERIFY(inventory.savea());
        const QList<QVariantList> difference = BazaTestDatabase::rows(QStringLiteral(
            "SELECT d.id, d.type, d.description, di.item_id, di.quantity FROM document d "
            "INNER JOIN document_item di ON di.document_id = d.id WHERE d.document_id = %1").arg(inventory.id));
        QCOMPARE(difference.size(), 1);
        QCOMPARE(difference.at(0).value(1).toString(), QStringLiteral("difference"));
        QCOMPARE(difference.at(0).value(2).toString(), QStringLiteral("Razlike sa popisa"));
        QCOMPARE(difference.at(0).value(3).toInt(), 5);
        QCOMPARE(difference.at(0).value(4).toDouble(), 7.0);
        // The stock a line reads for the store.
        ReceiptItem line;
        line.loadStock(DocumentDatabase::kStoreId);
        QCOMPARE(line.stock, 0.0);
        line.loadItem(5);
        line.loadStock(DocumentDatabase::kStoreId);
        QCOMPARE(line.stock, 7.0);
    }

    // Printed from the stored document: each sale at the line's own price with its
    // discount as a reduction, one programmed item per catalogue item, the payments; the
    // receipt takes the device's number.
    void printedOnTheFakePrinter_data() { TestDatabase::addDriverRows(); }
    void printedOnTheFakePrinter()
    {
        DOCUMENT_DATABASE();
        QVERIFY(seedCatalogue());
        LogCapture log;
        log.setQuiet(true);
        Receipt receipt;
        fill(receipt);
        ReceiptItem more;
        more.loadItem(5);
        more.setPrice(2.0);
        receipt.append(more);
        receipt.appendPayment(paymentInReceiptstorage(cash(), 2));
        QVERIFY(receipt.savea());
        Receipt printed;
        printed.load(uint(receipt.id));
        printed.appendPayment(paymentInReceiptstorage(cash(), 0));
        printed.fpReceiptLoad();

        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.receiptNumber = 60;
        QVERIFY(rig.waitUntilInitialised());
        // The printer programs each item it does not hold before the receipt, as the
        // sales menu has it verify them.
        rig.printer->setVerifyItems(true);
        for (const ReceiptItem &line : qAsConst(printed.items()->items))
            rig.printer->verifyItem(line.item);
        QVERIFY(rig.waitUntilIdle());
        QSignalSpy completed(&printed, &Receipt::completed);
        rig.printer->printReceipt(printed.fpReceipt);
        QVERIFY(completed.wait(15000));
        QCOMPARE(printed.fiscalId(), 61);
        QCOMPARE(rig.device.items.size(), 2);
        QCOMPARE(rig.device.items.value(105).name, QStringLiteral("KAFA"));
        QStringList sales;
        QStringList pays;
        for (const FakeFiscalPrinterDevice::Line &line : rig.device.lines()) {
            if (line.code == 'S')
                sales << line.fields.join(' ');
            else if (line.code == 'P')
                pays << line.fields.join(' ');
        }
        const auto n = [](double v) { return FakeFiscalPrinter::number(v); };
        QCOMPARE(sales, QStringList({ QStringList { "105", n(2), n(2.5), n(0.5), n(0) }.join(' '),
                                      QStringList { "106", n(1), n(3), n(0), n(0) }.join(' '),
                                      QStringList { "105", n(1), n(2), n(0), n(0) }.join(' ') }));
        QCOMPARE(pays.size(), 1);
    }

    // Sample content: equal lines join as they are appended, each way of paying once.
    void sampleContent()
    {
        LogCapture log;
        log.setQuiet(true);
        Receipt receipt;
        receipt.generateTestData();
        QList<double> quantities;
        QStringList names;
        for (const ReceiptItem &line : qAsConst(receipt.items()->items)) {
            quantities << line.quantity();
            names << line.name();
        }
        QCOMPARE(names, QStringList({ "Slobodan tekst", "Slobodan tekst", "Mlijeko", "Cokolada Milka", "Pivo Heineken",
                                      "Hljeb" }));
        QCOMPARE(quantities, QList<double>({ 4, 1, 2, 2, 1, 4 }));
        // Credit, card, cheque and cash: the installation books no way of paying as credit,
        // so the credit falls back to cash and joins the cash row.
        QCOMPARE(receipt.payments()->rowCount(), 3);
        QCOMPARE(receipt.user.name, QStringLiteral("Test Kasir"));
        QCOMPARE(receipt.user.username, QStringLiteral("0"));
    }
};

QTEST_MAIN(TestReceiptStorage)
#include "tst_receiptstorage.moc"

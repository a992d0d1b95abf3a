// The POS receipt in memory: lines appended, merged, moved and cancelled, the sections it
// reports through its signals for each kind of payment, its sums, the driver record it
// fills for a printer, the lines model in a table view and the receipt list model.
#include "fiscal/framework/receipt.h"
#include "fiscal/framework/receiptitemsmodel.h"
#include "fiscal/framework/receiptmodel.h"
#include "fiscal/framework/receiptpaymentsmodel.h"
#include "linesfixture.h"
#include "logcapture.h"
#include "synctables.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliverytype.h"
#include "trade/payments/installment.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymenttype.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {
ReceiptItem line(int itemId, double price, double quantity, const QString &name = QString())
{
    ReceiptItem l;
    l.itemId = itemId;
    l.item = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    l.setName(name.isEmpty() ? QStringLiteral("Artikal %1").arg(itemId) : name);
    l.setPrice(price);
    l.setQuantity(quantity);
    return l;
}

QList<double> quantities(Receipt &receipt)
{
    QList<double> result;
    for (const ReceiptItem &l : qAsConst(receipt.items()->items))
        result << l.quantity();
    return result;
}

Payment payment(PaymentType *type, double amount)
{
    Payment p;
    p.paymentType = type;
    p.setAmount(amount);
    return p;
}


} // namespace

/// The section signals of a receipt by name, in the order they come.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    explicit SignalLog(Receipt *receipt)
    {
        const QMetaObject *meta = receipt->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
                connect(receipt, method, this, slot);
        }
        connect(receipt, &Receipt::receiptReady, this,
                [this](bool ready) { names << QStringLiteral("receiptReady(%1)").arg(ready); });
    }
    QStringList names;

public slots:
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

class TestReceipt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_db.reset(new TestDatabase(TestDatabase::SQLite));
        QVERIFY(m_db->isValid());
        m_on.reset(new BazaTestDatabase(*m_db));
        QVERIFY(SyncTables::create({ "tax", "item", "discount", "installment" }));
        LogCapture quiet;
        quiet.setQuiet(true);
        auto *tax = new Tax;
        tax->setId(1);
        tax->setPercent(21);
        tax->setFiscalId(0);
        TaxModel::instance()->add(tax);
        for (int id : { 5, 6 }) {
            auto *item = new Item;
            item->setId(id);
            item->setName(QStringLiteral("Artikal %1").arg(id));
            item->insert(QStringLiteral("code"), QStringLiteral("A%1").arg(id));
            item->insert(QStringLiteral("fiscal_name"), QStringLiteral("FISKAL %1").arg(id));
            item->setFiscalId(100 + id);
            item->setPrice(9);
            item->insert(QStringLiteral("tax_id"), 1);
            ItemModel::instance()->add(item);
        }
        DiscountModel::instance();
        m_types = { makeType(1, "Gotovina", 0, {}), makeType(2, "Virman", 4, { "client" }),
                    makeType(3, "Cek", 2, { "contact" }), makeType(4, "Rate", 1, { "installment" }) };
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        m_log.reset();
    }
    void cleanupTestCase()
    {
        qDeleteAll(m_types);
        m_on.reset();
    }

    void newReceipt()
    {
        Receipt receipt;
        QCOMPARE(receipt.status(), QStringLiteral("open"));
        QCOMPARE(receipt.fiscalId(), 1);
        QVERIFY(!receipt.readOnly());
        QVERIFY(receipt.fiscal);
        QVERIFY(receipt.isEmpty());
        QVERIFY(!receipt.hasData());
        receipt.setStatus(QStringLiteral("ok"));
        QVERIFY(receipt.readOnly());
    }

    void appendMergesMovesAndRemoves()
    {
        Receipt receipt;
        receipt.append(line(5, 2.0, 1));
        receipt.append(line(6, 3.0, 1));
        receipt.append(line(5, 2.0, 2));
        // Joined into the first and moved to the end.
        QCOMPARE(quantities(receipt), QList<double>({ 1, 3 }));
        QCOMPARE(receipt.items()->items.last().itemId, 5);
        receipt.append(line(5, 2.1, 1));
        QCOMPARE(receipt.items()->items.size(), 3);
        receipt.append(line(5, 2.0, -3));
        QCOMPARE(quantities(receipt), QList<double>({ 1, 1 }));
        // Text lines never join; a new item at quantity 0 adds nothing.
        receipt.append(line(0, 1.0, 1, "Tekst"));
        receipt.append(line(0, 1.0, 1, "Tekst"));
        receipt.append(line(6, 4.0, 0));
        QCOMPARE(receipt.items()->items.size(), 4);
        // Lines with other discounts stay apart.
        ReceiptItem discounted = line(6, 3.0, 1);
        discounted.applyDiscount(LinesFixture::discount(1, 10, 0, Discount::OnBase).get());
        receipt.append(discounted);
        QCOMPARE(receipt.items()->items.size(), 5);
        QVERIFY(receipt.hasData());
    }

    void cancel_data()
    {
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<double>("cancelled");
        QTest::addColumn<QList<double>>("left");
        QTest::addColumn<QString>("warning");
        QTest::newRow("part of a line") << QList<double> { 4 } << -1.0 << QList<double> { 3 } << QString();
        QTest::newRow("across two lines") << QList<double> { 2, 4 } << -5.0 << QList<double> { 1 } << QString();
        QTest::newRow("more than there is") << QList<double> { 2 } << -5.0 << QList<double>()
                                            << "Stornirano vise nego sto postoji  -3";
        QTest::newRow("a positive quantity") << QList<double> { 2 } << 1.0 << QList<double> { 2 }
                                             << "Storno se zadaje negativnom kolicinom";
    }
    void cancel()
    {
        QFETCH(QList<double>, lines);
        QFETCH(double, cancelled);
        QFETCH(QList<double>, left);
        QFETCH(QString, warning);
        Receipt receipt;
        // Equal lines are kept apart by a text line between them only in the list the
        // model holds: put them there directly.
        for (double q : lines)
            receipt.items()->items << line(5, 2.0, q);
        receipt.cancel(line(5, 2.0, cancelled));
        QCOMPARE(quantities(receipt), left);
        if (warning.isEmpty())
            QCOMPARE(m_log->texts(QtWarningMsg).size(), 0);
        else
            QVERIFY2(m_log->contains(QtWarningMsg, warning), qPrintable(m_log->texts(QtWarningMsg).join('|')));
    }

    void validation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("partners");
        QTest::addColumn<double>("plan");
        QTest::addColumn<QStringList>("emitted");
        const auto seq = [](const QString &text) { return text.split(' '); };
        QTest::newRow("cash") << 1 << 10.0 << "" << 0.0
                              << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerEmpty contactEmpty "
                                     "subjectEmpty deliveryEmpty noteEmpty receiptReady(1)");
        QTest::newRow("the rest of the bill") << 1 << 0.0 << "" << 0.0
                                              << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerEmpty "
                                                     "contactEmpty subjectEmpty deliveryEmpty noteEmpty receiptReady(1)");
        QTest::newRow("a cent short") << 1 << 9.99 << "" << 0.0
                                      << seq("itemsReady paymentsError installmentEmpty guarantorEmpty customerEmpty "
                                             "contactEmpty subjectEmpty deliveryEmpty noteEmpty receiptReady(0)");
        QTest::newRow("client without customer")
            << 2 << 10.0 << "" << 0.0
            << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerError contactEmpty subjectError "
                   "deliveryEmpty noteEmpty receiptReady(0)");
        QTest::newRow("client with customer")
            << 2 << 10.0 << "customer" << 0.0
            << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerReady contactEmpty subjectReady "
                   "deliveryEmpty noteEmpty receiptReady(1)");
        QTest::newRow("contact without contact")
            << 3 << 10.0 << "" << 0.0
            << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerEmpty contactError subjectError "
                   "deliveryEmpty noteEmpty receiptReady(0)");
        QTest::newRow("contact with contact, delivery and note")
            << 3 << 10.0 << "contact delivery note" << 0.0
            << seq("itemsReady paymentsReady installmentEmpty guarantorEmpty customerEmpty contactReady subjectReady "
                   "deliveryReady noteReady receiptReady(1)");
        QTest::newRow("installment without plan")
            << 4 << 10.0 << "" << 0.0
            << seq("itemsReady paymentsReady installmentError guarantorEmpty customerEmpty contactEmpty subjectEmpty "
                   "deliveryEmpty noteEmpty receiptReady(0)");
        QTest::newRow("installment with plan")
            << 4 << 10.0 << "" << 10.0
            << seq("itemsReady paymentsReady installmentReady guarantorEmpty customerEmpty contactEmpty subjectEmpty "
                   "deliveryEmpty noteEmpty receiptReady(1)");
        QTest::newRow("guarantor without customer")
            << 1 << 10.0 << "guarantor" << 0.0
            << seq("itemsReady paymentsReady installmentEmpty guarantorReady customerError contactEmpty subjectError "
                   "deliveryEmpty noteEmpty receiptReady(0)");
    }
    // Lines of 10.00 paid with one payment of the type, as an import builds the receipt.
    void validation()
    {
        QFETCH(int, type);
        QFETCH(double, paid);
        QFETCH(QString, partners);
        QFETCH(double, plan);
        QFETCH(QStringList, emitted);
        Receipt receipt;
        receipt.append(line(5, 2.5, 2));
        receipt.append(line(6, 5, 1));
        receipt.append(line(0, 0, 1, "Napomena"));
        if (partners.contains("customer"))
            receipt.customerId = 6;
        if (partners.contains("guarantor"))
            receipt.guarantorId = 5;
        if (partners.contains("contact"))
            receipt.contact = new Contact;
        DeliveryType courier;
        if (partners.contains("delivery"))
            receipt.deliveryType = &courier;
        if (partners.contains("note"))
            receipt.note = QStringLiteral("Dostava u 10h");
        if (plan > 0) {
            for (double part : { plan / 2, plan / 2 }) {
                auto *rate = new Installment;
                rate->insert(QStringLiteral("amount"), part);
                receipt.installments()->add(rate);
            }
        }
        SignalLog log(&receipt);
        // Invoked by name, as configuration rows and the imports call it.
        QVERIFY(QMetaObject::invokeMethod(&receipt, "appendPayment", Q_ARG(Payment, payment(m_types.at(type - 1), paid))));
        QCOMPARE(log.names, emitted);
        QCOMPARE(receipt.validate(), emitted.last() == QLatin1String("receiptReady(1)"));
        QCOMPARE(receipt.totalSum(), 10.0);
    }

    void sums()
    {
        Receipt receipt;
        ReceiptItem discounted = line(5, 9.99, 3);
        discounted.loadTax(1);
        discounted.applyDiscount(LinesFixture::discount(1, 10, 0, Discount::OnBase).get());
        receipt.append(discounted);
        receipt.append(line(0, 4, 1, "Tekst"));
        QCOMPARE(receipt.discountSum(), -3.0);
        QCOMPARE(receipt.totalSum(), 26.97);
        QVERIFY(qAbs(receipt.taxBaseSum() - 26.97 / 1.21) < 1e-9);
        QVERIFY(qAbs(receipt.taxSum() + receipt.taxBaseSum() - 26.97) < 1e-9);
        receipt.appendPayment(payment(m_types.at(0), 20));
        receipt.appendPayment(payment(m_types.at(0), 6.97));
        QCOMPARE(receipt.payments()->rowCount(), 1);
        QCOMPARE(receipt.unpaid(), 0.0);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Dodajem placanje  20 \"Gotovina\"")));
    }

    // Sales at the line's own price with the discount as a positive reduction, one printer
    // item per catalogue item, text lines as text.
    void driverRecord()
    {
        Receipt receipt;
        receipt.id = 12;
        receipt.code = QStringLiteral("R-12");
        receipt.user.name = QStringLiteral("Kasir");
        ReceiptItem first = line(5, 2.5, 2);
        first.applyDiscount(LinesFixture::discount(1, 10, 0, Discount::OnBase).get());
        receipt.append(first);
        receipt.append(line(0, 0, 1, "Hvala"));
        ReceiptItem second = line(5, 3, -1);
        second.documentItemId = 40;
        receipt.items()->items << second;
        receipt.appendPayment(payment(m_types.at(0), 0));
        receipt.fpReceiptLoad();
        FPReceipt *r = receipt.fpReceipt;
        QCOMPARE(r->id, 12);
        QCOMPARE(r->code, QStringLiteral("R-12"));
        QCOMPARE(r->user.name, QStringLiteral("Kasir"));
        QCOMPARE(r->items.size(), 1);
        QCOMPARE(r->items.value(105).name, QStringLiteral("FISKAL 5"));
        QCOMPARE(r->items.value(105).price, 9.0);
        QCOMPARE(r->sales.size(), 3);
        QCOMPARE(r->sales.at(0).item, 105);
        QCOMPARE(r->sales.at(0).price, 2.5);
        QCOMPARE(r->sales.at(0).discountPrice, 0.5);
        QCOMPARE(r->sales.at(0).total(), receipt.items()->items.at(0).total());
        QCOMPARE(r->sales.at(0).text, QStringLiteral("Artikal 5"));
        QCOMPARE(r->sales.at(1).item, 0);
        QCOMPARE(r->sales.at(1).text, QStringLiteral("Hvala"));
        QCOMPARE(r->sales.at(2).id, 40);
        QCOMPARE(r->sales.at(2).total(), -3.0);
        QCOMPARE(r->payments.size(), 1);
        QCOMPARE(r->payments.at(0).name, QStringLiteral("Gotovina"));
        QCOMPARE(r->payments.at(0).received, 0.0);
    }

    void clearKeepsTheFiscalIdAndGuarantor()
    {
        Receipt receipt;
        receipt.append(line(5, 2, 1));
        receipt.guarantorId = 5;
        receipt.setFiscalId(9);
        receipt.contact = new Contact;
        receipt.note = QStringLiteral("x");
        QSignalSpy empty(&receipt, &Receipt::receiptEmpty);
        receipt.clear();
        QCOMPARE(empty.count(), 1);
        QVERIFY(receipt.isEmpty());
        QVERIFY(!receipt.contact);
        QCOMPARE(receipt.guarantorId, 5);
        QCOMPARE(receipt.fiscalId(), 9);
        QVERIFY(receipt.note.isNull());
    }

    void linesInATableView()
    {
        Receipt receipt;
        ReceiptItem first = line(5, 12.1, 2);
        first.loadTax(1);
        first.applyDiscount(LinesFixture::discount(1, 10, 0, Discount::OnBase).get());
        receipt.append(first);
        ReceiptItem text = line(0, 1, 1, "Tekst");
        receipt.append(text);
        ReceiptItemsModel *model = receipt.items();
        QTableView view;
        view.setModel(model);
        view.setEditTriggers(QAbstractItemView::AllEditTriggers);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("A5\nArtikal 5"));
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("\nTekst"));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("2.000\nkom."));
        QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("10.00\n12.10"));
        QCOMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("-10%\n-2.42"));
        QVERIFY(!model->data(model->index(1, 3)).isValid());
        QCOMPARE(model->data(model->index(0, 4)).toString(), QStringLiteral("21%\n3.78"));
        QCOMPARE(model->data(model->index(1, 4)).toString(), QStringLiteral("0%\n0.00"));
        QCOMPARE(model->data(model->index(0, 5)).toString(), QStringLiteral("21.78"));
        QCOMPARE(model->data(model->index(0, 5), Qt::FontRole).value<QFont>().weight(), 75);
        QCOMPARE(model->data(model->index(0, 4), Qt::FontRole).value<QFont>().weight(), QFont().weight());
        QCOMPARE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(model->data(model->index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("šira\nnaziv artikla"));
        QCOMPARE(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("ukupno"));
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        QVERIFY(model->flags(model->index(0, 4)) & Qt::ItemIsEditable);

        // Name, quantity and price typed into the view's editors.
        QApplication::setActiveWindow(&view);
        const auto type = [&view, model](int row, int column, const QString &text) {
            view.setCurrentIndex(model->index(row, column));
            QTest::keyClick(&view, Qt::Key_F2);
            // The view deletes a closed editor later, while the wait below runs the event loop.
            QPointer<QLineEdit> editor;
            for (QLineEdit *child : view.viewport()->findChildren<QLineEdit *>()) {
                if (child->isVisible())
                    editor = child;
            }
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QCOMPARE(editor->text(), text);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!editor || !editor->isVisible());
        };
        type(1, 0, QStringLiteral("Poklon"));
        type(1, 1, QStringLiteral("3"));
        type(1, 2, QStringLiteral("2.5"));
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("\nPoklon"));
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("3.000\nkom."));
        QCOMPARE(model->data(model->index(1, 5)).toString(), QStringLiteral("7.50"));
        // Columns 3 to 5 take no edit, yet answer true.
        QVERIFY(model->setData(model->index(0, 4), 5));
        QCOMPARE(model->data(model->index(0, 5)).toString(), QStringLiteral("21.78"));
        QVERIFY(!model->setData(model->index(0, 1), 5, Qt::DisplayRole));
    }

    void discountOverSelectedLines_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QList<double>>("discounts");
        QTest::newRow("by value") << QList<double> { 30, 10 } << 10.0 << QList<double> { -7.5, -2.5 };
        QTest::newRow("three equal shares in cents") << QList<double> { 10, 10, 10 } << 10.0
                                                    << QList<double> { -3.33, -3.33, -3.34 };
    }
    // Rows picked by mouse, some twice and out of order: each line once, ascending.
    void discountOverSelectedLines()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, amount);
        QFETCH(QList<double>, discounts);
        Receipt receipt;
        ReceiptItemsModel *model = receipt.items();
        model->setObjectName(QStringLiteral("stavke"));
        for (int i = 0; i < values.size(); ++i)
            model->items << line(5, values.at(i), 1, QStringLiteral("L%1").arg(i));
        QTableView view;
        view.setModel(model);
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto click = [&view, model](int row, int column) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model->index(row, column)).center());
        };
        for (int row = values.size() - 1; row >= 0; --row) {
            click(row, 0);
            click(row, 2);
        }
        click(0, 1);
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), values.size() * 2 + 1);
        auto d = LinesFixture::discount(3, 0, amount, Discount::OnBase);
        model->applyDiscount(d.get(), view.selectionModel()->selectedIndexes());
        double sum = 0;
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY2(qAbs(model->items.at(i).discount() - discounts.at(i)) < 1e-9,
                     qPrintable(QString::number(model->items.at(i).discount())));
            sum += model->items.at(i).discount();
        }
        QVERIFY(qAbs(sum + amount) < 1e-9);
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Primjena popusta")), values.size());
        QVERIFY(m_log->texts(QtDebugMsg).filter("Primjena popusta").first().contains("za stavku  0"));

        // A null discount takes them off again, line by line.
        model->applyDiscount(nullptr, view.selectionModel()->selectedIndexes());
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Brisanje popusta")), values.size());
        for (const ReceiptItem &l : qAsConst(model->items))
            QCOMPARE(l.discount(), 0.0);
    }

    void discountWarnings()
    {
        Receipt receipt;
        ReceiptItemsModel *model = receipt.items();
        model->items << line(5, 0, 1);
        auto d = LinesFixture::discount(3, 10, 0, Discount::OnBase);
        model->applyDiscount(d.get(), {});
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Nije odabran artikal za popust")));
        model->applyDiscount(d.get(), { model->index(0, 0) });
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Ne moze se racunati popust za iznos  0")));
        QVERIFY(!model->items.at(0).hasDiscounts());
    }

    void insertAndRemoveRows()
    {
        ReceiptItemsModel model;
        QVERIFY(model.insertRows(0, 2));
        model.items[0].setName(QStringLiteral("a"));
        QVERIFY(model.insertRow(1));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.items.at(1).name(), QStringLiteral("?"));
        QCOMPARE(model.items.at(1).quantity(), 1.0);
        QVERIFY(model.removeRows(1, 2));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.items.at(0).name(), QStringLiteral("a"));
    }

    void receiptList()
    {
        Receipt empty;
        Receipt named;
        named.description = QStringLiteral("Sto 4");
        Receipt three;
        three.id = 7;
        three.append(line(5, 1, 1, "Kafa"));
        three.append(line(6, 2, 1, "Sok"));
        three.append(line(0, 0, 1, "Tekst"));
        ReceiptModel model;
        QCOMPARE(model.objectName(), QStringLiteral("ReceiptModel"));
        model.append(&empty);
        model.append(&named);
        model.append(&three);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Prazan dokument"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Sto 4"));
        QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("Kafa ... + 2"));
        QCOMPARE(model.data(model.index(2, 0)).toUInt(), 7u);
        QCOMPARE(model.data(model.index(2, 3)).toDouble(), 3.0);
        QVERIFY(!model.data(model.index(2, 3), Qt::EditRole).isValid());
        QCOMPARE(model.takeAt(0), &empty);
        QCOMPARE(model.rowCount(), 2);
    }

private:
    static PaymentType *makeType(int id, const char *name, int fiscal, const QStringList &flags)
    {
        auto *type = new PaymentType;
        type->setId(id);
        type->setName(QString::fromLatin1(name));
        type->insert(QStringLiteral("fiscal_id"), fiscal);
        for (const char *flag : { "client", "contact", "installment" })
            type->insert(QString::fromLatin1(flag), flags.contains(QLatin1String(flag)) ? 1 : 0);
        return type;
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
    std::unique_ptr<LogCapture> m_log;
    QList<PaymentType *> m_types;
};

QTEST_MAIN(TestReceipt)
#include "tst_receipt.moc"

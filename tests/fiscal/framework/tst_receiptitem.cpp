// A POS receipt line: its discount, total and tax arithmetic with cent rounding, discount
// rows kept as document lines keep them, copies sharing one row list, lines filled from
// the catalogue and from rows, and the values it refuses.
#include "fiscal/framework/receiptitem.h"
#include "linesfixture.h"
#include "logcapture.h"
#include "synctables.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemdiscount.h"
#include "trade/documents/documentitemdiscountmodel.h"

#include <QSqlField>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Drives a receipt line through its setters, discounts and loaders, then reads the derived figures
// back. The database and the shared models are set up once: tax 300 and item 7 go in by hand, and
// the loading tests look them up by id, using ids such as 99 and 999 for records the models lack.
// Each test builds its own line and gets a fresh log capture, so a refusal is recognised by its
// logged message together with what the line holds afterwards. The helpers turn discount rows into
// plain amounts, build SQL records from maps and compare doubles by absolute distance.
QList<double> rowAmounts(ReceiptItem &line)
{
    QList<double> amounts;
    for (const Record *row : qAsConst(line.discounts()->rows))
        amounts << static_cast<const DocumentItemDiscount *>(row)->amount();
    return amounts;
}

// Each field takes its type from the variant, so a null QVariant of type Double becomes a double
// column holding NULL. A QVariantMap iterates in key order, so the columns come out sorted by name
// and a reader must find them by name, not by position.
QSqlRecord row(const QVariantMap &values)
{
    QSqlRecord record;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The field has to exist before setValue, which ignores a name the record does not have.
        record.append(QSqlField(it.key(), it.value().type()));
        record.setValue(it.key(), it.value());
    }
    return record;
}

// An absolute limit, because QCOMPARE on doubles is relative: against an expected 0 it would
// reject even a remainder of 1e-17. A NaN on either side fails, since every comparison with NaN is
// false.
bool fuzzy(double a, double b)
{
    return qAbs(a - b) < 1e-9;
}
} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot ending in _data to the slot
// of the same name without the suffix, so the two must be renamed together.
class TestReceiptItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_db.reset(new TestDatabase(TestDatabase::SQLite));
        QVERIFY(m_db->isValid());
        // Built from the database object, so that one has to exist first. The tables and models
        // below come after it.
        m_on.reset(new BazaTestDatabase(*m_db));
        QVERIFY(SyncTables::create({ "tax", "item", "discount", "document", "document_item", "document_item_discount" }));
        // The capture made in init() does not exist yet at this point, so a local one mutes the
        // messages of the setup and ends with this function.
        LogCapture quiet;
        quiet.setQuiet(true);
        auto *tax = new Tax;
        tax->setId(300);
        // A fractional rate on purpose: the line is expected to report 21, and the tax figures in
        // the tables divide by 121.
        tax->setPercent(21.5);
        tax->setFiscalId(2);
        TaxModel::instance()->add(tax);
        auto *item = new Item;
        item->setId(7);
        item->setName(QStringLiteral("Kafa"));
        item->insert(QStringLiteral("fiscal_name"), QStringLiteral("KAFA"));
        item->setPrice(1.5);
        item->insert(QStringLiteral("tax_id"), 300);
        ItemModel::instance()->add(item);
        // The result is dropped. The call makes the first use of this model happen here, under the
        // muted log, instead of inside a test that counts messages.
        DiscountModel::instance();
    }
    // Runs before each test and before each data row, so message counts start from zero every
    // time.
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
        // Ends the object that was built on m_db while m_db still exists.
        m_on.reset();
    }

    void newLine()
    {
        ReceiptItem line;
        QCOMPARE(line.quantity(), 1.0);
        QCOMPARE(line.price(), 0.0);
        // The same placeholder name comes back when an item is not found or an empty record is
        // loaded.
        QCOMPARE(line.name(), QStringLiteral("?"));
        QCOMPARE(line.discount(), 0.0);
        QCOMPARE(line.total(), 0.0);
        QVERIFY(!line.hasDiscounts());
    }

    void arithmetic_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        // Discount rows as (percent, amount, apply) triples.
        QTest::addColumn<QList<double>>("rows");
        QTest::addColumn<double>("discount");
        // What each row holds: its share of the line's discount, in the line's sign.
        QTest::addColumn<QList<double>>("held");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("taxBase");
        // 3 x 9.99 = 29.97, and 10 % of it is 2.997, rounded to 3.00, which leaves 26.97. The tax
        // base is not rounded to cents: 26.97 x 100 / 121 = 22.2892...
        QTest::newRow("percent row") << 3.0 << 9.99 << QList<double> { 10, 0, 1 } << -3.0 << QList<double> { -3 } << 26.97
                                     << 26.97 * 100 / 121;
        // The discount takes the sign opposite to the quantity: -9.99 gives +0.999, rounded to
        // 1.00, so -8.99 is refunded.
        QTest::newRow("percent row on a return")
            << -1.0 << 9.99 << QList<double> { 10, 0, 1 } << 1.0 << QList<double> { 1 } << -8.99 << -8.99 * 100 / 121;
        QTest::newRow("amount row") << 2.0 << 10.0 << QList<double> { 0, 5, 1 } << -5.0 << QList<double> { -5 } << 15.0
                                    << 15.0 * 100 / 121;
        // A return is refunded less its discount, as a document line reckons it.
        QTest::newRow("amount row on a return") << -1.0 << 10.0 << QList<double> { 0, 5, 1 } << 5.0 << QList<double> { 5 }
                                                << -5.0 << -5.0 * 100 / 121;
        // The apply value 2 makes the second 10 % work on what the first row left: 100 - 10 = 90,
        // then 9 off, giving 81. Taken from the full value it would be 10 again and the total 80.
        QTest::newRow("second row on the discounted value")
            << 1.0 << 100.0 << QList<double> { 10, 0, 1, 10, 0, 2 } << -19.0 << QList<double> { -10, -9 } << 81.0
            << 81.0 * 100 / 121;
        // -0.125 lies exactly between two cents and goes to -0.12, towards positive infinity.
        // Rounding halves away from zero would give -0.13.
        QTest::newRow("half a cent below zero goes up") << -1.0 << 0.125 << QList<double>() << 0.0 << QList<double>()
                                                        << -0.12 << -0.12 * 100 / 121;
        // The printer's sale line rounds 0.994 to 0.99; the receipt shows the same.
        QTest::newRow("just below a half cent") << 1.0 << 0.994 << QList<double>() << 0.0 << QList<double>() << 0.99
                                                << 0.99 * 100 / 121;
    }
    // The tax of 21.5 % counts as 21; every recalculation of an unchanged line keeps the
    // figures.
    void arithmetic()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(QList<double>, rows);
        QFETCH(double, discount);
        QFETCH(QList<double>, held);
        QFETCH(double, total);
        QFETCH(double, taxBase);
        ReceiptItem line;
        line.loadTax(300);
        QCOMPARE(line.taxPercent, 21);
        QCOMPARE(line.taxGroup, 2);
        line.setPrice(price);
        line.setQuantity(quantity);
        // Takes three numbers at a time and ignores an incomplete triple at the end. The discount
        // ids become 1, 4 and so on, so the rows of one line differ in id.
        for (int i = 0; i + 2 < rows.size(); i += 3) {
            // The discount is destroyed at the end of each turn, so the figures checked below must
            // come from what the line took over, not from this object.
            auto d = LinesFixture::discount(i + 1, rows.at(i), rows.at(i + 1), int(rows.at(i + 2)));
            line.applyDiscount(d.get());
        }
        // Each pass checks the figures and then sets the same quantity and price again, which
        // recalculates. A discount that was added twice, or rounded from an already rounded value,
        // would show in the second or third pass.
        for (int pass = 0; pass < 3; ++pass) {
            QVERIFY2(fuzzy(line.discount(), discount), qPrintable(QString::number(line.discount())));
            // Cases without discount rows skip this, so the line is not asked for its list there.
            if (!held.isEmpty())
                QCOMPARE(rowAmounts(line), held);
            QVERIFY2(fuzzy(line.total(), total), qPrintable(QString::number(line.total())));
            QVERIFY(fuzzy(line.taxBase(), taxBase));
            QVERIFY(fuzzy(line.taxValue(), total - taxBase));
            // The stored form has the opposite sign: a line with discount() -3 stores 3.
            QCOMPARE(line.storedDiscount(), -line.discount());
            line.setQuantity(quantity);
            line.setPrice(price);
        }
        // The unit price without tax ignores the discount and keeps its fraction: 9.99 gives
        // 8.2561..., not 8.26.
        QVERIFY(fuzzy(line.priceNoTax(), price * 100 / 121));
    }

    void ownPercentAndRowsLeavePercentBehind()
    {
        ReceiptItem line;
        line.setPrice(10);
        line.setQuantity(2);
        // Negative means a reduction. The field is set directly, with no setter called after it,
        // and discount() still reflects it: 10 % of 20 is 2.
        line.discountPercent = -10;
        QCOMPARE(line.discount(), -2.0);
        QCOMPARE(line.total(), 18.0);
        // Without rows a calculation sets the amount to 0 and keeps the percent.
        line.discountAmount = -1;
        line.setQuantity(3);
        QCOMPARE(line.discountAmount, 0.0);
        QCOMPARE(line.discountPercent, -10.0);
        // A null discount leaves the percent and does not recalculate.
        line.discountAmount = -4;
        line.applyDiscount(nullptr);
        QCOMPARE(line.discountAmount, 0.0);
        QCOMPARE(line.discountPercent, -10.0);
        // Quantity 0 runs no calculation.
        auto d = LinesFixture::discount(1, 0, 5, 1);
        // Applying a real discount sets the line's own percent from -10 to 0, so the percent and
        // the row do not both reduce the price.
        line.applyDiscount(d.get());
        QCOMPARE(line.discountPercent, 0.0);
        // -7 differs from the row's 5, so finding it unchanged after setQuantity(0) shows that no
        // calculation wrote to the field.
        line.discountAmount = -7;
        line.setQuantity(0);
        QCOMPARE(line.discountAmount, -7.0);
    }

    void copiesShareOneDiscountList()
    {
        ReceiptItem source;
        source.setPrice(10);
        // Called for its effect, before the copy is made, so that both lines hold the same list.
        // The discount applied to source afterwards is then visible through copy.
        source.discounts();
        ReceiptItem copy = source;
        auto d = LinesFixture::discount(1, 10, 0, 1);
        source.applyDiscount(d.get());
        QCOMPARE(copy.discounts(), source.discounts());
        QCOMPARE(copy.discounts()->rowCount(), 1);
        // Clearing one copy drops only its hold; the other still reads the rows.
        QPointer<DocumentItemDiscountModel> list = source.discounts();
        copy.clear();
        QVERIFY(!copy.hasDiscounts());
        QVERIFY(list);
        QCOMPARE(source.discounts()->rowCount(), 1);
        source.clear();
        QVERIFY(!list);
        // A replacing discount drops the earlier rows.
        ReceiptItem line;
        line.setPrice(10);
        // The temporary discount lives only until the end of this statement, so the line has to
        // copy what it needs.
        line.applyDiscount(LinesFixture::discount(1, 10, 0, 1).get());
        line.applyDiscount(LinesFixture::discount(2, 20, 0, Discount::Replace).get());
        // One row is left, 20 % of 10. Had the first row stayed, its -1 would be in the list too.
        QCOMPARE(rowAmounts(line), QList<double> { -2 });
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("percent");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // A total is turned into a quantity by dividing by the discounted unit price, which is 0
        // both here and in the -100 % row, so no quantity exists.
        QTest::newRow("total at price 0") << "total0" << 10.0 << 0.0;
        QTest::newRow("total at -100 %") << "total" << 10.0 << -100.0;
        QTest::newRow("quantity no number") << "quantity" << nan << 0.0;
        QTest::newRow("price infinite") << "price" << inf << 0.0;
        QTest::newRow("quantity beyond the cent range") << "quantity" << 3e6 << 0.0;
        QTest::newRow("price beyond the cent range") << "price" << 30e6 << 0.0;
    }
    void refusedValues()
    {
        QFETCH(QString, call);
        QFETCH(double, value);
        QFETCH(double, percent);
        ReceiptItem line;
        // "total0" differs from "total" only in this price; both reach setTotal through the shared
        // prefix below.
        line.setPrice(call == QLatin1String("total0") ? 0.0 : 10.0);
        line.setQuantity(2);
        line.discountPercent = percent;
        const double quantity = line.quantity();
        const double price = line.price();
        if (call.startsWith(QLatin1String("total")))
            line.setTotal(value);
        else if (call == QLatin1String("quantity"))
            line.setQuantity(value);
        else
            line.setPrice(value);
        QCOMPARE(line.quantity(), quantity);
        QCOMPARE(line.price(), price);
        // Exactly one warning, counted from init(), so the setup above must not log any either.
        QCOMPARE(m_log->texts(QtWarningMsg).size(), 1);
    }

    void setTotalFindsTheQuantity()
    {
        ReceiptItem line;
        line.setPrice(2.5);
        line.setTotal(10);
        // 10 / 2.5 = 4: the price stays and the quantity is what gets derived.
        QCOMPARE(line.quantity(), 4.0);
    }

    void loadItemFromTheCatalogue()
    {
        ReceiptItem line;
        line.setQuantity(2);
        line.loadItem(7);
        QCOMPARE(line.itemId, 7);
        QCOMPARE(line.name(), QStringLiteral("Kafa"));
        QCOMPARE(line.fiscalName(), QStringLiteral("KAFA"));
        QCOMPARE(line.price(), 1.5);
        // Loading an item replaces the name, price and tax but keeps the quantity entered before.
        QCOMPARE(line.quantity(), 2.0);
        QCOMPARE(line.taxPercent, 21);
        line.loadItem(99);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Artikal nije pronadjen")));
        // An unknown id does not leave the earlier item in place: the line falls back to item 0
        // and the name "?".
        QCOMPARE(line.itemId, 0);
        QCOMPARE(line.name(), QStringLiteral("?"));
    }

    void loadFromRows()
    {
        ReceiptItem line;
        line.load(row({ { "id", 7 }, { "remote_id", 70 }, { "name", "Kafa" }, { "fiscal_name", "" }, { "price", 2.0 },
                         { "tax_id", 300 }, { "quantity", 3.0 }, { "discount", -0.5 } }));
        // In these rows "id" is the item's id, whereas in a stored line it is the document line's
        // own id.
        QCOMPARE(line.itemId, 7);
        QCOMPARE(line.remoteId, 70.0);
        QCOMPARE(line.quantity(), 3.0);
        // Taken with its sign as it stands, so the total is 3 x 2.0 - 0.5 = 5.5. loadStored()
        // turns the sign round instead.
        QCOMPARE(line.discountAmount, -0.5);
        // An empty fiscal name falls back to the item's name.
        QCOMPARE(line.fiscalName(), QStringLiteral("Kafa"));
        QCOMPARE(line.total(), 5.5);
        // No price or no tax: the line stays as it was.
        line.load(row({ { "id", 8 }, { "name", "Bez cijene" }, { "price", QVariant(QVariant::Double) }, { "tax_id", 300 } }));
        QCOMPARE(line.itemId, 7);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("zapis artikla bez cijene ili poreza")));
        // A tax the model lacks: critical line, tax fields 0, the rest kept.
        line.load(row({ { "id", 9 }, { "name", "X" }, { "price", 1.0 }, { "tax_id", 999 } }));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("nije pronadjen odgovarajuci porez")));
        // The row's id 9 is not taken over, although the tax fields have already been set to 0.
        QCOMPARE(line.itemId, 7);
        QCOMPARE(line.taxPercent, 0);
        // Unlike the two rows refused above, an empty record resets the line.
        line.load(QSqlRecord());
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("zapis artikla je prazan")));
        QCOMPARE(line.name(), QStringLiteral("?"));
    }

    // A stored line whose item is gone keeps its stored name and price; a tax the model no
    // longer holds keeps the stored rate.
    void loadStoredLine()
    {
        ReceiptItem line;
        line.loadStored(row({ { "id", 40 }, { "item_id", 7 }, { "description", "Kafa velika" }, { "price", 2.0 },
                               { "quantity", -2.0 }, { "discount", -0.4 }, { "tax_id", 300 }, { "tax_percent", 21 } }));
        QCOMPARE(line.documentItemId, 40);
        QCOMPARE(line.itemId, 7);
        QVERIFY(line.item);
        // The description stored with the line wins over the catalogue name "Kafa", while the
        // fiscal name still comes from the catalogue item.
        QCOMPARE(line.name(), QStringLiteral("Kafa velika"));
        QCOMPARE(line.fiscalName(), QStringLiteral("KAFA"));
        // The stored -0.4 becomes +0.4, which on a return reduces the refund: -2 x 2.0 + 0.4 =
        // -3.6.
        QCOMPARE(line.discount(), 0.4);
        QCOMPARE(line.total(), -3.6);
        QCOMPARE(line.storedDiscount(), -0.4);
        QVERIFY(m_log->texts(QtWarningMsg).isEmpty());
        line.loadStored(row({ { "id", 41 }, { "item_id", 99 }, { "description", "Stari artikal" }, { "price", 3.0 },
                               { "quantity", 1.0 }, { "discount", 0.0 }, { "tax_id", 5 }, { "tax_percent", 7 } }));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Artikal stavke vise ne postoji")));
        QCOMPARE(line.itemId, 99);
        // The line is reused, so the item found by the first load must be let go when the second
        // finds none. The id 99 is kept all the same.
        QVERIFY(!line.item);
        QCOMPARE(line.name(), QStringLiteral("Stari artikal"));
        QCOMPARE(line.price(), 3.0);
        QCOMPARE(line.taxPercent, 7);
    }

private:
    // Declared before m_on, so it is destroyed after it even when cleanupTestCase() has not run.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
    std::unique_ptr<LogCapture> m_log;
};

QTEST_MAIN(TestReceiptItem)
#include "tst_receiptitem.moc"

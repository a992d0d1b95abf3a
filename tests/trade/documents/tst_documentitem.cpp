// A document line: its amounts from the net unit price, its discount rows and how they set
// the line's discount, its stock attributes and messages, and saving, reloading and
// copying it with its discount rows on SQLite and MariaDB. Today is 2026-12-17.
#include "core/money.h"
#include "core/systemclock.h"
#include "linesfixture.h"
#include "logcapture.h"

#include <QJsonArray>
#include <QtTest>

#include <limits>

using namespace LinesFixture;

namespace {
// The _data functions run before init() fixes the clock, so the dates in their rows are counted
// from this constant and not from the system clock. Both must stay the same moment, or "yesterday"
// and "tomorrow" lose their meaning.
const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));

// One discount to put on a line in discounts(). The rows fill either percent or amount and leave
// the other at 0.
struct Applied
{
    double percent;
    double amount;
    // 0 takes the earlier rows off first, 1 reckons on the full value of the line, 2 on what the
    // earlier rows have left of it.
    int apply;
};
} // namespace

// QTest keeps column values as metatypes, so addColumn and QFETCH need this. The macro specialises
// a template and has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Applied>)

class TestDocumentItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built on *m_db, so it is declared after it and has to go before it.
    std::unique_ptr<BazaTestDatabase> m_on;

private slots:
    // A check that fails here makes QTest leave out the test functions. The SQLite database opened
    // here serves the tests up to saveReloadAndCopy(), which opens one of its own for each driver.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        QVERIFY(prepare());
        openModels();
    }
    void cleanupTestCase()
    {
        m_on.reset();
        m_db.reset();
        SyncTables::dropMysqlSchema();
    }
    // Runs before each data row, so no row sees the time of the real clock or one left by another
    // row.
    void init() { SystemClock::setFixed(now); }
    void cleanup() { SystemClock::reset(); }

    // The price is the catalogue price with tax. The net unit price is reckoned from it to 4
    // decimals, and the other amounts go out from that net price, not from the price given. A tax
    // of -1 makes an article without tax.
    void amounts_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("exempt");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("taxed");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("wsValue");
        QTest::addColumn<double>("wsTax");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("taxValue");
        QTest::newRow("2 x 12.10 at 21 %") << 12.1 << 21.0 << 2.0 << false << 10.0 << 12.1 << 24.2 << 20.0 << 4.2 << 24.2 << 4.2;
        // 1.00 / 1.21 is 0.8264 to 4 decimals, and with tax again 0.999944. Seven of them are
        // 6.999608, kept as 6.9996. Without tax 7 x 0.8264 is 5.7848, and 21 % of that is 1.2148.
        QTest::newRow("7 x 1.00 at 21 %: 6.9996, not 7")
            << 1.0 << 21.0 << 7.0 << false << 0.8264 << 0.999944 << 6.9996 << 5.7848 << 1.2148 << 6.9996 << 1.2148;
        // The exemption changes the last two columns only: the total falls to the net 5.7848 and
        // the tax value to 0, while wsTax still gives the 1.2148 that the rate would make.
        QTest::newRow("the same exempt") << 1.0 << 21.0 << 7.0 << true << 0.8264 << 0.999944 << 6.9996 << 5.7848 << 1.2148
                                         << 5.7848 << 0.0;
        // The net 8.2562 gives back 9.990002, a little above the price. The line comes to
        // 29.970006, and rounding to 4 decimals brings 29.97 back.
        QTest::newRow("3 x 9.99 at 21 %")
            << 9.99 << 21.0 << 3.0 << false << 8.2562 << 9.990002 << 29.97 << 24.7686 << 5.2014 << 29.97 << 5.2014;
        QTest::newRow("no tax: the price to 4 decimals")
            << 2.345678 << -1.0 << 1.0 << false << 2.3457 << 2.3457 << 2.3457 << 2.3457 << 0.0 << 2.3457 << 0.0;
        // The sign comes from the quantity: the unit prices stay positive and the amounts of the
        // line turn negative.
        QTest::newRow("a return is negative") << 12.1 << 21.0 << -2.0 << false << 10.0 << 12.1 << -24.2 << -20.0 << -4.2
                                              << -24.2 << -4.2;
    }
    // The article has to be in the catalogue before setItemId(), which looks it up there and takes
    // over its price and tax. The exemption is set last, on a line that already has its amounts.
    void amounts()
    {
        QFETCH(double, price);
        QFETCH(double, tax);
        QFETCH(double, quantity);
        QFETCH(bool, exempt);
        article(1, price, tax);
        DocumentItem l;
        l.setItemId(1);
        l.setQuantity(quantity);
        if (exempt)
            l.setTaxExemptId(3);
        QTEST(l.priceTaxFree(), "net");
        QTEST(l.price(), "taxed");
        QTEST(l.totalNoDiscount(), "value");
        QTEST(l.wsValue(), "wsValue");
        QTEST(l.wsTax(), "wsTax");
        QTEST(l.total(), "total");
        QTEST(l.taxValue(), "taxValue");
        // The stored columns follow the recompute; the tax column is the tax at the rate.
        QTEST(l.value("total").toDouble(), "total");
        // Compared with wsTax and not with taxValue: on the exempt row the column holds 1.2148
        // although the line charges no tax.
        QTEST(l.value("tax_amount").toDouble(), "wsTax");
        // An exempt line sells at its net price, 0.8264 in the exempt row, where the same line
        // with tax gives 0.999944.
        QCOMPARE(l.taxedPrice(), exempt ? l.priceTaxFree() : l.price());
    }

    // "rows" holds the amounts of the discount rows, which stay positive, and "discount" the
    // signed sum for the line. The percent is the share of the line's value that the rows make
    // together.
    void discounts_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QList<Applied>>("applied");
        QTest::addColumn<QList<double>>("rows");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");
        QTest::newRow("10 % on 2 x 12.10") << 12.1 << 21.0 << 2.0 << QList<Applied>{ { 10, 0, 1 } } << QList<double>{ 2.42 }
                                           << 10.0 << 2.42 << 21.78;
        // 1.00 of 3.00 is 33.33 % to two decimals, and that share of 3.00 is 0.9999. The row still
        // keeps the full 1.00, and the total is an even 2.00.
        QTest::newRow("fixed 1.00 on 3.00") << 3.0 << 21.0 << 1.0 << QList<Applied>{ { 0, 1, 1 } } << QList<double>{ 1.0 }
                                            << 33.33 << 0.9999 << 2.0;
        // Half of 0.05 is 0.025, rounded to 0.03. The percent then follows the rounded amount:
        // 0.03 of 0.05 is 60 %, not the 50 % of the definition.
        QTest::newRow("half a cent goes up") << 0.05 << -1.0 << 1.0 << QList<Applied>{ { 50, 0, 1 } }
                                             << QList<double>{ 0.03 } << 60.0 << 0.03 << 0.02;
        // The first row takes 10 from 100. The second reckons on the remaining 90, so 5 % is 4.5
        // and not 5.
        QTest::newRow("mode 2 after mode 1") << 100.0 << -1.0 << 1.0 << QList<Applied>{ { 10, 0, 1 }, { 5, 0, 2 } }
                                             << QList<double>{ 10.0, 4.5 } << 14.5 << 14.5 << 85.5;
        // The second discount drops the 10 % row before adding its own, so one row is left and 5 %
        // is taken from the full 100.
        QTest::newRow("mode 0 replaces") << 100.0 << -1.0 << 1.0 << QList<Applied>{ { 10, 0, 1 }, { 5, 0, 0 } }
                                         << QList<double>{ 5.0 } << 5.0 << 5.0 << 95.0;
        // The value of the line is -3.00. The row amount and the percent stay positive, the
        // discount of the line is -0.30 and the total -3.00 + 0.30 = -2.70.
        QTest::newRow("a return keeps the percent positive")
            << 3.0 << 21.0 << -1.0 << QList<Applied>{ { 10, 0, 1 } } << QList<double>{ 0.3 } << 10.0 << -0.3 << -2.7;
    }
    void discounts()
    {
        QFETCH(double, price);
        QFETCH(double, tax);
        QFETCH(double, quantity);
        QFETCH(QList<Applied>, applied);
        QFETCH(QList<double>, rows);
        LogCapture quiet;
        quiet.setQuiet(true);
        article(1, price, tax);
        std::unique_ptr<DocumentItem> l(line(1, quantity));
        // Each discount gets an id of its own. The object passed to applyDiscount() dies at the
        // end of the statement, so the line has to keep what it needs in its own rows.
        int id = 1;
        for (const Applied &a : applied)
            l->applyDiscount(discount(id++, a.percent, a.amount, a.apply).get());
        // Reckoning the unchanged line again must change nothing.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(rowAmounts(*l), rows);
            QTEST(l->discountPercent(), "percent");
            QTEST(l->discount(), "discount");
            QTEST(l->total(), "total");
            l->setCalculatedValues();
        }
    }

    // What a line turns down and what it then keeps. The steps build on each other: each block
    // starts from the line as the one before left it.
    void refusals()
    {
        LogCapture log;
        log.setQuiet(true);
        article(7, 10, 21);
        article(8, 10, 21);
        std::unique_ptr<DocumentItem> l(line(8, 1));
        l->applyDiscount(discount(1, 10, 0, 1).get());

        // Bound to another item: the warning, no row and no recompute.
        l->insert(QStringLiteral("total"), 1.0);
        l->applyDiscount(discount(2, 20, 0, 1, 7).get());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"Popust 2\"  je popust definisan za artikal  7 , i ne moze primijeniti na artikal  8")));
        QCOMPARE(l->discountModel->rowCount(), 1);
        // The 1.0 was written straight into the column, past the setters. A recompute would have
        // replaced it with the real total, so finding it again proves that none ran.
        QCOMPARE(l->value("total").toDouble(), 1.0);
        QVERIFY(!l->canApplyDiscount(discount(2, 20, 0, 1, 7).get()));
        QVERIFY(l->canApplyDiscount(discount(3, 20, 0, 1, 8).get()));
        // Null means "take the discounts off", and that is allowed on this line too.
        QVERIFY(l->canApplyDiscount(nullptr));

        // A null discount takes every row off.
        l->applyDiscount(nullptr);
        QCOMPARE(l->discountModel->rowCount(), 0);
        QCOMPARE(l->discount(), 0.0);
        QCOMPARE(l->discountPercent(), 0.0);

        // A setter refuses what is not a number.
        const double inf = std::numeric_limits<double>::infinity();
        l->setQuantity(qQNaN());
        l->setPrice(inf);
        l->setTotal(-inf);
        // setTotal() works through the quantity, so the unchanged 1.0 covers both the NaN given to
        // setQuantity() and the infinity given to setTotal().
        QCOMPARE(l->quantity(), 1.0);
        QCOMPARE(l->storedPrice(), 10.0);
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("odbijena vrijednost")), 3);

        // An article the catalogue lacks: no text, price, tax or discounts, total 0.
        l->applyDiscount(discount(1, 10, 0, 1).get());
        // A discount row was put on just before, so the empty row model checked below shows that
        // changing the article took it off.
        l->setItemId(99);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Artikal nije pronadjen  99 Ne mogu da postavim cijenu, porez....")));
        QCOMPARE(l->description(), QString());
        QVERIFY(l->value("price").isNull() && l->value("tax_id").isNull());
        QCOMPARE(l->discountModel->rowCount(), 0);
        QCOMPARE(l->total(), 0.0);
        QVERIFY(!l->canApplyDiscount(discount(4, 5, 0, 1, 0, 3).get()));
        QCOMPARE(l->missingFlags(nullptr), 0);
        // Without an article the unit of measure falls back to "kom".
        QCOMPARE(l->measure(), QStringLiteral("kom"));

        // A total on a line without value cannot be reached by changing the quantity.
        log.clear();
        l->setTotal(5);
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Ukupan iznos se ne moze postaviti")), 1);
        QCOMPARE(l->quantity(), 1.0);
    }

    // How the setters bring a value into range: rounding, limits, zero ids and blank texts.
    void setters()
    {
        article(1, 12.1, 21);
        std::unique_ptr<DocumentItem> l(line(1, 2));
        // A total is reached by changing the quantity, not the price: 36.3 / 12.1 = 3.
        l->setTotal(36.3);
        QCOMPARE(l->quantity(), 3.0);
        // Quantities are kept to 3 decimals, so 1.23456 becomes 1.235.
        l->setQuantity(1.23456);
        QCOMPARE(l->quantity(), 1.235);
        l->setQuantity(3);
        // The delivered part stays between 0 and the quantity. With a quantity of 3, 5 becomes 3
        // and -2 becomes 0.
        l->setDelivery(5);
        QCOMPARE(l->delivery(), 3.0);
        l->setDelivery(-2);
        QCOMPARE(l->delivery(), 0.0);
        l->setDelivery(1.23456);
        QCOMPARE(l->delivery(), 1.235);
        // For three of the ids 0 means "none" and is stored as NULL. The bundle id is the
        // exception and keeps its 0.
        l->setUserId(0);
        l->setItemStockId(0);
        l->setTaxExemptId(0);
        l->setBundleItemId(0);
        QVERIFY(l->value("user_id").isNull() && l->value("item_stock_id").isNull() && l->value("tax_exempt_id").isNull());
        QCOMPARE(l->value("bundle_item_id"), QVariant(0));
        l->setSize(QStringLiteral("  42 "));
        l->setColor(QStringLiteral("   "));
        QCOMPARE(l->size(), QStringLiteral("42"));
        QVERIFY(l->value("color").isNull());
        // An empty description falls back to the name of the article, so the line does not end up
        // without a text.
        l->setDescription(QString());
        QCOMPARE(l->description(), QStringLiteral("Artikal 1"));
    }

    // "missing" is a bit mask of what the article's flags ask for and the line lacks. A date on
    // the wrong side of today counts like an absent one.
    void missingFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("withLot");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QDateTime>("produced");
        QTest::addColumn<QDateTime>("expires");
        QTest::addColumn<int>("missing");
        const int sizeColor = Item::Size | Item::Color;
        // The article asks for size and colour and only the size is there, so the colour bit alone
        // remains.
        QTest::newRow("lot with a size but no colour") << sizeColor << true << "42" << QDateTime() << QDateTime() << 0x04;
        QTest::newRow("line without lot of a stock article") << int(Item::Stock) << false << "" << QDateTime() << QDateTime() << 0x01;
        QTest::newRow("expired yesterday") << int(Item::Expires) << true << "" << QDateTime() << now.addDays(-1) << 0x10;
        QTest::newRow("no expiry date") << int(Item::Expires) << true << "" << QDateTime() << QDateTime() << 0x10;
        QTest::newRow("expires tomorrow") << int(Item::Expires) << true << "" << QDateTime() << now.addDays(1) << 0;
        QTest::newRow("produced tomorrow") << int(Item::Produced) << false << "" << now.addDays(1) << QDateTime() << 0x20;
        // Without flags nothing is asked for, so even a production date in the future sets no bit.
        // validate() is stricter here and complains about that date on any article.
        QTest::newRow("no flags, nothing missing") << 0 << false << "" << now.addDays(1) << QDateTime() << 0;
    }
    void missingFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, withLot);
        QFETCH(QString, size);
        QFETCH(QDateTime, produced);
        QFETCH(QDateTime, expires);
        article(1, 5, 21, Item::Flags(QFlag(flags)));
        std::unique_ptr<DocumentItem> l(line(1, 1));
        // The lot is filled alike in each row but handed over only when withLot is set. The line
        // gets the same size and dates, so either source gives the same answer.
        ItemStock lot;
        lot.setId(5);
        lot.setSize(size);
        lot.setExpires(expires);
        lot.setProduced(produced);
        l->setSize(size);
        l->setProduced(produced);
        l->setExpires(expires);
        QTEST(l->missingFlags(withLot ? &lot : nullptr), "missing");
    }

    // The messages are compared as one text joined by line breaks, so their order counts as well
    // as their wording.
    void validate_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QDateTime>("produced");
        QTest::addColumn<QString>("messages");
        QTest::newRow("stock and size") << int(Item::Stock | Item::Size) << "" << QDateTime()
                                        << "Nisu odabrane zalihe (id)\nNije odabrana veličina";
        QTest::newRow("DOT of three") << int(Item::DOT) << "123" << QDateTime() << "Nije unesen ispravan DOT";
        // An empty DOT brings two messages, one for being absent and one for being malformed,
        // while "123" above brings just the second.
        QTest::newRow("no DOT") << int(Item::DOT) << "" << QDateTime() << "Nije unesen DOT\nNije unesen ispravan DOT";
        QTest::newRow("produced tomorrow, any article") << 0 << "" << now.addDays(1)
                                                        << "Datum proizvodnje ne može biti u budućnosti";
        QTest::newRow("all there") << int(Item::DOT | Item::Produced) << "2319" << now.addDays(-3) << "";
    }
    void validate()
    {
        QFETCH(int, flags);
        QFETCH(QString, dot);
        QFETCH(QDateTime, produced);
        QFETCH(QString, messages);
        article(1, 5, 21, Item::Flags(QFlag(flags)));
        std::unique_ptr<DocumentItem> l(line(1, 1));
        l->setDot(dot);
        l->setProduced(produced);
        l->validate();
        // The stock messages are gathered under this one column, whichever attribute they are
        // about. A line with nothing to complain of gives an empty text.
        QCOMPARE(l->error(QStringLiteral("item_stock_id")).toString(), messages);
    }

    void priceAndDiscountMessages()
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        article(1, 10, -1);
        std::unique_ptr<DocumentItem> l(line(1, 1));
        l->applyDiscount(discount(1, 0, 10, 1).get());
        // A discount of 10 on a value of 10 is still valid; the limit is passed only above the
        // amount, as with the 10.01 below.
        QVERIFY(l->isValid());
        l->insert(QStringLiteral("discount"), 10.01);
        l->setPrice(-1);
        // Written again after setPrice(), so that validate() meets this figure whatever the setter
        // has reckoned.
        l->insert(QStringLiteral("discount"), 10.01);
        l->validate();
        QCOMPARE(l->error(QStringLiteral("price")).toString(), QStringLiteral("Neispravna cijena"));
        QCOMPARE(l->error(QStringLiteral("discount")).toString(), QStringLiteral("Popust ne može biti veći od iznosa"));
    }

    // How a line takes over a lot, and when two lines count as the same stock.
    void stockRecord()
    {
        LogCapture log;
        log.setQuiet(true);
        article(1, 5, 21);
        std::unique_ptr<DocumentItem> a(line(1, 1));
        std::unique_ptr<DocumentItem> b(line(1, 1));
        QCOMPARE(a->stockInfo(), QString());
        QVERIFY(a->matchStock(b.get()));
        ItemStock lot;
        lot.setId(5);
        lot.setColor(QStringLiteral(" crna "));
        lot.setSize(QStringLiteral("42"));
        lot.setSerial(QStringLiteral("SN-1"));
        a->applyItemStock(&lot);
        QCOMPARE(a->stockInfo(), QStringLiteral("(crna,42)"));
        // The lot's colour, trimmed, and its size go over to the line, but its serial number does
        // not.
        QCOMPARE(a->serial(), QString());
        QVERIFY(!a->matchStock(b.get()));
        b->setSize(QStringLiteral("42"));
        b->setColor(QStringLiteral("crna"));
        // Equal size and colour are not enough: b matches a only once it also carries the lot id
        // 5.
        QVERIFY(!b->matchStock(a.get()));
        b->setItemStockId(5);
        QVERIFY(a->matchStock(b.get()));
        a->applyItemStock(nullptr);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Primijeni zalihe nullptr")));
        // Applying null is logged as an error, yet it still clears the lot id and the colour of
        // the line.
        QCOMPARE(a->itemStockId(), 0);
        QVERIFY(a->value("color").isNull());
    }

    void saveReloadAndCopy_data() { TestDatabase::addDriverRows(); }
    // Runs once per driver on a database of its own. It is the last test here; one placed after it
    // that needs the shared database would first have to point the manager back at it.
    void saveReloadAndCopy()
    {
        QFETCH(TestDatabase::Driver, driver);
        LogCapture quiet;
        quiet.setQuiet(true);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(prepare());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, issue_date) VALUES (1, '%1')")
                                                          .arg(DocumentDates::written(QDateTime(QDate(2026, 12, 17), QTime(10, 0))))));

        auto *item = article(1, 12.1, 21);
        QVERIFY(storeArticles({ 1 }));
        // Set after storeArticles(), on the article in the catalogue. setItemDiscount() below
        // finds definition 40 through it.
        item->insert(QStringLiteral("discount_id"), 40);
        auto own = discount(40, 10, 0, 0);
        DiscountModel::instance()->add(own.release());
        DocumentItem l;
        l.setDocumentId(1);
        l.setItemId(1);
        // Puts on the article's own discount of 10 %. Quantity and price are set afterwards, so
        // the row has to be reckoned again: 10 % of 24.20 is 2.42.
        l.setItemDiscount();
        l.setQuantity(2);
        l.setPrice(12.1);
        l.applyDiscount(discount(41, 0, 1, 1).get());
        l.setSerial(QStringLiteral("SN-7"));
        QVERIFY(l.dbSave());
        QVERIFY(!l.isModified());

        DocumentItem stored;
        stored.dbSelect(l.id());
        QCOMPARE(stored.quantity(), 2.0);
        QCOMPARE(Money::round(stored.storedPrice(), 4), 12.1);
        // The rows make 2.42 + 1.00 = 3.42, and 3.42 / 24.20 is 14.13 %.
        QCOMPARE(Money::round(stored.discountPercent(), 2), 14.13);
        QCOMPARE(Money::round(stored.value("total").toDouble(), 4), Money::round(l.total(), 4));
        QCOMPARE(rowAmounts(stored), (QList<double>{ 2.42, 1.0 }));
        // The serial number is not stored with the line: it is gone after reloading, while the
        // line in memory still writes it to its JSON below.
        QCOMPARE(stored.serial(), QString());

        const QJsonObject json = l.toJsonObject();
        QCOMPARE(json.value("documentItemDiscount").toArray().size(), 2);
        QCOMPARE(json.value("basePrice").toDouble(), 10.0);
        QCOMPARE(json.value("total").toDouble(), l.total());
        QCOMPARE(json.value("serial").toString(), QStringLiteral("SN-7"));
        QVERIFY(!json.contains("tax_exempt_code"));
        // The debug line of a saved line writes the same members without building the object,
        // for a line in memory and one read back (with the column types the database gives).
        auto compact = [](const QJsonObject &object) {
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        };
        QCOMPARE(l.jsonText(true), compact(json));
        QCOMPARE(stored.jsonText(true), compact(stored.toJsonObject()));

        // A copy: the line and its discounts are inserted anew.
        stored.dbDetach();
        QVERIFY(stored.isModified());
        QVERIFY(stored.dbSave());
        QVERIFY(stored.id() != l.id());
        // Two discount rows for the first line and two for its copy.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM document_item_discount")).value(0).value(0).toInt(), 4);

        // Mode 0 deletes the earlier rows from the table at once, before any save.
        stored.applyDiscount(discount(42, 5, 0, 0).get());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM document_item_discount WHERE document_item_id = %1").arg(stored.id())).value(0).value(0).toInt(), 0);
        QVERIFY(stored.dbSave());
        DocumentItem again;
        again.dbSelect(stored.id());
        // 5 % of 24.20 is 1.21. One row is left, so the rows of the copy did not come back with
        // the second save.
        QCOMPARE(rowAmounts(again), (QList<double>{ 1.21 }));
        DiscountModel::instance()->removeId(40);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(TestDocumentItem)
#include "tst_documentitem.moc"

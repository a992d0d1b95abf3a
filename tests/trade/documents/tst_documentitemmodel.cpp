// The lines of a document: loading, joining equal lines, the stock check, the seven
// columns, discounts shared over selected lines and the discount rows of a line, on
// SQLite and MariaDB; and the whole path from a table view with picked rows through the
// discount dialog, driven by its keys, to the lines' discounts and totals.
#include "core/systemclock.h"
#include "linesfixture.h"
#include "logcapture.h"
#include "pos/engine/poscore.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"

#include <QIcon>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "gui/numpadlineedit.h"
#include "gui/modaldialog.h"

using namespace LinesFixture;

namespace {
// QIcon has no comparison, so an icon is drawn at a fixed 16 x 16 and compared as pixels.
QImage image(const QVariant &icon)
{
    return qvariant_cast<QIcon>(icon).pixmap(16, 16).toImage();
}

// Tells the error icon from another mark. An invalid value means that the cell shows no icon at
// all, and is asked first.
bool isError(const QVariant &icon)
{
    return icon.isValid() && image(icon) == QIcon(QStringLiteral(":/RES/Error.png")).pixmap(16, 16).toImage();
}

/// A stored line of `quantity` of article `itemId` on document `documentId`.
int storeLine(int documentId, int itemId, double quantity)
{
    DocumentItem l;
    l.setDocumentId(documentId);
    l.setItemId(itemId);
    l.setQuantity(quantity);
    // 0 on a failed save, so a caller can check the returned id as a truth value.
    return l.dbSave() ? l.id() : 0;
}

// The totals in the order of the rows, rounded to cents because the lines reckon to 4 decimals.
QList<double> totals(const DocumentItemModel &model)
{
    QList<double> result;
    for (const Record *row : model.rows)
        result << Money::round(static_cast<const DocumentItem *>(row)->total(), 2);
    return result;
}

// The amount of the first discount row of each line. value(0) gives 0 for a line without rows, so
// the list keeps one entry per line.
QList<double> shares(const DocumentItemModel &model)
{
    QList<double> result;
    for (const Record *row : model.rows)
        result << rowAmounts(*static_cast<const DocumentItem *>(row)).value(0);
    return result;
}
} // namespace

class TestDocumentItemModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built on *m_db and therefore reset first in cleanupTestCase().
    std::unique_ptr<BazaTestDatabase> m_on;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        QVERIFY(prepare());
        openModels();
        // These four articles serve the tests below: 1 and 2 carry 21 % tax, 7 and 8 none, so
        // their amounts are easy to reckon by hand. Tests that need something else make articles
        // 3, 4 and 5 themselves.
        article(1, 12.1, 21);
        article(2, 1.0, 21);
        article(7, 10, -1);
        article(8, 10, -1);
    }
    // A test on a database of its own leaves the manager pointing nowhere.
    void cleanup() { BazaTestDatabase::pointAt(*m_db); }
    void cleanupTestCase()
    {
        m_on.reset();
        m_db.reset();
        SyncTables::dropMysqlSchema();
    }

    void loading_data() { TestDatabase::addDriverRows(); }
    // Document 1 has two linked documents, 2 in the layer "povrat" and 3 in the layer "drugo". The
    // lines are read by document first and then through the links.
    void loading()
    {
        QFETCH(TestDatabase::Driver, driver);
        LogCapture quiet;
        quiet.setQuiet(true);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(prepare());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, issue_date) VALUES (1, '%1'), (2, '%1'), (3, '%1')")
                                           .arg(DocumentDates::written(QDateTime(QDate(2026, 12, 17), QTime(10, 0))))));
        QVERIFY(storeArticles({ 1, 2 }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_graph (parent_id, child_id, layer, name, weight, "
                                                      "version) VALUES (1, 2, 'povrat', '', 0, 1), (1, 3, 'drugo', '', 0, 1)")));
        // The ids go in out of order, so the ascending order checked below has to come from the
        // loading. Each line's quantity equals its id.
        for (int id : { 7, 3, 5 })
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (id, document_id, item_id, quantity, price, "
                                                          "discount, tax_amount) VALUES (%1, 2, 1, %1, 12.1, 0, 0)").arg(id)));
        QVERIFY(storeLine(3, 2, 1));

        DocumentItemModel model;
        QSignalSpy total(&model, &DocumentItemModel::totalChanged);
        model.loadTable(2);
        QCOMPARE(total.count(), 1);
        QList<int> ids;
        for (const Record *row : model.rows)
            ids << row->id();
        QCOMPARE(ids, (QList<int>{ 3, 5, 7 }));
        // 3 + 5 + 7 = 15 pieces at 12.10.
        QCOMPARE(Money::round(model.total(), 2), 181.5);

        // The layer is a bound value: a quote in it finds nothing and breaks nothing.
        model.loadRelated(1, QStringLiteral("povrat"));
        QCOMPARE(model.rowCount(), 3);
        model.loadRelated(1, QStringLiteral("x' OR '1'='1"));
        QCOMPARE(model.rowCount(), 0);
        // One signal for each of the three loads, the one that found nothing included.
        QCOMPARE(total.count(), 3);

        // Detached lines of linked documents are saved as new lines of another document.
        model.loadRelated(1, QStringLiteral("drugo"));
        // Detaching comes before the save: the line gives up its stored identity, so the save
        // inserts a new row under document 1 instead of moving the row of document 3.
        model.dbDetach();
        model.setDocumentId(1);
        QVERIFY(static_cast<DocumentItem *>(model.rows.first())->dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = 1")).value(0).value(0).toInt(), 1);
    }

    // merge() takes the line over, so the pointers from line() are not deleted here. The row
    // counts run through the whole function, and a new case has to go on from the count before it.
    void merging()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumentItemModel model;
        QSignalSpy total(&model, &DocumentItemModel::totalChanged);
        model.merge(line(1, 2));
        model.merge(line(2, 1));
        model.merge(line(1, 3));
        // Joined: the summed line goes to the end.
        QCOMPARE(model.rowCount(), 2);
        // Article 2 has moved up to row 0, and the joined line of 2 + 3 pieces stands at row 1.
        QCOMPARE(model.at(1)->quantity(), 5.0);
        QCOMPARE(total.count(), 3);

        // A price differing in the fourth decimal keeps the lines apart.
        DocumentItem *other = line(1, 1);
        // 0.00121 with tax is 0.001 net, so the unit price is 10.001 against 10 and the lines stay
        // apart.
        other->setPrice(12.1 + 0.00121);
        model.merge(other);
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Stavka nije spojena jer je različita cijena artikla")));
        // Another seller, another line.
        DocumentItem *sold = line(2, 1);
        sold->setUserId(4);
        model.merge(sold);
        QCOMPARE(model.rowCount(), 4);

        // A line without article never joins.
        auto *free = new DocumentItem;
        free->setDescription(QStringLiteral("Usluga"));
        model.merge(free);
        // The second line without article meets the first one here. Having no article on both
        // sides is not taken as having the same one.
        model.merge(new DocumentItem);
        QCOMPARE(model.rowCount(), 6);

        // Quantities adding up to 0: both lines go.
        total.clear();
        // Joins the line of 5 from above and brings it to 0. The line with the slightly different
        // price is left alone, so the count falls by one, and the total is signalled once for the
        // whole step.
        model.merge(line(1, -5));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(total.count(), 1);

        // Article 0 adds no line but still signals the total.
        model.addItemId(0);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(total.count(), 2);
        // Unlike merge(), this does not join: article 2 already stands in the model and still gets
        // a new row.
        model.addItemId(2, 2);
        QCOMPARE(model.rowCount(), 6);
    }

    // Joining a line with a stored one leaves the stored line, with its discount rows, to
    // the document's next save: a save that fails keeps both as they were, the next one
    // deletes them (the discount rows too, foreign keys on or off); a stored line someone
    // else deleted meanwhile does not stop that save.
    void joinedLineGoesWithTheSave_data() { TestDatabase::addDriverRows(); }
    // A joined line is a new row with the summed quantity, so a save has to insert it and delete
    // the stored one together. The steps below break that save, repeat it, and then take the old
    // row away beforehand.
    void joinedLineGoesWithTheSave()
    {
        QFETCH(TestDatabase::Driver, driver);
        LogCapture log;
        log.setQuiet(true);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(prepare());
        QVERIFY(storeArticles({ 1 }));
        // The argument is the table with an optional WHERE clause after it.
        const auto count = [](const QString &where) {
            return BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM ") + where).value(0).value(0).toInt();
        };
        Document document;
        document.setTypeId(1);
        DocumentItem *stored = line(1, 2);
        stored->applyDiscount(discount(5, 0, 1, 1).get());
        document.documentItemModel->merge(stored);
        QVERIFY(document.dbSave());
        // Noted before the merge, because from then on only the database row is looked at, not the
        // joined object.
        const int storedId = stored->id();
        const QString storedRow = QStringLiteral("document_item WHERE id = %1").arg(storedId);
        const QString storedDiscounts = QStringLiteral("document_item_discount WHERE document_item_id = %1").arg(storedId);
        QCOMPARE(count(storedDiscounts), 1);

        DocumentItem *added = line(1, 3);
        // The same discount as on the stored line, since differing discount rows would be a reason
        // to keep the lines apart.
        added->applyDiscount(discount(5, 0, 1, 1).get());
        document.documentItemModel->merge(added);
        QCOMPARE(document.documentItemModel->rowCount(), 1);
        QCOMPARE(added->quantity(), 5.0);
        // The join has happened in memory only; the old row is still in its table.
        QCOMPARE(count(storedRow), 1);

        const bool sqlite = driver == TestDatabase::SQLite;
        // The trigger refuses each new line, which makes the save fail at the insert of the joined
        // line. SQLite and MariaDB raise an error from a trigger in different ways, so each has
        // its own text.
        QVERIFY(BazaTestDatabase::exec(
            sqlite ? QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON document_item BEGIN SELECT "
                                    "RAISE(ABORT, 'odbijeno'); END")
                   : QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON document_item FOR EACH ROW SIGNAL "
                                    "SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'")));
        QVERIFY(!document.dbSave());
        // After the failed save the old line and its discount row are both there, so nothing was
        // lost.
        QCOMPARE(count(storedRow), 1);
        QCOMPARE(count(storedDiscounts), 1);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse_line")));
        // The same document object is saved again without being touched, so it must still know
        // which row it has to delete.
        QVERIFY(document.dbSave());
        QCOMPARE(count(storedRow), 0);
        QCOMPARE(count(storedDiscounts), 0);
        QCOMPARE(count(QStringLiteral("document_item WHERE document_id = %1 AND quantity = 5").arg(document.id())), 1);
        // Counted over the whole table: only the row of the joined line is left.
        QCOMPARE(count(QStringLiteral("document_item_discount")), 1);

        DocumentItem *more = line(1, 1);
        more->applyDiscount(discount(5, 0, 1, 1).get());
        document.documentItemModel->merge(more);
        // Now the line joined before is the stored one, and it is deleted behind the document's
        // back. The save finds nothing to delete and must succeed all the same.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM document_item WHERE id = %1").arg(added->id())));
        QVERIFY(document.dbSave());
        QCOMPARE(count(QStringLiteral("document_item WHERE document_id = %1").arg(document.id())), 1);
        // The discount row of the line deleted by hand is gone too, whether or not the database
        // took it along.
        QCOMPARE(count(QStringLiteral("document_item_discount")), 1);
    }

    // A direction of -1 is a document that takes goods out of stock, 1 one that brings them in.
    void stockCheck_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("require");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<int>("missing");
        // Each line alone fits into the lot, but together they need 6 of 5, so the check has to
        // add up the lines of the same lot.
        QTest::newRow("two lines of 3 from a lot of 5") << -1 << true << QList<double>{ 3, 3 } << 0x01;
        // Taking exactly what is there is enough; nothing is short.
        QTest::newRow("one line of 5") << -1 << true << QList<double>{ 5 } << 0;
        QTest::newRow("stock is raised") << 1 << true << QList<double>{ 3, 3 } << 0;
        QTest::newRow("stock not required") << -1 << false << QList<double>{ 3, 3 } << 0;
    }
    void stockCheck()
    {
        QFETCH(int, direction);
        QFETCH(bool, require);
        QFETCH(QList<double>, quantities);
        LogCapture quiet;
        quiet.setQuiet(true);
        // Only the Stock flag is set, so no other attribute can add a bit to the result.
        article(3, 4, 21, Item::Stock);
        auto *lot = new ItemStock;
        lot->setId(9);
        lot->setItemId(3);
        lot->setQuantity(5);
        // The lot goes into the shared stock model, where the lines find it by its id 9.
        ItemStockModel::instance()->add(lot);
        DocumentItemModel model;
        model.stockDirection = direction;
        for (int i = 0; i < quantities.size(); ++i) {
            auto *l = line(3, quantities.at(i));
            l->setItemStockId(9);
            l->setDescription(QString::number(i));
            model.add(l);
        }
        // Without an engine nobody completes a sale, and nothing is short.
        QCOMPARE(int(model.missingFlags()), 0);
        // From here on an engine exists, and its setting decides whether stock is required. It is
        // local and ends with the data row, so the next row again starts without one.
        PosCore core;
        core.setRequireStock(require);
        QTEST(int(model.missingFlags()), "missing");
        // The error icon in the quantity column has to agree with the flags, both when something
        // is missing and when nothing is.
        QCOMPARE(isError(model.index(0, 1).data(Qt::DecorationRole)), model.missingFlags() != 0);
        QVERIFY(model.index(0, 1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("\nZalihe:   5 (9)")));
        // The stock model outlives the test, and the next data row adds a lot with the same id.
        ItemStockModel::instance()->removeId(9);
    }

    // The first engine made is the document factory; a second one is not.
    void engineIsTheFactory()
    {
        LogCapture log;
        log.setQuiet(true);
        // A fixed clock lets the issue date be compared exactly.
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
        PosCore core;
        PosCore second;
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Vec postoji jedna instanca Document Factory ")));
        QCOMPARE(DocumentFactory::one, static_cast<DocumentFactory *>(&core));
        Document document;
        // With an engine present, init() fills in the status, type, shift and issue date checked
        // below.
        document.init();
        QCOMPARE(document.status(), QStringLiteral("open"));
        QCOMPARE(document.typeId(), 1);
        QCOMPARE(document.type(), QStringLiteral("invoice"));
        QCOMPARE(document.value(QStringLiteral("shift_id")).toInt(), 1); // the installation's first shift
        QCOMPARE(document.value(QStringLiteral("issue_date")).toDateTime(), SystemClock::now());
        QCOMPARE(document.value(QStringLiteral("active")).toInt(), 3);
        // cleanup() in this class only points the database back, so the clock has to be released
        // here.
        SystemClock::reset();
    }

    // The document's figures are its lines': it gives them its exemption, reverses them
    // and hands them the stock direction of its type.
    void documentThroughItsLines()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        document.setTypeId(1);
        // 2 x 12.10 less 10 % is 24.20 - 2.42 = 21.78. With the untaxed 10.00 below the document
        // comes to 31.78. The tax is 21.78 - 18.00 = 3.78, and the net 18.00 + 10.00 = 28.00.
        auto *sold = line(1, 2);
        const auto tenPercent = discount(1, 10, 0, 0);
        sold->applyDiscount(tenPercent.get());
        document.documentItemModel->add(sold);
        auto *delivered = line(7, 1);
        delivered->setDelivery(1);
        document.documentItemModel->add(delivered);
        const auto cents = [](double value) { return Money::round(value, 2); };
        QCOMPARE(cents(document.total()), 31.78);
        QCOMPARE(cents(document.discount()), 2.42);
        QCOMPARE(cents(document.taxValue()), 3.78);
        QCOMPARE(cents(document.totalTaxFree()), 28.0);
        QCOMPARE(cents(document.taxBaseSum()), 28.0);
        // A single line with something to deliver is enough; setting it to 0 turns the answer.
        QVERIFY(document.needDelivery());
        delivered->setDelivery(0);
        QVERIFY(!document.needDelivery());

        // Called for its side effect: isValid() hands the lines the stock direction of the
        // document's type, here -1 for type 1 and 1 for type 3. Changing the type is therefore
        // followed by another call before the direction is read.
        document.isValid();
        QCOMPARE(document.documentItemModel->stockDirection, -1);
        document.setTypeId(3);
        document.isValid();
        QCOMPARE(document.documentItemModel->stockDirection, 1);

        // The exemption goes down to both lines. The tax falls out of the total, 31.78 - 3.78 =
        // 28.00, and totalExempt() tells how much was let off.
        document.setTaxExemptId(3);
        QCOMPARE(sold->taxExemptId(), 3);
        QCOMPARE(delivered->taxExemptId(), 3);
        QCOMPARE(document.taxValue(), 0.0);
        QCOMPARE(cents(document.total()), 28.0);
        QCOMPARE(cents(document.totalExempt()), 3.78);
        QCOMPARE(cents(document.toJsonObject().value(QStringLiteral("total_exempt")).toDouble()), 3.78);
        // 0 takes the exemption off the lines again and brings the old total back.
        document.setTaxExemptId(0);
        QCOMPARE(sold->taxExemptId(), 0);
        QCOMPARE(cents(document.total()), 31.78);

        // Reversing turns the sign of the quantities, and the amounts follow. A second call has to
        // restore the document exactly, its discount included.
        document.reverse();
        QCOMPARE(sold->quantity(), -2.0);
        QCOMPARE(cents(document.total()), -31.78);
        document.reverse();
        QCOMPARE(sold->quantity(), 2.0);
        QCOMPARE(cents(document.total()), 31.78);
        QCOMPARE(cents(document.discount()), 2.42);
    }

    // One line of 2 x 12.10 with 10 % off, read cell by cell. Most cells hold two lines of text,
    // so the line break is part of what is compared.
    void columns()
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        DocumentItemModel model;
        model.addItemId(1, 2);
        DocumentItem *l = model.at(0);
        l->applyDiscount(discount(5, 10, 0, 1).get());
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("1. A1 \nArtikal 1"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("2.000\nkom"));
        // The net unit price stands above the price with tax.
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("10.00\n12.10"));
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("10.00\n2.42"));
        // The tax is that of the discounted line: 21.78 holds 3.78 at 21 %.
        QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("21%\n3.78"));
        QCOMPARE(model.index(0, 5).data().toString(), QStringLiteral("21.78"));
        QCOMPARE(model.index(0, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("5 Popust 5 10.00% 2.42\n"));
        QCOMPARE(model.index(0, 5).data(Qt::FontRole).value<QFont>().weight(), 75);
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant(1));
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("ukupno"));
        // The seven columns are numbered 0 to 6, so 7 is the first one without a title.
        QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

        // Only the delivery column is editable, and it stays within the quantity.
        QVERIFY(!(model.flags(model.index(0, 5)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 6)) & Qt::ItemIsEditable);
        QVERIFY(!model.setData(model.index(0, 5), 3.0));
        // 7 is accepted as input but cut down to the quantity of the line, 2.
        QVERIFY(model.setData(model.index(0, 6), 7.0));
        QCOMPARE(l->delivery(), 2.0);
        QVERIFY(model.index(0, 5).data(Qt::DecorationRole).isValid());

        // The catalogue's price with tax equals the stored one: no mark, although the
        // net price gives back 12.1 only by chance of the figures.
        model.addItemId(2, 1);
        // Article 2 shows the difference: its net 0.8264 gives back 0.999944 and not 1.00, so an
        // exact comparison through the net price would mark an untouched line.
        QVERIFY(!model.index(1, 2).data(Qt::DecorationRole).isValid());
        model.at(1)->setPrice(0.9);
        // 0.90 against the catalogue's 1.00 is a changed price and gets a mark.
        QVERIFY(model.index(1, 2).data(Qt::DecorationRole).isValid());
        article(4, 0, 21);
        model.addItemId(4, 1);
        model.at(2)->setPrice(5);
        // An article without a price in the catalogue, sold at 5, gets the error icon and not just
        // some mark.
        QVERIFY(isError(model.index(2, 2).data(Qt::DecorationRole)));

        // An out-of-range row changes nothing and signals nothing.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The value comes first and the row second: price 3 for row 9, while the model has three
        // rows. The call for the quantity below has the same order.
        model.setItemPrice(3, 9);
        QCOMPARE(changed.count(), 0);
        model.setItemQuantity(3, 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(l->quantity(), 3.0);
    }

    // The rate is shown without needless zeros, so 7 stays "7%" and 5.5 does not become "5.50%".
    void taxColumn_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7") << 7.0 << "7%";
        QTest::newRow("21") << 21.0 << "21%";
        QTest::newRow("5.5") << 5.5 << "5.5%";
        QTest::newRow("10.25") << 10.25 << "10.25%";
    }
    void taxColumn()
    {
        QFETCH(double, percent);
        QFETCH(QString, shown);
        article(5, 10, percent);
        DocumentItemModel model;
        model.addItemId(5);
        // The cell has the rate on its first line and the tax amount below it; only the rate is
        // compared.
        QCOMPARE(model.index(0, 4).data().toString().section(QLatin1Char('\n'), 0, 0), shown);
    }

    // A fixed amount is split by the value of the selected lines. Each share is rounded to cents
    // and the last line takes what is left, so the shares always add up to the amount typed.
    void sharedAmount_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<double>>("shares");
        // A third of 10.00 is 3.33. After two such shares 3.34 remains for the last line.
        QTest::newRow("10.00 over 1, 1, 1") << QList<double>{ 1, 1, 1 } << 10.0 << QList<int>{ 0, 1, 2 }
                                            << QList<double>{ 3.33, 3.33, 3.34 };
        QTest::newRow("10.00 over 30 and 70") << QList<double>{ 30, 70 } << 10.0 << QList<int>{ 0, 1 }
                                              << QList<double>{ 3.0, 7.0 };
        // Half of 0.05 is 0.025, rounded up to 0.03, which leaves 0.02. Row 1 was picked first and
        // still gets the rest: the split follows the order of the rows, not of the picking.
        QTest::newRow("0.05 over 1 and 1: half a cent up, the rest last") << QList<double>{ 1, 1 } << 0.05 << QList<int>{ 1, 0 }
                                                                           << QList<double>{ 0.03, 0.02 };
        // Row 2 counts once, so 10.00 is halved between rows 0 and 2. Row 1 has no discount row
        // and shows as 0.
        QTest::newRow("a row picked twice, one left out") << QList<double>{ 1, 1, 1 } << 10.0 << QList<int>{ 2, 0, 2 }
                                                          << QList<double>{ 5.0, 0, 5.0 };
    }
    void sharedAmount()
    {
        QFETCH(QList<double>, prices);
        QFETCH(double, amount);
        QFETCH(QList<int>, selected);
        LogCapture quiet;
        quiet.setQuiet(true);
        DocumentItemModel model;
        for (double price : prices) {
            DocumentItem *l = line(7, 1);
            l->setPrice(price);
            l->setDescription(QString::number(price));
            model.add(l);
        }
        QModelIndexList indexes;
        // Two cells of each row, as a view would pass them. The model has to reduce the cells to
        // rows, or a line would get its share twice.
        for (int row : selected)
            indexes << model.index(row, 3) << model.index(row, 0);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.applyDiscount(discount(6, 0, amount, 1).get(), indexes);
        QTEST(shares(model), "shares");
        // One signal for each different row, however many of its cells were passed.
        QCOMPARE(changed.count(), QSet<int>(selected.begin(), selected.end()).size());
    }

    void discountRefusals()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumentItemModel model;
        model.add(line(7, 1));
        model.add(line(8, 1));
        QSignalSpy total(&model, &DocumentItemModel::totalChanged);
        const QModelIndexList eight = { model.index(1, 0) };
        // The discount is bound to article 7 and only the line of article 8 is selected, so no
        // line is left to take it.
        model.applyDiscount(discount(1, 10, 0, 1, 7).get(), eight);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije odabran artikal za popust")));
        model.applyDiscount(nullptr, {});
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Nije odabran artikal za popust")), 2);
        // In a mixed selection the bound discount goes to the line it fits, 10 % of 10.00, and
        // passes over the other without stopping.
        model.applyDiscount(discount(1, 10, 0, 1, 7).get(), { model.index(0, 0), model.index(1, 0) });
        QCOMPARE(shares(model), (QList<double>{ 1.0, 0 }));
        // A line of value 0 leaves nothing to reckon on.
        model.at(1)->setPrice(0);
        model.applyDiscount(discount(2, 10, 0, 1).get(), eight);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Ne moze se racunati popust za iznos  0")));
        // Only the mixed selection above changed any line; the refused calls signal nothing.
        QCOMPARE(total.count(), 1);
        model.applyDiscount(nullptr, { model.index(0, 0) });
        QCOMPARE(model.at(0)->discountModel->rowCount(), 0);
    }

    // The discount rows of a line by themselves: when two sets count as equal, how they are added
    // together, and which rows are thrown out as empty.
    void discountRows()
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        // Each vector is one row: discount id, mode, percent, amount.
        auto rowsOf = [](const QList<QVector<double>> &rows) {
            auto *model = new DocumentItemDiscountModel;
            for (const QVector<double> &r : rows) {
                auto *row = new DocumentItemDiscount;
                row->setDiscountId(int(r[0]));
                row->setApplyMode(int(r[1]));
                row->setPercent(r[2]);
                row->setAmount(r[3]);
                model->add(row);
            }
            return std::unique_ptr<DocumentItemDiscountModel>(model);
        };
        auto none = rowsOf({});
        QVERIFY(none->equals(rowsOf({}).get()));
        // In a percent row the amount is only a result, so 1 against 2 does not make the rows
        // differ.
        QVERIFY(rowsOf({ { 5, 1, 10, 1 } })->equals(rowsOf({ { 5, 1, 10, 2 } }).get()));
        // What decides is the side that is asked. Its percent is 0, a fixed amount, so the percent
        // of the other is not looked at. Asked the other way round, as in the next check, 10
        // against 0 is a difference.
        QVERIFY(rowsOf({ { 5, 1, 0, 1 } })->equals(rowsOf({ { 5, 1, 10, 2 } }).get()));
        QVERIFY(!rowsOf({ { 5, 1, 10, 1 } })->equals(rowsOf({ { 5, 1, 0, 2 } }).get()));
        // Percents are compared with a tolerance, so noise in the last digits of a double does not
        // keep two lines apart, while 0.01 does.
        QVERIFY(rowsOf({ { 5, 1, 10, 0 } })->equals(rowsOf({ { 5, 1, 10.0000000000001, 0 } }).get()));
        QVERIFY(!rowsOf({ { 5, 1, 10, 0 } })->equals(rowsOf({ { 5, 1, 10.01, 0 } }).get()));
        QVERIFY(!rowsOf({ { 5, 1, 10, 0 } })->equals(rowsOf({ { 5, 2, 10, 0 } }).get()));

        auto mine = rowsOf({ { 5, 1, 0, 2 }, { 6, 1, 10, 1.5 } });
        // Only the fixed amounts are added: 2 + 3 = 5. The percent row keeps its 1.5, since it is
        // to be reckoned from the joined value, and together that makes 6.5.
        mine->mergeModel(rowsOf({ { 5, 1, 0, 3 }, { 6, 1, 10, 2 } }).get());
        QCOMPARE(mine->discount(), 6.5);
        // A shorter other list adds nothing where it has no row.
        mine->mergeModel(rowsOf({}).get());
        QCOMPARE(mine->discount(), 6.5);
        QSignalSpy base(mine.get(), &DocumentItemDiscountModel::baseValueChanged);
        mine->setBaseValue(10);
        mine->setBaseValue(10);
        // The second call brings the same value and gives no signal.
        QCOMPARE(base.count(), 1);
        // 10 - 6.5. Setting the base value does not reckon the rows again: the 10 % row still
        // holds 1.5.
        QCOMPARE(mine->discountedValue(), 3.5);

        // A row is empty when both percent and amount are 0. Discount 5 goes; 6 has a percent and
        // 7 an amount, so they stay.
        auto empty = rowsOf({ { 5, 1, 0, 0 }, { 6, 1, 5, 0 }, { 7, 1, 0, 1 } });
        empty->clearEmptyDiscounts();
        QCOMPARE(empty->rowCount(), 2);
        QCOMPARE(static_cast<DocumentItemDiscount *>(empty->rows.first())->discountId(), 6);
        // The model gives out no cells even when it has rows, so its content is read through the
        // rows list.
        QVERIFY(!empty->index(0, 0).isValid());
    }

    void clearEmptyDiscountsOfTheLines()
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        DocumentItemModel model;
        DocumentItem *l = line(7, 1);
        model.add(l);
        auto *row = new DocumentItemDiscount;
        row->setDiscountId(3);
        row->setAmount(0);
        row->setPercent(0);
        l->discountModel->add(row);
        auto *kept = new DocumentItemDiscount;
        kept->setDiscountId(4);
        // A single cent without a percent is enough for a row to be kept.
        kept->setAmount(0.01);
        kept->setPercent(0);
        l->discountModel->add(kept);
        QSignalSpy total(&model, &DocumentItemModel::totalChanged);
        model.clearEmptyDiscounts();
        QCOMPARE(l->discountModel->rowCount(), 1);
        // Clearing the rows of the lines signals the total once.
        QCOMPARE(total.count(), 1);
    }

    // The cashier picks two of three lines with Ctrl+click, opens the dialog, moves to the
    // fixed-amount definition with F7 and Down, switches to "on the base price" with F8,
    // types the amount and confirms with Return; the lines take their shares.
    // A percent discount shows as typed: the share its rounded amount makes of the line
    // read "10.03 %" for 10 %.
    void typedPercentIsShown_data()
    {
        // 10 % of 3.49 is 0.349, rounded to 0.35, and 0.35 of 3.49 is 10.03 %. The prices are
        // chosen so small that the rounded cent moves the percent visibly.
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        for (const double price : { 3.49, 1.15, 0.99, 7.77, 0.35, 2.05 })
            QTest::addRow("%.2f", price) << price << 1.0;
        QTest::newRow("three of 0.35") << 0.35 << 3.0;
    }
    void typedPercentIsShown()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        LogCapture quiet;
        quiet.setQuiet(true);
        DocumentItemModel model;
        DocumentItem *l = line(7, quantity);
        l->setPrice(price);
        model.add(l);
        auto ten = discount(11, 10, 0, 0);
        model.applyDiscount(ten.get(), { model.index(0, 0) });
        // The percent is the first line of the cell; the amount below it may well be the rounded
        // one.
        QCOMPARE(model.index(0, 3).data().toString().section(QLatin1Char('\n'), 0, 0), QStringLiteral("10.00"));
    }

    // "Dodaj" with nothing to add says why under the buttons instead of doing nothing.
    void addWithoutADefinitionSaysWhy()
    {
        LogCapture log;
        log.setQuiet(true);
        // Drops a filter that may still be set on the shared definitions, as the dialog's list is
        // filled from them.
        DiscountModel::instance()->clearFilter();
        AddDiscountForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Takes the choice away, so that the button has no definition to add.
        form.discountList->setCurrentIndex(QModelIndex());
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("add")), Qt::LeftButton);
        auto *message = form.findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(message);
        // A child widget counts as visible only while its window is shown, which is why the form
        // is shown and waited for first.
        QVERIFY(message->isVisible());
        // The definitions are shared by the whole program, so the list may be empty or not when
        // this runs. Each case has its own text.
        const QString expected = form.discountList->model()->rowCount() == 0
            ? QStringLiteral("Nema definisanih popusta za odabrane stavke (Tabele, tabela discount)")
            : QStringLiteral("Odaberite popust iz liste");
        QCOMPARE(message->text(), expected);
        QVERIFY(form.isVisible());
    }

    // Rows 0 and 2 with 30.00 and 70.00 are selected and 50.00 in between is left out. The
    // selection stays the same throughout, so the discounts taken off at the end are those put on
    // before.
    void endToEndWithTheDialog()
    {
        LogCapture log;
        log.setQuiet(true);
        DiscountModel *definitions = DiscountModel::instance();
        // Three definitions: 11 with 10 %, 12 with a fixed 5.00, both open to editing, and 13 with
        // 5 % that demands a reference. release() hands them to the shared model, and they are
        // removed by id at the end.
        auto *percent = discount(11, 10, 0, 0).release();
        percent->insert(QStringLiteral("type"), QStringLiteral("O"));
        percent->setEdit(true);
        auto *fixed = discount(12, 0, 5, 0).release();
        fixed->insert(QStringLiteral("type"), QStringLiteral("O"));
        fixed->setEdit(true);
        auto *card = discount(13, 5, 0, 0).release();
        card->insert(QStringLiteral("type"), QStringLiteral("O"));
        card->setReference(QStringLiteral("Broj kartice"));
        for (Discount *d : { percent, fixed, card })
            definitions->add(d);
        definitions->clearFilter();

        DocumentItemModel model;
        for (double price : { 30.0, 50.0, 70.0 }) {
            DocumentItem *l = line(7, 1);
            l->setPrice(price);
            l->setDescription(QString::number(price));
            model.add(l);
        }
        QTableView view;
        view.setModel(&model);
        // A click on one cell selects its whole row, and the extended mode lets Ctrl+click add a
        // second row to the first.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.show();
        // The clicks go to positions on the screen, so the view has to be shown and laid out
        // before visualRect() is asked.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto click = [&view](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(view.model()->index(row, 1)).center());
        };
        click(0, Qt::NoModifier);
        click(2, Qt::ControlModifier);
        QCOMPARE(view.selectionModel()->selectedRows().size(), 2);

        // Shows a form, lets the function press its keys and returns a copy of the chosen
        // discount. The form is shown and not executed, so the keys can be sent from here. Null
        // means either a form that was not accepted or one accepted without a discount.
        auto run = [&](const std::function<void(AddDiscountForm *)> &keys) {
            AddDiscountForm form;
            form.show();
            if (!QTest::qWaitForWindowExposed(&form))
                return std::unique_ptr<Discount>();
            QTest::qWait(0);
            keys(&form);
            if (form.result() != QDialog::Accepted)
                return std::unique_ptr<Discount>();
            // A copy, because the form is gone when this function returns.
            return std::unique_ptr<Discount>(form.selectedDiscount ? new Discount(*form.selectedDiscount) : nullptr);
        };

        // A failed check inside one of these functions leaves only that function; run() then still
        // looks at the result of the form.
        auto chosen = run([](AddDiscountForm *form) {
            QCOMPARE(form->percent->text(), QStringLiteral("10.00"));
            // With a percent definition the amount is locked, and with a fixed one, after F7, the
            // percent.
            QVERIFY(form->amount->isReadOnly());
            QTest::keyClick(form, Qt::Key_F7);
            QCOMPARE(form->amount->text(), QStringLiteral("5.00"));
            QVERIFY(form->percent->isReadOnly());
            // The arrow keys move through the definitions even when pressed in the amount field.
            // Down and Up together lead back to the same one, whose id is checked below.
            QTest::keyClick(form->amount, Qt::Key_Down);
            QTest::keyClick(form->amount, Qt::Key_Up);
            QTest::keyClick(form, Qt::Key_F8);
            QVERIFY(form->applyBase->isChecked());
            // The field still holds the 5.00 of the definition, and the typed digits must not be
            // added to it.
            form->amount->clear();
            QTest::keyClicks(form->amount, QStringLiteral("10"));
            QTest::keyClick(form->amount, Qt::Key_Return);
        });
        QVERIFY(chosen);
        QCOMPARE(chosen->id(), 12);
        QCOMPARE(chosen->amount(), 10.0);
        // The definition has mode 0; the 1 comes from F8.
        QCOMPARE(chosen->apply(), 1);
        // The selection holds a cell for each column of the two rows. 10.00 over 30.00 and 70.00
        // gives 3.00 and 7.00.
        model.applyDiscount(chosen.get(), view.selectionModel()->selectedIndexes());
        QCOMPARE(shares(model), (QList<double>{ 3.0, 0, 7.0 }));
        QCOMPARE(totals(model), (QList<double>{ 27.0, 50.0, 63.0 }));

        // A definition demanding a reference keeps the dialog open with the field marked,
        // a zero discount too; Esc cancels, Ctrl+R takes the discounts off.
        auto refused = run([](AddDiscountForm *form) {
            // Up from the definition the dialog opens with leads to 13, as its reference text in
            // the next check shows.
            QTest::keyClick(form->discountList, Qt::Key_Up);
            QCOMPARE(form->reference->placeholderText(), QStringLiteral("Broj kartice"));
            QTest::keyClick(form->percent, Qt::Key_Return);
            QVERIFY(form->isVisible());
            // The field is marked through a dynamic property, and the form is still open with the
            // reference missing.
            QCOMPARE(form->reference->property("requiredField"), QVariant(true));
            QTest::keyClick(form, Qt::Key_F7);
            form->percent->clear();
            QTest::keyClick(form->percent, Qt::Key_Return);
            QVERIFY(form->isVisible());
            QTest::keyClick(form, Qt::Key_Escape);
        });
        QVERIFY(!refused);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Za primijenu popusta `Popust 13` obavezno je unijeti polje referenca: `Broj kartice`")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije dozvoljen popust 0%")));

        // run() returns null for a cancelled form as well as for one that takes the discounts off,
        // so this flag keeps the two apart.
        bool accepted = false;
        auto removed = run([&accepted](AddDiscountForm *form) {
            QTest::keyClick(form, Qt::Key_R, Qt::ControlModifier);
            // A button's shortcut clicks it a moment later.
            QTRY_COMPARE(form->result(), int(QDialog::Accepted));
            accepted = form->result() == QDialog::Accepted && !form->selectedDiscount;
        });
        QVERIFY(accepted);
        // removed is null here, which takes the rows off the two selected lines and brings back
        // their full prices.
        model.applyDiscount(removed.get(), view.selectionModel()->selectedIndexes());
        QCOMPARE(totals(model), (QList<double>{ 30.0, 50.0, 70.0 }));
        for (int id : { 11, 12, 13 })
            definitions->removeId(id);
    }
};

// As the class is declared in this .cpp file, its moc output is included at the end of it.
QTEST_MAIN(TestDocumentItemModel)
#include "tst_documentitemmodel.moc"

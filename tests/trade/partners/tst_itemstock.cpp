// Stock lots: the lot record and the lot model, on the program's schema under both drivers.
#include "logcapture.h"
#include "partnersfixture.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/partners/itemstockmodel.h"

#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Items 17 (12.50) and 18 (4.00), stores 2, 4 and 5, and lots in them.
bool fill()
{
    // The lot's location comes with a migration the schema resource predates.
    return SyncTables::create({ QStringLiteral("item"), QStringLiteral("item_stock") })
        && BazaTestDatabase::exec(QStringLiteral("ALTER TABLE item_stock ADD COLUMN location_id INT NULL"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO item (id, type_id, name, price) VALUES "
                                                 "(17, 1, 'Guma', 12.5), (18, 1, 'Ventil', 4)"))
        && PartnersFixture::addSubjects(QStringLiteral("(2, 'Magacin A', NULL), (4, 'Magacin B', NULL), "
                                                       "(5, 'Magacin C', NULL), (9, 'Polica 1', NULL)"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO item_stock (id, type_flag, subject_id, location_id, item_id, size, color, quantity, batch) "
            "VALUES (3, NULL, 2, 9, 17, 'M', 'plava', 2.5, 'B1'), (8, 0, 2, NULL, 17, NULL, NULL, 1, NULL), "
            "(11, 1, 4, NULL, 17, NULL, NULL, 0, NULL), (12, 0, 5, NULL, 18, NULL, NULL, 7, NULL)"));
}

// Frees the shared models and nulls their pointers, so the next instance() call builds a fresh
// one. Deleting null does nothing, so this also suits tests that never created them.
void resetItems()
{
    delete ItemModel::one;
    ItemModel::one = nullptr;
    delete ItemStockModel::one;
    ItemStockModel::one = nullptr;
}
} // namespace

class TestItemStock : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row. Without it, a shared model filled from
    // one driver's database would still be there when the next row opens another.
    void cleanup() { resetItems(); }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void aNewLotIsEmpty()
    {
        ItemStock lot;
        QCOMPARE(lot.itemId() + lot.subjectId() + lot.locationId(), 0);
        QCOMPARE(lot.quantity(), 0.0);
        QVERIFY(lot.size().isEmpty() && lot.color().isEmpty() && lot.batch().isEmpty() && lot.serial().isEmpty()
                && lot.dot().isEmpty());
        QVERIFY(!lot.produced().isValid() && !lot.expires().isValid());
        QCOMPARE(int(lot.typeFlag()), 0);
        // No database is opened in this test, so an id of 0 has to give null without any stored
        // data behind it.
        QVERIFY(!lot.item() && !lot.stock() && !lot.location());
        // Seven parts joined by six slashes: two ids of 0 and five empty texts. Empty parts keep
        // their slash, so the positions stay fixed.
        QCOMPARE(lot.code(), QStringLiteral("0/0/////"));
        lot.setTypeFlag(ItemStock::Withheld);
        QCOMPARE(lot.value("type_flag"), QVariant(1));
    }

    // Each row describes the second lot; the first always has id 1, item 3 and quantity 5.0. A
    // difference of 0.0004 is ignored, while 0.0005 counts as a change.
    void changeTest_data()
    {
        QTest::addColumn<int>("otherId");
        QTest::addColumn<int>("otherItem");
        QTest::addColumn<double>("otherQuantity");
        QTest::addColumn<bool>("differs");
        QTest::newRow("within three decimals") << 1 << 3 << 5.0004 << false;
        QTest::newRow("quantity at the third decimal") << 1 << 3 << 4.9995 << true;
        QTest::newRow("other item") << 1 << 4 << 5.0 << true;
        // Item and quantity differ as well, yet the expected answer is false: with different ids
        // the lots are not compared, only warned about.
        QTest::newRow("other lot") << 2 << 4 << 9.0 << false;
    }
    void changeTest()
    {
        QFETCH(int, otherId);
        QFETCH(int, otherItem);
        QFETCH(double, otherQuantity);
        QFETCH(bool, differs);
        ItemStock a;
        a.setId(1);
        a.setItemId(3);
        a.setQuantity(5.0);
        ItemStock b;
        b.setId(otherId);
        b.setItemId(otherItem);
        b.setQuantity(otherQuantity);
        LogCapture log;
        log.setQuiet(true);
        // Here the operator means "differs from" and not "greater than": a lot of 5.0 against one
        // of 4.9995 gives true, and so does a different item with the same quantity.
        QCOMPARE(a > b, differs);
        QCOMPARE(log.contains(QtWarningMsg, "Poredjenje zapisa koji imaju razlicit ID"), otherId != 1);
    }

    void loadsByStoreItemAndOptions_data() { TestDatabase::addDriverRows(); }
    void loadsByStoreItemAndOptions()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready && fill());
        LogCapture log;
        log.setQuiet(true);

        // The first call both creates and loads the shared model, so all four lots are present
        // without an explicit load(); the second call must return the same object.
        ItemStockModel *all = ItemStockModel::instance();
        QCOMPARE(all->rowCount(), 4);
        QCOMPARE(ItemStockModel::instance(), all);

        ItemStockModel store;
        // A store id restricts the load to that store, here lots 3 and 8. The value 0, used below,
        // means all stores.
        store.load(2);
        QCOMPARE(store.map.keys(), QList<int>({ 3, 8 }));
        ItemStockModel chooser;
        // In SQL a comparison with NULL is not true, so a bare inequality on type_flag would lose
        // lot 3, whose flag is NULL. It has to stay, while lot 11 goes for its flag and lot 12 for
        // its item.
        chooser.excludeFlag = ItemStock::Withheld;
        chooser.setItemId(17);
        chooser.load(0);
        QCOMPARE(chooser.map.keys(), QList<int>({ 3, 8 })); // 11 is withheld, NULL options are read

        // The lots of one item, the last read first; they stay shared with the model.
        ItemStockModel *of17 = all->itemStock(17);
        QCOMPARE(of17->rowCount(), 3);
        QCOMPARE(of17->at(0)->id(), 11);
        QCOMPARE(of17->at(2)->id(), 3);
        // An unknown item gives an empty model and not null, so callers can use the result
        // directly.
        QCOMPARE(all->itemStock(99)->rowCount(), 0);

        // A lot from the table carries no price of its own: it shows its item's.
        const int row3 = all->rows.indexOf(all->map.value(3));
        QCOMPARE(all->data(all->index(row3, 9)).toString(), QStringLiteral("12.50"));
        QCOMPARE(all->data(all->index(row3, 10)).toString(), QStringLiteral("2.50"));
        QCOMPARE(all->data(all->index(row3, 1)).toString(), QStringLiteral("Guma"));
        QCOMPARE(all->data(all->index(row3, 3)).toString(), QStringLiteral("Polica 1"));
        QVERIFY(all->data(all->index(row3, 2), Qt::FontRole).value<QFont>().bold());
        // The item prices shown above do not enter this total; lot 3 alone would otherwise add 2.5
        // x 12.50 = 31.25.
        QCOMPARE(all->stockValue(), 0.0);
        // QIcon has no equality operator, so both icons are drawn at 16 pixels and their images
        // compared.
        auto icon = [](const QVariant &v) { return v.value<QIcon>().pixmap(16).toImage(); };
        QCOMPARE(icon(all->data(all->index(row3, 10), Qt::DecorationRole)), QIcon(":/RES/Apply.png").pixmap(16).toImage());
        const int row11 = all->rows.indexOf(all->map.value(11));
        // Lot 11 is withheld and has quantity 0, in contrast to lot 3 with 2.5 in stock, which
        // gets the other icon in the same column.
        QCOMPARE(icon(all->data(all->index(row11, 10), Qt::DecorationRole)), QIcon(":/RES/Erase.png").pixmap(16).toImage());
        QCOMPARE(icon(all->data(all->index(row11, 3), Qt::DecorationRole)), QIcon(":/RES/Settings.png").pixmap(16).toImage());
        QVERIFY(!all->headerData(1, Qt::Vertical).isValid());
        QCOMPARE(all->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Količina"));

        auto *lot = static_cast<ItemStock *>(all->map.value(3));
        QCOMPARE(lot->price(), 12.5);
        lot->insert(QStringLiteral("price"), 9.99);
        QCOMPARE(lot->price(), 9.99);
        // A price that is present but null still counts as the lot's own: the result is 0.0, and
        // there is no return to the item's 12.5. Only a lot without the value falls back.
        lot->insert(QStringLiteral("price"), QVariant());
        QCOMPARE(lot->price(), 0.0);
    }

    void perStoreAndGivenLists()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(on.ready && fill());
        // Gives store 2 a third lot of item 17, so that the per-store list below has something to
        // fold together.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (20, 2, 17, 4)")));
        LogCapture log;
        log.setQuiet(true);
        ItemStockModel model;
        // The spy must exist before the calls below, since it counts only what is emitted after it
        // is connected. Loading and setting the same item may signal just once in total.
        QSignalSpy itemChanged(&model, &ItemStockModel::itemIdChanged);
        model.load(0);
        model.loadRemote(17);
        model.setItemId(17);
        QCOMPARE(itemChanged.count(), 1);
        // Lots 3, 8 and 20 share the entry of store 2 and lot 11 gives store 4. Store 5 is absent
        // because it holds only item 18.
        QCOMPARE(model.map.keys(), QList<int>({ 2, 4 })); // keyed by store
        QCOMPARE(model.rowCount(), 2);
        // The lots the index knew are gone with the earlier rows; asking for them is safe.
        QCOMPARE(model.itemStock(17)->rowCount(), 0);

        auto *a = new ItemStock;
        a->setId(1);
        auto *b = new ItemStock;
        b->setId(2);
        auto *c = new ItemStock;
        c->setId(3);
        c->setQuantity(2);
        c->insert(QStringLiteral("price"), 1.5);
        // The list is shown in reverse, so the last lot given comes first. Only that one has a
        // quantity and a price of its own, which makes the stock value 2 x 1.5 = 3.0.
        model.setStockList({ a, b, c });
        QCOMPARE(model.at(0)->id(), 3);
        QCOMPARE(model.at(2)->id(), 1);
        QCOMPARE(model.stockValue(), 3.0);
    }

    void serverLotsMerge_data() { TestDatabase::addDriverRows(); }
    void serverLotsMerge()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready && fill());
        LogCapture log;
        log.setQuiet(true);
        ItemStockModel model;
        model.load(0);
        // Without replacing, lot 8 is updated in place from 1 to 6 and lot 30 is added, so four
        // rows become five. Item 17 keeps lots 3, 8 and 11, and item 18 now has 12 and 30.
        model.update(PartnersFixture::json(R"([{"id":8,"subject_id":2,"item_id":17,"quantity":6},
                                               {"id":30,"subject_id":5,"item_id":18,"quantity":1}])"),
                     false);
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(static_cast<ItemStock *>(model.map.value(8))->quantity(), 6.0);
        // The index covers every held lot: those kept from the load and those the server sent.
        QCOMPARE(model.itemStock(17)->rowCount(), 3);
        QCOMPARE(model.itemStock(18)->rowCount(), 2);

        // With `replace` the lots the server no longer has leave the index with the rows.
        model.update(PartnersFixture::json(R"([{"id":8,"subject_id":2,"item_id":17,"quantity":6}])"), true);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.itemStock(17)->rowCount(), 1);
        QCOMPARE(model.itemStock(18)->rowCount(), 0);
    }

    // A load that fails keeps the rows and their index; a clear through the template
    // empties the index too.
    void failedLoadAndClearKeepTheIndexRight()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(on.ready && fill());
        LogCapture log;
        log.setQuiet(true);
        ItemStockModel model;
        model.load(0);
        QCOMPARE(model.itemStock(17)->rowCount(), 3);

        // With the table gone the next load must fail in the query, which tests that the old rows
        // are not thrown away before the new ones have been read.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE item_stock")));
        model.load(0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja stanja artikala za magacin ")));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.itemStock(17)->rowCount(), 3);

        // Clearing through a base reference uses the template's interface, as general code would,
        // and the per-item index still has to be emptied with the rows.
        SyncTableTemplate<ItemStock> &base = model;
        base.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.itemStock(17)->rowCount(), 0);
    }

    // Lots read back together take what the table holds now; one given twice is read once,
    // two records of one row both take it, and one no longer stored is reported and marked
    // new, as a single read does.
    void rereadTakesTheStoredRows_data() { TestDatabase::addDriverRows(); }
    void rereadTakesTheStoredRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready && fill());
        ItemStockModel model;
        model.load(0);
        auto *kept = static_cast<ItemStock *>(model.map.value(3));
        auto *other = static_cast<ItemStock *>(model.map.value(12));
        auto *gone = static_cast<ItemStock *>(model.map.value(8));
        QVERIFY(kept && other && gone);
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("UPDATE item_stock SET quantity = quantity + 4, batch = 'B2' WHERE id = 3")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE item_stock SET quantity = 0 WHERE id = 12")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM item_stock WHERE id = 8")));
        // Unsaved values that the reread must overwrite: both records of row 3 have to end at 2.5
        // + 4 = 6.5, whatever they held before.
        kept->setQuantity(99);
        ItemStock copy;
        copy.dbSelect(3);
        copy.setQuantity(98);
        LogCapture log;
        log.setQuiet(true);
        // The list mixes the cases on purpose: lot 3 twice through one pointer, once more as a
        // separate record outside the model, and lot 8, whose row has been deleted.
        ItemStockModel::reread({ kept, other, kept, gone, &copy });
        QCOMPARE(kept->quantity(), 6.5);
        QCOMPARE(copy.quantity(), 6.5);
        QCOMPARE(kept->batch(), QStringLiteral("B2"));
        QCOMPARE(kept->saveState(), Record::Saved);
        QCOMPARE(other->quantity(), 0.0);
        QCOMPARE(gone->saveState(), Record::New);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("not found")));
        // An empty list has to be accepted; the call passes simply by returning.
        ItemStockModel::reread({});
    }

    void productionWeek_data()
    {
        QTest::addColumn<QDate>("produced");
        QTest::addColumn<QString>("week");
        QTest::newRow("10 March 2021") << QDate(2021, 3, 10) << "(1021)";
        // The week follows ISO but the year is that of the date itself. 1 January 2021 lies in
        // week 53 of ISO year 2020, and the label still ends in 21.
        QTest::newRow("1 January 2021, ISO week 53") << QDate(2021, 1, 1) << "(5321)";
    }
    void productionWeek()
    {
        QFETCH(QDate, produced);
        QFETCH(QString, week);
        auto *lot = new ItemStock;
        lot->setProduced(QDateTime(produced, QTime(8, 0)));
        ItemStockModel model;
        model.setStockList({ lot });
        // Only the ending is checked, so the date format in front of the week is left open.
        QVERIFY(model.data(model.index(0, 7)).toString().endsWith(QStringLiteral(" ") + week));
        auto *empty = new ItemStock;
        model.setStockList({ empty });
        // A lot without a production date gives an invalid value, so the cell stays blank instead
        // of showing a week.
        QVERIFY(!model.data(model.index(0, 7)).isValid());
    }
};

// The icon comparisons draw pixmaps, which need the GUI application object that this macro creates
// before the tests run.
QTEST_MAIN(TestItemStock)
#include "tst_itemstock.moc"

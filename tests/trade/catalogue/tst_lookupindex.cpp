// The catalogue's scan lookups through their indexes: the first row in model order wins,
// and every change of the rows or of the looked-up field is followed.
#include "cataloguefixture.h"
#include "logcapture.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcode.h"

#include <QtTest>

namespace {
Item *newItem(int id, const QVariant &code, const QVariant &partNumber = QVariant())
{
    auto *item = new Item;
    item->setId(id);
    item->insert(QStringLiteral("code"), code);
    if (partNumber.isValid())
        item->insert(QStringLiteral("part_number"), partNumber);
    return item;
}

int idOf(const Record *record)
{
    return record ? record->id() : 0;
}
} // namespace

class TestLookupIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QT_LOGGING_RULES", "*.debug=false"); }

    void itemCodesFollowTheRows()
    {
        ItemModel model;
        model.add(newItem(1, "A", "P-1"));
        model.add(newItem(2, "A"));
        model.add(newItem(3, "C", QVariant(QVariant::String)));
        QCOMPARE(idOf(model.findFirst("code", "A")), 1);
        QCOMPARE(idOf(model.findFirst("code", "a")), 0); // exact text only
        QCOMPARE(idOf(model.findFirst("part_number", "P-1")), 1);
        QCOMPARE(idOf(model.findFirst("part_number", "")), 0); // a null number matches nothing

        // A row put before the others wins from then on; its removal gives the place back.
        model.add(newItem(9, "A"), true);
        QCOMPARE(idOf(model.findFirst("code", "A")), 9);
        model.removeId(9);
        QCOMPARE(idOf(model.findFirst("code", "A")), 1);

        // Editing the field of a held item moves it in the index.
        static_cast<Item *>(model.map.value(1))->insert("code", "B");
        QCOMPARE(idOf(model.findFirst("code", "A")), 2);
        QCOMPARE(idOf(model.findFirst("code", "B")), 1);
        // A reverted edit (the code was never stored) is found stale at the lookup.
        model.map.value(1)->revert();
        QCOMPARE(idOf(model.findFirst("code", "B")), 0);
        QCOMPARE(idOf(model.findFirst("code", "A")), 2);
        static_cast<Item *>(model.map.value(3))->insert("part_number", "P-1");
        QCOMPARE(idOf(model.findFirst("part_number", "P-1")), 3);

        // Replaced and newly loaded rows.
        model.replace(1, newItem(1, "Z"));
        QCOMPARE(idOf(model.findFirst("code", "Z")), 1);
        QCOMPARE(idOf(model.findFirst("code", "A")), 2);
        model.loadJsonArray(CatalogueFixture::json(R"([{"id": 2, "code": "Y"}, {"id": 4, "code": "A"}])"));
        QCOMPARE(idOf(model.findFirst("code", "Y")), 2);
        QCOMPARE(idOf(model.findFirst("code", "A")), 4);
        model.clear();
        QCOMPARE(idOf(model.findFirst("code", "A")), 0);
    }

    void barcodesFollowLoadAndMerge()
    {
        TestDatabase db(TestDatabase::SQLite);
        CatalogueFixture catalogue(db);
        QVERIFY(catalogue.ready());
        LogCapture quiet;
        quiet.setQuiet(true);
        for (int id : { 10, 20, 30, 40, 50 })
            QVERIFY(CatalogueFixture::addItem(id, QStringLiteral("Artikal %1").arg(id)));
        QVERIFY(CatalogueFixture::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES "
                                       "(1, 10, '123', 1), (2, 20, '456', 1), (3, 30, 'ab', 1)"));
        ItemBarcodeModel model;
        model.load();
        QCOMPARE(model.findItemId("123"), 10);
        QCOMPARE(model.findItemId("AB"), 0); // exact text only
        QCOMPARE(model.findItemId("ab"), 30);

        // A merge that drops the first row, renames the third and gives its barcode to a new one.
        model.update(CatalogueFixture::json(R"([{"id": 2, "item_id": 20, "barcode": "456", "quantity": 1},
                                                {"id": 3, "item_id": 30, "barcode": "AB", "quantity": 1},
                                                {"id": 4, "item_id": 40, "barcode": "123", "quantity": 1}])"),
                     true);
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(model.findItemId("123"), 40);
        QCOMPARE(model.findItemId("AB"), 30);
        QCOMPARE(model.findItemId("ab"), 0);

        // Rows held only in memory: the first in model order wins.
        auto *twin = new ItemBarcode;
        twin->setId(6);
        twin->insert("item_id", 60);
        twin->insert("barcode", "123");
        model.add(twin, true);
        QCOMPARE(model.findItemId("123"), 60);
        model.removeId(6);
        QCOMPARE(model.findItemId("123"), 40);

        auto *added = new ItemBarcode;
        added->setId(5);
        added->insert("item_id", 50);
        added->insert("barcode", "new");
        model.add(added);
        QCOMPARE(model.findItemId("new"), 50);
        added->insert("barcode", "renamed");
        QCOMPARE(model.findItemId("new"), 0);
        QCOMPARE(model.findItemId("renamed"), 50);
        QCOMPARE(idOf(model.findBarcode("renamed")), 5);

        model.load();
        QCOMPARE(model.findItemId("renamed"), 0);
        QCOMPARE(model.findItemId("456"), 20);
    }
};

QTEST_MAIN(TestLookupIndex)
#include "tst_lookupindex.moc"

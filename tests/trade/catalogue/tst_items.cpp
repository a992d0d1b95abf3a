// The item record, the item model with its fiscal article numbers, and item barcodes.
#include "cataloguefixture.h"
#include "logcapture.h"

#include <QIcon>
#include <QtTest>

namespace {
// The expected strings in the tests are matched against exactly what the stream operator writes,
// so nothing is trimmed or normalised here.
QString debugText(const Item &item)
{
    QString text;
    // The QDebug is a temporary that ends with this statement, so its buffered output has reached
    // text before the return.
    QDebug(&text) << item;
    return text;
}

// Builds a barcode row in memory without touching a database. An id of 0 leaves the row without an
// id, and a null itemId stores a null item_id; barcodeLookup needs both cases.
ItemBarcode *barcode(int id, const QVariant &itemId, const QString &code)
{
    auto *row = new ItemBarcode;
    if (id != 0)
        row->setId(id);
    row->insert(QStringLiteral("item_id"), itemId);
    row->insert(QStringLiteral("barcode"), code);
    return row;
}

// QIcon has no comparison by content, so icons are compared through their pixels. Both sides of a
// comparison must be rendered at the same size, here 64.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(64).toImage();
}
// Test databases may be kept for later tests, which expect the table as the schema has it.
void dropFiscalIdIndex()
{
    // SQLite finds an index by its name alone, while MySQL and MariaDB also want the table. IF
    // EXISTS keeps the call harmless when a test ended before the index was made.
    QSqlQuery(BazaTestDatabase::connection())
        .exec(BazaTestDatabase::isSqlite() ? "DROP INDEX IF EXISTS item__fiscal_id"
                                           : "DROP INDEX IF EXISTS item__fiscal_id ON item");
}
} // namespace

// Qt Test runs the private slots one by one and pairs each with its _data slot, if it has one. The
// tests that use a model singleton put their rows into the database before the first instance()
// call, because they check what the model read at its load.
class TestItems : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Each row stores at most one field, then gives the measure and fiscal name the readers must
    // return. An empty key means that nothing is stored. The item's name is " Kafa " throughout,
    // so "Kafa" in the last column means the fiscal name fell back to the name.
    void readersFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("measure");
        QTest::addColumn<QString>("fiscalName");
        QTest::newRow("nothing") << "" << QVariant() << "kom" << "Kafa";
        QTest::newRow("empty measure") << "measure" << QVariant("") << "kom" << "Kafa";
        // The measure is not trimmed: a single blank counts as a measure, and only an empty or
        // null value gives way to "kom".
        QTest::newRow("blank measure stays") << "measure" << QVariant(" ") << " " << "Kafa";
        // A null of string type, as a NULL text column delivers it, unlike the empty but present
        // string two rows above.
        QTest::newRow("null measure") << "measure" << QVariant(QVariant::String) << "kom" << "Kafa";
        QTest::newRow("blank fiscal name") << "fiscal_name" << QVariant("   ") << "kom" << "Kafa";
        // A usable fiscal name wins over the name and loses its outer blanks, so " Espresso "
        // reads as "Espresso".
        QTest::newRow("fiscal name trimmed") << "fiscal_name" << QVariant(" Espresso ") << "kom" << "Espresso";
    }
    void readersFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, measure);
        QFETCH(QString, fiscalName);
        Item item;
        // The outer blanks show that the fallback trims as well: fiscalName() gives "Kafa", not "
        // Kafa ".
        item.setName(QStringLiteral(" Kafa "));
        if (!key.isEmpty())
            item.insert(key, stored);
        QCOMPARE(item.measure(), measure);
        QCOMPARE(item.fiscalName(), fiscalName);
        // Fields that were never stored read as zero or an empty string, so callers need no check
        // for presence.
        QCOMPARE(item.price(), 0.0);
        QCOMPARE(item.code(), QString());
        QCOMPARE(item.typeId(), 0);
        // Both blank: nothing to print.
        item.insert(QStringLiteral("name"), QStringLiteral("  "));
        // Only the row with the blank fiscal name gets here. With the name blank too, the fallback
        // must give an empty string and not the blanks themselves.
        if (key == "fiscal_name" && stored.toString().trimmed().isEmpty())
            QCOMPARE(item.fiscalName(), QString());
    }

    // Covers the bit arithmetic of the flags and the change tracking. A field counts as modified
    // only while it differs from the loaded value, so a change that is undone must not cause a
    // write.
    void flagsWriteOnlyChanges()
    {
        Item item;
        // The record is built by hand so that 0x01 arrives through loadRecord as the stored value.
        // Setting it with setFlag would make it a pending change and spoil the isModified checks
        // below.
        QSqlRecord row;
        row.append(QSqlField(QStringLiteral("flags"), QVariant::Int));
        row.setValue(0, 0x01);
        item.loadRecord(row);
        item.setFlag(Item::Serial);
        // Serial is the bit 0x08: 0x01 | 0x08 = 0x09. Setting it again must leave 0x09, which
        // shows that setFlag sets the bit and does not toggle it.
        QCOMPARE(item.value("flags").toInt(), 0x09);
        item.setFlag(Item::Serial);
        QCOMPARE(item.value("flags").toInt(), 0x09);
        item.setFlag(Item::Serial, false);
        // Clearing Serial takes 0x09 back to 0x01, which is Stock alone; the other bits are
        // untouched.
        QCOMPARE(item.flags(), Item::Flags(Item::Stock));
        // Writing back the stored value leaves no pending change.
        QVERIFY(!item.isModified());
        item.setFlags(Item::Stock);
        QVERIFY(!item.isModified());
    }

    void setFiscalIdZeroStoresNull()
    {
        Item item;
        item.setFiscalId(0);
        // The key must be present with a null value. An absent key would mean the field was never
        // set, which is a different state from a number that was cleared.
        QVERIFY(item.contains("fiscal_id"));
        QVERIFY(item.value("fiscal_id").isNull());
        item.setFiscalId(5);
        QCOMPARE(item.value("fiscal_id").toInt(), 5);
    }

    void debugPrintAndComparison()
    {
        Item a;
        a.setId(7);
        a.setName(QStringLiteral("Kafa"));
        a.setPrice(1.5);
        a.setTaxId(1);
        // The price is printed with two decimals, so 1.5 becomes 1.50.
        QCOMPARE(debugText(a), QStringLiteral("Artikal: 7 - \"Kafa\"\" (1.50) \"B"));
        // b starts as a full copy, so each check below depends only on the one field changed just
        // before it.
        Item b = a;
        QVERIFY(!(a > b));
        b.setDescription(QStringLiteral("nova"));
        // The operator is no ordering. It holds when both items have the same id but different
        // content: equal copies give false, a changed description gives true, and a different id
        // gives false again although the content still differs.
        QVERIFY(a > b);
        b.setId(8);
        QVERIFY(!(a > b));
    }

    // Numbers continue above the highest stored one, collections included.
    void fiscalNumbers_data() { TestDatabase::addDriverRows(); }
    // Reading a fiscal number has a side effect: an item without one draws the next number and
    // writes it to the table. The test follows this through fiscalId() and through the model's
    // column 10, then compares the table.
    void fiscalNumbers()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        QVERIFY(CatalogueFixture::addItem(2, "Sok"));
        QVERIFY(CatalogueFixture::addItem(3, "Voda"));
        // A negative id marks a collection. The model does not list it, yet its number must count
        // towards the highest one.
        QVERIFY(CatalogueFixture::addItem(-4, "Pice", 0, 0));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 7 WHERE id = 3"));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 41 WHERE id = -4"));
        // MySQL reads a SET column as its member names unless asked for the number.
        QVERIFY(BazaTestDatabase::exec(BazaTestDatabase::isSqlite() ? "UPDATE item SET flags = 65 WHERE id = 1"
                                                                     : "UPDATE item SET flags = 'Stock,Batch' WHERE id = 1"));

        // The first use comes after the direct SQL above, so the load sees the numbers 7 and 41
        // and the flags.
        ItemModel *model = ItemModel::instance();
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(!model->map.contains(-4));
        // The highest number belongs to the collection. Looking only at the listed items would
        // give 7, and the next draws could then run into 41.
        QCOMPARE(model->lastFiscalId, 41);
        auto *kafa = static_cast<Item *>(model->map.value(1));
        // 65 is 1 + 64, Stock and Batch together, so the numeric and the named form of the column
        // must load alike.
        QCOMPARE(kafa->flags(), Item::Stock | Item::Batch);
        // The item has no number yet, so this call draws 41 + 1 = 42.
        QCOMPARE(kafa->fiscalId(), 42);
        // Showing the column numbers the item too; a second look keeps the number.
        QCOMPARE(model->index(1, 10).data().toInt(), 43);
        QCOMPARE(model->index(1, 10).data().toInt(), 43);
        // Voda already had 7 and keeps it; only items without a number draw one.
        QCOMPARE(model->index(2, 10).data().toInt(), 7);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, fiscal_id FROM item WHERE id > 0 ORDER BY id"),
                 (QList<QVariantList> { { 1, 42 }, { 2, 43 }, { 3, 7 } }));
    }

    // Each number is drawn above the highest one stored at that moment: numbers the server
    // gave other items since the load are never handed out again. A number that could not
    // be written is not kept.
    void fiscalNumbersFollowTheTable()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        QVERIFY(CatalogueFixture::addItem(2, "Sok"));
        QVERIFY(CatalogueFixture::addItem(3, "Voda"));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 41 WHERE id = 3"));
        ItemModel *model = ItemModel::instance();
        QCOMPARE(model->lastFiscalId, 41);

        // Written behind the model's back: lastFiscalId still says 41, so a draw from memory alone
        // would give 42, below a number already in use.
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 50 WHERE id = 2"));
        auto *kafa = static_cast<Item *>(model->map.value(1));
        // The trigger makes every update of fiscal_id fail and leaves other columns writable.
        // RAISE is SQLite syntax, which ties this test to that driver.
        QVERIFY(BazaTestDatabase::exec("CREATE TRIGGER refuse BEFORE UPDATE OF fiscal_id ON item "
                                       "BEGIN SELECT RAISE(ABORT, 'odbijeno'); END"));
        LogCapture log;
        log.setQuiet(true);
        // A failed write yields 0, meaning no number, so the caller never receives one the table
        // does not hold.
        QCOMPARE(kafa->fiscalId(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Fiskalni id artikla nije upisan")));
        // The item must stay without a number in memory too. Otherwise the next call would return
        // the unwritten number and not try again.
        QVERIFY(kafa->value("fiscal_id").isNull());

        QVERIFY(BazaTestDatabase::exec("DROP TRIGGER refuse"));
        const int number = kafa->fiscalId();
        // Only the lower bound is fixed: the number must lie above the stored 50, while a gap left
        // by the refused attempt is acceptable.
        QVERIFY2(number > 50, qPrintable(QString::number(number)));
        QCOMPARE(BazaTestDatabase::rows("SELECT fiscal_id FROM item WHERE id = 1"), (QList<QVariantList> { { number } }));
    }

    void firstNumberWithoutAnyIsOne()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        // With no number stored the highest counts as 0, so the first draw gives 0 + 1 = 1.
        QCOMPARE(ItemModel::instance()->lastFiscalId, 0);
        QCOMPARE(static_cast<Item *>(ItemModel::instance()->map.value(1))->fiscalId(), 1);
    }

    // A database that already repeats numbers: the lowest id keeps each, the others lose
    // theirs under one warning and draw a new one at their next sale; 0 is no number.
    // Afterwards the table refuses a repeated number.
    void repeatedFiscalNumbersMadeUnique_data() { TestDatabase::addDriverRows(); }
    void repeatedFiscalNumbersMadeUnique()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        // The guard is set before the index exists, because a failing check returns from the
        // function at once. Being declared after the fixture, it also runs before the fixture and
        // the database go away.
        const auto dropIndex = qScopeGuard([] { dropFiscalIdIndex(); });
        // The position gives the id: items 2 and 3 share 7, items 4 and 5 share 9, and items 1 and
        // 6 hold 0.
        const QList<int> numbers { 0, 7, 7, 9, 9, 0 };
        for (int i = 0; i < numbers.size(); ++i) {
            QVERIFY(CatalogueFixture::addItem(i + 1, QStringLiteral("Artikal %1").arg(i + 1)));
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("UPDATE item SET fiscal_id = %1 WHERE id = %2").arg(numbers.at(i)).arg(i + 1)));
        }
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(ItemModel::ensureUniqueFiscalIds(BazaTestDatabase::connection()));
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);
        // The warning names each item that lost its number as id (number). Items 2 and 4 have the
        // lowest ids of their pairs and keep 7 and 9.
        QVERIFY2(log.texts(QtWarningMsg).first().contains(QStringLiteral("3 (7), 5 (9)")),
                 qPrintable(log.texts(QtWarningMsg).first()));
        // Nulls may repeat under a unique index, so the zeros become null along with the numbers
        // taken away; two zeros would collide.
        QCOMPARE(BazaTestDatabase::rows("SELECT id, fiscal_id FROM item ORDER BY id"),
                 (QList<QVariantList> { { 1, QVariant() }, { 2, 7 }, { 3, QVariant() }, { 4, 9 }, { 5, QVariant() },
                                        { 6, QVariant() } }));
        // A second run finds nothing to repair and must succeed silently: the count of warnings
        // stays at the one from the first run.
        QVERIFY(ItemModel::ensureUniqueFiscalIds(BazaTestDatabase::connection()));
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);
        // Item 2 holds 7, so the index itself must refuse it for item 6, even in an update that
        // bypasses the model.
        QVERIFY(!QSqlQuery(BazaTestDatabase::connection()).exec("UPDATE item SET fiscal_id = 7 WHERE id = 6"));

        auto *third = static_cast<Item *>(ItemModel::instance()->map.value(3));
        // The highest number left is 9, so item 3 draws 10 and does not get its old 7 back.
        QCOMPARE(third->fiscalId(), 10);
        QCOMPARE(BazaTestDatabase::rows("SELECT fiscal_id FROM item WHERE id = 3"), (QList<QVariantList> { { 10 } }));
    }

    // Two registers on one database: a copy of the item read before the other register
    // numbered it takes that number instead of writing its own over it.
    void staleCopyTakesTheStoredNumber_data() { TestDatabase::addDriverRows(); }
    void staleCopyTakesTheStoredNumber()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        QVERIFY(CatalogueFixture::addItem(2, "Sok"));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 41 WHERE id = 2"));
        // The item is loaded here, before the other register writes, so this copy holds no number.
        auto *kafa = static_cast<Item *>(ItemModel::instance()->map.value(1));

        QSqlDatabase other = db.open(QStringLiteral("otherRegister"));
        QVERIFY(QSqlQuery(other).exec("UPDATE item SET fiscal_id = 42 WHERE id = 1"));

        // A fresh draw above the table's highest would give 43. Getting 42 shows that the number
        // already stored for this item was taken over.
        QCOMPARE(kafa->fiscalId(), 42);
        QCOMPARE(kafa->fiscalId(), 42);
        // The adopted number counts as the stored value, so a later save has nothing to write for
        // it.
        QVERIFY(!kafa->isModified());
        QCOMPARE(BazaTestDatabase::rows("SELECT id, fiscal_id FROM item ORDER BY id"),
                 (QList<QVariantList> { { 1, 42 }, { 2, 41 } }));
    }

    // Two registers drawing at once read the same highest number; the index lets the first
    // one's write stand, and the second draws again. This register's view of the table is
    // held at a moment before the other's write, as a transaction opened earlier holds it.
    void registersDrawingAtOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        const auto dropIndex = qScopeGuard([] { dropFiscalIdIndex(); });
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        QVERIFY(CatalogueFixture::addItem(2, "Sok"));
        QVERIFY(CatalogueFixture::addItem(3, "Voda"));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET fiscal_id = 41 WHERE id = 3"));
        // The index has to be in place before the race, since it is what refuses the second
        // register's 42.
        QVERIFY(ItemModel::ensureUniqueFiscalIds(BazaTestDatabase::connection()));
        auto *kafa = static_cast<Item *>(ItemModel::instance()->map.value(1));

        // From here on plain reads on this connection see the table as it is now, with 41 as the
        // highest number, whatever others commit later.
        QVERIFY(BazaTestDatabase::exec("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
        QSqlDatabase other = db.open(QStringLiteral("otherRegister"));
        QVERIFY(QSqlQuery(other).exec("UPDATE item SET fiscal_id = 42 WHERE id = 2"));
        LogCapture log;
        log.setQuiet(true);
        // The snapshot still shows 41, so the first attempt is 42. Item 2 already has it in the
        // live table and the index refuses the write, so the next attempt gives 43.
        const int number = kafa->fiscalId();
        // The commit comes before the comparisons: a failing one would return with the transaction
        // still open, and the rows read below would come from the old snapshot.
        QVERIFY(BazaTestDatabase::exec("COMMIT"));
        QCOMPARE(number, 43);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, fiscal_id FROM item ORDER BY id"),
                 (QList<QVariantList> { { 1, 43 }, { 2, 42 }, { 3, 41 } }));
    }

    // The server's "no number" is stored as none, so it never counts as a repeated number.
    void serverZeroIsNoNumber_data() { TestDatabase::addDriverRows(); }
    void serverZeroIsNoNumber()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        const auto dropIndex = qScopeGuard([] { dropFiscalIdIndex(); });
        // With the unique index already present, the two zeros loaded below would collide if they
        // were stored as they come.
        QVERIFY(ItemModel::ensureUniqueFiscalIds(BazaTestDatabase::connection()));
        ItemModel::instance()->loadJson(CatalogueFixture::json(R"([{"id": 1, "name": "Kafa", "fiscal_id": 0},
                                                                   {"id": 2, "name": "Sok", "fiscal_id": 0},
                                                                   {"id": 3, "name": "Voda", "fiscal_id": 5}])"),
                                        false);
        // A refused row would be counted as an error, so 0 shows that both items without a number
        // went in.
        QCOMPARE(ItemModel::instance()->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, fiscal_id FROM item ORDER BY id"),
                 (QList<QVariantList> { { 1, QVariant() }, { 2, QVariant() }, { 3, 5 } }));
    }

    void columnsAndRoles()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa", 1.5));
        // A price of 0 is what makes the icon of this row appear greyed further down.
        QVERIFY(CatalogueFixture::addItem(2, "Gratis", 0));
        QVERIFY(CatalogueFixture::addItem(3, "Popust", 2));
        QVERIFY(BazaTestDatabase::exec("UPDATE item SET discount_id = 3, description = 'opis' WHERE id = 3"));
        ItemModel *model = ItemModel::instance();
        QCOMPARE(model->columnCount(), 12);
        // The first column joins name and price with a line break, the price with two decimals.
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Kafa\r\n1.50"));
        QVERIFY(!model->index(0, 6).data().isValid());
        QCOMPARE(model->index(2, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<img src=''><br/>Popust<br/>2.00<br/>opis"));
        QVERIFY(!model->index(0, 0).data(Qt::SizeHintRole).isValid());
        QVERIFY(!model->index(0, 1).data(Qt::DecorationRole).isValid());
        QVERIFY(!model->index(0, 0).data(Qt::EditRole).isValid());

        const QImage item = iconImage(QIcon(":/RES/Item.png"));
        const QImage greyed = iconImage(QIcon(":/RES/Item.png").pixmap(QSize(64, 64), QIcon::Disabled));
        // Guards the comparisons below: if the image failed to load, both pictures would be empty
        // and equal, and the icon checks would prove nothing.
        QVERIFY(item != greyed);
        QCOMPARE(iconImage(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>()), item);
        QCOMPARE(iconImage(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>()), greyed);
        // An item with a discount_id gets its own icon in place of the plain one.
        QCOMPARE(iconImage(model->index(2, 0).data(Qt::DecorationRole).value<QIcon>()),
                 iconImage(QIcon(":/RES/DiscountItem.png")));

        QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("kataloški\nbroj"));
        // The 12 columns run from 0 to 11, so section 12 is the first one out of range.
        QVERIFY(!model->headerData(12, Qt::Horizontal).isValid());
        QVERIFY(!model->headerData(1, Qt::Vertical).isValid());
        QVERIFY(!model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void itemMerge_data() { TestDatabase::addDriverRows(); }
    void itemMerge()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        ItemModel *model = ItemModel::instance();
        // The same id comes twice in one array. The later entry must win without an error or a
        // second row, so item 5 ends as "Sok". The false keeps rows the array does not mention,
        // here item 1.
        model->loadJson(CatalogueFixture::json(R"([{"id":5,"name":"prvi","type_id":1},{"id":5,"name":"Sok","type_id":1,"price":2.5}])"),
                        false);
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, name FROM item ORDER BY id"),
                 (QList<QVariantList> { { 1, "Kafa" }, { 5, "Sok" } }));
        QCOMPARE(model->rowCount(), 2);
        // With true the array is the complete list, so an empty one removes all rows from the
        // model and from the table.
        model->loadJson(QJsonArray(), true);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(BazaTestDatabase::rows("SELECT id FROM item").isEmpty());
    }

    void barcodeLookup()
    {
        // A model of its own with rows held only in memory; no database is opened for this test.
        ItemBarcodeModel model;
        model.add(barcode(3, 10, QStringLiteral("8600001")));
        model.add(barcode(7, 20, QStringLiteral("ABC")));
        model.add(barcode(9, 30, QStringLiteral("ABC")));
        model.add(barcode(11, QVariant(QVariant::Int), QStringLiteral("000")));
        // Rows 7 and 9 share "ABC"; the one added first wins, so the result is item 20 and not 30.
        QCOMPARE(model.findItemId(QStringLiteral("ABC")), 20);
        QCOMPARE(model.findItemId(QStringLiteral("8600001")), 10);
        // Codes match exactly: neither letter case nor a leading blank is forgiven. Every miss
        // gives 0.
        QCOMPARE(model.findItemId(QStringLiteral("abc")), 0);
        QCOMPARE(model.findItemId(QStringLiteral(" 8600001")), 0);
        // This barcode does exist, but its item_id is null, so the result is the same 0 as for an
        // unknown code.
        QCOMPARE(model.findItemId(QStringLiteral("000")), 0);
        QCOMPARE(model.findItemId(QStringLiteral("nema")), 0);
        QCOMPARE(model.at(0)->name(), QStringLiteral("8600001"));

        // A row made here without an id waits at the end, outside the id map.
        ItemBarcode *fresh = barcode(0, 10, QStringLiteral("NOVI"));
        model.add(fresh);
        // The map is keyed by id, so a row without one can be reached only through rows until it
        // gets an id.
        QCOMPARE(model.rows.last(), fresh);
        QVERIFY(!model.map.values().contains(fresh));
        QCOMPARE(fresh->saveState(), Record::New);
    }

    void barcodeColumns()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(10, "Kafa", 1.2));
        // The item model leaves out collections, so the barcode pointing at -2 finds no item
        // there.
        QVERIFY(CatalogueFixture::addItem(-2, "Pice", 0, 0));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES "
                                       "(3, 10, '8600001', 12), (4, -2, '8600002', 1)"));
        ItemBarcodeModel *model = ItemBarcodeModel::instance();
        QCOMPARE(model->objectName(), QStringLiteral("ItemBarcodeModel"));
        QCOMPARE(model->columnCount(), 4);
        // Columns 2 and 3 are not barcode fields; they show the name and price of the item that
        // item_id points to.
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Kafa"));
        QCOMPARE(model->index(0, 3).data().toDouble(), 1.2);
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("8600002"));
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("No item found for barcode "));
        // Without an item there is no price, and the cell is empty rather than 0.
        QVERIFY(!model->index(1, 3).data().isValid());
        QVERIFY(!model->index(0, 0).data(Qt::EditRole).isValid());
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("barkod"));
        QVERIFY(!model->headerData(1, Qt::Vertical).isValid());
        QVERIFY(!model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void barcodeMerge_data() { TestDatabase::addDriverRows(); }
    void barcodeMerge()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(10, "Kafa"));
        // No quantity is given, so the column default applies; the comparison below expects 1.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode) VALUES (3, 10, '111')"));
        ItemBarcodeModel *model = ItemBarcodeModel::instance();
        LogCapture log;
        model->update(CatalogueFixture::json(R"([{"id":5,"item_id":10,"barcode":"222"},{"id":5,"item_id":10,"barcode":"333","quantity":6}])"),
                      false);
        QVERIFY(log.contains(QtDebugMsg, "\"ItemBarcodeModel\" json update"));
        QCOMPARE(model->errorCount, 0);
        // Row 3 is not in the array and survives because of the false. Of the two entries for id 5
        // the later one stands, with barcode 333 and quantity 6.
        QCOMPARE(BazaTestDatabase::rows("SELECT id, barcode, quantity FROM item_barcode ORDER BY id"),
                 (QList<QVariantList> { { 3, "111", 1 }, { 5, "333", 6 } }));
        QCOMPARE(model->findItemId("333"), 10);
        // An empty partial update changes nothing, while the same empty array as a complete list,
        // below, clears the model and the table.
        model->update(QJsonArray(), false);
        QCOMPARE(model->rowCount(), 2);
        model->update(QJsonArray(), true);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(BazaTestDatabase::rows("SELECT id FROM item_barcode").isEmpty());
    }
};

// The application object created here must exist before the tests render icons, since pixmaps need
// one.
QTEST_MAIN(TestItems)
#include "tst_items.moc"

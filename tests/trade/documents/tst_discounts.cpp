// Discount definitions: when one is usable, what the discount dialog's filtered view
// offers for the items and collections in its filter, the default discount, and loading
// and merging the table on the program's schema. Today is fixed at 2026-12-17.
#include "core/systemclock.h"
#include "logcapture.h"
#include "gui/numpadlineedit.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/selectdiscountform.h"
#include "synctables.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// The day init() sets the clock to. Validity dates below are written relative to it, so
// "yesterday" and "tomorrow" keep their meaning whenever the tests run.
const QDate today(2026, 12, 17);

// One row of the table in definitions(). An item or collection of 0 means not bound, and an
// invalid date means no limit on that side.
struct Definition
{
    int id;
    // A variant, so that a definition without a type (NULL) can be told from one with another
    // text.
    QVariant type;
    int item;
    int collection;
    // NULL and 0.0 are different cases here: 9 has no percent at all, 10 has a percent of zero.
    QVariant percent;
    double amount;
    QDate from;
    QDate until;
};

// Makes a record the caller has to free or hand on. Type, percent and dates go in by column name
// with insert(), so a NULL from the row arrives in the record as NULL.
Discount *definition(const Definition &d)
{
    auto *discount = new Discount;
    discount->setId(d.id);
    discount->setName(QStringLiteral("Popust %1").arg(d.id));
    discount->insert(QStringLiteral("type"), d.type);
    discount->setItemId(d.item);
    discount->setCollectionId(d.collection);
    discount->insert(QStringLiteral("percent"), d.percent);
    discount->setAmount(d.amount);
    // An unset date is stored as an empty variant, not as a variant that holds an invalid date.
    discount->insert(QStringLiteral("valid_from"), d.from.isValid() ? QVariant(d.from) : QVariant());
    discount->insert(QStringLiteral("valid_until"), d.until.isValid() ? QVariant(d.until) : QVariant());
    return discount;
}

// Unbound ones (1, 2, 7, 9, 10), bound to an item (3, 4, 8), to both (5), to a
// collection (6).
QMap<int, Record *> definitions()
{
    const QVariant o = QStringLiteral("O");
    // The dates sit right at the limits: 3 is valid on this one day, 7 ended yesterday, 8 starts
    // tomorrow. 2 differs from an active type only by its lower-case letter.
    const QList<Definition> all = {
        { 1, o, 0, 0, 5.0, 0, {}, {} },
        { 2, QStringLiteral("o"), 0, 0, 0.0, 0, {}, {} },
        { 3, QVariant(), 7, 0, 10.0, 0, today, today },
        { 4, o, 8, 0, 10.0, 0, {}, {} },
        { 5, o, 7, 3, 10.0, 0, {}, {} },
        { 6, QStringLiteral("X"), 0, 3, 10.0, 0, {}, {} },
        { 7, o, 0, 0, 0.0, 0, {}, today.addDays(-1) },
        { 8, o, 7, 0, 10.0, 0, today.addDays(1), {} },
        { 9, o, 0, 0, QVariant(), 2.5, {}, {} },
        { 10, o, 0, 0, 0.0, 5, {}, {} },
    };
    // Keyed by id, and QMap keeps its keys ascending. With ids 1 to 10 the model row of a
    // definition is therefore its id less one, which cells() relies on.
    QMap<int, Record *> map;
    for (const Definition &d : all)
        map.insert(d.id, definition(d));
    return map;
}

/// Reaches cells the model's own `index` refuses.
struct CellModel : DiscountModel
{
    using DiscountModel::createIndex;
};

// Reads the ids from column 0 in the order of the rows, so comparing the result checks sorting as
// well as filtering. It takes the base class so that the proxy can be passed.
QList<int> shown(QAbstractItemModel *view)
{
    QList<int> ids;
    for (int row = 0; row < view->rowCount(); ++row)
        ids << view->index(row, 0).data().toInt();
    return ids;
}

// Creates the table and its three rows, inserted as 3, 1, 2 so that a load which kept the order of
// insertion would show. The result is false if either step fails.
bool fill()
{
    return SyncTables::create({ QStringLiteral("discount") })
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO discount (id, item_id, collection_id, name, type, edit, percent, amount, valid_from, "
            "valid_until, reference, version, deleted) VALUES "
            "(3, NULL, NULL, 'Vikend', 'O', 1, 10, NULL, NULL, '2026-12-31', 'Kartica', 1, 0), "
            "(1, NULL, NULL, 'Gratis', 'O', 0, NULL, 1.5, '2026-12-17', NULL, NULL, 1, 1), "
            "(2, 7, NULL, 'Artikal', NULL, 1, 20, NULL, NULL, NULL, NULL, 1, 0)"));
}

// Reads the table itself, past the model, to tell what was saved from what is only in memory.
QList<QVariantList> stored()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, name FROM discount ORDER BY id"));
}
} // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so each
// case starts with the clock fixed and leaves it running again.
class TestDiscounts : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(today, QTime(12, 0))); }
    void cleanup() { SystemClock::reset(); }

    // Both limits are inclusive: a discount from today and one until today are active, while one
    // day further on either side is not. The type has to be exactly the capital letter.
    void activeToday_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<bool>("active");
        const QVariant o = QStringLiteral("O");
        QTest::newRow("O, no dates") << o << QDate() << QDate() << true;
        QTest::newRow("lower-case o") << QVariant(QStringLiteral("o")) << QDate() << QDate() << false;
        QTest::newRow("no type") << QVariant() << QDate() << QDate() << false;
        QTest::newRow("from today") << o << today << QDate() << true;
        QTest::newRow("from tomorrow") << o << today.addDays(1) << QDate() << false;
        QTest::newRow("until today") << o << QDate() << today << true;
        QTest::newRow("until yesterday") << o << QDate() << today.addDays(-1) << false;
    }
    void activeToday()
    {
        QFETCH(QVariant, type);
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(bool, active);
        // Unbound, with no percent or amount, so that only the type and the dates can decide the
        // result.
        std::unique_ptr<Discount> discount(definition({ 1, type, 0, 0, 0.0, 0, from, until }));
        QCOMPARE(discount->isActive(), active);
    }

    void bindingsAndCopies()
    {
        Discount discount;
        discount.setItemId(7);
        // Setting 0 has to clear the 7 set before: the column becomes NULL, and itemId() reads
        // that NULL back as 0.
        discount.setItemId(0);
        QVERIFY(discount.value(QStringLiteral("item_id")).isNull());
        QCOMPARE(discount.itemId(), 0);
        // Columns that were never set read as 0 and false.
        QCOMPARE(discount.apply(), 0);
        QVERIFY(!discount.edit());
        discount.setId(4);
        discount.setName(QStringLiteral("Ljeto"));
        discount.setPercent(12.5);
        discount.setApply(Discount::OnDiscounted);
        discount.setReference(QStringLiteral("A-17"));
        // The enumerator's number is what apply() gives back, so renumbering the enumeration would
        // change the meaning of stored values.
        QCOMPARE(discount.apply(), 2);
        QCOMPARE(discount.reference(), QStringLiteral("A-17"));
        LogCapture log;
        log.setQuiet(true);
        qDebug() << discount;
        // The amount was never set and prints as 0.00; the percent 12.5 is padded to two decimals.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Popust: 4 Ljeto (12.50%) 0.00EUR")));

        // "Newer" needs the same id and a higher version. The plain copy has equal versions and is
        // not newer, version 3 is, and with id 5 it is a different discount, so the version no
        // longer counts.
        Discount newer = discount;
        QVERIFY(!(newer > discount));
        newer.setVersion(3);
        QVERIFY(newer > discount);
        newer.setId(5);
        QVERIFY(!(newer > discount));
    }

    void filteredView_data()
    {
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QList<int>>("collections");
        QTest::addColumn<QList<int>>("ids");
        // 2 falls out by its type and 7 by its end date; 3 to 6 and 8 are bound, and nothing in
        // the filter matches them.
        QTest::newRow("no filter: active unbound only") << QList<int>() << QList<int>() << QList<int> { 1, 9, 10 };
        // 3 and 5 join through item 7, 3 even without a type. 8 is bound to the same item but
        // starts tomorrow, and 4 belongs to item 8.
        QTest::newRow("item 7, any type, dates allowing")
            << QList<int> { 7 } << QList<int>() << QList<int> { 1, 3, 5, 9, 10 };
        // 6 joins in spite of its type X. 5 is bound to collection 3 too, but also to item 7,
        // which is not in the filter, so it stays out.
        QTest::newRow("collection 3: item binding decides")
            << QList<int>() << QList<int> { 3 } << QList<int> { 1, 6, 9, 10 };
        // Item 8 adds 4, and item 7 brings 5 back. Definition 8 still waits for tomorrow; 2 and 7
        // are unbound, so no filter entry helps them.
        QTest::newRow("both") << QList<int> { 7, 8 } << QList<int> { 3 } << QList<int> { 1, 3, 4, 5, 6, 9, 10 };
    }
    void filteredView()
    {
        QFETCH(QList<int>, items);
        QFETCH(QList<int>, collections);
        QFETCH(QList<int>, ids);
        LogCapture log;
        log.setQuiet(true);
        DiscountModel model;
        model.setMap(definitions());
        // Fetched before the filter is filled, so the comparisons below also show that a view
        // already in use follows each change. Asking again gives the same proxy.
        QSortFilterProxyModel *view = model.filterModel();
        QCOMPARE(model.filterModel(), view);
        // Each item is added twice; the size check below expects it to be kept once.
        for (int id : items) {
            model.addFilterItem(id);
            model.addFilterItem(id);
        }
        for (int id : collections)
            model.addFilterCollection(id);
        QCOMPARE(model.itemFilter().size(), items.size());
        QCOMPARE(shown(view), ids);
        model.clearFilter();
        // Back to the unbound active ones, as in the row without a filter.
        QCOMPARE(shown(view), (QList<int> { 1, 9, 10 }));
    }

    void defaultDiscount()
    {
        LogCapture log;
        log.setQuiet(true);
        DiscountModel model;
        // Without definitions there is no default, and the result is null.
        QVERIFY(!model.defaultDiscount());
        model.setMap(definitions());
        // 1 has a percent, 2 is inactive, 3 to 6 and 8 are bound, 7 has expired.
        QCOMPARE(model.defaultDiscount(), model.map.value(9));
        // A second set without the unbound definitions leaves 3, 4, 5, 6 and 8, each bound to
        // something, so none can be the default. The records taken out never reach the model and
        // are deleted here.
        QMap<int, Record *> bound = definitions();
        for (int id : { 1, 2, 7, 9, 10 })
            delete bound.take(id);
        model.setMap(bound);
        QVERIFY(!model.defaultDiscount());
    }

    void cells()
    {
        LogCapture log;
        log.setQuiet(true);
        CellModel model;
        model.setMap(definitions());
        // The last column, 7, tells whether the discount is active today.
        QCOMPARE(model.columnCount(), 8);
        // Row 8 is definition 9, the one with an amount of 2.5 and no percent.
        QCOMPARE(model.data(model.index(8, 0)), QVariant(9));
        QCOMPARE(model.data(model.index(8, 1)).toString(), QStringLiteral("Popust 9"));
        QVERIFY(model.data(model.index(8, 2)).isNull()); // stored as it is
        QCOMPARE(model.data(model.index(8, 3)).toDouble(), 2.5);
        // The type is checked apart from the value, since a number or a text could also convert to
        // true.
        QCOMPARE(model.data(model.index(8, 7)).type(), QVariant::Bool);
        QVERIFY(model.data(model.index(8, 7)).toBool());
        // Row 1 is definition 2, inactive because of its lower-case type.
        QVERIFY(!model.data(model.index(1, 7)).toBool());
        QVERIFY(!model.data(model.index(8, 1), Qt::EditRole).isValid());
        // One past the last column, then one past the last row: ten definitions fill rows 0 to 9.
        // Both have to give an empty variant, and the bad row is also logged.
        QVERIFY(!model.data(model.createIndex(8, 8)).isValid());
        QVERIFY(!model.data(model.createIndex(10, 0)).isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  10")));
    }

    void loadsAndMerges_data() { TestDatabase::addDriverRows(); }
    void loadsAndMerges()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fill());
        LogCapture log;
        log.setQuiet(true);

        DiscountModel model;
        model.load();
        QCOMPARE(model.rowCount(), 3);
        // The row with id 1 was inserted second, so coming first shows that the model orders by
        // id.
        QCOMPARE(model.at(0)->id(), 1);
        // The map holds base class pointers; the cast relies on this model keeping nothing but
        // discounts.
        auto *weekend = static_cast<Discount *>(model.map.value(3));
        QCOMPARE(weekend->percent(), 10.0);
        QCOMPARE(weekend->validUntil(), QDate(2026, 12, 31));
        QCOMPARE(weekend->reference(), QStringLiteral("Kartica"));
        QVERIFY(weekend->edit());
        // Marked deleted by the server, still offered: free from today, with an amount.
        auto *free = static_cast<Discount *>(model.map.value(1));
        QCOMPARE(free->validFrom(), today);
        QCOMPARE(free->amount(), 1.5);
        // 1 is unbound, has no percent and is valid from today. 3 is ruled out by its 10 percent,
        // 2 by its binding to item 7.
        QCOMPARE(model.defaultDiscount(), free);
        // The filter is empty, so 2, bound to item 7, is not offered.
        QCOMPARE(shown(model.filterModel()), (QList<int> { 1, 3 }));

        // Without replace a definition the server leaves out stays.
        model.update(QJsonArray { QJsonObject { { "id", 3 },
                                                { "name", "Vikend 2" },
                                                { "type", "O" },
                                                { "edit", 0 },
                                                { "percent", 15 },
                                                { "version", 2 },
                                                { "deleted", 0 } },
                                  QJsonObject { { "id", 4 },
                                                { "name", "Novi" },
                                                { "type", "O" },
                                                { "edit", 1 },
                                                { "percent", 0 },
                                                { "version", 1 },
                                                { "deleted", 0 } } },
                     false);
        QCOMPARE(model.errorCount, 0);
        // Three loaded rows plus the new 4; the incoming 3 replaces the one already there.
        QCOMPARE(model.rowCount(), 4);
        // The record in memory has to follow the merge without another load.
        QCOMPARE(static_cast<Discount *>(model.map.value(3))->percent(), 15.0);
        QCOMPARE(stored(),
                 (QList<QVariantList> { { 1, "Gratis" }, { 2, "Artikal" }, { 3, "Vikend 2" }, { 4, "Novi" } }));

        // With replace the server's array is the whole table.
        model.update(QJsonArray { QJsonObject { { "id", 4 },
                                                { "name", "Novi" },
                                                { "type", "O" },
                                                { "edit", 1 },
                                                { "percent", 0 },
                                                { "version", 1 },
                                                { "deleted", 0 } } },
                     true);
        QCOMPARE(model.errorCount, 0);
        // 1, 2 and 3 have to go from memory as well as from the table.
        QCOMPARE(model.map.keys(), QList<int> { 4 });
        QCOMPARE(stored(), (QList<QVariantList> { { 4, "Novi" } }));
    }

    // The discounts layout of a line offers the process-wide definitions in its box and
    // shows its fields and buttons with the program's own pictures.
    void selectDiscountForm()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(fill());
        // Takes over the process-wide model so that it is deleted at the end of this case.
        // Declared between the database and the form, it outlives the form that shows it and is
        // gone before the database.
        std::unique_ptr<DiscountModel> model(DiscountModel::instance());
        SelectDiscountForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(form.size(), QSize(692, 450));
        auto *box = form.findChild<QComboBox *>(QStringLiteral("comboBox_2"));
        QVERIFY(box);
        // The box sits on the model itself, not on the filtered view, so it lists all three
        // definitions, including the one bound to an item.
        QCOMPARE(box->model(), model.get());
        QCOMPARE(box->count(), 3);
        QVERIFY(form.findChild<QTreeView *>(QStringLiteral("treeView")));
        QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("ukupnoLineEdit")));
        QCOMPARE(form.findChildren<NumpadLineEdit *>().size(), 2);
        // The list is compared in the order findChildren() returns the labels, so adding or
        // reordering labels in the form changes it.
        QStringList labels;
        for (const QLabel *label : form.findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, QStringList({ "iznos bez popusta", "aktivni popusti", "izbor popusta", "procenat", "iznos",
                                       "popust", "suma svih popusta", QString::fromUtf8("konačan iznos\nsa popustom") }));
        for (const auto &[name, text] : { std::pair { "add", "Dodaj" }, std::pair { "remove", "Obriši" },
                                          std::pair { "back", "Nazad" } }) {
            auto *button = form.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->text(), QString::fromUtf8(text));
            // An icon whose picture cannot be found gives a null pixmap, so this catches a missing
            // resource.
            QVERIFY2(!button->icon().pixmap(16).isNull(), name);
        }
    }

    void sharedModel()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        // Dropped before the first call of instance(), which loads the table. The failed load has
        // to leave a usable, empty model and a critical message.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE discount")));
        LogCapture log;
        log.setQuiet(true);
        DiscountModel *model = DiscountModel::instance();
        QCOMPARE(DiscountModel::instance(), model);
        QCOMPARE(model->objectName(), QStringLiteral("DiscountModel"));
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->defaultDiscount());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"DiscountModel\" Greska ucitavanja popusta iz baze")));
        // Nothing else owns the shared model here, and it has to go while the database still
        // exists.
        delete model;
    }
};

QTEST_MAIN(TestDiscounts)
#include "tst_discounts.moc"

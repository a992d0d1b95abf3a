// Item relations, the links that form the collection tree, the tree and the collection
// picker.
#include "cataloguefixture.h"
#include "logcapture.h"
#include "pos/engine/poscore.h"
#include "trade/catalogue/collectiongraphmodel.h"
#include "trade/catalogue/collectionpickerform.h"

#include <QListView>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

namespace {
// Makes the protected createIndex() callable from a test. createIndex() does no range check, so a
// test can hand data() an index for a column the model doesn't have.
template <class M>
class View : public M
{
public:
    using M::createIndex;
};

// The cast is unchecked and an id missing from the map gives a null pointer. Tests that
// dereference the result need the row in the database before ItemModel is first used, because the
// model loads at that point.
Item *item(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

// The same lookup for collections, which have negative ids here. After CollectionModel reloads,
// the same id can give a different object, and treeOutlivesReloadsAndMerges depends on that.
Item *collection(int id)
{
    return static_cast<Item *>(CollectionModel::instance()->map.value(id));
}

// Keeps the order of the list, so comparing the result also checks the order in which the records
// came.
QList<int> ids(const QList<Item *> &items)
{
    QList<int> result;
    for (const Item *i : items)
        result << i->id();
    return result;
}

// Collections B (-1) and E (-4) at the top, C (-2) under B, D (-3) under B and E, F (-5)
// nowhere. Items 1, 2 and 3 in C, 4 in B, 5 straight under the root, 6 in D, 7 (status 0)
// in C.
bool fillTree()
{
    // QVERIFY returns from a void function and can't be used in this one, so success is carried in
    // a flag. Because of the &&, nothing more is inserted after the first failure, and the
    // caller's QVERIFY reports it.
    bool ok = true;
    const QStringList names { "B", "C", "D", "E", "F" };
    // Ids run downwards from -1: index 0 gives B the id -1, and index 4 gives F the id -5.
    for (int i = 0; i < names.size(); ++i)
        ok = ok && CatalogueFixture::addItem(-1 - i, names[i], 0, 0);
    for (int id = 1; id <= 6; ++id)
        ok = ok && CatalogueFixture::addItem(id, QStringLiteral("Artikal %1").arg(id));
    // The last argument is the status. This item separates two rules: the tree counts it, so C
    // shows 4, while the picker leaves it out and lists 3. The links added below use the sign of
    // their id in the same way: negative ones join collections, positive ones place items.
    ok = ok && CatalogueFixture::addItem(7, "Neaktivan", 1, 1, 0);
    // Links are placed in ascending id, as a migrated tree's are.
    ok = ok && CatalogueFixture::link(-50, "collection", 0, -1, 0) && CatalogueFixture::link(-40, "collection", -1, -2, 0)
        && CatalogueFixture::link(-30, "collection", -1, -3, 0) && CatalogueFixture::link(-20, "collection", -4, -3, 0)
        && CatalogueFixture::link(-10, "collection", 0, -4, 0);
    // Items are linked in descending id, so the picker's order shows it is by id.
    ok = ok && CatalogueFixture::link(1, "collection", -2, 3, 1) && CatalogueFixture::link(2, "collection", -2, 2, 1)
        && CatalogueFixture::link(3, "collection", -2, 1, 1) && CatalogueFixture::link(4, "collection", -1, 4, 1)
        && CatalogueFixture::link(5, "collection", 0, 5, 1) && CatalogueFixture::link(6, "collection", -3, 6, 1)
        && CatalogueFixture::link(7, "collection", -2, 7, 1);
    // Gives 7 items, 5 collections, 5 collection links and 7 item links; the row counts in the
    // tests follow from these numbers.
    return ok;
}
} // namespace

// Tests open a database, insert rows and only then touch the shared models, since instance() loads
// a model on first use and rows added later would be missed. Where the collection tree is needed,
// a PosCore is created and its load() links the collections and items; the picker then reads that
// tree. A LogCapture has to exist before the call whose message it should catch.
class TestCollections : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, after the last test function.
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Adds the rows that relationsByLayer() reads back through the "driver" column, so the same
    // checks run for each row.
    void relationsByLayer_data() { TestDatabase::addDriverRows(); }
    void relationsByLayer()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        // Bundles are ordinary items. Links 20 to 22 put item 1 into 10 and 11, and 11 into 12,
        // which gives item 1 two levels of ancestors.
        for (int id : { 10, 11, 12 })
            QVERIFY(CatalogueFixture::addItem(id, QStringLiteral("Paket %1").arg(id)));
        QVERIFY(CatalogueFixture::link(20, "bundle", 10, 1, 0.5));
        QVERIFY(CatalogueFixture::link(21, "bundle", 11, 1, 2));
        QVERIFY(CatalogueFixture::link(22, "bundle", 12, 11, 1));
        QVERIFY(BazaTestDatabase::exec("UPDATE item_graph SET name = 'discount=10%' WHERE id = 20"));

        // Has to come before the first ItemGraphModel::instance(), because the load message is
        // written during that call.
        LogCapture log;
        ItemGraphModel *relations = ItemGraphModel::instance();
        QVERIFY(log.contains(QtDebugMsg, "\"ItemGraphModel\" Učitavanje % artikala..."));
        // Only positive ids: the migrated collection links belong to the collection models.
        QCOMPARE(relations->rowCount(), 10);
        // Rows follow the link id: links 1 to 7 fill rows 0 to 6, and bundle links 20, 21 and 22
        // fill rows 7 to 9, ten in all.
        QCOMPARE(relations->at(0)->id(), 1);
        // Row 7 is link 20, which has parent 10, child 1, weight 0.5 and the name set by the
        // UPDATE above.
        QCOMPARE(relations->index(7, 5).data(), QVariant(1));
        QCOMPARE(relations->at(7)->weight(), 0.5);
        QCOMPARE(relations->index(7, 2).data().toString(), QStringLiteral("discount=10%"));
        QCOMPARE(relations->index(7, 3).data().toString(), QString());
        QVERIFY(!relations->index(7, 1).data(Qt::EditRole).isValid());

        QCOMPARE(item(1)->parents("bundle").keys(), (QList<int> { 10, 11 }));
        // The second argument limits how many levels are climbed. Level 0 gives nothing, level 1
        // gives the direct parents 10 and 11, and level 2 adds 12, reached through 11.
        QCOMPARE(item(1)->ancestors("bundle", 0).keys(), QList<int>());
        QCOMPARE(item(1)->ancestors("bundle", 1).keys(), (QList<int> { 10, 11 }));
        QCOMPARE(item(1)->ancestors("bundle", 2).keys(), (QList<int> { 10, 11, 12 }));
        QVERIFY(item(2)->parents("bundle").isEmpty());
        // Collections are no records of the item model.
        QVERIFY(item(1)->parents("collection").isEmpty());

        // A separate object, so that loading one layer leaves the shared model with its ten rows.
        ItemGraphModel bundles;
        bundles.loadTable("bundle");
        QCOMPARE(bundles.rowCount(), 3);

        // Two rows share id 30. The later one wins, so child 3 with weight 4 is stored, and the
        // repeated id is not counted as an error.
        relations->loadJson(CatalogueFixture::json(R"([{"id":30,"layer":"bundle","parent_id":10,"child_id":2,"weight":1},
                                                       {"id":30,"layer":"bundle","parent_id":10,"child_id":3,"weight":4}])"),
                            false);
        QCOMPARE(relations->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT child_id, weight FROM item_graph WHERE id = 30"),
                 (QList<QVariantList> { { 3, 4 } }));
    }

    void collectionLinks_data() { TestDatabase::addDriverRows(); }
    void collectionLinks()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        LogCapture log;
        // This model is created by the test and loaded by hand, whereas CollectionItemModel below
        // is reached through instance().
        View<CollectionGraphModel> links;
        links.load();
        QVERIFY(log.contains(QtDebugMsg, "\"CollectionGraphModel\" Učitavanje stabla za grupe artikala..."));
        QCOMPARE(links.rowCount(), 5);
        // Lowest id first: -50 is the link that places B under the root.
        QCOMPARE(links.at(0)->id(), -50);
        QCOMPARE(links.columnCount(), 4);
        // A link under the root keeps its NULL parent.
        QVERIFY(links.index(0, 1).data().isNull());
        QCOMPARE(links.index(0, 2).data().toInt(), -1);
        // Columns run from 0 to 3, so 4 is the first one past the end. It has to give an invalid
        // value rather than read beyond the row.
        QVERIFY(!links.data(links.createIndex(0, 4), Qt::DisplayRole).isValid());
        QVERIFY(!links.index(0, 0).data(Qt::EditRole).isValid());

        CollectionItemModel *items = CollectionItemModel::instance();
        // The seven positive links, split from the five negative ones that the model above holds.
        QCOMPARE(items->rowCount(), 7);
        QCOMPARE(items->columnCount(), 3);
        // Row 4 is link 5, which places item 5 straight under the root. The missing parent reads
        // as collection id 0 and gives no collection object, while the item is still found. Row 0
        // is link 1, whose parent is C.
        QCOMPARE(items->at(4)->collectionId(), 0);
        QCOMPARE(items->at(4)->item(), item(5));
        QCOMPARE(items->at(0)->collection(), collection(-2));
        QCOMPARE(items->at(4)->collection(), nullptr);

        CollectionItem a;
        a.setId(1);
        a.setVersion(1);
        CollectionItem b;
        b.setId(2);
        b.setVersion(9);
        // The ids differ, so the comparison is false. Once both ids are 1 it turns true, although
        // a has version 1 and b has 9: the operator is not a plain comparison of version numbers.
        QVERIFY(!(a > b));
        b.setId(1);
        QVERIFY(a > b);

        // As with relations, the later of two rows with one id is kept, so link 8 ends up with
        // child 2.
        items->update(CatalogueFixture::json(R"([{"id":8,"layer":"collection","parent_id":-1,"child_id":1,"weight":1},
                                                {"id":8,"layer":"collection","parent_id":-1,"child_id":2,"weight":1}])"),
                      false);
        QCOMPARE(items->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT child_id FROM item_graph WHERE id = 8"), (QList<QVariantList> { { 2 } }));
        // Attached after load(), so a reset counted here could come only from loadTree(), which
        // must not emit one on this model.
        QSignalSpy reset(&links, &QAbstractItemModel::modelReset);
        links.loadTree();
        QCOMPARE(reset.count(), 0);
    }

    void tree()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        PosCore engine;
        // Getting the model loads no tree. engine.load() below does that, which is why the row
        // count goes from 0 to 2.
        CollectionModel *model = CollectionModel::instance();
        // Built only on request.
        QCOMPARE(model->rowCount(), 0);
        engine.load();
        // rows holds all five collections, F included, while rowCount() without a parent counts
        // the top level, B and E.
        QCOMPARE(model->rows.size(), 5);
        QCOMPARE(model->rowCount(), 2);

        const QModelIndex b = model->index(0, 0);
        // The number covers the whole subtree: item 4 in B itself, items 1, 2, 3 and 7 in C, and
        // item 6 in D make 6.
        QCOMPARE(b.data().toString(), QStringLiteral("B (6)"));
        QCOMPARE(model->index(0, 3).data().toInt(), 6);
        // The root exists as an object but has no row. A top collection therefore has an invalid
        // parent index, while its parent() is Collection::instance().
        QVERIFY(!model->parent(b).isValid());
        QCOMPARE(collection(-1)->parent(), Collection::instance());
        const QModelIndex c = model->index(0, 0, b);
        QCOMPARE(c.data(Qt::DisplayRole).toString(), QStringLiteral("C (4)"));
        QCOMPARE(model->parent(c), b);
        QVERIFY(model->hasChildren(b));
        // C holds four items but no collections, and items don't count as children in this model.
        QVERIFY(!model->hasChildren(c));
        // D follows C under B because link -40 is placed before link -30.
        QCOMPARE(model->sibling(1, 0, c).data().toString(), QStringLiteral("D (1)"));
        // D stands under B and E; its parent index is always its first parent's.
        const QModelIndex dUnderE = model->index(0, 0, model->index(1, 0));
        QCOMPARE(dUnderE.data().toString(), QStringLiteral("D (1)"));
        QCOMPARE(model->parent(dUnderE), b);
        // For this index, row 0 under E, the answer is F and not D, so atIndex() doesn't give the
        // node the tree shows there. The const_cast is needed because atIndex() takes a non-const
        // reference.
        QCOMPARE(model->atIndex(const_cast<QModelIndex &>(dUnderE)), collection(-5));
        // With no link, F has no parent and can't be reached from the root, though it is among the
        // five loaded records.
        QVERIFY(collection(-5)->parentList.isEmpty());

        // Climbs from the nearest collection outwards: C, then B, then the root with id 0.
        QCOMPARE(ids(item(1)->collections()), (QList<int> { -2, -1, 0 }));
        QVERIFY(item(1)->inCollection(-2));
        QVERIFY(item(1)->inCollection(-1));
        QVERIFY(item(1)->inCollection(0));
        QVERIFY(!item(1)->inCollection(-4));
        // An item linked straight to the root has no collections, and inCollection(0) is false for
        // it, although it is true for item 1, which reaches the root through C and B.
        QVERIFY(item(5)->collections().isEmpty());
        QVERIFY(!item(5)->inCollection(0));
        QVERIFY(collection(-2)->inCollection(-1));
        // A collection is inside its ancestors but not inside itself.
        QVERIFY(!collection(-2)->inCollection(-2));

        // QIcon has no equality operator, so the icons are drawn at one size and compared as
        // images. C, with no child collections, and E, which holds D, get different pictures.
        const QImage folder = QIcon(":/RES/Collection.png").pixmap(48).toImage();
        QCOMPARE(c.data(Qt::DecorationRole).value<QIcon>().pixmap(48).toImage(), folder);
        QCOMPARE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(48).toImage(),
                 QIcon(":/RES/FolderMulti.png").pixmap(48).toImage());
        QVERIFY(model->index(0, 2).data().toString().isEmpty());
        QCOMPARE(model->flags(b), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

        // A second build gives the same tree, not a doubled one.
        model->loadTree();
        QCOMPARE(model->rowCount(), 2);
        // C and D under B, and items 1, 2, 3 and 7 in C. Lists that were not emptied before the
        // second build would show 4 and 8.
        QCOMPARE(collection(-1)->childList.size(), 2);
        QCOMPARE(collection(-2)->itemList.size(), 4);
    }

    // The tree holds what it links: records a reload or a merge lets go stay valid in it
    // until the next build.
    void treeOutlivesReloadsAndMerges()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        PosCore engine;
        engine.load();
        CollectionModel *model = CollectionModel::instance();
        // Item 3, because link 1 is placed first and points to it.
        Item *linked = collection(-2)->itemList.first();
        // One observer is the model that loaded the record, the other is the tree. When the count
        // later falls to 1, the tree is the one still holding on.
        QCOMPARE(linked->observerCount(), 2);
        Item *oldTop = Collection::instance()->childList.first();
        QCOMPARE(oldTop->observerCount(), 2);

        // Replaces the record of item 3 in the item model. The tree keeps the old object, so
        // linked still reads "Artikal 3" below.
        ItemModel::instance()->loadJson(CatalogueFixture::json(R"([{"id":3,"name":"Novo ime","type_id":1}])"), false);
        // Reads the collections again without building the tree. The model drops its hold on the
        // old B, and the index below still shows the old tree's text and count.
        model->load();
        QCOMPARE(oldTop->observerCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("B (6)"));
        QCOMPARE(linked->name(), QStringLiteral("Artikal 3"));

        // Links the current records and ends the tree's hold on the old ones. The pointers linked
        // and oldTop must not be used after this call.
        model->loadTree();
        QCOMPARE(collection(-2)->itemList.first()->name(), QStringLiteral("Novo ime"));
        // Until the rebuild, the top entry was the old B; now it is the object the model's map
        // holds.
        QCOMPARE(Collection::instance()->childList.first(), collection(-1));
    }

    void treeRefusesCycles()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        // B already contains C, so putting B under C closes a ring; the next link puts F under
        // itself. Their ids, -5 and -4, are above those of the good links, so they are placed last
        // and are the ones refused.
        QVERIFY(CatalogueFixture::link(-5, "collection", -2, -1, 0));
        QVERIFY(CatalogueFixture::link(-4, "collection", -5, -5, 0));
        PosCore engine;
        LogCapture log;
        engine.load();
        // One warning for each refused link. The rest of the tree is built as usual, so B still
        // counts 6.
        QCOMPARE(log.count(QtWarningMsg, "Veza pravi krug u stablu grupa, preskacem"), 2);
        QCOMPARE(CollectionModel::instance()->index(0, 0).data().toString(), QStringLiteral("B (6)"));
        QVERIFY(!collection(-1)->inCollection(-2));
    }

    void treeWithoutLinks()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(CatalogueFixture::addItem(1, "Kafa"));
        // Points to collection -9, which doesn't exist. Loading logs a warning with both ids and
        // goes on without the link.
        QVERIFY(CatalogueFixture::link(1, "collection", -9, 1, 1));
        PosCore engine;
        LogCapture log;
        engine.load();
        CollectionModel *model = CollectionModel::instance();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->index(0, 0).data().isValid());
        QVERIFY(log.contains(QtWarningMsg, "\"CollectionModel\" Greska ucitavanja stabla: parent  -9 child 1"));
        // The root is not a database row: it has its name and id 0 even when there are no
        // collections.
        QCOMPARE(Collection::instance()->value("name").toString(), QStringLiteral("Home"));
        QCOMPARE(Collection::instance()->id(), 0);
        model->update(CatalogueFixture::json(R"([{"id":-7,"name":"prvo","type_id":0},{"id":-7,"name":"Nova","type_id":0,"icon":":/RES/Item.png"}])"),
                      false);
        // The later of two rows with one id wins; a negative id is no key to store, so the
        // database gives the row its own.
        QCOMPARE(BazaTestDatabase::rows("SELECT name, icon, id > 0 FROM item WHERE name <> 'Kafa'"),
                 (QList<QVariantList> { { "Nova", ":/RES/Item.png", 1 } }));
    }

    // A failed load says so in the model's own words and leaves the model as it was.
    void failedLoads_data()
    {
        // The table is dropped to make the load fail. The message serves twice: as the expected
        // text and, through the name in quotes, to choose the model.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("items") << "item" << "\"ItemModel\" Greska ucitavanja artikala iz baze";
        // Items and collections are read from the same table, as the last three models all read
        // item_graph, but each failure has to name its own model.
        QTest::newRow("collections") << "item" << "\"CollectionModel\" Greska ucitavanja grupe artikala iz baze";
        QTest::newRow("barcodes") << "item_barcode" << "\"ItemBarcodeModel\" Greska ucitavanja barkodova iz baze";
        QTest::newRow("files") << "file" << "\"FileModel\" Greska ucitavanja fajlova iz baze";
        QTest::newRow("pictures") << "item_image" << "\"ItemImageModel\" Greska ucitavanja slika artikala iz baze";
        QTest::newRow("relations") << "item_graph" << "\"ItemGraphModel\" Greska ucitavanja % artikala iz baze";
        QTest::newRow("collection items")
            << "item_graph" << "\"CollectionItemModel\" Greska ucitavanja veza kolekcija-artikal iz baze";
        QTest::newRow("collection links")
            << "item_graph" << "\"CollectionGraphModel\" Greska ucitavanja stabla za grupe artikala iz baze";
    }
    void failedLoads()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        // Loaded while its table still exists, to show that a failed reload keeps the five rows.
        // The shared models are first used after the table is gone, so their very first load
        // fails.
        CollectionGraphModel links;
        links.load();
        QCOMPARE(links.rowCount(), 5);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE %1").arg(table)));
        LogCapture log;
        log.setQuiet(true);
        // Splitting at the quotes gives an empty part, then the model name, then the rest; field 1
        // is the name.
        const QString model = message.section('"', 1, 1);
        // Stays null for CollectionGraphModel, which is tested through the local links object.
        QAbstractItemModel *loaded = nullptr;
        if (model == "ItemModel")
            loaded = ItemModel::instance();
        else if (model == "CollectionModel")
            loaded = CollectionModel::instance();
        else if (model == "ItemBarcodeModel")
            loaded = ItemBarcodeModel::instance();
        else if (model == "FileModel")
            loaded = FileModel::instance();
        else if (model == "ItemImageModel")
            loaded = ItemImageModel::instance();
        else if (model == "ItemGraphModel")
            loaded = ItemGraphModel::instance();
        else if (model == "CollectionItemModel")
            loaded = CollectionItemModel::instance();
        else
            links.load();
        QVERIFY2(log.contains(QtCriticalMsg, message), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        // A shared model had nothing before its failed load and stays at 0 rows; links keeps its
        // 5.
        QCOMPARE(loaded ? loaded->rowCount() : links.rowCount(), loaded ? 0 : 5);
    }

    // Configuration may create the picker before any engine: it shows nothing and waits.
    void pickerWithoutEngine()
    {
        // A precondition: engines made by other tests must be gone by now, or the form would find
        // one.
        QCOMPARE(PosCore::instance(), nullptr);
        // Creates the form by way of its meta-object, as code that knows just the class would.
        // newInstance() gives null if no invokable constructor fits; the cast passes that on to
        // the QVERIFY.
        QScopedPointer<QObject> made(CollectionPickerForm::staticMetaObject.newInstance());
        auto *form = qobject_cast<CollectionPickerForm *>(made.data());
        QVERIFY(form);
        QCOMPARE(form->findChild<QTreeView *>("treeView")->model(), nullptr);
        QCOMPARE(form->findChild<QListView *>("listView")->model(), form->itemsModel());
        // Invalid indexes must be accepted, even with no tree model set, and must leave the item
        // list empty.
        form->selectCollection(QModelIndex());
        form->selectItem(QModelIndex());
        QCOMPARE(form->itemsModel()->rowCount(), 0);
    }

    // Without an engine, none yet or none any more, the tree has no links and the picker
    // no collections, and both say why.
    void withoutEngine_data()
    {
        QTest::addColumn<bool>("engineGone");
        QTest::newRow("none yet") << false;
        QTest::newRow("gone") << true;
    }
    void withoutEngine()
    {
        QFETCH(bool, engineGone);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        CollectionModel *model = CollectionModel::instance();
        // The engine is destroyed at the end of this block while the shared model lives on with
        // its two top rows. The loadTree() below then has to clear a tree that was really built,
        // which the "none yet" row can't show.
        if (engineGone) {
            PosCore engine;
            engine.load();
            QCOMPARE(model->rowCount(), 2);
        }
        // Starts after the engine is gone, so the warnings come from loadTree() and the form.
        LogCapture log;
        model->loadTree();
        QVERIFY(log.contains(QtWarningMsg, "\"CollectionModel\" Nema POS jezgra: stablo grupa bez veza izmedju grupa"));
        QCOMPARE(model->rowCount(), 0);
        CollectionPickerForm form;
        QVERIFY(log.contains(QtWarningMsg, "CollectionPickerForm Nema POS jezgra: grupe artikala nisu dostupne"));
        QCOMPARE(form.findChild<QTreeView *>("treeView")->model(), nullptr);
    }

    void picker()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(fillTree());
        // The engine must exist and be loaded before the form, which looks for it when constructed
        // and otherwise shows no collections.
        PosCore engine;
        engine.load();
        CollectionPickerForm form;
        auto *tree = form.findChild<QTreeView *>("treeView");
        auto *list = form.findChild<QListView *>("listView");
        QCOMPARE(tree->model(), CollectionModel::instance());
        QVERIFY(tree->isColumnHidden(4));
        QVERIFY(!tree->isColumnHidden(0));
        QSignalSpy selected(&form, &CollectionPickerForm::itemSelected);

        const QModelIndex b = CollectionModel::instance()->index(0, 0);
        // Making C current in the tree is what fills the item list; no method of the form is
        // called.
        tree->setCurrentIndex(CollectionModel::instance()->index(0, 0, b));
        // Status 0 is left out; the order is by id, not by link.
        QCOMPARE(form.itemsModel()->rowCount(), 3);
        QCOMPARE(form.itemsModel()->at(0)->id(), 1);
        QCOMPARE(form.itemsModel()->at(2)->id(), 3);
        // Choosing a collection must not report an item.
        QCOMPARE(selected.count(), 0);

        // Imitates a tap: pressing moves the current index, releasing sends clicked. Without the
        // press it is a tap on the entry that is already current, where the current index doesn't
        // change.
        auto tap = [list](int row, bool press) {
            const QModelIndex index = list->model()->index(row, 0);
            if (press)
                list->setCurrentIndex(index);
            QMetaObject::invokeMethod(list, "clicked", Q_ARG(QModelIndex, index));
        };
        tap(1, true);
        // The first tap changes the current entry and also sends clicked, yet counts once. The
        // repeated tap sends clicked alone and must count again.
        QCOMPARE(selected.count(), 1);
        tap(1, false);
        QCOMPARE(selected.count(), 2);
        tap(2, true);
        QCOMPARE(selected.count(), 3);
        // Rows are 0-based and ordered by id, so row 1 is item 2 and row 2 is item 3.
        QCOMPARE(selected.at(0).at(0).value<Item *>(), item(2));
        QCOMPARE(selected.at(2).at(0).value<Item *>(), item(3));

        // B holds one item itself; those of its child collections are not listed.
        tree->setCurrentIndex(b);
        QCOMPARE(form.itemsModel()->rowCount(), 1);
        // The remembered item goes with the refill: the first tap emits once.
        tap(0, true);
        QCOMPARE(selected.count(), 4);
        // Moves to D, which holds item 6, then to E, which has no items of its own. The list has
        // to empty rather than keep D's entry.
        tree->setCurrentIndex(CollectionModel::instance()->index(1, 0, b));
        tree->setCurrentIndex(CollectionModel::instance()->index(1, 0));
        QCOMPARE(form.itemsModel()->rowCount(), 0);

        // The list view must still be attached to the form's own item model after the reset.
        form.resetModel();
        QCOMPARE(list->model(), form.itemsModel());
        QCOMPARE(form.itemsModel()->rowCount(), 0);
    }
};

QTEST_MAIN(TestCollections)
#include "tst_collections.moc"

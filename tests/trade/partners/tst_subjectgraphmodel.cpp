// The subject graph model: loading by layer, the in-memory search access control relies
// on, one checkpoint's options through a live filtered view, its columns, and the merge
// of the server's relation rows.
#include "logcapture.h"
#include "partnersfixture.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

using Filter = QMultiMap<QString, QVariant>;
// QFETCH and addColumn store values in a QVariant, which needs the type registered. The alias is
// needed too, since the comma in QMultiMap<QString, QVariant> would split the macro's argument.
Q_DECLARE_METATYPE(Filter)

namespace {
// id, layer, parent, child: a checkpoint 5 with two ingress options, look-alikes for child
// 15 and 50 and for the layer's case, group and access rows, and one whose parent is not a
// loaded subject.
bool fillGraph()
{
    // The subjects go in first, and && skips the relation rows if that insert fails. Relation 4 is
    // inserted before 2, so a test that expects 2, 4 also checks the ordering and not just the
    // insertion order.
    return PartnersFixture::addSubjects(QStringLiteral("(1, 'Ulaz', NULL), (2, 'Parking', NULL), (5, 'Rampa', NULL), "
                                                       "(15, 'Rampa 2', NULL), (50, 'Rampa 3', NULL), (9, 'Grupa', NULL)"))
        && PartnersFixture::exec(QStringLiteral(
            "INSERT INTO subject_graph (id, layer, parent_id, child_id, name, weight) VALUES "
            "(4, 'ingress', 2, 5, 'Parking', NULL), (2, 'ingress', 1, 5, 'Ulaz', NULL), "
            "(3, 'ingress', 1, 15, NULL, NULL), (6, 'ingress', 1, 50, NULL, NULL), (7, 'Ingress', 1, 5, NULL, NULL), "
            "(8, 'route', 1, 2, 'put', 3), (9, 'routes', 1, 2, NULL, NULL), (10, 'group', 9, 5, NULL, NULL), "
            "(11, 'access', 2, 9, 'radno', 4), (12, 'access', 1, 5, NULL, 1), (13, 'access', 2, 15, NULL, 0)"));
}

// Goes through the abstract model interface, so the same helper reads the graph model and the
// filtered proxies over it. Column 0 holds the relation id in both.
QList<int> ids(const QAbstractItemModel *model)
{
    QList<int> result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row, 0).data().toInt();
    return result;
}
} // namespace

class TestSubjectGraphModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once after the last test function, not after each data row.
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void loadTableByLayer_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QList<int>>("expected");
        for (auto driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            // "%" stands for all layers and must bring the eleven rows of fillGraph() in id order.
            QTest::addRow("%s, every layer", name) << driver << "%" << QList<int> { 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13 };
            QTest::addRow("%s, route", name) << driver << "route" << QList<int> { 8 };
            // Row 7 has the layer "Ingress" and must stay out on both drivers, so the layer is
            // matched with its case. In the same way "route" brings row 8 but not row 9, whose
            // layer is "routes".
            QTest::addRow("%s, ingress", name) << driver << "ingress" << QList<int> { 2, 3, 4, 6 };
            // If the layer were pasted into the SQL text, the quote would close the literal and
            // the OR would match the whole table. Expecting no rows shows that it is compared as
            // plain text.
            QTest::addRow("%s, quote", name) << driver << "x' OR '1'='1" << QList<int>();
        }
    }
    void loadTableByLayer()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, layer);
        QFETCH(QList<int>, expected);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(fillGraph());
        SubjectGraphModel model;
        LogCapture log;
        model.loadTable(layer);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectGraphModel\" \"Učitavanje %1 subjekata...\"").arg(layer)));
        QCOMPARE(ids(&model), expected);
    }

    void failedLoadKeepsTheRows()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillGraph());
        // The first instance() call fills the shared model, so eleven rows are there without an
        // explicit loadTable().
        SubjectGraphModel *model = SubjectGraphModel::instance();
        QCOMPARE(model->rowCount(), 11);
        // With the table gone the next read has to fail. The instance() call after it still
        // returns the same object, and the row count checked at the end shows that the object
        // keeps what it had loaded.
        QVERIFY(PartnersFixture::exec(QStringLiteral("DROP TABLE subject_graph")));
        QCOMPARE(SubjectGraphModel::instance(), model);

        // The spy is set up after the first load, so it counts only resets caused by the failing
        // one. Zero means that views are not told to drop their rows when the query fails.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        LogCapture log;
        model->loadTable(QStringLiteral("route"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja route subjekata iz baze")));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model->rowCount(), 11);
    }

    void findAll_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("empty filter") << Filter() << QList<int> { 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13 };
        Filter parents;
        parents.insert(QStringLiteral("layer"), QStringLiteral("access"));
        // A multimap keeps both parent_id values. Values under one key are alternatives, while
        // different keys must hold together: layer "access" and parent 1 or 2 gives rows 11, 12
        // and 13.
        parents.insert(QStringLiteral("parent_id"), 1);
        parents.insert(QStringLiteral("parent_id"), 2);
        QTest::newRow("either parent") << parents << QList<int> { 11, 12, 13 };
        // Adds child 5 or 9 to the parents filter. Row 11 has child 9 and row 12 has child 5,
        // while row 13 has child 15 and drops out.
        Filter children = parents;
        children.insert(QStringLiteral("child_id"), 5);
        children.insert(QStringLiteral("child_id"), 9);
        QTest::newRow("and one of the children") << children << QList<int> { 11, 12 };
        Filter groups;
        groups.insert(QStringLiteral("layer"), QStringLiteral("group"));
        // The filter holds a double and the row an integer. They must compare as numbers, so 5.0
        // finds row 10 with child 5.
        groups.insert(QStringLiteral("child_id"), QVariant(5.0));
        QTest::newRow("another number type") << groups << QList<int> { 10 };
        Filter missing;
        // A key that the rows do not have matches nothing. If it were ignored, the filter would
        // count as empty and return the whole table.
        missing.insert(QStringLiteral("area"), 1);
        QTest::newRow("key the rows lack") << missing << QList<int>();
        Filter layerCase;
        // The in-memory search is as strict about case as the load: "Access" must not find the
        // "access" rows.
        layerCase.insert(QStringLiteral("layer"), QStringLiteral("Access"));
        QTest::newRow("layer case") << layerCase << QList<int>();
    }
    void findAll()
    {
        QFETCH(Filter, filter);
        QFETCH(QList<int>, expected);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillGraph());
        // The result is a QMap keyed by relation id, so keys() comes out in ascending order and
        // the expected lists are written that way.
        const QMap<int, SubjectGraph *> found = SubjectGraphModel::instance()->findAll(filter);
        QCOMPARE(found.keys(), expected);
        // The found pointers are the model's own row objects, not copies. A caller must therefore
        // not delete them.
        for (SubjectGraph *row : found)
            QVERIFY(SubjectGraphModel::one->rows.contains(row));
    }

    void childLayerModelFollowsTheModel()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillGraph());
        SubjectGraphModel *model = SubjectGraphModel::instance();
        LogCapture log;
        // Of the rows with child 5, only 2 and 4 are in layer "ingress". Children 15 and 50 would
        // slip in if the id were matched as part of a text, and row 7 if the layer's case were
        // ignored.
        QSortFilterProxyModel *options = model->childLayerModel(5, QStringLiteral("ingress"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Generating proxy model for layer ingress, child 5, found 2 of 11 rows")));
        // As a child object of the model, a proxy is destroyed with it at the latest. Until then
        // repeated calls add further proxies unless the caller deletes them.
        QCOMPARE(options->parent(), model);
        QCOMPARE(ids(options), (QList<int> { 2, 4 }));
        QCOMPARE(options->index(1, 1).data().toString(), QStringLiteral("Parking"));

        // A child without relations gives an empty proxy and not a null pointer, so a caller can
        // hand the result to a view without a check.
        QSortFilterProxyModel *none = model->childLayerModel(77, QStringLiteral("ingress"));
        QVERIFY(none && none != options);
        QCOMPARE(none->rowCount(), 0);
        // The same arguments give a new proxy on each call. One holder can delete its own without
        // taking it from another.
        QVERIFY(model->childLayerModel(5, QStringLiteral("ingress")) != options);

        // The proxy must follow the model without being asked for again. Merging relation 20
        // resets the source, the proxy passes that on, and the new row fits its filter: 2, 4
        // becomes 2, 4, 20. The test sets only a lower bound on the number of resets.
        QSignalSpy reset(options, &QAbstractItemModel::modelReset);
        model->loadJson(PartnersFixture::json(R"([{"id":20,"layer":"ingress","parent_id":2,"child_id":5,"name":"Novi"}])"),
                        false);
        QVERIFY(reset.count() >= 1);
        QCOMPARE(ids(options), (QList<int> { 2, 4, 20 }));
        // Deleting the proxy before its parent is fine: a QObject removes itself from its parent's
        // children when destroyed.
        delete options;
    }

    void columns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QVariant>("edit");
        // The expected values are those of relation 11, which links parent 2 to child 9. Only the
        // parent and child columns differ by role: display gives the subject's name, "Parking" and
        // "Grupa", while edit gives the stored id.
        QTest::newRow("id") << 0 << "id" << QVariant(11) << QVariant(11);
        QTest::newRow("name") << 1 << "name" << QVariant("radno") << QVariant("radno");
        QTest::newRow("layer") << 2 << "layer" << QVariant("access") << QVariant("access");
        QTest::newRow("parent") << 3 << "parent_id" << QVariant("Parking") << QVariant(2);
        QTest::newRow("child") << 4 << "child_id" << QVariant("Grupa") << QVariant(9);
        QTest::newRow("weight") << 5 << "weight" << QVariant(4) << QVariant(4);
    }
    void columns()
    {
        QFETCH(int, column);
        QFETCH(QString, header);
        QFETCH(QVariant, display);
        QFETCH(QVariant, edit);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillGraph());
        SubjectGraphModel model;
        // Loading only "access" puts relation 11 in row 0, because it has the lowest id of 11, 12
        // and 13.
        model.loadTable(QStringLiteral("access"));
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), header);
        // Titles exist only for horizontal headers in the display role. Other requests must give
        // an invalid QVariant, so that a view falls back to its defaults.
        QVERIFY(!model.headerData(column, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(column, Qt::Horizontal, Qt::EditRole).isValid());
        QCOMPARE(model.index(0, column).data(), display);
        QCOMPARE(model.index(0, column).data(Qt::EditRole), edit);
        QVERIFY(!model.index(0, column).data(Qt::ToolTipRole).isValid());
    }

    void unloadedParentShowsNoName()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        // No subject is inserted here, so parent 44 has no name to look up.
        QVERIFY(PartnersFixture::exec(QStringLiteral(
            "INSERT INTO subject_graph (id, layer, parent_id, child_id, weight) VALUES (1, 'capacity', 44, NULL, NULL)")));
        SubjectGraphModel model;
        model.loadTable(QStringLiteral("%"));
        // The unknown parent displays as an empty string, yet the edit role still gives 44, so the
        // stored reference is not lost. The NULL weight displays as 0.
        QCOMPARE(model.index(0, 3).data(), QVariant(QString()));
        QCOMPARE(model.index(0, 3).data(Qt::EditRole), QVariant(44));
        QCOMPARE(model.index(0, 5).data(), QVariant(0));
        // One row is loaded, so row 1 is already past the end and must not yield a usable index.
        QVERIFY(!model.index(1, 0).isValid());
    }

    void loadJsonMerges_data() { TestDatabase::addDriverRows(); }
    void loadJsonMerges()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(fillGraph());
        SubjectGraphModel *model = SubjectGraphModel::instance();
        LogCapture log;
        // Two elements with one id: only the later is merged. Clone semantics delete the rest.
        model->loadJson(PartnersFixture::json(R"([{"id":8,"layer":"route","parent_id":1,"child_id":2,"weight":1},
                                                  {"id":8,"layer":"route","parent_id":2,"child_id":1,"weight":7},
                                                  {"id":30,"layer":"capacity","child_id":2,"weight":40}])"),
                        true);
        // The log counts the elements received, which is 3, although the two with id 8 end up as
        // one row.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectGraphModel\" json update 3")));
        QCOMPARE(model->errorCount, 0);
        // With true as the second argument, the relations that were not sent disappear: eleven
        // rows become 8 and 30. The reload test above passes false and keeps the old ones.
        QCOMPARE(ids(model), (QList<int> { 8, 30 }));
        // The table must agree with the model. Row 8 carries the later element's parent 2, child 1
        // and weight 7, and the parent_id missing from element 30 is stored as NULL, not as 0.
        QCOMPARE(PartnersFixture::rows(QStringLiteral("SELECT id, layer, parent_id, child_id, weight FROM subject_graph ORDER BY id")),
                 (QList<QVariantList> { { 8, "route", 2, 1, 7 }, { 30, "capacity", QVariant(), 2, 40 } }));
        // Relation 8 had parent 1, "Ulaz", before the merge. The displayed name must follow the
        // new parent 2.
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("Parking"));
    }
};

// Models and proxies need no windows, so a QCoreApplication is enough and the test runs without a
// display. The moc file is included below because the Q_OBJECT class is declared in this .cpp and
// not in a header.
QTEST_GUILESS_MAIN(TestSubjectGraphModel)
#include "tst_subjectgraphmodel.moc"

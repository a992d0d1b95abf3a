// The pages of an administration window that work on a table's companions: the property
// rows of the current record and one layer of the relation graph as a tree.
#include "adminforms.h"
#include "admintables.h"
#include "gui/admin/recordpropertiesadministrationform.h"
#include "gui/admin/recordselectform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/admin/tablegraphadministrationform.h"
#include "logcapture.h"

#include <QComboBox>
#include <QSqlRelationalTableModel>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace AdminForms;

namespace {
// Reads the table itself and not the page's model, so a comparison shows what has really been
// written. Ordering by id gives insertion order.
QList<QVariantList> properties()
{
    return AdminTables::rows(QStringLiteral("SELECT item_id, name, value FROM item_property ORDER BY id"));
}

// Names the columns a user would see. A view whose model is no `QSqlTableModel` gives an empty
// list.
QStringList shownColumns(const QTableView *view)
{
    QStringList shown;
    const auto *model = qobject_cast<const QSqlTableModel *>(view->model());
    for (int column = 0; model && column < model->columnCount(); ++column) {
        if (!view->isColumnHidden(column))
            shown << model->record().fieldName(column);
    }
    return shown;
}
} // namespace

class TestCompanionPages : public QObject
{
    Q_OBJECT

private slots:
    void propertyRowsOfTheCurrentRecord_data() { TestDatabase::addDriverRows(); }
    void propertyRowsOfTheCurrentRecord()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item (id, name) VALUES (1, 'Hljeb'), (2, 'Voda')")));
        // The rows of the two items alternate, so item 1 owns the first and the third row, and a
        // page that ignored the record would show all three.
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item_property (item_id, name, value) VALUES "
                                                 "(1, 'boja', 'bijela'), (2, 'boja', 'plava'), (1, 'masa', '500')")));
        // Declared after the tables and so destroyed before them, while the manager's connection
        // and the shared models still exist.
        TableAdministrationForm form;
        form.setTableName(QStringLiteral("item"));
        auto *page = form.findChild<RecordPropertiesAdministrationForm *>();
        auto *view = page->findChild<QTableView *>(QStringLiteral("table"));
        auto *list = form.findChild<RecordSelectForm *>();
        QCOMPARE(page->tableName(), QStringLiteral("item"));
        QVERIFY(page->isEnabled());
        // No record is current yet, so the page is empty although the table holds three rows.
        QCOMPARE(page->model()->rowCount(), 0);
        // `item_id` is the one column left out: it is the same for every row of the current
        // record.
        QCOMPARE(shownColumns(view), (QStringList { "id", "name", "value" }));

        // The list's current row chooses the properties shown.
        list->setCurrentRow(form.model()->index(0, 1));
        QCOMPARE(page->recordId(), QStringLiteral("1"));
        QCOMPARE(AdminTables::column(page->model(), page->model()->fieldIndex(QStringLiteral("value"))),
                 (QVariantList { "bijela", "500" }));

        // A new row belongs to the current record, with an empty name and the value "?".
        QVERIFY(click(page, "insert"));
        // "save" has not been clicked, yet the new row is already in the database. It holds four
        // rows now, while the page shows the three of item 1.
        QCOMPARE(properties(), (QList<QVariantList> {
                                   { 1, "boja", "bijela" }, { 2, "boja", "plava" }, { 1, "masa", "500" }, { 1, "", "?" } }));
        QCOMPARE(page->model()->rowCount(), 3);

        // Removing asks nothing and is written at once.
        const int value = page->model()->fieldIndex(QStringLiteral("value"));
        // "remove" works on the view's current row, here 'boja' of item 1, the lowest id among the
        // rows shown.
        view->setCurrentIndex(page->model()->index(0, value));
        QVERIFY(click(page, "remove"));
        QCOMPARE(properties(), (QList<QVariantList> { { 2, "boja", "plava" }, { 1, "masa", "500" }, { 1, "", "?" } }));

        // An edit in the cell is written on "Sačuvaj"; "Osvježi" drops one not yet written.
        QVERIFY(page->model()->setData(page->model()->index(0, value), QStringLiteral("1000")));
        QVERIFY(click(page, "save"));
        // Row 0 of the page is 'masa' since the removal, but the whole table still starts with the
        // row of item 2, so the edited row is found at 1.
        QCOMPARE(properties().at(1), (QVariantList { 1, "masa", "1000" }));
    }

    void tableWithoutPropertiesDisablesThePage()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        // The warning expected below is in Montenegrin, so the catalogue has to be installed
        // before the page writes it.
        AdminTables::Montenegrin catalogue;
        RecordPropertiesAdministrationForm page;
        // Set up before `setTableName`, which is the call that logs the warning.
        LogCapture log;
        // Of the test tables only `item` has a property companion, so there is no `tax_property`
        // to find.
        page.setTableName(QStringLiteral("tax"));
        QVERIFY(!page.isEnabled());
        // The refused name is not kept: the page reports no table at all.
        QCOMPARE(page.tableName(), QString());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("RecordPropertiesAdministrationForm: tabela `tax_property` nije pronađena")));
    }

    void graphLayerAsATree_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("tree");
        const QList<QPair<const char *, TestDatabase::Driver>> drivers
            = { { "sqlite", TestDatabase::SQLite }, { "mariadb", TestDatabase::MariaDB } };
        for (const auto &d : drivers) {
            const auto row = [&](const char *name) {
                // Returns a pointer because a plain `auto` return type would drop the reference
                // and ask for a copy of `QTestData`, which cannot be copied. The callers
                // dereference it to stream their columns.
                return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(d.first, name)));
            };
            // Unknown parents, children missing from the table, self and cyclic links.
            *row("mixed") << d.second << "x" << "/(A(B,C),D,H)";
            // A child id in several rows: one node, placed by the last row.
            *row("repeated child") << d.second << "y" << "/(B(A))";
            *row("no such layer") << d.second << "nothing" << "/";
        }
    }
    void graphLayerAsATree()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, layer);
        QFETCH(QString, tree);
        KELVORA_ADMIN_TABLES(driver);
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO item (id, name) VALUES (1, 'A'), (2, 'B'), (3, 'C'), "
                                                 "(4, 'D'), (5, 'E'), (6, 'F'), (7, 'G'), (8, 'H')")));
        // In layer x, A hangs from the root with B and C below it. D names the unknown parent 99
        // and moves up to the root. E links to itself, F and G only to each other, so all three
        // are left out. Child 42 is not in `item`, so it gets no node and its child H goes to the
        // root. In layer y, A is first placed at the root and then, by the last row, under B.
        QVERIFY(AdminTables::exec(QStringLiteral(
            "INSERT INTO item_graph (layer, parent_id, child_id) VALUES ('x', NULL, 1), ('x', 1, 2), ('x', 1, 3), "
            "('x', 99, 4), ('x', 5, 5), ('x', 6, 7), ('x', 7, 6), ('x', NULL, 42), ('x', 42, 8), "
            "('y', NULL, 1), ('y', NULL, 2), ('y', 2, 1)")));
        TableGraphAdministrationForm page;
        page.setTableName(QStringLiteral("item"));
        QVERIFY(page.isEnabled());
        auto *layers = page.findChild<QComboBox *>(QStringLiteral("layer"));
        QStringList listed;
        for (int i = 0; i < layers->count(); ++i)
            listed << layers->itemText(i);
        // Sorted here so that the check does not depend on the order in which the page lists the
        // layers. Each layer appears once, however many rows it has.
        listed.sort();
        QCOMPARE(listed, (QStringList { "x", "y" }));
        // The first layer listed is loaded at once.
        QCOMPARE(page.treeModel()->rowCount(), 1);

        // Typing the text also reaches a layer that is not in the list, as the "no such layer"
        // rows need.
        layers->setEditText(layer);
        // The root "/" is there for an unknown layer too, so `item(0)` below is never null.
        QCOMPARE(page.treeModel()->rowCount(), 1);
        // The fetched `tree` variable hides the function of the same name, hence the full
        // qualification.
        QCOMPARE(AdminForms::tree(page.treeModel()->item(0)), tree);
    }

    void tableWithoutGraphDisablesThePage()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        TableGraphAdministrationForm page;
        // Graph companions are made for `item` and `shelf` only, so `tax` has none.
        page.setTableName(QStringLiteral("tax"));
        QVERIFY(!page.isEnabled());
        QCOMPARE(page.tableName(), QString());
    }
};

QTEST_MAIN(TestCompanionPages)
#include "tst_companionpages.moc"

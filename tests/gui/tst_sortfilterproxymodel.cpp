// The item search proxy: source columns joined into one view column, and a text filter
// that searches only the chosen source columns.
#include "gui/sortfilterproxymodel.h"

#include <QStandardItemModel>
#include <QtTest>

namespace {
/// Five columns "c0" to "c4"; row r holds the given texts.
std::unique_ptr<QStandardItemModel> source(const QList<QStringList> &rows)
{
    // Starts with five columns and no rows, so the header labels have columns to go to even when a
    // test supplies no data.
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({"c0", "c1", "c2", "c3", "c4"});
    for (const QStringList &texts : rows) {
        // The items are made with new and belong to the model once the row is appended.
        QList<QStandardItem *> items;
        for (const QString &text : texts)
            items << new QStandardItem(text);
        model->appendRow(items);
    }
    return model;
}

// Takes any model. Given the proxy, it returns the rows that pass the filter, in their sorted
// order.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}
} // namespace

// The tests fill a five-column source, set the proxy's public lists, attach the source and read
// the result back as a view would. Each one sets filterColumns before attaching the source, even
// where nothing is filtered, because an empty list hides all rows.
class TestSortFilterProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void groupsJoinSourceColumnsForDisplayOnly()
    {
        auto model = source({{"0", "1", "A", "3", "B"}, {"0", "1", "C", "3", ""}});
        // The two cells of one group get different colours, so the check further down can tell
        // which of them supplies the role.
        model->item(0, 2)->setData(QColor(Qt::red), Qt::ForegroundRole);
        model->item(0, 4)->setData(QColor(Qt::blue), Qt::ForegroundRole);
        SortFilterProxyModel proxy;
        proxy.filterColumns = {0};
        // Three view columns over five source columns: view column 1 joins c2 and c4, and c0 is
        // not shown at all, although the filter may still search it.
        proxy.columnGroups = {{1}, {2, 4}, {3}};
        proxy.setSourceModel(model.get());

        QCOMPARE(proxy.columnCount(), 3);
        QCOMPARE(proxy.index(0, 0).data(), QVariant(QStringLiteral("1")));
        QCOMPARE(proxy.index(0, 1).data(), QVariant(QStringLiteral("A\nB")));
        QCOMPARE(proxy.index(0, 2).data(), QVariant(QStringLiteral("3")));
        // an empty further value still gets its separator
        QCOMPARE(proxy.index(1, 1).data(), QVariant(QStringLiteral("C\n")));
        // other roles come from the group's first column
        QCOMPARE(proxy.index(0, 1).data(Qt::ForegroundRole), QVariant(QColor(Qt::red)));
        // Joining is for display. An editor gets "A", not the joined text, which could not be
        // written back to one cell.
        QCOMPARE(proxy.index(0, 1).data(Qt::EditRole), QVariant(QStringLiteral("A")));

        // Headers are joined in the same way as the cells, with the same separator.
        QCOMPARE(proxy.headerData(1, Qt::Horizontal), QVariant(QStringLiteral("c2\nc4")));
        QCOMPARE(proxy.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("c1")));
        // Valid sections are 0 to 2, one for each group. Vertical headers, checked next, still
        // come from the source.
        QVERIFY(!proxy.headerData(3, Qt::Horizontal).isValid());
        QCOMPARE(proxy.headerData(0, Qt::Vertical), model->headerData(0, Qt::Vertical));

        // The separator is read when data is asked for, so a change shows without attaching the
        // source again.
        proxy.separator = QStringLiteral(" | ");
        QCOMPARE(proxy.index(0, 1).data(), QVariant(QStringLiteral("A | B")));
    }

    void moreGroupsThanSourceColumnsLeaveTheExtraColumnsWithoutCells()
    {
        auto model = source({{"a", "b", "c", "d", "e"}});
        SortFilterProxyModel proxy;
        proxy.filterColumns = {0};
        // Seven groups over five source columns. Column count and headers follow the groups, but
        // an index exists for the first five columns only, so view columns 5 and 6 have a header
        // and no cells.
        proxy.columnGroups = {{0}, {1}, {2}, {3}, {4}, {0, 1}, {2}};
        proxy.setSourceModel(model.get());
        QCOMPARE(proxy.columnCount(), 7);
        QCOMPARE(proxy.index(0, 4).data(), QVariant(QStringLiteral("e")));
        QVERIFY(!proxy.index(0, 5).isValid());
        QVERIFY(!proxy.data(proxy.index(0, 6)).isValid());
        QCOMPARE(proxy.headerData(5, Qt::Horizontal), QVariant(QStringLiteral("c0\nc1")));
    }

    void filterSearchesOnlyTheFilterColumns_data()
    {
        QTest::addColumn<QList<int>>("filterColumns");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // An empty column list is not the same as "search everywhere": no row passes, even with an
        // empty filter text.
        QTest::newRow("no filter columns hide everything") << QList<int>{} << "" << QStringList{};
        QTest::newRow("empty filter passes every row") << QList<int>{1} << "" << QStringList{"r0", "r1", "r2"};
        // Row r1 has "abc" too, but in column 2, which is not searched here.
        QTest::newRow("anywhere in column 1, never column 2") << QList<int>{1} << "abc" << QStringList{"r0"};
        // Matches the lower-case text because the test makes the proxy ignore case.
        QTest::newRow("case follows the filter") << QList<int>{1} << "ABC" << QStringList{"r0"};
        // One hit in any listed column is enough: r0 matches in column 1, r1 in column 2.
        QTest::newRow("any of several columns") << QList<int>{1, 2} << "abc" << QStringList{"r0", "r1"};
        QTest::newRow("no hit") << QList<int>{1, 2} << "zzz" << QStringList{};
    }
    void filterSearchesOnlyTheFilterColumns()
    {
        QFETCH(QList<int>, filterColumns);
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        auto model = source({{"r0", "xxabcxx", "", "", ""}, {"r1", "nothing", "abc", "", ""}, {"r2", "", "", "", ""}});
        SortFilterProxyModel proxy;
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.filterColumns = filterColumns;
        proxy.setFilterKeyColumn(3); // has no effect here
        proxy.setSourceModel(model.get());
        proxy.setFilterFixedString(filter);
        // There are no groups here, so view column 0 is source column 0, the row's name.
        QCOMPARE(column(proxy, 0), rows);
    }

    // Each way of setting a filter replaces the one before, so the steps need no reset in between.
    void filterAlsoTakesRegularExpressions()
    {
        auto model = source({{"r0", "A-12", "", "", ""}, {"r1", "B-7", "", "", ""}, {"r2", "a.12", "", "", ""}});
        SortFilterProxyModel proxy;
        proxy.filterColumns = {1};
        proxy.setSourceModel(model.get());
        // Case-sensitive and anchored: "A-12" and "B-7" fit, "a.12" fails on its first letter and
        // on the dot.
        proxy.setFilterRegularExpression(QRegularExpression(QStringLiteral("^[AB]-\\d+$")));
        QCOMPARE(column(proxy, 0), (QStringList{"r0", "r1"}));
        // One character, a dash, a 1, then anything: "A-12" fits, while "B-7" has no 1 after the
        // dash.
        proxy.setFilterWildcard(QStringLiteral("?-1*"));
        QCOMPARE(column(proxy, 0), (QStringList{"r0"}));
        // The dot is taken literally and found in "a.12" alone. Read as a pattern it would match
        // all three rows.
        proxy.setFilterFixedString(QStringLiteral("."));
        QCOMPARE(column(proxy, 0), (QStringList{"r2"}));
        proxy.setFilterRegExp(QRegExp(QStringLiteral("[0-9]$")));
        QCOMPARE(column(proxy, 0), (QStringList{"r0", "r1", "r2"}));
    }

    void sortingUsesTheGroupsFirstSourceColumn()
    {
        auto model = source({{"b", "", "3", "z", ""}, {"c", "", "1", "x", ""}, {"a", "", "2", "y", ""}});
        SortFilterProxyModel proxy;
        proxy.filterColumns = {0};
        // View column 1 shows c0 joined with c2 and sorts by c0. The two would order the rows
        // differently: by c0 it is a, b, c, by c2 it would be c, a, b.
        proxy.columnGroups = {{3}, {0, 2}};
        proxy.setSourceModel(model.get());

        proxy.sort(1, Qt::AscendingOrder);
        QCOMPARE(column(proxy, 1), (QStringList{"a\n2", "b\n3", "c\n1"}));
        proxy.sort(0, Qt::DescendingOrder);
        QCOMPARE(column(proxy, 0), (QStringList{"z", "y", "x"}));
        // The proxy has two columns, so column 2 does not exist, and the descending order from the
        // step before must survive.
        proxy.sort(2, Qt::AscendingOrder); // beyond the groups: left as it is
        QCOMPARE(column(proxy, 0), (QStringList{"z", "y", "x"}));
    }

    void withoutGroupsItIsThePlainProxyThatStillFilters()
    {
        auto model = source({{"b", "keep", "2", "", ""}, {"a", "drop", "1", "", ""}, {"c", "keep", "0", "", ""}});
        SortFilterProxyModel proxy;
        // With neither groups nor a source there is nothing to count. After attaching, the number
        // comes from the source.
        QCOMPARE(proxy.columnCount(), 0);
        proxy.filterColumns = {1};
        proxy.setSourceModel(model.get());
        proxy.setFilterFixedString(QStringLiteral("keep"));
        QCOMPARE(proxy.columnCount(), 5);
        QCOMPARE(proxy.headerData(2, Qt::Horizontal), QVariant(QStringLiteral("c2")));
        // Of the two rows kept, "c" holds "0" and "b" holds "2", so sorting swaps their source
        // order. View column 2 is here source column 2.
        proxy.sort(2, Qt::AscendingOrder);
        QCOMPARE(column(proxy, 0), (QStringList{"c", "b"}));
        QCOMPARE(column(proxy, 2), (QStringList{"0", "2"}));
    }
};

QTEST_MAIN(TestSortFilterProxyModel)
#include "tst_sortfilterproxymodel.moc"

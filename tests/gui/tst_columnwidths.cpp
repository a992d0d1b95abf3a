// Column widths fitted to a table's contents: the same widths as Qt's own pass where the
// longest texts are the widest, read row by row.
#include "gui/columnwidths.h"
#include "gui/decimalnumberdelegate.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {
QStandardItemModel *columnModel(const QVariantList &values, QObject *parent)
{
    auto *model = new QStandardItemModel(values.size(), 2, parent);
    model->setHorizontalHeaderLabels({ QStringLiteral("Vrijednost"), QStringLiteral("X") });
    for (int row = 0; row < values.size(); ++row) {
        if (values.at(row).isValid())
            model->setData(model->index(row, 0), values.at(row));
        model->setData(model->index(row, 1), QStringLiteral("x"));
    }
    return model;
}

// Counts how often the rows asked for change, as a database result is repositioned.
class RowMovesModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() != lastRow) {
            lastRow = index.row();
            ++moves;
        }
        return QIdentityProxyModel::data(index, role);
    }
    mutable int lastRow = -1;
    mutable int moves = 0;
};
} // namespace

class TestColumnWidths : public QObject
{
    Q_OBJECT

private slots:
    void sameWidthsAsQt_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("decimals");
        QTest::addColumn<int>("precision");
        QTest::newRow("numbers") << QVariantList { 7, 123456789, 890 } << false << 1000;
        QTest::newRow("longest text last") << QVariantList { "Voda", "Kafa", "Usluga prevoza robe" } << false << 1000;
        QTest::newRow("date-times") << QVariantList { QDateTime(QDate(2026, 6, 5), QTime(8, 0)),
                                                      QDateTime(QDate(2026, 12, 15), QTime(20, 0)) }
                                    << false << 1000;
        // The delegate's text, not the value's: 1234.5 is shown as "1234.50".
        QTest::newRow("delegate's decimals") << QVariantList { 1234.5, 99.25, 5 } << true << 1000;
        QTest::newRow("nulls only: the header") << QVariantList { QVariant(), QVariant() } << false << 1000;
        QTest::newRow("no rows: the header") << QVariantList {} << false << 1000;
        QTest::newRow("a row past the precision unread")
            << QVariantList { "ab", "abc", "Usluga prevoza robe" } << false << 2;
    }

    void sameWidthsAsQt()
    {
        QFETCH(QVariantList, values);
        QFETCH(bool, decimals);
        QFETCH(int, precision);
        QWidget owner;
        QTableView fitted(&owner);
        QTableView qt(&owner);
        for (QTableView *view : { &fitted, &qt }) {
            view->setModel(columnModel(values, view));
            view->horizontalHeader()->setResizeContentsPrecision(precision);
            if (decimals)
                view->setItemDelegateForColumn(0, new DecimalNumberDelegate(view));
        }
        ColumnWidths::fitToContents(&fitted);
        qt.resizeColumnsToContents();
        QCOMPARE(fitted.columnWidth(0), qt.columnWidth(0));
        QCOMPARE(fitted.columnWidth(1), qt.columnWidth(1));
    }

    void hiddenColumnKeepsItsWidth()
    {
        QTableView view;
        view.setModel(columnModel({ "Usluga prevoza robe" }, &view));
        view.setColumnWidth(0, 80);
        view.hideColumn(0);
        ColumnWidths::fitToContents(&view);
        view.showColumn(0);
        QCOMPARE(view.columnWidth(0), 80);
    }

    void rowsReadOnceInOrder()
    {
        QVariantList values;
        for (int row = 0; row < 300; ++row)
            values << QString(row % 37 + 1, QLatin1Char('x'));
        QTableView view;
        auto *moves = new RowMovesModel(&view);
        moves->setSourceModel(columnModel(values, &view));
        view.setModel(moves);
        ColumnWidths::fitToContents(&view);
        // One pass over the rows, then a few measured texts per column; Qt's pass moves
        // to another row for every cell.
        QVERIFY2(moves->moves <= values.size() + 2 * ColumnWidths::measuredTexts,
                 qPrintable(QString::number(moves->moves)));
        moves->moves = 0;
        view.resizeColumnsToContents();
        QVERIFY(moves->moves >= 2 * values.size());
    }
};

QTEST_MAIN(TestColumnWidths)
#include "tst_columnwidths.moc"

// A table's fitted columns and rows measured as rows come, change and go, against the
// sizes the view itself gives a column or row fitted to its contents.
#include "gui/tablefit.h"
#include "gui/viewmodels.h"

#include <QHeaderView>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {
QList<QStandardItem *> row(const QString &name, const QString &amount)
{
    return { new QStandardItem(name), new QStandardItem(amount) };
}

/// The width of `column` fitted to its contents, as a ResizeToContents header makes it.
int fittedWidth(const QTableView &view, int column)
{
    return qMax(static_cast<const QAbstractItemView &>(view).sizeHintForColumn(column), view.horizontalHeader()->sectionSizeHint(column));
}

int fittedHeight(const QTableView &view, int row)
{
    return qMax(static_cast<const QAbstractItemView &>(view).sizeHintForRow(row), view.verticalHeader()->sectionSizeHint(row));
}
} // namespace

class TestTableFit : public QObject
{
    Q_OBJECT

private slots:
    void followsRowsAsTheyComeChangeAndGo()
    {
        QTableView view;
        view.setWordWrap(true);
        view.resize(400, 300);
        QStandardItemModel model(0, 2);
        model.appendRow(row(QStringLiteral("Hljeb"), QStringLiteral("1.00")));
        auto *fit = new TableFit(&view, { 1 }, true);
        QVERIFY(ViewModels::show(&view, &model));
        QVERIFY(!ViewModels::show(&view, &model));
        fit->follow();
        QHeaderView *columns = view.horizontalHeader();
        QCOMPARE(columns->sectionResizeMode(1), QHeaderView::Fixed);
        QCOMPARE(columns->sectionSize(1), fittedWidth(view, 1));

        // A wider amount widens the column; a name of two lines makes its row taller.
        model.appendRow(row(QStringLiteral("Mlijeko\nsvježe"), QStringLiteral("1234567.89")));
        QCOMPARE(columns->sectionSize(1), fittedWidth(view, 1));
        QCOMPARE(view.rowHeight(1), fittedHeight(view, 1));
        QVERIFY(view.rowHeight(1) > view.rowHeight(0));

        // A changed cell is measured as it changes.
        model.setItem(0, 1, new QStandardItem(QStringLiteral("99999999999999.00")));
        QCOMPARE(columns->sectionSize(1), fittedWidth(view, 1));
        model.setItem(0, 0, new QStandardItem(QStringLiteral("Hljeb\nbijeli\nveliki")));
        QCOMPARE(view.rowHeight(0), fittedHeight(view, 0));
        QVERIFY(view.rowHeight(0) > view.rowHeight(1));

        // Without its widest cell the column narrows again; a reset measures everything.
        model.removeRow(0);
        QCOMPARE(columns->sectionSize(1), fittedWidth(view, 1));
        QCOMPARE(view.rowHeight(0), fittedHeight(view, 0));
        model.clear();
        model.setColumnCount(2);
        model.appendRow(row(QStringLiteral("Sir"), QStringLiteral("3.00")));
        QCOMPARE(columns->sectionSize(1), fittedWidth(view, 1));
        QCOMPARE(view.rowHeight(0), fittedHeight(view, 0));
    }

    void anotherModelIsFollowedAndTheOldSelectionGoes()
    {
        QTableView view;
        auto *fit = new TableFit(&view, { 1 }, false);
        QStandardItemModel first(0, 2);
        QStandardItemModel second(0, 2);
        ViewModels::show(&view, &first);
        fit->follow();
        const QPointer<QItemSelectionModel> firstSelection = view.selectionModel();
        QVERIFY(ViewModels::show(&view, &second));
        fit->follow();
        QVERIFY(firstSelection.isNull());
        QCOMPARE(view.selectionModel()->model(), &second);
        // Rows of the model no longer shown change nothing; those of the shown one do.
        const int width = view.horizontalHeader()->sectionSize(1);
        first.appendRow(row(QStringLiteral("a"), QStringLiteral("1234567890123456789")));
        QCOMPARE(view.horizontalHeader()->sectionSize(1), width);
        second.appendRow(row(QStringLiteral("a"), QStringLiteral("1234567890123456789")));
        QCOMPARE(view.horizontalHeader()->sectionSize(1), fittedWidth(view, 1));
    }
};

QTEST_MAIN(TestTableFit)
#include "tst_tablefit.moc"

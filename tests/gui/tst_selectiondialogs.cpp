// The selection dialogs: JSON records chosen from a filterable table, one row of any model
// chosen from a list, and a combo box that selects records by id.
#include "gui/filterlineedit.h"
#include "gui/jsonarraytablemodel.h"
#include "gui/jsonselector.h"
#include "gui/modelcombobox.h"
#include "gui/modelselectdialog.h"
#include "logcapture.h"

#include <QDialogButtonBox>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {
// Exercises JSONSelector, ModelSelectDialog and ModelComboBox through their real child widgets,
// found by object name. The Documents and Combo fixtures build a model and attach it to the widget
// under test, and threeColumns() supplies a plain model for the list dialog. Modal cases go
// through execAnswering(), which queues the clicks and then enters the dialog's loop. Results are
// read afterwards from the selector's selected array, or from the "index" property that the list
// dialog sets on itself and on its model.
template <class T>
T *partInSelectiondialogs(QWidget *form, const char *name)
{
    return form->findChild<T *>(QLatin1String(name));
}

// Gives null for a standard button the box does not have, so callers ask for those the dialog
// under test shows.
QPushButton *button(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return partInSelectiondialogs<QDialogButtonBox>(dialog, "buttonBox")->button(which);
}

/// Runs the dialog's own modal loop and does `answer` from inside it, as a user would.
int execAnswering(QDialog *dialog, std::function<void()> answer)
{
    // The timer has to be started before exec(), which blocks until the dialog closes. The answer
    // must therefore end by closing the dialog, or the test hangs. It may capture the caller's
    // locals by reference, since they outlive the loop.
    QTimer::singleShot(0, dialog, std::move(answer));
    return dialog->exec();
}

/// Server documents as the POS synchroniser shows them: the note sixth, the total last.
struct Documents
{
    // Fills the model first, then fixes the columns and their labels, and hands the finished model
    // to the selector last.
    Documents()
    {
        QJsonArray rows;
        const struct
        {
            int id;
            const char *name;
            const char *note;
            QJsonValue total;
            const char *date;
        } data[] = {
            // Dates as the server sends a moment: in UTC, with an offset; and a bare day.
            {1, "Račun 1", "dostava abc", 10, "2026-12-19T13:12:29Z"},
            {2, "Račun abc", "bez napomene", 2.5, "2026-12-19T14:14:46+01:00"},
            {3, "Račun 3", "ABC hitno", "nije broj", "2024-03-01"},
            {4, "Račun 4", "", QJsonValue::Null, "2024-03-01"},
        };
        // The order of keys in a JSON object carries no meaning, so these pairs do not decide the
        // table's layout. The setColumns() call below does.
        for (const auto &d : data)
            rows.append(QJsonObject{{"id", d.id}, {"name", d.name}, {"partner", "P"}, {"date", d.date},
                                    {"number", d.id * 10}, {"note", d.note}, {"total", d.total}});
        model.setJsonArray(rows);
        // The order matters to the tests: the note lands at index 5, where the filter searches,
        // and the total at index 6, the last column, which the summary adds up. The date is at
        // index 3.
        model.setColumns({"id", "name", "partner", "date", "number", "note", "total"});
        // Labels match the columns by position, so both lists must change together.
        model.setLabels({"Id", "Naziv", "Partner", "Datum", "Broj", "Napomena", "Ukupno"});
        selector.setModel(&model);
    }

    QTableView *table() { return partInSelectiondialogs<QTableView>(&selector, "tableView"); }
    QLabel *summary() { return partInSelectiondialogs<QLabel>(&selector, "summary"); }
    // Reads through the table's own model, not the source model, so rows hidden by the filter are
    // missing and the order is the one on screen. Ids come back as text.
    QStringList shownIds()
    {
        QStringList ids;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            ids << table()->model()->index(row, 0).data().toString();
        return ids;
    }
    // The row counts among the rows shown after filtering. The default flag adds to what is
    // already selected, and Rows widens the single cell to its whole row. Passing Deselect takes
    // just that row out again.
    void select(int proxyRow, QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Select)
    {
        table()->selectionModel()->select(table()->model()->index(proxyRow, 0), how | QItemSelectionModel::Rows);
    }
    // Reads what the dialog handed back, not what is marked in the table, and keeps the order of
    // the array.
    QList<int> selectedIds() const
    {
        QList<int> ids;
        for (const QJsonValue &value : selector.selected)
            ids << value.toObject().value("id").toInt();
        return ids;
    }

    // Declared before the selector, so it is destroyed after it and the table does not outlive its
    // model.
    JSONArrayTableModel model;
    JSONSelector selector;
};

// Column 0 counts from 1 while the texts count from 0: row 2 holds "3", "Razlog 2" and "kod 2". A
// test can thus tell from the text which column it got.
std::unique_ptr<QStandardItemModel> threeColumns()
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int row = 0; row < 3; ++row) {
        model->appendRow({new QStandardItem(QString::number(row + 1)), new QStandardItem(QStringLiteral("Razlog %1").arg(row)),
                          new QStandardItem(QStringLiteral("kod %1").arg(row))});
    }
    return model;
}

/// A combo box over (id, name) rows showing the names.
struct Combo
{
    // Ids are stored as text in column 0 and may repeat, which the duplicate case relies on. Id 7
    // becomes the row "7", "name 7".
    explicit Combo(const QList<int> &ids)
    {
        for (int id : ids)
            model.appendRow({new QStandardItem(QString::number(id)), new QStandardItem(QStringLiteral("name %1").arg(id))});
        box.setModel(&model);
        box.setModelColumn(1);
    }

    // Comes before the box for the same reason as in Documents: members are destroyed in reverse
    // order.
    QStandardItemModel model;
    ModelComboBox box;
};
} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Each test builds its own widgets and models, so they
// do not depend on their order.
class TestSelectionDialogs : public QObject
{
    Q_OBJECT

private slots:
    void selectorIsATopWindowWithMultiSelection()
    {
        QWidget owner;
        JSONSelector selector(&owner);
        QCOMPARE(selector.objectName(), QStringLiteral("JSONSelector"));
        QCOMPARE(selector.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(selector.size(), QSize(1041, 671));
        QVERIFY(selector.windowFlags() & Qt::WindowStaysOnTopHint);
        // Still a window of its own although it was given a parent.
        QVERIFY(selector.isWindow());
        QCOMPARE(selector.selectionMode(), QAbstractItemView::MultiSelection);
        QVERIFY(partInSelectiondialogs<FilterLineEdit>(&selector, "filter"));
        QCOMPARE(partInSelectiondialogs<QTableView>(&selector, "tableView")->selectionBehavior(), QAbstractItemView::SelectRows);

        // The spy can record the argument only if its type is known to the meta-type system, so
        // this comes before the spy is made.
        qRegisterMetaType<QAbstractItemView::SelectionMode>();
        QSignalSpy changed(&selector, &JSONSelector::selectionModeChanged);
        // Setting the mode it already has must stay silent. Only the real change that follows
        // emits, once, with the new mode.
        selector.setSelectionMode(QAbstractItemView::MultiSelection);
        QCOMPARE(changed.count(), 0);
        selector.setSelectionMode(QAbstractItemView::SingleSelection);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QAbstractItemView::SelectionMode>(), QAbstractItemView::SingleSelection);
        QCOMPARE(partInSelectiondialogs<QTableView>(&selector, "tableView")->selectionMode(), QAbstractItemView::SingleSelection);
    }

    void filterSearchesTheSixthColumnOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        // Row 1 has "dostava abc" and row 3 "ABC hitno". Row 2 has "abc" in its name only and
        // stays out.
        QTest::newRow("anywhere in the note, either case") << "abc" << QStringList{"1", "3"};
        // The word is in all four names but in no note, so nothing is left.
        QTest::newRow("a name alone does not pass") << "Račun" << QStringList{};
        QTest::newRow("cleared shows every row") << "" << QStringList{"1", "2", "3", "4"};
    }
    void filterSearchesTheSixthColumnOnly()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        Documents documents;
        auto *filter = partInSelectiondialogs<FilterLineEdit>(&documents.selector, "filter");
        // Narrows to one row first, so the next text has to replace the old filter. Otherwise the
        // cleared case would pass even if the field were not connected.
        filter->setText(QStringLiteral("hitno"));
        QCOMPARE(documents.shownIds(), QStringList{"3"});
        filter->setText(text);
        QCOMPARE(documents.shownIds(), ids);
        QCOMPARE(documents.table()->textElideMode(), Qt::ElideMiddle);
    }

    void filterFollowsTheFieldsOptions()
    {
        Documents documents;
        auto *filter = partInSelectiondialogs<FilterLineEdit>(&documents.selector, "filter");
        // With case respected, "abc" no longer matches the "ABC hitno" of row 3.
        filter->setCaseSensitivity(Qt::CaseSensitive);
        filter->setText(QStringLiteral("abc"));
        QCOMPARE(documents.shownIds(), QStringList{"1"});
        // From here the text is read as a regular expression. The pattern is anchored and still
        // case-sensitive: note 1 starts with "dostava" and note 3 with "ABC".
        filter->setPatternSyntax(QRegExp::RegExp2);
        filter->setText(QStringLiteral("^(ABC|dostava)"));
        QCOMPARE(documents.shownIds(), (QStringList{"1", "3"}));
    }

    // The tests run in Europe/Podgorica: a moment reads as its local time there.
    void datesShowAsLocalTime()
    {
        Documents documents;
        QStringList dates;
        for (int row = 0; row < 3; ++row)
            dates << documents.table()->model()->index(row, 3).data().toString();
        // In December local time is one hour ahead of UTC, so 13:12:29Z reads 14:12:29. The second
        // moment already has the +01:00 offset and keeps its clock time. A bare day gets no time
        // and does not shift.
        QCOMPARE(dates, (QStringList {"2026-12-19 14:12:29", "2026-12-19 14:14:46", "2024-03-01"}));
    }

    // The sum covers the whole selection: 10 and 2.5 give 12.50. One total that is not a number
    // blanks the text, so no partial sum is shown.
    void summaryAddsTheLastColumnOfTheSelectedRows()
    {
        LogCapture log;
        log.setQuiet(true);
        Documents documents;
        // Empty until the first selection change. That differs from a selection that was cleared,
        // which gives 0.00 at the end of this test.
        QCOMPARE(documents.summary()->text(), QString());
        documents.select(0);
        documents.select(1);
        QCOMPARE(documents.summary()->text(), QStringLiteral("Ukupno odabrano: 12.50"));
        documents.select(2);
        QCOMPARE(documents.summary()->text(), QString());
        QVERIFY(log.contains(QtDebugMsg, "Error converting "));
        // Taking the bad row out brings the sum back, so one failed conversion has no lasting
        // effect.
        documents.select(2, QItemSelectionModel::Deselect);
        QCOMPARE(documents.summary()->text(), QStringLiteral("Ukupno odabrano: 12.50"));
        documents.select(3); // a null total
        QCOMPARE(documents.summary()->text(), QString());
        documents.table()->clearSelection();
        QCOMPARE(documents.summary()->text(), QStringLiteral("Ukupno odabrano: 0.00"));
    }

    void okHandsBackTheSourceElementsInSelectionOrder()
    {
        Documents documents;
        // Case is ignored here, so "a" is found in the first three notes. The empty note of row 4
        // drops out.
        partInSelectiondialogs<FilterLineEdit>(&documents.selector, "filter")->setText(QStringLiteral("a"));
        QCOMPARE(documents.shownIds(), (QStringList{"1", "2", "3"}));
        const int result = execAnswering(&documents.selector, [&] {
            // Picked from the bottom up on purpose: the result must be 3, 1 and not the table
            // order 1, 3.
            documents.select(2);
            documents.select(0);
            button(&documents.selector, QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(documents.selectedIds(), (QList<int>{3, 1}));
        // The whole source object comes back, with its original fields, not just the cells on
        // display.
        QCOMPARE(documents.selector.selected.at(0).toObject().value("note").toString(), QStringLiteral("ABC hitno"));
    }

    void singleSelectionHandsBackOneElement()
    {
        Documents documents;
        documents.selector.setSelectionMode(QAbstractItemView::SingleSelection);
        // Shown without a modal loop. The clicks below need a visible window with rows laid out,
        // or visualRect() gives no usable position.
        documents.selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&documents.selector));
        QTableView *table = documents.table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
        // The second click has to replace the first choice. In the default multi-selection mode
        // both rows would stay selected and two elements would come back.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 1)).center());
        button(&documents.selector, QDialogButtonBox::Ok)->click();
        QCOMPARE(documents.selector.result(), int(QDialog::Accepted));
        QCOMPARE(documents.selectedIds(), QList<int>{2});
    }

    // Ok with nothing selected logs one critical message and leaves the dialog open. Cancel then
    // rejects it and the result array stays empty.
    void okWithoutSelectionStaysOpenUntilCancel()
    {
        LogCapture log;
        log.setQuiet(true);
        Documents documents;
        bool openAfterOk = false;
        const int result = execAnswering(&documents.selector, [&] {
            button(&documents.selector, QDialogButtonBox::Ok)->click();
            // Read between the two clicks, because after Cancel the dialog is hidden in any case.
            openAfterOk = documents.selector.isVisible();
            button(&documents.selector, QDialogButtonBox::Cancel)->click();
        });
        QVERIFY(openAfterOk);
        QCOMPARE(log.count(QtCriticalMsg, "Odaberite jedan zapis"), 1);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(documents.selector.selected.isEmpty());
    }

    void listShowsTheChosenColumnAndOkStoresTheRow()
    {
        LogCapture log;
        log.setQuiet(true);
        auto model = threeColumns();
        ModelSelectDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ModelSelectDialog"));
        QCOMPARE(dialog.size(), QSize(413, 559));
        QCOMPARE(button(&dialog, QDialogButtonBox::Ok)->text(), QStringLiteral("Potvrdi"));
        QCOMPARE(button(&dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Odustani"));
        QCOMPARE(button(&dialog, QDialogButtonBox::Reset)->text(), QStringLiteral("Poništi izbor"));
        dialog.setWindowTitle(QStringLiteral("Odaberi razlog za naknadnu fiskalizaciju"));
        dialog.setModel(model.get(), 1);
        auto *list = partInSelectiondialogs<QListView>(&dialog, "listView");
        QCOMPARE(list->modelColumn(), 1);
        // Nothing is preselected, so the first Ok click below really meets an empty choice.
        QVERIFY(!list->selectionModel()->hasSelection());

        const int result = execAnswering(&dialog, [&] {
            button(&dialog, QDialogButtonBox::Ok)->click(); // nothing chosen yet: stays open
            // Making a row current also selects it in the list, which is what Ok then accepts.
            list->setCurrentIndex(model->index(2, 1));
            button(&dialog, QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        const QModelIndex chosen = dialog.property("index").toModelIndex();
        QVERIFY(chosen.isValid());
        QCOMPARE(chosen.row(), 2);
        QCOMPARE(chosen.data().toString(), QStringLiteral("Razlog 2"));
        // The choice is stored twice, on the dialog and on the model, so code that holds just the
        // model can read it too.
        QCOMPARE(model->property("index").toModelIndex(), chosen);
        // The quotes belong to the expected text, as the debug stream puts them around a QString.
        QVERIFY(log.contains(QtDebugMsg, "User selected  \"Razlog 2\""));
        QVERIFY(log.contains(QtDebugMsg, "User confirmed  \"Razlog 2\""));
    }

    void doubleClickAcceptsThatRow()
    {
        auto model = threeColumns();
        ModelSelectDialog dialog;
        // Without a column argument the list shows column 0, so the text checked at the end is the
        // id "2" of row 1, not "Razlog 1".
        dialog.setModel(model.get());
        auto *list = partInSelectiondialogs<QListView>(&dialog, "listView");
        const int result = execAnswering(&dialog, [&] {
            const QPoint at = list->visualRect(model->index(1, 0)).center();
            // A real double click begins with a single one, so both are sent to the same point.
            // The dialog must close without the Ok button.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.property("index").toModelIndex().row(), 1);
        QCOMPARE(dialog.property("index").toModelIndex().data().toString(), QStringLiteral("2"));
    }

    void resetButtonDoesNothingAndCancelLeavesIndexUnset()
    {
        auto model = threeColumns();
        ModelSelectDialog dialog;
        dialog.setModel(model.get());
        auto *list = partInSelectiondialogs<QListView>(&dialog, "listView");
        bool openAfterReset = false;
        const int result = execAnswering(&dialog, [&] {
            // A row is chosen before Cancel, so the checks below show that choosing alone stores
            // nothing on the dialog or on the model.
            list->setCurrentIndex(model->index(0, 0));
            button(&dialog, QDialogButtonBox::Reset)->click();
            openAfterReset = dialog.isVisible();
            button(&dialog, QDialogButtonBox::Cancel)->click();
        });
        QVERIFY(openAfterReset);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!dialog.property("index").isValid());
        QVERIFY(!dialog.property("index").toModelIndex().isValid());
        QVERIFY(!model->property("index").isValid());
    }

    // The slot is called directly, because the test above shows that the Reset button leaves the
    // dialog open. It closes the dialog as accepted but with an invalid index, so a caller has to
    // check the index and not just the result.
    void onResetAcceptsWithNoChoice()
    {
        auto model = threeColumns();
        ModelSelectDialog dialog;
        dialog.setModel(model.get());
        // Both properties start at row 1, to show that the dialog's own is cleared while the one
        // on the model stays.
        model->setProperty("index", QVariant::fromValue(model->index(1, 0)));
        dialog.setProperty("index", QVariant::fromValue(model->index(1, 0)));
        dialog.onReset();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.property("index").toModelIndex().isValid());
        QCOMPARE(model->property("index").toModelIndex().row(), 1);
    }

    // A lookup succeeds on exactly one hit. Anything else leaves the box with no current row and
    // logs an error.
    void comboSelectsByTheIdInColumnZero_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("logged");
        QTest::newRow("one hit") << 7 << 1 << "setcurrentId  7";
        // Zero is what currentId() reports when nothing is selected, so it cannot be looked up as
        // an id.
        QTest::newRow("zero") << 0 << -1 << "ERROR setcurrentId  0";
        QTest::newRow("unknown") << 99 << -1 << "ERROR setcurrentId  99 FOUND 0";
        // Rows 2 and 3 both hold id 9. Neither is preferred, and the box ends up empty.
        QTest::newRow("two rows hold it") << 9 << -1 << "ERROR setcurrentId  9 FOUND 2";
    }
    void comboSelectsByTheIdInColumnZero()
    {
        QFETCH(int, id);
        QFETCH(int, row);
        QFETCH(QString, logged);
        LogCapture log;
        log.setQuiet(true);
        Combo combo({3, 7, 9, 9});
        // Starts on a real row, so an expected -1 proves that the failed lookup cleared the
        // selection.
        combo.box.setCurrentIndex(0);
        QSignalSpy changed(&combo.box, &ModelComboBox::currentIdChanged);
        combo.box.setCurrentId(id);
        QCOMPARE(combo.box.currentIndex(), row);
        QCOMPARE(combo.box.currentId(), row < 0 ? 0 : id);
        QVERIFY2(log.contains(QtDebugMsg, logged), qPrintable(log.texts(QtDebugMsg).join('|')));
        // Setting the id does not emit the signal by itself. The next test shows the connection
        // that brings it about.
        QCOMPARE(changed.count(), 0);
        if (row >= 0)
            QCOMPARE(combo.box.currentText(), QStringLiteral("name %1").arg(id));
    }

    void comboReportsItsIdWhenAsked()
    {
        ModelComboBox empty;
        QCOMPARE(empty.currentId(), 0);

        Combo combo({3, 7});
        // The signal appears once the index change is wired to notifyCurrentId(). QOverload picks
        // the int version, as the index signal is overloaded.
        connect(&combo.box, QOverload<int>::of(&QComboBox::currentIndexChanged), &combo.box,
                &ModelComboBox::notifyCurrentId);
        QSignalSpy changed(&combo.box, &ModelComboBox::currentIdChanged);
        combo.box.setCurrentIndex(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 7);
        // Losing the selection is reported as well, with id 0.
        combo.box.setCurrentIndex(-1);
        QCOMPARE(changed.at(1).at(0).toInt(), 0);

        // An id that is not a number reads as 0, the same value as for no selection, even though
        // row 0 is current.
        combo.model.item(0, 0)->setText(QStringLiteral("x"));
        combo.box.setCurrentIndex(0);
        QCOMPARE(combo.box.currentId(), 0);
        QCOMPARE(combo.box.property("currentId").toInt(), 0);
    }
};

QTEST_MAIN(TestSelectionDialogs)
#include "tst_selectiondialogs.moc"

// The touch item picker and its buttons: grids by columns, captions, highlights, a receipt
// line per tap from tables item and tax, and loads interrupted by newer ones.
#include "cataloguefixture.h"
#include "logcapture.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itempickerform.h"
#include "pos/sales/pickerbutton.h"
#include "shippeddatabase.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

namespace {
// Collections -1 to -7 at the top of the tree; items 1 to 7 in collection -1, item 8 in
// -2. Item 1 costs 1.5 with the installation's tax row 2 (7 %, group 1); item 2 has a tax
// row that does not exist; item 3 has its own picture.
bool fillPickerCatalogue()
{
    // Once a step fails, ok stays false and the && chains skip the remaining inserts, so the
    // caller needs one check for the whole catalogue. For i = 1 the loop adds collection -1 "Grupa
    // 1" under 0 with link -199, then item 1 at 1.5 in collection -1 with link 1.
    bool ok = true;
    for (int i = 1; i <= 7; ++i) {
        ok = ok && CatalogueFixture::addItem(-i, QStringLiteral("Grupa %1").arg(i), 0, 0)
             && CatalogueFixture::link(-200 + i, "collection", 0, -i, 0)
             && CatalogueFixture::addItem(i, QStringLiteral("Artikal %1").arg(i), i == 1 ? 1.5 : i)
             && CatalogueFixture::link(i, "collection", -1, i, 1);
    }
    // The updates come after the inserts for a reason: an UPDATE that matches no row is not an
    // error in SQL, so running it earlier would leave the items unchanged without anyone noticing.
    return ok && CatalogueFixture::addItem(8, "Sok", 2) && CatalogueFixture::link(8, "collection", -2, 8, 1)
           && BazaTestDatabase::exec("UPDATE item SET tax_id = 2, measure = 'kom', fiscal_name = 'ART1' WHERE id = 1")
           && BazaTestDatabase::exec("UPDATE item SET tax_id = 9 WHERE id = 2")
           && BazaTestDatabase::exec("UPDATE item SET icon = ':/RES/Item.png' WHERE id = 3");
}

// Gives the cells in the order of the button list, with the row in x and the column in y.
// positions() follows the same convention, so the two lists compare directly.
QList<QPoint> cells(QGridLayout *grid, const QList<PickerButton *> &buttons)
{
    QList<QPoint> result;
    for (PickerButton *button : buttons) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
        result << QPoint(row, column);
    }
    return result;
}

QList<QPoint> positions(std::initializer_list<std::pair<int, int>> list)
{
    QList<QPoint> result;
    for (const auto &p : list)
        result << QPoint(p.first, p.second);
    return result;
}

/// The picker's catalogue on a SQLite database as the cash desk scenario installs it, behind
/// the manager, with an engine that has loaded it.
#define PICKER_CATALOGUE()                                                                                             \
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);                                                                   \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));                                                          \
    UnmadeCatalogueModels models;                                                                                      \
    QVERIFY(fillPickerCatalogue());                                                                                    \
    PosCore engine;                                                                                                    \
    engine.load()

// Sends both halves of a tap because each has its own effect: the press emits clicked, the release
// turns the caption blue.
void tap(PickerButton *button, Qt::MouseButton mouse = Qt::LeftButton)
{
    QTest::mousePress(button, mouse);
    QTest::mouseRelease(button, mouse);
}
} // namespace

// PICKER_CATALOGUE() puts the database, the models and the engine into the test function's own
// scope ahead of the form, so the form is destroyed before them and no engine outlives its test.
// withoutEngine() relies on that.
class TestItemPickerForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void buttonPressAndRelease()
    {
        PickerButton button;
        button.resize(100, 50);
        QCOMPARE(button.alignment(), Qt::AlignHCenter | Qt::AlignTop);
        QVERIFY(button.wordWrap());
        QSignalSpy clicked(&button, &PickerButton::clicked);
        // The red stands for the picker's highlight: it must survive the press, and the release
        // replaces it with blue text.
        button.setStyleSheet("QLabel { background-color : red; }");
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button.styleSheet(), QStringLiteral("QLabel { background-color : red; }"));
        // Dragged off the tile before the release: already a click.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(button.styleSheet(), QStringLiteral("QLabel { color : blue; }"));
        QTest::mousePress(&button, Qt::RightButton);
        QCOMPARE(clicked.count(), 2);
    }

    void grids_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QPoint>>("collections");
        QTest::addColumn<QList<QPoint>>("items");
        // Buttons fill a row from the left before the next one begins, so button i sits at row i /
        // columns, column i % columns. With three columns the last of the eight collection
        // buttons, i = 7, lands at (2, 1) and the last of the seven items, i = 6, at (2, 0).
        QTest::newRow("three columns") << 3
                                       << positions({ { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 }, { 2, 1 } })
                                       << positions({ { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 } });
        QTest::newRow("below one counts as one")
            << 0 << positions({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } })
            << positions({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 } });
    }
    void grids()
    {
        QFETCH(int, columns);
        QFETCH(QList<QPoint>, collections);
        QFETCH(QList<QPoint>, items);
        PICKER_CATALOGUE();
        LogCapture log;
        log.setQuiet(true);
        ItemPickerForm form;
        // Home lists the top-level collections from the start.
        QCOMPARE(form.collectionButtons().size(), 8);
        form.setColumns(columns);
        QCOMPARE(log.count(QtWarningMsg, "Broj kolona mora biti najmanje 1"), columns < 1 ? 1 : 0);
        auto *groups = form.findChild<QGridLayout *>("groupsGrid");
        auto *itemsGrid = form.findChild<QGridLayout *>("itemsGrid");
        QCOMPARE(cells(groups, form.collectionButtons()), collections);
        // Home takes index 0, so collection -i is the button at index i in these tests.
        QCOMPARE(form.collectionButtons().at(0)->text(), QStringLiteral("<img src=':/RES/home.png'><br/>Home"));
        QCOMPARE(form.collectionButtons().at(1)->text(), QStringLiteral("<img src='../group.png'><br/>Grupa 1"));

        tap(form.collectionButtons().at(1));
        QCOMPARE(form.currentCollection(), -1);
        QCOMPARE(cells(itemsGrid, form.itemButtons()), items);
        // Prices are shown with two decimals, 1.5 as (1.50). Item 1 has no picture of its own and
        // falls back to ../item.png, unlike item 3 below.
        QCOMPARE(form.itemButtons().at(0)->text(), QStringLiteral("<img src='../item.png'><br/>Artikal 1<br/>(1.50)"));
        QCOMPARE(form.itemButtons().at(2)->text(), QStringLiteral("<img src=':/RES/Item.png'><br/>Artikal 3<br/>(3.00)"));
    }

    void tapsHighlightAndHandOnLines()
    {
        PICKER_CATALOGUE();
        LogCapture log;
        log.setQuiet(true);
        ItemPickerForm form;
        form.setObjectName("touch");
        QSignalSpy selected(&form, &ItemPickerForm::itemSelected);
        PickerButton *first = form.collectionButtons().at(1);
        PickerButton *second = form.collectionButtons().at(2);

        QTest::mousePress(first, Qt::LeftButton);
        QCOMPARE(first->styleSheet(), QStringLiteral("QLabel { background-color : red; }"));
        QTest::mouseRelease(first, Qt::LeftButton);
        QCOMPARE(first->styleSheet(), QStringLiteral("QLabel { color : blue; }"));
        // The list holds pointers, so finding it equal after the second tap means the very same
        // buttons are still there.
        const QList<PickerButton *> shown = form.itemButtons();
        // The current collection again: nothing is rebuilt.
        tap(first);
        QCOMPARE(form.itemButtons(), shown);
        // Collection -2 holds just item 8, hence one button. The return to the first collection
        // afterwards brings back items 1 to 7 for the taps below.
        tap(second);
        QCOMPARE(first->styleSheet(), QStringLiteral("QLabel {}"));
        QCOMPARE(form.itemButtons().size(), 1);
        tap(first);

        tap(form.itemButtons().at(0));
        QCOMPARE(selected.count(), 1);
        const auto line = selected.at(0).at(0).value<ReceiptItem>();
        QCOMPARE(line.itemId, 1);
        QCOMPARE(line.name(), QStringLiteral("Artikal 1"));
        QCOMPARE(line.fiscalName(), QStringLiteral("ART1"));
        QCOMPARE(line.unit, QStringLiteral("kom"));
        // The rate is the tax row's percent, not its id.
        QCOMPARE(line.taxPercent, 7);
        QCOMPARE(line.taxGroup, 1);
        QCOMPARE(line.taxId, 0);
        QCOMPARE(line.price(), 1.5);
        QCOMPARE(line.quantity(), 1.0);
        QCOMPARE(line.total(), 1.5);
        QVERIFY(log.contains(QtDebugMsg, "\"touch\"  odabran artikal \"Artikal 1\""));

        // Item 2 points at tax row 9, which does not exist: the tap still hands on a line, with a
        // rate of 0 percent.
        tap(form.itemButtons().at(1));
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).value<ReceiptItem>().taxPercent, 0);
        QCOMPARE(form.itemButtons().at(0)->styleSheet(), QStringLiteral("QLabel {}"));
        form.loadItem(999);
        QCOMPARE(selected.count(), 2);

        // Home rebuilds the grid under its own press; the old buttons go once the event loop
        // gets back, and the collection that was current shows its items again.
        QPointer<PickerButton> home = form.collectionButtons().at(0);
        // tap() sends the release to the old button after the press has already replaced the grid,
        // so that button must not be deleted at once. The QPointer turns null when it is finally
        // destroyed, which QTRY_VERIFY waits for below while running the event loop.
        tap(home);
        QCOMPARE(form.itemButtons().size(), 0);
        // With the current collection back at 0, the next tap on Grupa 1 is a new choice and loads
        // its items instead of being skipped as a repeat.
        QCOMPARE(form.currentCollection(), 0);
        QTRY_VERIFY(!home);
        tap(form.collectionButtons().at(1));
        QCOMPARE(form.itemButtons().size(), 7);
    }

    // A newer load of a grid stops an older one at its next button, so a grid never holds
    // buttons of two loads.
    void newerLoadsStopOlderOnes()
    {
        PICKER_CATALOGUE();
        ItemPickerForm form;
        // A zero timer fires only when events are processed, so the second load starts while the
        // first is still running. If both filled the grid, it would hold sixteen buttons instead
        // of eight.
        QTimer::singleShot(0, &form, [&form] { form.loadCollections(); });
        form.loadCollections();
        QCOMPARE(form.collectionButtons().size(), 8);
        QCOMPARE(form.findChild<QGridLayout *>("groupsGrid")->count(), 8);

        QTimer::singleShot(0, &form, [&form] { form.loadCollection(-2); });
        // The call for -1 returns with -2 current because the timer's load ran inside it. The one
        // button left is item 8; a completed load of -1 would show seven.
        form.loadCollection(-1);
        QCOMPARE(form.currentCollection(), -2);
        QCOMPARE(form.itemButtons().size(), 1);
        QCOMPARE(form.findChild<QGridLayout *>("itemsGrid")->count(), 1);
    }

    void settings()
    {
        PICKER_CATALOGUE();
        LogCapture log;
        log.setQuiet(true);
        ItemPickerForm form;
        PickerButton *old = form.collectionButtons().at(1);
        const QSize oldSize = old->minimumSize();
        QSignalSpy sized(&form, &ItemPickerForm::buttonSizeChanged);
        // This value is taken and announced by one signal. "300" has no height, so it is refused
        // with a warning and 200x100 stays. The new size applies to buttons made from now on; the
        // existing one keeps its minimum.
        form.setButtonSize("200x100");
        form.setButtonSize("300");
        QVERIFY(log.contains(QtWarningMsg, "Velicina dugmeta mora biti zadata kao SxV, ignorisem \"300\""));
        QCOMPARE(sized.count(), 1);
        QCOMPARE(form.buttonSize(), QStringLiteral("200x100"));
        QCOMPARE(old->minimumSize(), oldSize);
        PickerButton *made = form.createButton(QStringLiteral("x"));
        QCOMPARE(made->minimumSize(), QSize(200, 100));
        QCOMPARE(made->maximumWidth(), 200);
        delete made;

        // A collection without its own picture now gets one named after it: "./icon/" and "Grupa
        // 1" give ./icon/Grupa 1.png.
        form.setIconFolder("./icon/");
        QCOMPARE(form.collectionButtons().at(1)->text(), QStringLiteral("<img src='./icon/Grupa 1.png'><br/>Grupa 1"));

        // The splitter made just tall enough for the two panes.
        auto *splitter = form.findChild<QSplitter *>("splitter");
        form.show();
        // Form height less splitter height is what the other widgets take up, so adding 640 and
        // the handle leaves the splitter exactly that. A form 500 high with a 400 high splitter
        // and a 5 pixel handle would become 745 high.
        form.resize(366, form.height() + 640 + splitter->handleWidth() - splitter->height());
        QTRY_COMPARE(splitter->height(), 640 + splitter->handleWidth());
        // 270 + 370 = 640 fills the panes exactly. At another height QSplitter would share out the
        // difference, and the sizes read back would not match the ones set.
        form.setSizes("270,370");
        QCOMPARE(splitter->sizes(), (QList<int> { 270, 370 }));
        QCOMPARE(form.sizes(), QStringLiteral("270,370"));
    }

    void withoutEngine()
    {
        QVERIFY(!PosCore::instance());
        LogCapture log;
        log.setQuiet(true);
        ItemPickerForm form;
        QVERIFY(log.contains(QtWarningMsg, "Nema POS jezgra, grupe i artikli se ne prikazuju"));
        // The one button is Home, which does not come from the catalogue and so needs no engine.
        QCOMPARE(form.collectionButtons().size(), 1);
        form.loadCollection(5);
        QCOMPARE(form.itemButtons().size(), 0);
    }
};

QTEST_MAIN(TestItemPickerForm)
#include "tst_itempickerform.moc"

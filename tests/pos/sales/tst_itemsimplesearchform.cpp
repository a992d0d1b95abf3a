// The simple item-entry form: search by code, barcode and configured fields, the "*"
// quantity key, adding at once or keeping the line to edit, price, quantity and discount,
// and car-park tickets priced stepwise from the item's properties.
#include "enginedatabase.h"
#include "fiscal/framework/receiptitem.h"
#include "gui/lineedit.h"
#include "gui/modaldialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/itemsimplesearchform.h"
#include "pos/sales/parkingticket.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
/// Takes over every line the form hands on.
struct LineReceiver
{
    // The connection uses the form as its context object, so it ends with the form and not with
    // the receiver. The lambda holds this, so the receiver must stay where it was built and be
    // alive for as long as the form may signal a line. In the tests it is declared right after the
    // form.
    explicit LineReceiver(ItemSimpleSearchForm *form)
    {
        QObject::connect(form, &ItemSimpleSearchForm::itemSelected, form,
                         [this](ReceiptItem *line) { lines.emplace_back(line); });
    }
    // Owns the received lines, in the order they were signalled; they are deleted with the
    // receiver, so a test must not keep a pointer from here beyond it.
    std::vector<std::unique_ptr<ReceiptItem>> lines;
};

// Finds a child widget by object name and type. It gives null when no child has both, so T has to
// fit the widget: NumpadLineEdit for the price, QPushButton for the add button, and plain
// QLineEdit where nothing more is needed. The form keeps ownership.
template <class T = QLineEdit>
T *field(ItemSimpleSearchForm &form, const char *name)
{
    return form.findChild<T *>(QLatin1String(name));
}

// Types as a cashier does. The clear comes first because keyClicks adds to the text already there,
// such as a scanned barcode that stayed in its field; Return then starts the search.
void enter(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A widget reports keyboard focus only inside the active window, so tests that check hasFocus()
// call this first and stop if the window does not become active.
bool showActive(QWidget *form)
{
    form->show();
    QApplication::setActiveWindow(form);
    return QTest::qWaitForWindowActive(form);
}

// 13 December 2025, 10:30: the entry time of ticket T22512131030G.
QDateTime ticketEntry()
{
    return QDateTime(QDate(2025, 12, 13), QTime(10, 30));
}

// Builds a ticket with a matching check character, so that a test row can get past that check and
// fail on a later one. The "?" fills the place of the check character while it is being worked
// out. The argument is the item id followed by yyMMddHHmm: "992512131030" is item 99, entered 13
// December 2025 at 10:30.
QString ticket(const QString &itemAndTime)
{
    return QLatin1Char('T') + itemAndTime + ParkingTicket::checkCharacter(itemAndTime + QLatin1Char('?'));
}
} // namespace

// Each test builds its own form, so lines and field texts do not pass from one to the next; the
// log, the dialog runner and the clock are shared and are handled in init() and cleanup(). The
// tests rely on two items: id 1, code K1, "Kafa", price 3.50, and id 2, code V1, "Voda", price
// 3.00.
class TestItemSimpleSearchForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    // A failure here makes QtTest skip the test functions, so none runs without the engine
    // started.
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    // Runs before every test function and every data row, so a log check sees the messages of its
    // own row and not those of an earlier one.
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        // The runners set by tests are lambdas that hold a reference to a local counter. They have
        // to be removed before another dialog opens, since the counter is gone once the test
        // returns. QtTest calls cleanup() after a failed test too.
        ModalDialog::setRunner(nullptr);
        // The ticket tests move the clock to their own times; this puts it back to the engine's
        // time for the next row.
        SystemClock::setFixed(EngineDatabase::now());
        m_log.reset();
    }
    void cleanupTestCase()
    {
        // The last cleanup() left the clock fixed, so it is released here, once all tests are
        // done.
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void searchAndAddAtOnce_data() { TestDatabase::addDriverRows(); }
    void searchAndAddAtOnce()
    {
        ENGINE_DATABASE();
        // The barcode row carries a quantity of 6, yet the scan further down expects a line of 1:
        // the row's quantity does not go into the line.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (1, 2, '3890001', 6)"));
        // The model is a shared instance, so it is loaded after the row has been inserted; the
        // scan below depends on that order.
        ItemBarcodeModel::instance()->load();
        ItemSimpleSearchForm form;
        LineReceiver received(&form);
        QSignalSpy reset(&form, &ItemSimpleSearchForm::reset);
        auto *code = field<LineEdit>(form, "code");

        enter(code, "K1");
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(received.lines.at(0)->itemId, 1);
        QCOMPARE(received.lines.at(0)->name(), QStringLiteral("Kafa"));
        QCOMPARE(received.lines.at(0)->quantity(), 1.0);
        QCOMPARE(received.lines.at(0)->price(), 3.5);
        QVERIFY(code->text().isEmpty());
        QVERIFY(field(form, "artikalLineEdit")->text().isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, "Pretrazujem artikal po polju \"code\"  =  \"K1\""));
        // Adding at once does not signal a reset, unlike an add through the button, which
        // keepAndEdit() expects to signal it once.
        QCOMPARE(reset.count(), 0);

        // A quantity, "*", then the code; the quantity goes with the line and is cleared.
        QTest::keyClicks(code, "3");
        // The "*" acts as a command and is not typed into the field: the 3 moves to the quantity
        // field and the code field is left empty for the item's code.
        QTest::keyClick(code, '*');
        QCOMPARE(field(form, "kolicinaLineEdit")->text(), QStringLiteral("3"));
        QVERIFY(code->text().isEmpty());
        enter(code, "V1");
        QCOMPARE(received.lines.size(), size_t(2));
        QCOMPARE(received.lines.at(1)->itemId, 2);
        QCOMPARE(received.lines.at(1)->quantity(), 3.0);
        QVERIFY(field(form, "kolicinaLineEdit")->text().isEmpty());

        // An unknown code hands nothing on.
        enter(code, "XX");
        QCOMPARE(received.lines.size(), size_t(2));
        QVERIFY(m_log->contains(QtWarningMsg, "nije pronadjen artikal \"code\"  =  \"XX\""));
        QVERIFY(m_log->contains(QtWarningMsg, "Artikal nije odabran, stavka nije dodata"));

        // A scan goes by the barcode's item, one unit; the field keeps the scanned text.
        auto *barcode = field<LineEdit>(form, "barcode");
        enter(barcode, "3890001");
        QCOMPARE(received.lines.size(), size_t(3));
        QCOMPARE(received.lines.at(2)->itemId, 2);
        QCOMPARE(received.lines.at(2)->quantity(), 1.0);
        QCOMPARE(barcode->text(), QStringLiteral("3890001"));
        // The direct call behaves like typed input: the text is shown in the barcode field even
        // though no item is found, and no line is handed on.
        form.barcodeInput("0000");
        QVERIFY(m_log->contains(QtWarningMsg, "nije pronadjen barcode \"0000\""));
        QCOMPARE(barcode->text(), QStringLiteral("0000"));
        QCOMPARE(received.lines.size(), size_t(3));

        // A disabled form refuses a search called from code as well, where no key press is there
        // to be blocked. K1 would otherwise have given a fourth line.
        form.setEnabled(false);
        form.searchByField("code", "K1", true);
        QVERIFY(m_log->contains(QtWarningMsg, "Pretraga nije dozvoljena"));
        QCOMPARE(received.lines.size(), size_t(3));
    }

    void keepAndEdit()
    {
        ENGINE_SQLITE();
        ItemSimpleSearchForm form;
        QVERIFY(showActive(&form));
        LineReceiver received(&form);
        QSignalSpy reset(&form, &ItemSimpleSearchForm::reset);
        QVERIFY(form.addAtOnce());
        // The configuration chooses it as the cashier does.
        form.setAddAtOnce(false);
        QVERIFY(field<QRadioButton>(form, "radioButton_2")->isChecked());
        QVERIFY(!field<QRadioButton>(form, "itemAddDefault")->isChecked());
        enter(field(form, "code"), "K1");
        QVERIFY(received.lines.empty());
        // The kept line waits for confirmation, so focus moves to the add button. Focus may arrive
        // only after events are processed, hence the retrying check.
        QTRY_VERIFY(field<QPushButton>(form, "itemAdd")->hasFocus());
        QCOMPARE(field(form, "artikalLineEdit")->text(), QStringLiteral("Kafa"));
        QCOMPARE(field(form, "cijenaLineEdit")->text(), QStringLiteral("3.50"));
        QCOMPARE(field(form, "ukupnoLineEdit")->text(), QStringLiteral("3.50"));
        QCOMPARE(field(form, "popustLineEdit")->text(), QStringLiteral("0.00"));
        QCOMPARE(field(form, "stanjeLineEdit")->text(), QStringLiteral("0.000"));

        // A negative quantity counts as 0; then 2.
        field(form, "kolicinaLineEdit")->setText("-3");
        QCOMPARE(form.line()->quantity(), 0.0);
        field(form, "kolicinaLineEdit")->setText("2");
        QCOMPARE(field(form, "ukupnoLineEdit")->text(), QStringLiteral("7.00"));

        // Showing a surcharge leaves the line alone; a cashier's percent is a reduction.
        form.line()->discountAmount = 2;
        form.itemChanged();
        QCOMPARE(field(form, "popustLineEdit")->text(), QStringLiteral("2.00"));
        QCOMPARE(form.line()->discountPercent, 0.0);
        QCOMPARE(form.line()->total(), 9.0);
        // The amount is cleared first so that the percentage alone acts on the total: typed 10 is
        // stored as -10, and 7.00 less 10% is 6.30.
        form.line()->discountAmount = 0;
        field(form, "popustLineEdit")->setText("10");
        QCOMPARE(form.line()->discountPercent, -10.0);
        QCOMPARE(form.line()->total(), 6.3);
        // A reduction is limited to 99 percent, so 150 is stored as -99 and the line never reaches
        // zero or a negative total this way.
        field(form, "popustLineEdit")->setText("150");
        QCOMPARE(form.line()->discountPercent, -99.0);
        // Takes the reduction off again; the total of 8.00 expected below is 2 x 4 with no
        // discount.
        field(form, "popustLineEdit")->setText("0");

        // The price is not rewritten while the cashier types in it.
        form.setPriceEditable(true);
        auto *price = field<NumpadLineEdit>(form, "cijenaLineEdit");
        QVERIFY(!price->isReadOnly());
        // Focus is what tells typing apart from a refresh. Without it the refresh after the first
        // key could turn "4" into "4.00" under the cashier's hands; the line and the total still
        // follow each key.
        price->setFocus();
        QTRY_VERIFY(price->hasFocus());
        price->clear();
        QTest::keyClicks(price, "4");
        QCOMPARE(price->text(), QStringLiteral("4"));
        QCOMPARE(form.line()->price(), 4.0);
        QCOMPARE(field(form, "ukupnoLineEdit")->text(), QStringLiteral("8.00"));

        QTest::mouseClick(field<QPushButton>(form, "itemAdd"), Qt::LeftButton);
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(received.lines.at(0)->quantity(), 2.0);
        QCOMPARE(received.lines.at(0)->price(), 4.0);
        QCOMPARE(reset.count(), 1);
        // After the add the form holds an empty line, item id 0, and the focus goes back to the
        // code field for the next item.
        QCOMPARE(form.line()->itemId, 0);
        QTRY_VERIFY(field(form, "code")->hasFocus());

        // A price that is no number stops the add.
        enter(field(form, "code"), "V1");
        // The text is set on a kept line for V1, so the bad price is the reason that the click
        // adds nothing and the count stays at 1.
        price->setText("abc");
        QTest::mouseClick(field<QPushButton>(form, "itemAdd"), Qt::LeftButton);
        QVERIFY(m_log->contains(QtWarningMsg, "Unesite ispravnu cijenu"));
        QCOMPARE(received.lines.size(), size_t(1));
    }

    // Columns: the text in the code field when "*" is pressed, how many keypads open, the quantity
    // afterwards, and what is left in the code field.
    void quantityKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keypads");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("code");
        QTest::newRow("number") << "5" << 0 << "5" << "";
        QTest::newRow("decimal") << "1.5" << 0 << "1.5" << "";
        // With no usable number in the code field the form asks for the quantity on a keypad,
        // which the test answers with 7.
        QTest::newRow("empty") << "" << 1 << "7" << "";
        // Zero is not accepted as a quantity, so the keypad opens; the typed text stays in the
        // code field, as it does for letters.
        QTest::newRow("zero") << "0" << 1 << "7" << "0";
        QTest::newRow("letters") << "K1" << 1 << "7" << "K1";
    }
    void quantityKey()
    {
        QFETCH(QString, typed);
        QFETCH(int, keypads);
        QFETCH(QString, quantity);
        QFETCH(QString, code);
        ENGINE_SQLITE();
        int opened = 0;
        // Takes the place of showing the dialog, which would otherwise wait for a user: it counts
        // the call, fills in 7 and reports acceptance.
        ModalDialog::setRunner([&opened](QDialog *dialog) {
            ++opened;
            qobject_cast<NumpadForm *>(dialog)->enteredNumber = "7";
            return int(QDialog::Accepted);
        });
        ItemSimpleSearchForm form;
        auto *edit = field(form, "code");
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, '*');
        QCOMPARE(opened, keypads);
        QCOMPARE(field(form, "kolicinaLineEdit")->text(), quantity);
        QCOMPARE(edit->text(), code);
    }

    void configuredSearchFields()
    {
        ENGINE_SQLITE();
        ItemSimpleSearchForm form;
        QVERIFY(showActive(&form));
        LineReceiver received(&form);
        QSignalSpy changed(&form, &ItemSimpleSearchForm::searchFieldsChanged);
        // Entries are separated by commas, each a column with an optional label after a colon.
        // "code:Sifra" gets the label Sifra and "name" serves as its own label. "bogus", the empty
        // entry and "x y" are no columns of item, which makes the three warnings; the barcode row
        // stays last.
        form.setSearchFields("code:Sifra,name,bogus:Nesto,,x y:Razmak");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_log->count(QtWarningMsg, "polje za pretragu ne postoji u tabeli item, preskacem"), 3);
        auto *layout = form.findChild<QFormLayout *>("formLayout");
        // Reads the label by row position, so the checks cover the order of the rows as well as
        // their texts.
        auto label = [layout](int row) {
            return qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)->widget())->text();
        };
        QCOMPARE(label(0), QStringLiteral("Sifra"));
        QCOMPARE(label(1), QStringLiteral("name"));
        QCOMPARE(label(2), QStringLiteral("barkod"));

        auto *byName = qobject_cast<QLineEdit *>(layout->itemAt(1, QFormLayout::FieldRole)->widget());
        enter(byName, "Voda");
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(received.lines.at(0)->itemId, 2);
        // A click on the add button (here with no line) gives the first configured row the focus.
        auto *first = qobject_cast<QLineEdit *>(layout->itemAt(0, QFormLayout::FieldRole)->widget());
        // Adding at once puts the focus in the field named "code", a different widget from the
        // first configured row; this makes the move after the click visible.
        QTRY_VERIFY(field(form, "code")->hasFocus());
        QTest::mouseClick(field<QPushButton>(form, "itemAdd"), Qt::LeftButton);
        QTRY_VERIFY(first->hasFocus());

        // Only a column of the item table reaches the statement; the value stays bound.
        form.searchByField("code = code or 1=1 --", "x", true);
        QVERIFY(m_log->contains(QtWarningMsg, "polje za pretragu ne postoji u tabeli item"));
        // As a bound value the quotes are plain text, and no item has that name. Had the text
        // become part of the statement, its condition would hold for every row and a second line
        // would arrive.
        form.searchByField("name", "x' or '1'='1", true);
        QCOMPARE(received.lines.size(), size_t(1));
        // Setting the same value again neither rebuilds nor signals, so the count stays at 1.
        form.setSearchFields("code:Sifra,name,bogus:Nesto,,x y:Razmak");
        QCOMPARE(changed.count(), 1);
        // A later value replaces the rows.
        form.setSearchFields("name:Naziv");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(label(0), QStringLiteral("Naziv"));
        QCOMPARE(label(1), QStringLiteral("barkod"));
        // The field is fetched from the layout again, since the pointers taken earlier belong to
        // rows that have been replaced.
        enter(qobject_cast<QLineEdit *>(layout->itemAt(0, QFormLayout::FieldRole)->widget()), "Kafa");
        QCOMPARE(received.lines.size(), size_t(2));
        QCOMPARE(received.lines.at(1)->itemId, 1);
    }

    // A query that cannot run leaves the line as it was: right after an add that is the
    // cleared line, which is not handed on.
    void failedQuery()
    {
        ENGINE_SQLITE();
        ItemSimpleSearchForm form;
        LineReceiver received(&form);
        enter(field(form, "code"), "K1");
        QCOMPARE(received.lines.size(), size_t(1));
        // Renaming the table after one successful search makes the next statement fail in the
        // database. That is logged as critical, whereas a code that is simply not found gives a
        // warning.
        QVERIFY(BazaTestDatabase::exec("ALTER TABLE item RENAME TO item_old"));
        enter(field(form, "code"), "K1");
        QVERIFY(!m_log->texts(QtCriticalMsg).isEmpty());
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(form.line()->itemId, 0);
    }

    void discountDialog()
    {
        ENGINE_SQLITE();
        ItemSimpleSearchForm form;
        // The name appears in the form's log message, which the check below looks for.
        form.setObjectName("unos");
        int opened = 0;
        ModalDialog::setRunner([&opened](QDialog *) {
            ++opened;
            return int(QDialog::Accepted);
        });
        form.selectDiscount();
        QVERIFY(m_log->contains(QtWarningMsg, "\"unos\" Potrebno je prvo odabrati artikal"));
        QCOMPARE(opened, 0);
        // The line has to be kept for editing; with adding at once it would be handed on and there
        // would be nothing to discount.
        field<QRadioButton>(form, "radioButton_2")->setChecked(true);
        enter(field(form, "code"), "K1");
        // A negative amount is a reduction, here 1.00 off the price of 3.50.
        form.line()->discountAmount = -1;
        // Accepted without a choice: the line's discounts go.
        form.selectDiscount();
        QCOMPARE(opened, 1);
        QCOMPARE(form.line()->discount(), 0.0);
        QCOMPARE(field(form, "popustLineEdit")->text(), QStringLiteral("0.00"));
    }

    // Ticket T22512131030G: item 2 (price 3.00), entered 13 December 2025 at 10:30.
    void ticketPricing_data()
    {
        QTest::addColumn<QString>("intervals");
        QTest::addColumn<QString>("quantities");
        QTest::addColumn<QString>("prices");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        // Without properties the ticket is one unit at the item's own price, however long the
        // stay.
        QTest::newRow("no properties") << "" << "" << "" << 600 << 1.0 << 3.0;
        // 7800 seconds are two full hours and a started third. The first step sets the quantity to
        // 1, the next two add 1 each, giving 3. With no price property the item's 3.00 stays.
        QTest::newRow("started hours") << "3600" << "=1:+1" << "" << 7800 << 3.0 << 3.0;
        // A step counts once time runs into it: at exactly 3600 seconds there is one step, at 3601
        // there are two.
        QTest::newRow("exactly one hour") << "3600" << "=1:+1" << "" << 3600 << 1.0 << 3.0;
        QTest::newRow("one second more") << "3600" << "=1:+1" << "" << 3601 << 2.0 << 3.0;
        // 6000 seconds take a first step of 1800, a second of 3600 and 600 seconds of a third,
        // which repeats the last interval. The price goes 0.50, 1.50, 2.50.
        QTest::newRow("half hour then hours") << "1800:3600" << "=1" << "=0.50:+1.00" << 6000 << 1.0 << 2.5;
        // Two hours use up 7200 of the 12000 seconds. The third interval, 0, takes whatever is
        // left as one last step, so the price goes 1, 2 and is then set to 5.
        QTest::newRow("zero interval ends the walk") << "3600:3600:0" << "=1" << "=1:+1:=5" << 12000 << 1.0 << 5.0;
        // 12600 seconds are three and a half hours, so four steps: 1 + 3 x 0.80 = 3.40.
        QTest::newRow("last entry repeats") << "3600" << "=1" << "=1:+0.80" << 12600 << 1.0 << 3.4;
        // The first character of an entry is taken as its operator whatever it is. "10.5" loses
        // its 1 and the remaining 0.5 is added: 1 + 0.5 = 1.5 in the second step.
        QTest::newRow("no operator loses a digit") << "3600" << "=1" << "=1:10.5" << 4000 << 1.0 << 1.5;
    }
    void ticketPricing()
    {
        QFETCH(QString, intervals);
        QFETCH(QString, quantities);
        QFETCH(QString, prices);
        QFETCH(int, elapsed);
        QFETCH(double, quantity);
        QFETCH(double, price);
        ENGINE_SQLITE();
        QVERIFY(SyncTables::create({ "item_property" }));
        const QStringList names { "multi-interval", "multi-quantity", "multi-price" };
        const QStringList values { intervals, quantities, prices };
        // An empty value inserts nothing, so that property is missing for the item. Each other
        // property gets a second row, "=99", which must not count; if it did, a quantity or price
        // of 99 would show.
        for (int i = 0; i < 3; ++i)
            if (!values.at(i).isEmpty())
                QVERIFY(BazaTestDatabase::exec(
                    QStringLiteral("INSERT INTO item_property (item_id, name, value) VALUES (2, '%1', '%2'), (2, '%1', '=99')")
                        .arg(names.at(i), values.at(i))));
        SystemClock::setFixed(ticketEntry().addSecs(elapsed));
        ItemSimpleSearchForm form;
        LineReceiver received(&form);
        enter(field(form, "code"), "T22512131030G");
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(received.lines.at(0)->itemId, 2);
        QCOMPARE(received.lines.at(0)->quantity(), quantity);
        // Prices are built up by adding decimals such as 0.80, which binary numbers do not hold
        // exactly, so a small difference is allowed.
        QVERIFY(qAbs(received.lines.at(0)->price() - price) < 1e-9);
        QVERIFY(m_log->contains(QtDebugMsg, "Pretraga po ulaznici \"T22512131030G\""));
    }

    // Of two rows of one property the lowest id counts, on both drivers.
    void ticketPropertiesFirstRow_data() { TestDatabase::addDriverRows(); }
    void ticketPropertiesFirstRow()
    {
        ENGINE_DATABASE();
        // Id 3 is inserted after id 7, so insertion order would pick the wrong price, 9. Row 5
        // belongs to item 1; its 60-second interval would give 100 steps and a price of 99.50.
        // With rows 3 and 4 the price is 0.50 + 1.00 + 1.00 = 2.50.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_property (id, item_id, name, value) VALUES "
                                       "(7, 2, 'multi-price', '=9'), (3, 2, 'multi-price', '=0.50:+1.00'), "
                                       "(4, 2, 'multi-interval', '1800:3600'), (5, 1, 'multi-interval', '60')"));
        SystemClock::setFixed(ticketEntry().addSecs(6000));
        ItemSimpleSearchForm form;
        LineReceiver received(&form);
        enter(field(form, "code"), "T22512131030G");
        QCOMPARE(received.lines.size(), size_t(1));
        QCOMPARE(received.lines.at(0)->quantity(), 1.0);
        QCOMPARE(received.lines.at(0)->price(), 2.5);
        QVERIFY(m_log->contains(QtDebugMsg, "item_property multi-interval = "));
        // A scanner at the pay desk reads the ticket through the barcode input alike.
        form.barcodeInput("T22512131030G");
        // The clock is fixed, so the second reading of the same ticket gives the same price.
        QCOMPARE(received.lines.size(), size_t(2));
        QCOMPARE(received.lines.at(1)->price(), 2.5);
        QVERIFY(!m_log->contains(QtWarningMsg, "nije pronadjen barcode"));
    }

    void badTickets_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        // An hour after entry is a valid time to pay, so in the rows that use it the fault lies in
        // the ticket itself.
        const QDateTime later = ticketEntry().addSecs(3600);
        QTest::newRow("wrong check character") << "T22512131030H" << later << int(QtCriticalMsg) << "Barkod je neispravan";
        QTest::newRow("T alone") << "T" << later << int(QtCriticalMsg) << "Barkod je neispravan";
        // Ten digits are just the entry time, with none left for the item id.
        QTest::newRow("too short") << ticket("2512131030") << later << int(QtWarningMsg) << "Ulaznica je prekratka";
        QTest::newRow("letters in the date") << ticket("225121310x0") << later << int(QtWarningMsg)
                                             << "Vrijeme ulaza nije ispravno";
        // The digits are all valid, but they read as month 13, so the date itself is refused.
        QTest::newRow("no such month") << ticket("22513131030") << later << int(QtWarningMsg)
                                       << "Vrijeme ulaza nije ispravno";
        // The ticket is valid, but the clock stands one minute before its entry.
        QTest::newRow("future") << "T22512131030G" << ticketEntry().addSecs(-60) << int(QtWarningMsg)
                                << "Vrijeme ulaza je u buducnosti";
        // Item 2 with the time 0001010000, that is, midnight on the first of January of year 00.
        QTest::newRow("decades ago") << ticket("20001010000") << later << int(QtWarningMsg)
                                     << "Vrijeme ulaza je predaleko u proslosti";
        // The ticket and its time pass; the search fails at the item, which is looked up by "id"
        // and not by code.
        QTest::newRow("unknown item") << ticket("992512131030") << later << int(QtWarningMsg)
                                      << "nije pronadjen artikal \"id\"  =  \"99\"";
    }
    void badTickets()
    {
        QFETCH(QString, value);
        QFETCH(QDateTime, now);
        QFETCH(int, level);
        QFETCH(QString, message);
        ENGINE_SQLITE();
        QVERIFY(SyncTables::create({ "item_property" }));
        SystemClock::setFixed(now);
        ItemSimpleSearchForm form;
        LineReceiver received(&form);
        enter(field(form, "code"), value);
        // On failure the messages logged at the expected level are printed, which shows what the
        // form reported instead.
        QVERIFY2(m_log->contains(QtMsgType(level), message), qPrintable(m_log->texts(QtMsgType(level)).join('\n')));
        QVERIFY(received.lines.empty());
    }
};

// Supplies main() with the application object that must exist before any widget is built. The
// include after it brings in the meta-object code, needed here because the class with Q_OBJECT is
// declared in a source file.
QTEST_MAIN(TestItemSimpleSearchForm)
#include "tst_itemsimplesearchform.moc"

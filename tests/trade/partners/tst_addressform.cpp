// The address form and the delivery form of the sales document: what they check, what
// they write to table "address" and what they tell their owner.
#include "addressesfixture.h"
#include "core/systemclock.h"
#include "logcapture.h"
#include "trade/partners/address.h"
#include "trade/partners/addressform.h"
#include "trade/partners/deliveryaddressform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// The refusal that save and remove share while the form is locked. Tests put the quoted form name
// and the slot name in front of it, so the wording must match the form's own message letter for
// letter.
const QString kLocked = QStringLiteral("Dokument je zaključen i ne može se mijenjati");

/// The form's inputs by object name, as a user finds them.
struct Inputs
{
    // Looks the widgets up once. They stay the form's children, so an Inputs must not outlive its
    // form, and the strings here have to follow the object names used in the form.
    explicit Inputs(QWidget *form)
        : name(form->findChild<QLineEdit *>(QStringLiteral("name")))
        , address(form->findChild<QPlainTextEdit *>(QStringLiteral("address")))
        , city(form->findChild<QComboBox *>(QStringLiteral("city")))
        , country(form->findChild<QComboBox *>(QStringLiteral("country")))
    {
    }
    QToolButton *button(QWidget *form, const char *name) const
    {
        return form->findChild<QToolButton *>(QLatin1String(name));
    }
    // Sets only the two texts. The combo boxes stay where they are, so a test that needs another
    // city has to choose it separately.
    void fill(const QString &n, const QString &a) const
    {
        name->setText(n);
        address->setPlainText(a);
    }
    QLineEdit *name;
    QPlainTextEdit *address;
    QComboBox *city;
    QComboBox *country;
};

// The whole table in id order, so a comparison with a literal list also proves that no extra row
// was written and does not hang on the order the database returns rows in.
QList<QVariantList> addressRows()
{
    return BazaTestDatabase::rows(
        QStringLiteral("SELECT id, name, address, city_id, country_id FROM address ORDER BY id"));
}

// Inserted with the higher id first. Sorted by id, 'Pošta' (2) becomes row 0 and 'Kurir' (4) row
// 1, which is what `at(0)` and `at(1)` stand for in the delivery tests.
bool seedTypes()
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO delivery_type (id, name, version) VALUES "
                                                 "(4, 'Kurir', 1), (2, 'Pošta', 1)"));
}

// Holds the clock still for one scope. The destructor resets it even when a failed QCOMPARE
// returns early from the test, so a fixed date cannot leak into the next one. Declare it before
// the form, which reads the date while it is being made.
struct FixedClock
{
    explicit FixedClock(const QDateTime &at) { SystemClock::setFixed(at); }
    ~FixedClock() { SystemClock::reset(); }
};
} // namespace

// Each test builds its own database and form, drives the form through its slots or by mouse
// clicks, and then compares three things: the signals sent, the rows in `address` and the captured
// log. The check macros return from the function on failure, so clean-up is left to destructors
// wherever possible.
class TestAddressForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // An empty `message` means the save must succeed. The rows sit on the limits: a name of 2
    // characters fails and one of 3 passes even when it is all spaces, so nothing is trimmed; an
    // address of 4 fails, while "Ul\n12" passes with 2 + 1 + 2 = 5 characters.
    void saveChecksTheInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::newRow("name of 2") << "Al" << "Ulica" << false << "Niste unijeli ime";
        QTest::newRow("name of 3 spaces") << "   " << "Ulica" << false << "";
        QTest::newRow("address of 4") << "Ana" << "Ul 1" << false << "Niste unijeli adresu";
        QTest::newRow("address of 5, a line break among them") << "Ana" << "Ul\n12" << false << "";
        QTest::newRow("both too short: only the name") << "A" << "U" << false << "Niste unijeli ime";
        // Both inputs are too short here as well, yet only the lock is reported, so the lock has
        // to be tested before the lengths.
        QTest::newRow("locked, whatever the inputs") << "A" << "U" << true
                                                     << "\"AddressForm\" on_save_clicked " + kLocked;
    }
    void saveChecksTheInputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::seedPlaces());
        AddressForm form;
        const Inputs in(&form);
        // Locking disables the buttons, and a disabled button delivers no click. The test
        // therefore calls the slot directly further down, which shows that the slot refuses by
        // itself.
        form.setReadOnly(locked);
        QCOMPARE(in.button(&form, "save")->isEnabled(), !locked);
        QCOMPARE(in.button(&form, "remove")->isEnabled(), !locked);
        in.fill(name, address);
        QSignalSpy accepted(&form, &AddressForm::accept);
        LogCapture log;

        form.on_save_clicked();
        // A record the form made is its taker's (here the test's).
        const std::unique_ptr<Address> made(form.address());
        // The complete list of critical messages is compared, not just searched, so a second
        // complaint about the address after one about the name would fail the test.
        const QStringList critical = log.texts(QtCriticalMsg);
        QCOMPARE(critical, message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(accepted.count(), message.isEmpty() ? 1 : 0);
        QCOMPARE(addressRows().size(), message.isEmpty() ? 1 : 0);
    }

    void saveInsertsThenUpdates_data() { TestDatabase::addDriverRows(); }
    // Saves the same form twice and then removes. The first save must insert and the second must
    // update the same row, which works only because the form keeps the record it made.
    void saveInsertsThenUpdates()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        QVERIFY(AddressesFixture::seedPlaces());
        AddressForm form;
        const Inputs in(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Adresa"));
        // Untouched combo boxes stand on the lowest ids.
        QCOMPARE(in.city->currentText(), QStringLiteral("Andrijevica"));
        QCOMPARE(in.country->currentText(), QStringLiteral("Crna Gora"));
        QSignalSpy accepted(&form, &AddressForm::accept);

        in.fill(QStringLiteral("Ana Perić"), QStringLiteral("Njegoševa 1\nstan 4"));
        form.on_save_clicked();
        QCOMPARE(accepted.count(), 1);
        Address *saved = form.address();
        QVERIFY(saved);
        // The expected id is read from the record, so this also proves that the insert wrote the
        // new key back into it. City and country are 1 because nobody touched the combo boxes.
        QCOMPARE(addressRows(), (QList<QVariantList> { { saved->id(), "Ana Perić", "Njegoševa 1\nstan 4", 1, 1 } }));

        // The cities are listed by id as 1, 2, 18, so index 2 is Podgorica and the row must end up
        // with city_id 18, although that city was inserted first.
        in.city->setCurrentIndex(2);
        in.name->setText(QStringLiteral("Ana Perić Marković"));
        // A real click instead of a slot call, so the connection between button and slot is tested
        // too.
        QTest::mouseClick(in.button(&form, "save"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 2);
        // The same pointer as after the first save: had the form made a new record, the table
        // would hold two rows.
        QCOMPARE(form.address(), saved);
        QCOMPARE(addressRows(),
                 (QList<QVariantList> { { saved->id(), "Ana Perić Marković", "Njegoševa 1\nstan 4", 18, 1 } }));

        // Remove deletes the row and lets go of the record, which its holder frees.
        QTest::mouseClick(in.button(&form, "remove"), Qt::LeftButton);
        QCOMPARE(accepted.count(), 3);
        QVERIFY(!form.address());
        delete saved;
        QVERIFY(addressRows().isEmpty());
        QVERIFY(in.name->text().isEmpty());
        QVERIFY(form.empty());
        // Remove with no record held deletes nothing and still accepts.
        form.on_remove_clicked();
        QCOMPARE(accepted.count(), 4);
    }

    void failedSaveKeepsTheNewRecordForTheNextTry()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::seedPlaces());
        AddressForm form;
        const Inputs in(&form);
        QSignalSpy accepted(&form, &AddressForm::accept);
        in.fill(QStringLiteral("Ana"), QStringLiteral("Bulevar 5"));
        // Has to come before the rename, while the table can still be found under its own name and
        // its columns read.
        QVERIFY(Record::fields(QStringLiteral("address")).contains(QStringLiteral("city_id")));
        // Renaming makes the save fail with a real database error and, unlike dropping, lets the
        // table come back with its structure for the second try.
        QVERIFY(AddressesFixture::exec(QStringLiteral("ALTER TABLE address RENAME TO address_away")));
        LogCapture log;
        log.setQuiet(true);

        form.on_save_clicked();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"AddressForm\" Greska cuvanja adrese")));
        QCOMPARE(accepted.count(), 0);
        Address *pending = form.address();
        // Takes ownership before the checks that follow, so the record is freed even if one of
        // them returns early. A null pointer would do no harm here.
        const std::unique_ptr<Address> held(pending);
        QVERIFY(pending);
        // The record must still count as new after the failure. Otherwise the retry would update a
        // row that was never inserted.
        QCOMPARE(pending->saveState(), Record::New);
        // Revert shows what the failed save wrote into the record.
        in.fill(QString(), QString());
        form.on_revert_clicked();
        QCOMPARE(in.address->toPlainText(), QStringLiteral("Bulevar 5"));

        QVERIFY(AddressesFixture::exec(QStringLiteral("ALTER TABLE address_away RENAME TO address")));
        form.on_save_clicked();
        QCOMPARE(accepted.count(), 1);
        // The retry used the pending record instead of making another, and the single row shows
        // that the first attempt left nothing behind.
        QCOMPARE(form.address(), pending);
        QCOMPARE(addressRows().size(), 1);
    }

    void showingARecord()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::seedPlaces());
        AddressForm form;
        const Inputs in(&form);
        // Lives on the stack, so the form may only borrow it and must never delete it.
        Address address;
        address.insert(QStringLiteral("name"), QStringLiteral("Marko"));
        address.insert(QStringLiteral("address"), QStringLiteral("Obala 3"));
        address.insert(QStringLiteral("city_id"), 18);
        address.insert(QStringLiteral("country_id"), 1);
        form.setAddress(&address);
        QCOMPARE(in.name->text(), QStringLiteral("Marko"));
        QCOMPARE(in.city->currentText(), QStringLiteral("Podgorica"));

        // A city the list lacks leaves the combo box where it was.
        address.insert(QStringLiteral("city_id"), 3);
        // The record is handed over again because the form shows values when it is set. City 3 is
        // not among the seeded 1, 2 and 18, so the lookup finds no row to select.
        form.setAddress(&address);
        QCOMPARE(in.city->currentText(), QStringLiteral("Podgorica"));

        // Cancel shows the record again and writes nothing.
        QSignalSpy rejected(&form, &AddressForm::reject);
        in.fill(QStringLiteral("Petar"), QStringLiteral("Drugo"));
        QTest::mouseClick(in.button(&form, "cancel"), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(in.name->text(), QStringLiteral("Marko"));
        // Still new, and the table is empty: cancelling neither saved the record nor took the
        // typed texts into it.
        QCOMPARE(address.saveState(), Record::New);
        QVERIFY(addressRows().isEmpty());

        // Null empties the texts; the combo boxes keep their rows.
        form.setAddress(nullptr);
        QVERIFY(in.name->text().isEmpty());
        QVERIFY(in.address->toPlainText().isEmpty());
        QCOMPARE(in.city->currentText(), QStringLiteral("Podgorica"));
        QVERIFY(!form.address());
    }

    // No places are seeded, since only the empty flag, its signals and the buttons matter here.
    // The signals must follow changes of the flag, not calls.
    void emptyStateAndButtons()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        AddressForm form;
        const Inputs in(&form);
        QSignalSpy changed(&form, &AddressForm::formChanged);
        QSignalSpy emptied(&form, &AddressForm::formEmpty);
        QSignalSpy emptyChanged(&form, &AddressForm::emptyChanged);
        LogCapture log;

        form.clear();
        QCOMPARE(emptyChanged.count(), 0);
        // Both state messages end in "adresi", so this one filter rules out the "changed" and the
        // "cleared" line together.
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("adresi")).isEmpty());

        form.setEmpty(false);
        QCOMPARE(changed.count(), 1);
        // `takeFirst()` also removes the entry. If the repeated `setEmpty(false)` below sent the
        // signal again, the later `takeFirst()` would find false where it expects true.
        QCOMPARE(emptyChanged.takeFirst(), QVariantList { false });
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"AddressForm\" Izmijenjeni podaci o adresi")));
        form.setEmpty(false);
        QCOMPARE(changed.count(), 1);

        in.name->setText(QStringLiteral("x"));
        form.clear();
        QCOMPARE(emptied.count(), 1);
        QCOMPARE(emptyChanged.takeFirst(), QVariantList { true });
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"AddressForm\" Obrisana podaci o adresi")));

        const QToolButton *revert = in.button(&form, "revert");
        QCOMPARE(revert->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        // The caption spells out the shortcut on its first line, so the key and the text have to
        // be changed together.
        QCOMPARE(revert->text(), QStringLiteral("[Ctrl+Z]\nPoništi\nIzmjene"));
        QCOMPARE(in.button(&form, "remove")->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        QCOMPARE(in.button(&form, "save")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(in.button(&form, "cancel")->shortcut(), QKeySequence(QStringLiteral("Esc")));

        // Remove is refused while locked, and the record stays.
        auto *address = new Address;
        form.setAddress(address);
        form.setReadOnly(true);
        QSignalSpy accepted(&form, &AddressForm::accept);
        form.on_remove_clicked();
        QVERIFY(log.contains(QtCriticalMsg, "\"AddressForm\" on_remove_clicked " + kLocked));
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(form.address(), address);
        delete address;
    }

    void deliveryFormLayoutAndType()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::seedPlaces());
        QVERIFY(seedTypes());
        FixedClock clock(QDateTime(QDate(2026, 5, 14), QTime(10, 0)));
        DeliveryAddressForm form;
        const Inputs in(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Isporuka"));
        auto *date = form.findChild<QDateEdit *>();
        QVERIFY(date);
        QCOMPARE(date->date(), QDate(2026, 5, 14));
        QVERIFY(date->calendarPopup());
        auto *grid = form.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        // Gives a widget's place as row, column, row span and column span. For the name, { 1, 0,
        // 1, 2 } means second row, first column, one row high and two columns wide.
        const auto cellOf = [grid](QWidget *widget) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
            return QList<int> { row, column, rowSpan, columnSpan };
        };
        QCOMPARE(cellOf(date), (QList<int> { 0, 0, 1, 1 }));
        QCOMPARE(cellOf(in.name), (QList<int> { 1, 0, 1, 2 }));
        QCOMPARE(cellOf(in.country), (QList<int> { 3, 1, 1, 1 }));
        QCOMPARE(cellOf(in.city), (QList<int> { 3, 0, 1, 1 }));

        // The type box is recognised by the model it shows. This works only while the form uses
        // the shared `DeliveryTypeModel::instance()` and no second combo box does.
        QComboBox *type = nullptr;
        for (QComboBox *combo : form.findChildren<QComboBox *>()) {
            if (combo->model() == DeliveryTypeModel::instance())
                type = combo;
        }
        QVERIFY(type);
        QCOMPARE(cellOf(type), (QList<int> { 0, 1, 1, 1 }));
        QCOMPARE(type->currentText(), QStringLiteral("Pošta"));

        // Null keeps the row; a type that is no row of the model selects none.
        form.setType(nullptr);
        QCOMPARE(type->currentIndex(), 0);
        DeliveryType stranger;
        form.setType(&stranger);
        QCOMPARE(type->currentIndex(), -1);
        form.setType(DeliveryTypeModel::instance()->at(1));
        QCOMPARE(type->currentText(), QStringLiteral("Kurir"));

        // An invalid date stands for today by the fixed clock. The edit already shows 14 May here;
        // the next test starts from 20 May and so sees it really change.
        form.setDate(QDate());
        QCOMPARE(form.date(), QDate(2026, 5, 14));
        form.setDate(QDate(2026, 6, 1));
        QCOMPARE(form.date(), QDate(2026, 6, 1));

        form.responsive();
        for (const char *name : { "cancel", "remove", "revert", "save" })
            QCOMPARE(in.button(&form, name)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    void deliverySaveRevertAndRemove_data() { TestDatabase::addDriverRows(); }
    // Takes one form through several documents in a row, so the counts add up: accepts go 0, 1, 2,
    // 4 and the rows in the table 0, 1, 2, 1. A step added in between shifts all the later
    // numbers.
    void deliverySaveRevertAndRemove()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        QVERIFY(AddressesFixture::seedPlaces());
        QVERIFY(seedTypes());
        FixedClock clock(QDateTime(QDate(2026, 5, 14), QTime(10, 0)));
        DeliveryAddressForm form;
        const Inputs in(&form);
        DeliveryTypeModel *types = DeliveryTypeModel::instance();
        QSignalSpy accepted(&form, &AddressForm::accept);
        QSignalSpy rejected(&form, &AddressForm::reject);
        LogCapture log;

        // A failed check still takes the chosen type; no accept follows.
        form.setType(types->at(1));
        // Both texts are still empty, so the name check stops this save, but the type has been
        // stored by then.
        form.on_save_clicked();
        QCOMPARE(form.savedType(), types->at(1));
        QCOMPARE(accepted.count(), 0);

        in.fill(QStringLiteral("Ana"), QStringLiteral("Obala 7"));
        form.setDate(QDate(2026, 5, 20));
        form.on_save_clicked();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(form.date(), QDate(2026, 5, 20));
        QCOMPARE(addressRows().size(), 1);
        // The owner's document holds the saved record from here on.
        const std::unique_ptr<Address> first(form.address());

        // A new document without a type: revert goes back to the type of the last save.
        Address other;
        form.setAddress(&other);
        form.setType(nullptr);
        form.setDate(QDate());
        // Relies on the type box being the last combo box among the form's children; one added
        // behind it would be picked up instead.
        auto *type = form.findChildren<QComboBox *>().last();
        // Moves the box to 'Pošta' so that the return to 'Kurir', the type taken by the last save,
        // is visible after the cancel.
        type->setCurrentIndex(0);
        in.fill(QStringLiteral("Neko"), QStringLiteral("Negdje"));
        QTest::mouseClick(in.button(&form, "cancel"), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(type->currentText(), QStringLiteral("Kurir"));
        QVERIFY(in.name->text().isEmpty());
        QCOMPARE(form.date(), QDate(2026, 5, 14));
        // Needed before the next save, which would otherwise write into `other`; `second` would
        // then try to free a record that lives on the stack.
        form.setAddress(nullptr);

        // With no type row selected the save goes on without a type.
        type->setCurrentIndex(-1);
        in.fill(QStringLiteral("Ana"), QStringLiteral("Obala 7"));
        form.on_save_clicked();
        const std::unique_ptr<Address> second(form.address());
        // The empty selection reaches a list lookup as row -1, which logs it; the save then
        // carries on and leaves the saved type null.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  -1")));
        QVERIFY(!form.savedType());
        QCOMPARE(accepted.count(), 2);
        QCOMPARE(addressRows().size(), 2);

        // This save updates the record already held by `second`, giving accept number 3. The
        // remove gives number 4 and deletes only that row, so the row of `first` is the one left.
        form.setType(types->at(0));
        form.on_save_clicked();
        form.setDate(QDate(2026, 7, 1));
        form.on_remove_clicked();
        QCOMPARE(accepted.count(), 4);
        QVERIFY(!form.savedType());
        QVERIFY(!form.address());
        QCOMPARE(form.date(), QDate(2026, 5, 14));
        QCOMPARE(addressRows().size(), 1);

        // Locked: neither save nor remove changes anything.
        form.setType(types->at(1));
        form.setReadOnly(true);
        form.on_save_clicked();
        form.on_remove_clicked();
        // Still null although 'Kurir' was chosen: a locked save stops before it stores the type,
        // unlike the save above that failed on the name.
        QVERIFY(!form.savedType());
        QCOMPARE(accepted.count(), 4);
        QVERIFY(log.contains(QtCriticalMsg, "\"AddressForm\" on_save_clicked " + kLocked));
        QVERIFY(log.contains(QtCriticalMsg, "\"AddressForm\" on_remove_clicked " + kLocked));
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestAddressForm)
#include "tst_addressform.moc"

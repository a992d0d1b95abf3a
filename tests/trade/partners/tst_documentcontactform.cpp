// The buyer's contact dialog of a sales document: its checks and red marks, the contact
// row it writes or deletes, and what it hands back to the opener.
#include "addressesfixture.h"
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "trade/partners/contact.h"
#include "trade/partners/documentcontactform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Object names of the single-line inputs, looped over to prove that a dialog without a contact
// starts blank. The address is missing because it is a QPlainTextEdit, which line() could not
// find.
const QStringList kTextInputs { "name", "identity_number", "identity_card", "phone", "email", "approval_number" };

// Finds an input by its object name and exact widget type. findChild returns null when nothing
// matches and the callers dereference the result at once, so the names used here must stay in step
// with the form.
QLineEdit *line(QWidget *dialog, const QString &name)
{
    return dialog->findChild<QLineEdit *>(name);
}

QPlainTextEdit *addressBox(QWidget *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("address"));
}

QComboBox *combo(QWidget *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QLatin1String(name));
}

// The click is sent straight to the button, so what the dialog does in directly connected slots is
// finished when this returns and the tests can check it on the next line.
void click(QWidget *dialog, const char *button)
{
    QTest::mouseClick(dialog->findChild<QToolButton *>(QLatin1String(button)), Qt::LeftButton);
}

// Returns the raw property instead of a bool, so a caller can tell a mark that was set back to
// false from one that was never set, which reads as an invalid QVariant.
QVariant marked(QWidget *dialog, const QString &name)
{
    return line(dialog, name)->property("requiredField");
}

// Fills just the three inputs that save insists on, so a test using it gets past the checks and
// reaches the database write.
void fillRequired(QWidget *dialog)
{
    line(dialog, QStringLiteral("name"))->setText(QStringLiteral("Ana Perić"));
    line(dialog, QStringLiteral("identity_number"))->setText(QStringLiteral("0101990215001"));
    line(dialog, QStringLiteral("approval_number"))->setText(QStringLiteral("K-778"));
}

// Reads the table itself, so the tests see what was stored and not what the record holds in
// memory. The column order is relied on: at(1) is the name, and the full-row comparison lists its
// values in this order.
QList<QVariantList> contactRows()
{
    return BazaTestDatabase::rows(QStringLiteral(
        "SELECT id, name, identity_number, identity_card, phone, email, approval_number, address, city_id, "
        "country_id, subject_id, address_id FROM contact ORDER BY id"));
}
} // namespace

class TestDocumentContactForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // An empty message list stands for a save that must succeed; saveChecksTheRequiredInputs()
    // derives the expected marks, dialog result and row count from that one column.
    void saveChecksTheRequiredInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identityNumber");
        QTest::addColumn<QString>("approval");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("name of one letter") << "A" << "1" << "K" << QStringList { "Niste unijeli ime" };
        // Expected to be accepted: the name is measured untrimmed, so two spaces count as two
        // characters, while the single letter of the row above is too short. One character is
        // enough for the identity number.
        QTest::newRow("name of two spaces, one-letter JMBG") << "  " << "x" << "K" << QStringList();
        QTest::newRow("JMBG of letters") << "Al" << "abc" << "K" << QStringList();
        QTest::newRow("no JMBG") << "Al" << "" << "K" << QStringList { "Niste unijeli jmbg (13 karaktera)" };
        QTest::newRow("no approval number") << "Al" << "1" << "" << QStringList { "Niste identifikacioni broj" };
        // Every check runs even after an earlier one has failed, and the list comparison also
        // fixes the order: name, identity number, approval number.
        QTest::newRow("all three empty, in order")
            << "" << "" << ""
            << QStringList { "Niste unijeli ime", "Niste unijeli jmbg (13 karaktera)", "Niste identifikacioni broj" };
    }
    void saveChecksTheRequiredInputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, identityNumber);
        QFETCH(QString, approval);
        QFETCH(QStringList, messages);
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        DocumentContactForm dialog;
        line(&dialog, QStringLiteral("name"))->setText(name);
        line(&dialog, QStringLiteral("identity_number"))->setText(identityNumber);
        line(&dialog, QStringLiteral("approval_number"))->setText(approval);
        // Created after the inputs are filled and just before the click, so the exact comparison
        // below covers only what save itself reports.
        LogCapture log;

        click(&dialog, "save");
        QCOMPARE(log.texts(QtCriticalMsg), messages);
        QCOMPARE(marked(&dialog, QStringLiteral("name")).toBool(), messages.contains("Niste unijeli ime"));
        QCOMPARE(marked(&dialog, QStringLiteral("identity_number")).toBool(),
                 messages.contains("Niste unijeli jmbg (13 karaktera)"));
        QCOMPARE(marked(&dialog, QStringLiteral("approval_number")).toBool(),
                 messages.contains("Niste identifikacioni broj"));
        // A QDialog that was never closed also has the result 0, which is Rejected, so this line
        // holds for a refused save that leaves the dialog open.
        QCOMPARE(dialog.result(), messages.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(contactRows().size(), messages.isEmpty() ? 1 : 0);
        // An accepted save leaves the new contact to the caller, so the test frees it. After a
        // refused save there is no contact, and deleting null does nothing.
        delete dialog.documentContact();
    }

    // The first save marks all three empty inputs; the second, with only the name corrected, must
    // clear that one mark and keep the other two.
    void aCorrectedInputLosesItsMark()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        DocumentContactForm dialog;
        LogCapture log;
        log.setQuiet(true);
        click(&dialog, "save");
        line(&dialog, QStringLiteral("name"))->setText(QStringLiteral("Ana"));
        click(&dialog, "save");
        // Compared as a QVariant and not through toBool(), so the property has to be set to false
        // explicitly; an invalid value would not pass.
        QCOMPARE(marked(&dialog, QStringLiteral("name")), QVariant(false));
        QCOMPARE(marked(&dialog, QStringLiteral("identity_number")), QVariant(true));
        QCOMPARE(marked(&dialog, QStringLiteral("approval_number")), QVariant(true));
        // No contact object is made while the checks fail, so there is nothing to free here.
        QVERIFY(!dialog.documentContact());
    }

    // The opener's side: run the dialog modally, take the contact on acceptance.
    void newContactIsSavedAndHandedBack_data() { TestDatabase::addDriverRows(); }
    void newContactIsSavedAndHandedBack()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        // The places have to be in the database before the dialog is built, because the city and
        // country boxes are checked against them straight away.
        QVERIFY(AddressesFixture::seedPlaces());
        DocumentContactForm dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kontakt informacije"));
        dialog.setDocumentContact(nullptr);
        QCOMPARE(combo(&dialog, "city")->currentText(), QStringLiteral("Andrijevica"));
        QCOMPARE(combo(&dialog, "country")->currentText(), QStringLiteral("Crna Gora"));
        for (const QString &name : kTextInputs)
            QVERIFY(line(&dialog, name)->text().isEmpty());

        // The runner stands in for the modal loop: exec() hands it the dialog, it fills and saves
        // the form as a user would, and its return value becomes the result of exec(). Without it
        // the test would wait for input.
        ModalDialog::setRunner([](QDialog *shown) {
            fillRequired(shown);
            line(shown, QStringLiteral("phone"))->setText(QStringLiteral("+382 67 123 456"));
            addressBox(shown)->setPlainText(QStringLiteral("Njegoševa 1\nstan 4"));
            // This is a position in the list, not a city id. The third entry has id 18, as the
            // stored row below shows, whereas the city with id 2 is Bar.
            combo(shown, "city")->setCurrentIndex(2);
            click(shown, "save");
            return shown->result();
        });
        const int result = ModalDialog::exec(&dialog);
        // Put back before the checks: a failing QCOMPARE leaves the function at once, and a runner
        // still installed would then drive dialogs opened by later tests.
        ModalDialog::setRunner(nullptr);
        QCOMPARE(result, int(QDialog::Accepted));
        // After acceptance the contact belongs to the opener, so the test takes it into a smart
        // pointer that frees it even when a later check returns early.
        const std::unique_ptr<Contact> contact(dialog.documentContact());
        QVERIFY(contact);
        QCOMPARE(contact->saveState(), Record::Saved);
        // Inputs left alone are stored as empty strings, while subject_id and address_id, which
        // the form does not fill, stay NULL. The line break in the address is kept.
        QCOMPARE(contactRows(), (QList<QVariantList> { { contact->id(), "Ana Perić", "0101990215001", "", "+382 67 123 456",
                                                         "", "K-778", "Njegoševa 1\nstan 4", 18, 1, QVariant(),
                                                         QVariant() } }));
    }

    void storedContactIsShownRevertedAndRemoved_data() { TestDatabase::addDriverRows(); }
    void storedContactIsShownRevertedAndRemoved()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        QVERIFY(AddressesFixture::seedPlaces());
        auto *contact = new Contact;
        contact->insert(QStringLiteral("name"), QStringLiteral("Marko"));
        contact->insert(QStringLiteral("identity_number"), QStringLiteral("1"));
        contact->insert(QStringLiteral("approval_number"), QStringLiteral("A1"));
        contact->insert(QStringLiteral("city_id"), 2);
        contact->insert(QStringLiteral("country_id"), 1);
        // Saved up front so that the record has a row, which remove can later delete and cancel
        // must leave unchanged.
        QVERIFY(contact->dbSave());

        DocumentContactForm dialog;
        dialog.setDocumentContact(contact);
        QCOMPARE(line(&dialog, QStringLiteral("name"))->text(), QStringLiteral("Marko"));
        QCOMPARE(combo(&dialog, "city")->currentText(), QStringLiteral("Bar"));
        QVERIFY(addressBox(&dialog)->toPlainText().isEmpty());

        // A city the list lacks leaves the combo box where it was.
        contact->insert(QStringLiteral("city_id"), QVariant());
        dialog.setDocumentContact(contact);
        QCOMPARE(combo(&dialog, "city")->currentText(), QStringLiteral("Bar"));

        line(&dialog, QStringLiteral("name"))->setText(QStringLiteral("Petar"));
        line(&dialog, QStringLiteral("email"))->setText(QStringLiteral("p@x.me"));
        // Typing changes only the widgets, not the contact, so revert can restore the inputs from
        // the record: the name returns to Marko and the email to empty.
        click(&dialog, "revert");
        QCOMPARE(line(&dialog, QStringLiteral("name"))->text(), QStringLiteral("Marko"));
        QVERIFY(line(&dialog, QStringLiteral("email"))->text().isEmpty());

        line(&dialog, QStringLiteral("name"))->setText(QStringLiteral("Petar"));
        // Cancel does more than reject: it also puts the inputs back to the contact's values,
        // leaves the row alone and keeps the contact that was handed in.
        click(&dialog, "cancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(line(&dialog, QStringLiteral("name"))->text(), QStringLiteral("Marko"));
        QCOMPARE(contactRows().first().at(1), QVariant("Marko"));
        QCOMPARE(dialog.documentContact(), contact);

        // Remove deletes the row and accepts; the contact handed in stays with its owner.
        LogCapture log;
        click(&dialog, "remove");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.documentContact());
        QVERIFY(contactRows().isEmpty());
        // The null documentContact() above shows that the dialog has let go of the pointer, so the
        // record can be freed while the dialog still exists. Freed any earlier, it would be gone
        // when remove needs it.
        delete contact;
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentContactForm\" Korisnik obrisao kontakt podatke")));

        // Without a contact: nothing to delete or log, accepted all the same.
        DocumentContactForm empty;
        // Drops the message of the first removal, which would otherwise be found by the filter
        // below.
        log.clear();
        click(&empty, "remove");
        QCOMPARE(empty.result(), int(QDialog::Accepted));
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("kontakt")).isEmpty());
        // Revert with no contact empties the texts.
        line(&empty, QStringLiteral("phone"))->setText(QStringLiteral("1"));
        click(&empty, "revert");
        QVERIFY(line(&empty, QStringLiteral("phone"))->text().isEmpty());
    }

    void failedSaveLeavesPendingValues()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        // Asks for the columns while the table still has its name; after the rename below there is
        // no contact table to describe.
        QVERIFY(Record::fields(QStringLiteral("contact")).contains(QStringLiteral("name")));
        // Renaming the table makes the write fail while the inputs still pass their checks, so the
        // rejection below comes from the database and not from validation.
        QVERIFY(AddressesFixture::exec(QStringLiteral("ALTER TABLE contact RENAME TO contact_away")));
        DocumentContactForm dialog;
        fillRequired(&dialog);
        LogCapture log;
        log.setQuiet(true);
        click(&dialog, "save");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Only borrowed: the dialog still owns this unsaved contact and lets it go on cancel, so
        // the pointer must not be used after that click.
        Contact *pending = dialog.documentContact();
        QVERIFY(pending);
        QCOMPARE(pending->saveState(), Record::New);
        QCOMPARE(pending->value(QStringLiteral("name")), QVariant("Ana Perić"));
        // With empty lists the ids are 0.
        QCOMPARE(pending->value(QStringLiteral("city_id")), QVariant(0));

        line(&dialog, QStringLiteral("name"))->clear();
        // Revert goes back to the pending record and not to a blank form, so what was typed before
        // the failed save can be recovered.
        click(&dialog, "revert");
        QCOMPARE(line(&dialog, QStringLiteral("name"))->text(), QStringLiteral("Ana Perić"));
        // Cancel: the contact made here was never handed out, and the dialog lets it go.
        click(&dialog, "cancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void contactDebugForm()
    {
        Contact contact;
        QCOMPARE(contact.table, QStringLiteral("contact"));
        contact.insert(QStringLiteral("id"), 9);
        contact.insert(QStringLiteral("name"), QStringLiteral(" Ana Perić "));
        QString text;
        // The temporary QDebug ends with this statement, so the text is complete when compared.
        // The bar shows that the operator adds no space of its own at the end, and the padded name
        // shows that it trims.
        QDebug(&text) << contact << "|";
        QCOMPARE(text, QStringLiteral("Kontakt: 9 - \"Ana Perić\"|"));
    }

    void compactLayout()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        DocumentContactForm dialog;
        auto *form = dialog.findChild<QFormLayout *>(QStringLiteral("formLayout"));
        // Counted before the change, since this number is also the index of the row that
        // responsive() appends.
        const int rows = form->rowCount();
        LogCapture log;
        dialog.responsive();
        // Qt warns when a layout or widget is added where it already has a parent, so a silent log
        // shows that the buttons were moved cleanly.
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
        QCOMPARE(form->rowCount(), rows + 1);
        auto *box = qobject_cast<QHBoxLayout *>(form->itemAt(rows, QFormLayout::FieldRole)->layout());
        QVERIFY(box);
        QStringList order;
        for (int i = 0; i < box->count(); ++i) {
            auto *button = qobject_cast<QToolButton *>(box->itemAt(i)->widget());
            // Every item must be a tool button; a spacer or stretch in the row has no widget and
            // would fail here.
            QVERIFY(button);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            order << button->objectName();
        }
        QCOMPARE(order, (QStringList { "cancel", "remove", "revert", "save" }));
        // QAbstractButton::setText() replaces or clears the shortcut, so a compact form that
        // blanks the button's text would lose Ctrl+Z unless it set the shortcut again.
        QCOMPARE(dialog.findChild<QToolButton *>(QStringLiteral("revert"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Z")));
    }
};

// Supplies main() with the application object that widgets need. The moc include has to follow the
// class, because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestDocumentContactForm)
#include "tst_documentcontactform.moc"

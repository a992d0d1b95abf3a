// The card view and the card editor: what the view shows of a card in and out of range,
// the editor bound to the card's row with its holder and vendor lists, saving to a SQLite
// table and cancelling an edit.
#include "bazatestdatabase.h"
#include "cardsfixture.h"
#include "gui/modaldialog.h"
#include "gui/modelcombobox.h"
#include "logcapture.h"
#include "synctables.h"
#include "trade/cards/cardeditform.h"
#include "trade/cards/cardform.h"

#include <QAbstractItemView>
#include <QJsonObject>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Compares the drawn pixels, because QIcon has no equality operator. Both sides are rendered at
// the same size, 48, so a scaling difference cannot make equal pictures differ.
bool sameIcon(const QIcon &icon, const QString &file)
{
    return icon.pixmap(48).toImage() == QIcon(file).pixmap(48).toImage();
}

// The fixture sets only the id and the name; the type goes in through JSON afterwards. The
// editor's vendor list depends on that type, so tests add their subjects with it before they build
// an editor.
Subject *addSubject(int id, const QString &name, const QString &type)
{
    Subject *subject = CardsFixture::addSubject(id, name);
    subject->loadJsonObject(QJsonObject { { "type", type } });
    return subject;
}

/// A card a reader has just met: not yet in the database, with a temporary id.
Card *newCard()
{
    auto *card = new Card;
    card->setCode(QStringLiteral("04A1"));
    card->setType(QStringLiteral("rfid"));
    // The card goes into the shared CardModel::one, so a test creates its CardsFixture before
    // calling this. The first card added this way gets the id -1, which the save test later
    // expects to be gone.
    CardModel::one->add(card, true);
    return card;
}

/// Runs every modal dialog through `answer` while it exists.
class DialogAnswer
{
public:
    // The runner is one static hook of ModalDialog, so the answer applies to every modal dialog
    // until the destructor clears it. Keep one object alive at a time: a second would replace the
    // first, and whichever is destroyed first clears the hook for both. The returned int stands in
    // for the dialog's result.
    explicit DialogAnswer(std::function<int(QDialog *)> answer) { ModalDialog::setRunner(std::move(answer)); }
    ~DialogAnswer() { ModalDialog::setRunner(nullptr); }
};

} // namespace

class TestCardForms : public QObject
{
    Q_OBJECT

private slots:
    void typeIcon_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("barcode") << "barcode" << ":/RES/barcode.png";
        // The type is compared with its letter case: "Barcode" is not "barcode" and gets the same
        // card icon as "rfid".
        QTest::newRow("other letter case") << "Barcode" << ":/RES/id_card.png";
        QTest::newRow("rfid") << "rfid" << ":/RES/id_card.png";
    }
    void typeIcon()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        CardsFixture fixture;
        Card *card = CardsFixture::addCard(7, QStringLiteral("04A1"), type);
        CardForm form;
        form.setCard(card);
        QVERIFY(sameIcon(form.ui->type->icon(), icon));
    }

    void viewFollowsTheCardInAndOutOfRange()
    {
        CardsFixture fixture;
        addSubject(3, QStringLiteral("Marko Markovic"), QStringLiteral("customer"));
        Card *card = CardsFixture::addCard(7, QStringLiteral("04A1B2C3"), QStringLiteral("rfid"), 3);
        card->setValidFrom(QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
        card->setValidUntil(QDateTime(QDate(2027, 3, 4), QTime(9, 15)));
        card->present = true;
        CardForm form;
        // The form is not shown in this test, so isVisible() would be false for its children
        // whatever their state. isHidden() tells whether the button itself was hidden.
        QVERIFY(form.ui->pin->isHidden());
        QVERIFY(!form.ui->edit->isEnabled());

        form.setCard(card);
        QCOMPARE(form.ui->code->text(), QStringLiteral("04A1B2C3"));
        QCOMPARE(form.ui->name->text(), QStringLiteral("Kartica 7"));
        QCOMPARE(form.ui->subjectName->text(), QStringLiteral("Marko Markovic"));
        // The card has a holder but no vendor, and a missing party shows as a question mark.
        QCOMPARE(form.ui->vendorName->text(), QStringLiteral("?"));
        // The month name depends on the locale of the machine, so the expected text is built with
        // the same format. The check for "04. " below then pins the day independently of the
        // locale, from 4 March 2027.
        const QString until = QLocale().toString(card->validUntil(), QStringLiteral("dd. MMMM. yyyy HH:mm"));
        QCOMPARE(form.ui->validTo->text(), until);
        QVERIFY(form.ui->validTo->text().startsWith(QStringLiteral("04. ")));
        // The label shows only the end of validity; its start is found in the tooltip.
        QCOMPARE(form.ui->validTo->toolTip(),
                 QLocale().toString(card->validFrom(), QStringLiteral("dd. MMMM. yyyy HH:mm")));
        QVERIFY(form.ui->edit->isEnabled());
        // The card is in range but has no PIN, so the button stays disabled. Further down it
        // becomes enabled for a card out of range once a PIN is loaded: the PIN decides, not the
        // presence.
        QVERIFY(!form.ui->pin->isEnabled());
        QVERIFY(form.ui->code->isEnabled());

        // The card leaves range: still shown, greyed out.
        card->present = false;
        // The flag is assigned directly, so the view is given the card again to pick it up.
        // setCard must therefore refresh even when it gets the card it already shows.
        form.setCard(card);
        QCOMPARE(form.ui->code->text(), QStringLiteral("04A1B2C3"));
        for (QWidget *value : QList<QWidget *> { form.ui->type, form.ui->code, form.ui->name, form.ui->vendorName,
                                                 form.ui->subjectName, form.ui->validTo })
            QVERIFY2(!value->isEnabled(), qPrintable(value->objectName()));
        // Editing needs a card, not a card in range, so this button is not greyed out with the
        // values.
        QVERIFY(form.ui->edit->isEnabled());

        card->loadJsonObject(QJsonObject { { "pin", "1234" } });
        QCOMPARE(card->pin(), QStringLiteral("1234"));
        form.setCard(card);
        QVERIFY(form.ui->pin->isEnabled());

        // A null card is valid input: it empties the labels and the tooltip and disables both
        // buttons, so nothing of the former card remains.
        form.setCard(nullptr);
        for (QLabel *label : { form.ui->code, form.ui->name, form.ui->vendorName, form.ui->subjectName, form.ui->validTo })
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        QVERIFY(form.ui->validTo->toolTip().isEmpty());
        QVERIFY(!form.ui->edit->isEnabled());
        QVERIFY(!form.ui->pin->isEnabled());
    }

    void editWithoutCardIsRefused()
    {
        CardsFixture fixture;
        CardForm form;
        form.setObjectName(QStringLiteral("Pogled"));
        bool ran = false;
        // If a dialog did open it would be accepted at once and leave its mark in the flag, so a
        // failure shows up as a failed check and not as a test hanging in a modal loop.
        DialogAnswer answer([&ran](QDialog *) { ran = true; return int(QDialog::Accepted); });
        LogCapture log;
        log.setQuiet(true);
        form.on_edit_clicked();
        QVERIFY(!ran);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"Pogled\" Kartica nije pronadjena")));
    }

    void editorFocusAndVendor_data()
    {
        QTest::addColumn<int>("holder");
        QTest::addColumn<bool>("vendors");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("vendorId");
        // Holder 0 means none. The focus then goes to the holder field, the first thing to fill
        // in; with a holder set it goes to the name. The expected vendor 2 is the first one added,
        // preselected for a card without a vendor.
        QTest::newRow("no holder, vendors") << 0 << true << "subject" << 2;
        QTest::newRow("holder, vendors") << 3 << true << "name" << 2;
        QTest::newRow("holder, no vendor subjects") << 3 << false << "name" << 0;
    }
    void editorFocusAndVendor()
    {
        QFETCH(int, holder);
        QFETCH(bool, vendors);
        QFETCH(QString, focus);
        QFETCH(int, vendorId);
        CardsFixture fixture;
        addSubject(1, QStringLiteral("Kupac"), QStringLiteral("customer"));
        if (vendors) {
            // The two vendor types differ in letter case and in an extra word, yet both must
            // count: the type only has to contain "vendor" in any case.
            addSubject(2, QStringLiteral("Izdavac A"), QStringLiteral("Card VENDOR"));
            addSubject(4, QStringLiteral("Izdavac B"), QStringLiteral("vendor"));
        }
        addSubject(3, QStringLiteral("Marko"), QStringLiteral("customer"));
        Card *card = CardsFixture::addCard(7, QStringLiteral("04A1"), QStringLiteral("rfid"), holder);

        CardEditForm editor;
        // Counted before setCard, so the lists do not depend on the card. Vendors are possible
        // holders too: the four subjects 1, 2, 4 and 3 all appear in the holder list, and only 2
        // and 4 in the vendor list.
        QCOMPARE(editor.ui->vendor->count(), vendors ? 2 : 0);
        QCOMPARE(editor.ui->subject->count(), vendors ? 4 : 2);
        editor.setCard(card);
        QCOMPARE(editor.ui->code->text(), QStringLiteral("04A1"));
        QCOMPARE(editor.ui->type->text(), QStringLiteral("rfid"));
        QCOMPARE(editor.ui->name->text(), QStringLiteral("Kartica 7"));
        QCOMPARE(editor.ui->subject->currentId(), holder);
        QCOMPARE(editor.ui->vendor->currentId(), vendorId);
        // focusWidget() gives the child that last asked for focus inside this window, so it works
        // without the editor being shown or active.
        QWidget *focused = editor.focusWidget();
        QVERIFY(focused);
        // An editable combo box may hand the focus to its inner line edit, so the named widget and
        // a direct child of it are both accepted.
        QVERIFY2(focused == editor.findChild<QWidget *>(focus) || focused->parent() == editor.findChild<QWidget *>(focus),
                 qPrintable(focused->objectName()));
    }

    void editorWithCardOutsideTheModel()
    {
        CardsFixture fixture;
        Card *shown = CardsFixture::addCard(7, QStringLiteral("04A1"), QStringLiteral("rfid"));
        // This card is not added to the model, so the editor finds no row to bind to. It is
        // declared before the editor and so outlives it.
        Card stray;
        stray.setName(QStringLiteral("Lutalica"));
        CardEditForm editor;
        editor.setObjectName(QStringLiteral("Urednik"));
        editor.setCard(shown);
        LogCapture log;
        log.setQuiet(true);
        editor.setCard(&stray);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"Urednik\" Invalid index for card \"Lutalica\"")));
        // The refused card leaves the earlier binding in place; the editor still shows card 7.
        QCOMPARE(editor.ui->code->text(), QStringLiteral("04A1"));
    }

    void holderPickedFromTheCompleter()
    {
        CardsFixture fixture;
        addSubject(3, QStringLiteral("Marko Markovic"), QStringLiteral("customer"));
        addSubject(5, QStringLiteral("Janko Jankovic"), QStringLiteral("customer"));
        Card *card = CardsFixture::addCard(7, QStringLiteral("04A1"), QStringLiteral("rfid"));
        CardEditForm editor;
        editor.setCard(card);
        QCompleter *completer = editor.ui->subject->completer();
        // The lower-case prefix must find "Janko Jankovic" and leave out "Marko Markovic", so
        // exactly one completion remains.
        completer->setCompletionPrefix(QStringLiteral("jank"));
        QCOMPARE(completer->completionCount(), 1);
        LogCapture log;
        log.setQuiet(true);
        // Emits what a click in the completer's popup would. The index is row 0 of the filtered
        // completions, not of the subject list, so the editor has to translate it to reach subject
        // 5.
        emit completer->activated(completer->completionModel()->index(0, 0));
        // The choice reaches the card at once, before any save, which is why cancelling has
        // something to undo.
        QCOMPARE(card->subjectId(), 5);

        // An invalid index clears the holder to 0 and logs a warning; the former holder 5 is not
        // kept.
        editor.subjectActivated(QModelIndex());
        QCOMPARE(card->subjectId(), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Error subjectActivated")));
    }

    void cancelledEditRevertsTheCard()
    {
        CardsFixture fixture;
        addSubject(5, QStringLiteral("Janko Jankovic"), QStringLiteral("customer"));
        Card *card = CardsFixture::addCard(7, QStringLiteral("04A1"), QStringLiteral("rfid"));
        CardForm form;
        form.setCard(card);
        QString title;
        // Runs in place of the dialog's own loop: it picks a holder, which changes the card
        // straight away, then cancels. The form gets the result that the cancel button left.
        DialogAnswer answer([&title](QDialog *dialog) {
            title = dialog->windowTitle();
            auto *editor = qobject_cast<CardEditForm *>(dialog);
            QCompleter *completer = editor->ui->subject->completer();
            completer->setCompletionPrefix(QStringLiteral("janko"));
            emit completer->activated(completer->completionModel()->index(0, 0));
            editor->ui->cancel->click();
            return editor->result();
        });
        LogCapture log;
        log.setQuiet(true);
        form.on_edit_clicked();
        QCOMPARE(title, QStringLiteral("Izmjena podataka o kartici"));
        // The holder went from 0 to 5 inside the dialog, so 0 here proves the cancel undid it.
        QCOMPARE(card->subjectId(), 0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Korisnik odustao od izmjene kartice")));
        QCOMPARE(form.ui->subjectName->text(), QStringLiteral("?"));
    }

    void saveWritesTheFieldsAndTheRow()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase base(db);
        QVERIFY(SyncTables::create({ QStringLiteral("subject"), QStringLiteral("card") }));
        CardsFixture fixture;
        // The only vendor. The dialog answer below does not touch the vendor list, yet the saved
        // row must carry vendor 2, because the editor preselects it.
        addSubject(2, QStringLiteral("Izdavac"), QStringLiteral("vendor"));
        Card *card = newCard();
        CardForm form;
        form.setCard(card);
        DialogAnswer answer([](QDialog *dialog) {
            auto *editor = qobject_cast<CardEditForm *>(dialog);
            editor->ui->name->setText(QStringLiteral("Stalna kartica"));
            editor->ui->validUntil->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8)));
            editor->ui->save->click();
            return editor->result();
        });
        LogCapture log;
        log.setQuiet(true);
        form.on_edit_clicked();
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Korisnik izmijenio podatke o kartici")));
        QCOMPARE(form.ui->name->text(), QStringLiteral("Stalna kartica"));
        QCOMPARE(card->validUntil(), QDateTime(QDate(2030, 5, 6), QTime(7, 8)));
        QStringList rows;
        // Each row becomes one string, so a single comparison checks the number of rows as well as
        // their fields.
        for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("SELECT code, name, vendor_id FROM card")))
            rows << row.at(0).toString() + QLatin1Char('|') + row.at(1).toString() + QLatin1Char('|') + row.at(2).toString();
        QCOMPARE(rows, QStringList { QStringLiteral("04A1|Stalna kartica|2") });
        // The read card had a temporary id; the model now holds it under the row's own.
        QVERIFY(card->id() > 0);
        // The model's map holds Record pointers, and QCOMPARE needs the same type on both sides,
        // hence the cast.
        QCOMPARE(CardModel::one->map.value(card->id()), static_cast<Record *>(card));
        QVERIFY(!CardModel::one->map.contains(-1));
    }

    void refusedSaveKeepsTheDialogOpen()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase base(db);
        CardsFixture fixture;
        // Without its table the card cannot be written, which forces the save to fail.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE card")));
        Card *card = newCard();
        CardEditForm editor;
        editor.setObjectName(QStringLiteral("Urednik"));
        editor.setCard(card);
        editor.ui->name->setText(QStringLiteral("Nova"));
        LogCapture log;
        log.setQuiet(true);
        editor.ui->save->click();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"Urednik\" Greska cuvanja kartice")));
        // QDialog::Accepted is 1, so 0 shows that the failed save did not accept the dialog.
        QCOMPARE(editor.result(), 0);
        // The typed name stays in the card after the failure, so the entry is not lost and can be
        // saved again.
        QCOMPARE(card->name(), QStringLiteral("Nova"));
        // The card had no validity window and still has none.
        QVERIFY(!card->validFrom().isValid());
        QVERIFY(!card->validUntil().isValid());

    }
};

QTEST_MAIN(TestCardForms)
#include "tst_cardforms.moc"

// The administration of card holders on SQLite and MariaDB, offscreen: the subject list
// and the cards of the current subject (anchored to its id), a new subject that the
// access decision then admits, deleting subjects (also where the database refuses),
// new cards through the card editor, deleting cards, card codes routed through the
// application's clipboard to every window the access menu opened, and the Serbian texts.
#include "access/control/accesscenterform.h"
#include "access/control/accesscontroladministrationform.h"
#include "access/control/accesscontrolconfigform.h"
#include "access/control/accesscontrolmenu.h"
#include "access/control/documentsubjectcolumns.h"
#include "access/control/presence.h"
#include "access/control/sumbylocationform.h"
#include "accessfixture.h"
#include "app/mainapp.h"
#include "core/activemask.h"
#include "core/object.h"
#include "logcapture.h"
#include "trade/cards/cardeditform.h"
#include "trade/cards/cardmodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>

using AccessFixture::json;

namespace {

// The installation's company (subject 1) holds one card, subject 11 (Hala) two; a "kartica"
// property gives code P-1 to the company.
bool seedCards()
{
    // Fixed ids let the tests address single cards: newAndDeletedCards deletes card 1, and
    // cardListAsTheOperatorReadsIt rewrites card 3. The cards refer to subjects 1 and 11, so the
    // access site has to be in the database before this runs.
    const QStringList rows {
        "INSERT INTO card (id, code, type, name, subject_id) VALUES (1, 'C-1', 'mifare', 'Preduzece', 1), "
        "(2, 'C-11', 'mifare', 'Hala 1', 11), (3, 'C-11B', 'mifare', 'Hala 2', 11)",
        "INSERT INTO subject_property (id, subject_id, name, value) VALUES (1, 1, 'kartica', 'P-1')",
    };
    for (const QString &sql : rows) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
}

// Plain SQL goes past the card model, so a test that writes cards that way calls this afterwards.
// The pointer is cleared between delete and `instance()` because delete leaves it dangling. Both
// callers do this before they build a form, as whatever still pointed to the old model would be
// left with a destroyed object.
void reloadCards()
{
    delete CardModel::one;
    CardModel::one = nullptr;
    CardModel::instance();
}

// Reads the first column of the first row, meant for COUNT queries. A query that fails or has no
// row gives -1, which no COUNT returns, so a broken statement cannot pass for an empty table.
int rowCount(const QString &sql)
{
    QSqlQuery query(BazaTestDatabase::connection());
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Searches the shared subject model rather than the database. The result -1 means "not listed",
// which deleteSubject uses as its proof that a row has gone.
int subjectRow(int id)
{
    SubjectModel *subjects = SubjectModel::instance();
    for (int row = 0; row < subjects->rowCount(); ++row) {
        if (subjects->at(row)->id() == id)
            return row;
    }
    return -1;
}

// Returns 0 when no row is current. The view's row number is used directly in SubjectModel, which
// holds only while the view shows that model without a proxy in between; subjectsAndCards checks
// this.
int currentSubject(const AccessControlAdministrationForm &form)
{
    const QModelIndex current = form.ui->subject->currentIndex();
    return current.isValid() ? SubjectModel::instance()->at(current.row())->id() : 0;
}

// Goes through a real mouse click so that the form's own selection handling runs. Column 1, the
// name, is one of the two visible columns. The row is scrolled into view first, because the
// rectangle of a row outside the viewport would put the click beside it. The id must be listed, as
// an absent one leaves no row to aim at.
void clickSubject(AccessControlAdministrationForm &form, int id)
{
    QTableView *view = form.ui->subject;
    const QModelIndex index = view->model()->index(subjectRow(id), 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The codes of the listed cards, in list order.
QStringList listedCards(const AccessControlAdministrationForm &form)
{
    QStringList codes;
    // Reading the view's own model means that its filter and order count in the result; column 3
    // is the card's code.
    const QAbstractItemModel *cards = form.ui->card->model();
    for (int row = 0; row < cards->rowCount(); ++row)
        codes << cards->index(row, 3).data().toString();
    return codes;
}

// Positions follow the order that serbianTexts checks: 0 selects, 1 deletes, 2 updates, 3 inserts.
// A position outside the list gives a null pointer, which the callers do not test before they
// trigger it.
QAction *cardAction(const AccessControlAdministrationForm &form, int position)
{
    return form.ui->card->actions().value(position);
}

/// Answers the screen's dialogs: message boxes by the text of the button to press (empty:
/// none pressed), the card editor through `editCard`; keeps what each box said.
class Answers
{
public:
    Answers()
    {
        // The runner holds `this`, so the object must stay where it is and outlive every dialog it
        // answers. The tests declare it before the form, so it is destroyed after it. Only one may
        // exist at a time, since the destructor clears the runner whoever set it.
        Baza::setDialogRunner([this](QDialog *dialog) { return answer(dialog); });
    }
    ~Answers() { Baza::setDialogRunner(nullptr); }

    // Compared with the button's whole text, accents and case included, so it has to match the
    // language the box is shown in.
    QString button;
    // While this is empty, a card editor is answered as rejected.
    std::function<int(CardEditForm *)> editCard;
    // One entry for each message box, as "title|text|informative text", added even when no button
    // is then pressed. An empty part leaves its bar in place, so "Brisanje zapisa||Da li ..." is a
    // box without a main text.
    QStringList asked;

private:
    // The number returned stands for the dialog's result. The card editor is tried first, then
    // message boxes; another kind of dialog is rejected and leaves no entry in `asked`.
    int answer(QDialog *dialog)
    {
        if (auto *editor = qobject_cast<CardEditForm *>(dialog))
            return editCard ? editCard(editor) : int(QDialog::Rejected);
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return QDialog::Rejected;
        asked << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
        for (QAbstractButton *candidate : box->buttons()) {
            // The test for an empty text keeps the "press nothing" setting from matching a button
            // that has no text.
            if (!button.isEmpty() && candidate->text() == button) {
                candidate->click();
                // A button the box was given by its own text is no standard button and reports
                // NoButton; its answer is the result that the click has just left in the box. That
                // is why the click comes first.
                return box->standardButton(candidate) != QMessageBox::NoButton ? box->standardButton(candidate)
                                                                                 : box->result();
            }
        }
        // A text that matches no button ends here as well, so a misspelt button looks like a
        // cancelled question; `asked` still shows that the box came up.
        return QMessageBox::Cancel;
    }
};

} // namespace

/// The site of the access tests with the cards above behind the manager, fresh card models.
#define ADMINISTRATION_DATABASE()                                                                                      \
    ACCESS_DATABASE();                                                                                                 \
    QVERIFY(seedCards());                                                                                              \
    reloadCards()

// QtTest runs the private slots in order of declaration and takes the rows for each from the slot
// of the same name ending in `_data`. A test therefore runs once for each row of its table, here
// once per database driver, while serbianTexts has no table and runs once. Each test sets up its
// own database and does not rely on what another left behind.
class TestAccessAdministration : public AccessTestCase
{
    Q_OBJECT

private slots:
    void subjectsAndCards_data() { TestDatabase::addDriverRows(); }
    void subjectsAndCards();
    void newSubjectIsAdmitted_data() { TestDatabase::addDriverRows(); }
    void newSubjectIsAdmitted();
    void deleteSubject_data() { TestDatabase::addDriverRows(); }
    void deleteSubject();
    void newAndDeletedCards_data() { TestDatabase::addDriverRows(); }
    void newAndDeletedCards();
    void codesThroughTheMenu_data() { TestDatabase::addDriverRows(); }
    void codesThroughTheMenu();
    void badCodes_data();
    void badCodes();
    void presenceReadsItsSubjects_data() { TestDatabase::addDriverRows(); }
    void presenceReadsItsSubjects();
    void serbianTexts();
    void cardListAsTheOperatorReadsIt_data() { TestDatabase::addDriverRows(); }
    void cardListAsTheOperatorReadsIt();
};

void TestAccessAdministration::subjectsAndCards()
{
    ADMINISTRATION_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    AccessControlAdministrationForm form;
    QCOMPARE(form.objectName(), QStringLiteral("AccessControlAdmministrationForm"));
    QVERIFY(form.testAttribute(Qt::WA_DeleteOnClose));
    // The form is a local variable, so a close that deletes it would free an object on the stack.
    // The attribute is switched off after its default has been checked.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Every subject, only the id and the name shown; no cards before a choice.
    QCOMPARE(form.ui->subject->model(), SubjectModel::instance());
    QCOMPARE(form.ui->subject->model()->rowCount(), rowCount("SELECT COUNT(*) FROM subject"));
    // Of the five columns only 0 and 1 stay visible; 2, 3 and 4 must be hidden.
    for (int column = 0; column < 5; ++column)
        QCOMPARE(form.ui->subject->isColumnHidden(column), column > 1);
    QVERIFY(form.ui->gbGrupe->isHidden() && form.ui->gbPrava->isHidden());
    QVERIFY(listedCards(form).isEmpty());

    // Subject 1 never shows the cards of subject 11.
    clickSubject(form, 1);
    // The ids 1 and 11 are picked for this: a filter that looked for "1" anywhere in the holder's
    // id would list C-1, C-11 and C-11B here instead of one card.
    QCOMPARE(listedCards(form), QStringList { "C-1" });
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"AccessControlAdmministrationForm\" Odabran subjekat 1")));
    clickSubject(form, 11);
    QCOMPARE(listedCards(form), (QStringList { "C-11", "C-11B" }));
    clickSubject(form, 30);
    QVERIFY(listedCards(form).isEmpty());

    // "Select" and "Update" change nothing; a row outside the list shows no cards.
    clickSubject(form, 11);
    form.ui->card->selectRow(0);
    cardAction(form, 0)->trigger();
    cardAction(form, 2)->trigger();
    QCOMPARE(listedCards(form), (QStringList { "C-11", "C-11B" }));
    // The slot is called directly, because a click cannot deliver an invalid index. Two cards are
    // listed just before, so the empty list afterwards shows that the old holder's cards were
    // taken away.
    form.subjectSelected(QModelIndex());
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index")));
    QVERIFY(listedCards(form).isEmpty());
}

void TestAccessAdministration::newSubjectIsAdmitted()
{
    ADMINISTRATION_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    // Declared outside the block because the form is destroyed before the permission arrives; the
    // decision has to work without the window that made the subject.
    int id = 0;
    {
        AccessControlAdministrationForm form;
        QSignalSpy added(&form, &AccessControlAdministrationForm::subjectAdded);
        // The old row count is also the index of the new last row: with 8 subjects before, the new
        // one is read at row 8 of 9.
        const int before = form.ui->subject->model()->rowCount();
        QTest::mouseClick(form.ui->btnNewSubject, Qt::LeftButton);
        QCOMPARE(added.count(), 1);
        // Listed last, although "Parking" and "Vesna Vesic" sort after it.
        QAbstractItemModel *subjects = form.ui->subject->model();
        QCOMPARE(subjects->rowCount(), before + 1);
        QCOMPARE(subjects->index(before, 1).data().toString(), QStringLiteral("Novi subjekat"));
        id = subjects->index(before, 0).data().toInt();
        QVERIFY(id > 0);
    }
    QCOMPARE(rowCount(QStringLiteral("SELECT COUNT(*) FROM subject WHERE id = %1 AND status = 'active' "
                                     "AND name = 'Novi subjekat'").arg(id)),
             1);

    // A permission at the checkpoint arrives from the server; the decision then admits it.
    SubjectGraphModel::instance()->loadJson(
        QJsonArray { json(QStringLiteral(R"({"id": 90, "layer": "access", "parent_id": 20, "child_id": %1,
                                           "weight": 0})").arg(id)) },
        false);
    // The request names checkpoint 20, the parent in the edge just loaded, and the new subject,
    // its child. Without that edge nothing in this test gives the subject a permission there.
    Access *record = center.accessRequest(
        json(QStringLiteral(R"({"checkpoint": {"id": 20, "enter_area_id": 10, "enabled": true}, "subject_id": %1})")
                 .arg(id)));
    // On a refusal the failure text carries the record's message and the debug lines that contain
    // "pristup", so the reason can be read from the test output.
    QVERIFY2(record->granted(), qPrintable(record->message() + log.texts(QtDebugMsg).filter("pristup").join('\n')));
}

void TestAccessAdministration::deleteSubject()
{
    ADMINISTRATION_DATABASE();
    // A subject with passages may not go: the schema's foreign key on MariaDB; on SQLite,
    // whose foreign keys are off, a trigger refuses alike.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO access (id, subject_id, access_time) VALUES (1, 30, '%1')")
                                       .arg(DocumentDatabase::written(QDateTime(QDate(2026, 12, 1), QTime(8, 0))))));
    // The trigger fires only for a subject that has a row in `access`. Here that is subject 30, so
    // subject 1 can still be deleted on both databases.
    if (BazaTestDatabase::isSqlite())
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TRIGGER subject_in_use BEFORE DELETE ON subject WHEN EXISTS "
            "(SELECT 1 FROM access WHERE subject_id = OLD.id) BEGIN SELECT RAISE(ABORT, 'in use'); END")));
    LogCapture log;
    log.setQuiet(true);
    Answers answers;
    AccessControlAdministrationForm form;
    QSignalSpy removed(&form, &AccessControlAdministrationForm::subjectRemoved);
    const int listed = form.ui->subject->model()->rowCount();

    // Without a current row: only logged.
    QTest::mouseClick(form.ui->btnDeleteSubject, Qt::LeftButton);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Odaberite subjekat koji zelite da obrisete")));
    QVERIFY(answers.asked.isEmpty());

    // Cancelled, then confirmed.
    clickSubject(form, 1);
    answers.button = QStringLiteral("Odustani");
    QTest::mouseClick(form.ui->btnDeleteSubject, Qt::LeftButton);
    // Comparing the whole list also proves that exactly one box came up, and that the earlier
    // click without a current row added none.
    QCOMPARE(answers.asked, QStringList { "Brisanje subjekta|Da li želite da obrišete subjekta?|" });
    QCOMPARE(form.ui->subject->model()->rowCount(), listed);
    answers.button = QStringLiteral("Obriši");
    QTest::mouseClick(form.ui->btnDeleteSubject, Qt::LeftButton);
    QCOMPARE(form.ui->subject->model()->rowCount(), listed - 1);
    // The model and the table are checked separately, because the row could leave one of them and
    // stay in the other.
    QCOMPARE(subjectRow(1), -1);
    QCOMPARE(rowCount("SELECT COUNT(*) FROM subject WHERE id = 1"), 0);
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Korisnik obrisao zapis")));
    QCOMPARE(removed.count(), 1);

    // Refused by the database: logged, still listed and stored.
    clickSubject(form, 30);
    // The button is still "Obriši", so the question is confirmed and the refusal comes from the
    // database alone.
    QTest::mouseClick(form.ui->btnDeleteSubject, Qt::LeftButton);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska brisanja zapisa")));
    QCOMPARE(form.ui->subject->model()->rowCount(), listed - 1);
    QVERIFY(subjectRow(30) >= 0);
    QCOMPARE(rowCount("SELECT COUNT(*) FROM subject WHERE id = 30"), 1);
    // The count stays at 1 from the first deletion: a refused one must not announce a removed
    // subject.
    QCOMPARE(removed.count(), 1);
}

void TestAccessAdministration::newAndDeletedCards()
{
    ADMINISTRATION_DATABASE();
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 30));
    // The default validity is compared for equality with `now`, which a running clock would miss
    // by the time the editor opens.
    SystemClock::setFixed(now);
    LogCapture log;
    log.setQuiet(true);
    Answers answers;
    AccessControlAdministrationForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int stored = rowCount("SELECT COUNT(*) FROM card");

    // "Insert" without a subject: only logged.
    cardAction(form, 3)->trigger();
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Odaberite jednog subjekta za dodavanje kartice")));
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card"), stored);

    // Accepted: the editor shows the defaults and stores the code typed in.
    clickSubject(form, 1);
    QString type;
    QDateTime from, until;
    // Stands in for the operator. The defaults are copied out before the code is typed and saved,
    // so they are what the editor opened with. The lambda holds references to the locals above,
    // and it is replaced below before the next insert.
    answers.editCard = [&](CardEditForm *editor) {
        type = editor->card()->type();
        from = editor->card()->validFrom();
        until = editor->card()->validUntil();
        editor->ui->code->setText(QStringLiteral("NOVA-1"));
        QTest::mouseClick(editor->ui->save, Qt::LeftButton);
        // Clicking save sets the editor's result, and passing it on keeps the outcome honest: if
        // the editor did not accept the card, the form would see a rejection.
        return editor->result();
    };
    cardAction(form, 3)->trigger();
    QCOMPARE(type, QStringLiteral("mifare"));
    QCOMPARE(from, now);
    // Twenty calendar years, so 2026-12-16 10:30 gives 2046-12-16 10:30.
    QCOMPARE(until, now.addYears(20));
    QCOMPARE(listedCards(form), (QStringList { "C-1", "NOVA-1" }));
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card WHERE code = 'NOVA-1' AND subject_id = 1 AND type = 'mifare'"), 1);
    // The new card has to be in three places: the form's list, the table and the shared card
    // model, where it is found by code and type without a reload.
    QVERIFY(CardModel::instance()->findCard(QStringLiteral("NOVA-1"), QStringLiteral("mifare")));

    // Cancelled: neither listed nor stored.
    answers.editCard = [](CardEditForm *) { return int(QDialog::Rejected); };
    cardAction(form, 3)->trigger();
    QCOMPARE(listedCards(form), (QStringList { "C-1", "NOVA-1" }));
    // The one card above the starting count is NOVA-1 from the accepted editor.
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card"), stored + 1);

    // "Delete" names the card; "Revert" keeps it, "Delete" removes row and entry.
    form.ui->card->selectRow(0);
    answers.button = QStringLiteral("Revert");
    cardAction(form, 1)->trigger();
    // `value(0)` gives an empty string if no box came up, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(answers.asked.value(0), QStringLiteral("Brisanje zapisa||Da li ste sigurni da zelite da obrisete karticu 1"));
    QCOMPARE(listedCards(form).size(), 2);
    answers.button = QStringLiteral("Delete");
    cardAction(form, 1)->trigger();
    QCOMPARE(listedCards(form), QStringList { "NOVA-1" });
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card WHERE id = 1"), 0);
    QVERIFY(!CardModel::instance()->map.contains(1));
}

void TestAccessAdministration::codesThroughTheMenu()
{
    ADMINISTRATION_DATABASE();
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 30)));
    LogCapture log;
    log.setQuiet(true);
    Answers answers;
    // Registered as "/" before the menu opens its windows. It is a local variable, so the end of
    // the test has to take both the map entry and `MainApp::one` back.
    MainApp application(nullptr);
    Object::registerObject(QStringLiteral("/"), &application);
    QGuiApplication::clipboard()->clear();

    // Each use opens another window; a code routed into the clipboard reaches both.
    AccessControlMenu menu;
    QCOMPARE(menu.actions().size(), 2);
    // The menu hands out no pointer to what it opens, so the windows are picked from the
    // application's top-level widgets. The same search shows later that they have gone.
    const auto windows = [] {
        QList<AccessControlAdministrationForm *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<AccessControlAdministrationForm *>(widget))
                found << form;
        }
        return found;
    };
    menu.actions().at(0)->trigger();
    menu.actions().at(0)->trigger();
    // These pointers hold only until the windows are closed below, since each form deletes itself
    // on close.
    const QList<AccessControlAdministrationForm *> forms = windows();
    QCOMPARE(forms.size(), 2);
    for (AccessControlAdministrationForm *form : forms)
        QVERIFY(QTest::qWaitForWindowExposed(form));

    // Without a holder and without a current subject: logged, nothing asked.
    application.setClipboardText(QStringLiteral("X-1"));
    // One message from each of the two windows, which shows that the code reached both.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("prvo odaberite subjekat")), 2);
    QVERIFY(answers.asked.isEmpty());

    // The holder by property, then by card.
    application.setClipboardText(QStringLiteral("P-1"));
    QCOMPARE(currentSubject(*forms.at(0)), 1);
    QCOMPARE(currentSubject(*forms.at(1)), 1);
    // P-1 is a property of the company and not a card, so the list still shows only C-1.
    QCOMPARE(listedCards(*forms.at(1)), QStringList { "C-1" });
    application.setClipboardText(QStringLiteral("C-11B"));
    QCOMPARE(currentSubject(*forms.at(0)), 11);
    QCOMPARE(currentSubject(*forms.at(1)), 11);

    // A holder-less code with a current subject: asked, kept as a card of it on "Sačuvaj";
    // the second window then finds the holder the first one stored.
    clickSubject(*forms.at(0), 30);
    // Each window keeps a current subject of its own, so both are moved to 30, which has no card
    // yet.
    clickSubject(*forms.at(1), 30);
    answers.button = QStringLiteral("Odustani");
    application.setClipboardText(QStringLiteral("N-1"));
    // The first window's cancel stores nothing, so the second finds no holder either and asks
    // again: two boxes for one code.
    QCOMPARE(answers.asked.size(), 2);
    QCOMPARE(answers.asked.at(0), QStringLiteral("Izmjena kartice|Da li želite da sačuvate izmjene|"));
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Otkazan upis kartice")), 2);
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card WHERE code = 'N-1'"), 0);
    answers.asked.clear();
    answers.button = QStringLiteral("Sačuvaj");
    application.setClipboardText(QStringLiteral("N-2"));
    // One box for two windows: the first stores N-2 for subject 30, and the second then finds that
    // holder and has nothing to ask.
    QCOMPARE(answers.asked.size(), 1);
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card WHERE code = 'N-2' AND subject_id = 30 AND type = 'mifare' "
                      "AND valid_from IS NOT NULL AND valid_until IS NOT NULL"),
             1);
    QCOMPARE(listedCards(*forms.at(1)), QStringList { "N-2" });
    QVERIFY(CardModel::instance()->findCard(QStringLiteral("N-2"), QStringLiteral("mifare")));
    // Moves the first window away from 30, so that its return there can only come from the code
    // read next.
    clickSubject(*forms.at(0), 10);
    forms.at(0)->cardRead(QStringLiteral("N-2"));
    QCOMPARE(currentSubject(*forms.at(0)), 30);

    for (AccessControlAdministrationForm *form : forms)
        form->close();
    // The windows are destroyed by the event loop after `close()` has returned, so the check has
    // to keep the loop running.
    QTRY_VERIFY(windows().isEmpty());

    // "Izvještaji" opens a report window of its own, gone when closed.
    menu.actions().at(1)->trigger();
    SumByLocationForm *reports = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        reports = reports ? reports : qobject_cast<SumByLocationForm *>(widget);
    QVERIFY(reports && reports->isVisible());
    // Turns null when the window is destroyed; the plain pointer would keep its old value and show
    // nothing.
    QPointer<SumByLocationForm> watched(reports);
    reports->close();
    QTRY_VERIFY(!watched);
    // Both refer to the local `application`, which is destroyed when this function returns; left
    // in place they would dangle for the tests that follow.
    Object::objectMap.remove(QStringLiteral("/"));
    MainApp::one = nullptr;
}

void TestAccessAdministration::badCodes_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("logged");
    // Five codes for each of the two drivers give ten rows. The row names start with the driver,
    // so a failure tells which database it came from.
    for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
        // Quotes, the LIKE wildcards % and _ and an SQL comment mark in one code: it has to be
        // stored and found as plain text, neither ending a statement nor matching other cards.
        QTest::addRow("%s quotes and percent", name) << driver << QStringLiteral("a'b\"%_;--") << true << QString();
        QTest::addRow("%s control characters", name) << driver << QStringLiteral("K\x01\t\x7f") << true << QString();
        QTest::addRow("%s empty", name) << driver << QString() << false << QStringLiteral("Prazan kod kartice");
        QTest::addRow("%s blanks", name) << driver << QStringLiteral("  ") << false << QStringLiteral("Prazan kod kartice");
        QTest::addRow("%s thousands of characters", name)
            << driver << QString(5000, QLatin1Char('7')) << false << QStringLiteral("Kod kartice je duzi od");
    }
}

void TestAccessAdministration::badCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, stored);
    QFETCH(QString, logged);
    ADMINISTRATION_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    Answers answers;
    answers.button = QStringLiteral("Sačuvaj");
    AccessControlAdministrationForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    clickSubject(form, 30);
    const int cards = rowCount("SELECT COUNT(*) FROM card");
    const int subjects = rowCount("SELECT COUNT(*) FROM subject");

    form.cardRead(code);
    // A code that is kept adds exactly one card, a refused one none; the subject count must stay
    // the same in both cases.
    QCOMPARE(rowCount("SELECT COUNT(*) FROM card"), cards + (stored ? 1 : 0));
    QCOMPARE(rowCount("SELECT COUNT(*) FROM subject"), subjects);
    // A refused code is turned down before the operator is asked, so no box appears for it.
    QCOMPARE(answers.asked.size(), stored ? 1 : 0);
    if (!logged.isEmpty())
        QVERIFY(log.contains(QtCriticalMsg, logged));
    if (!stored)
        return;
    // Stored as given, and found again by it.
    QSqlQuery query(BazaTestDatabase::connection());
    // Subject 30 had no card before, so the only row here is the one just stored.
    QVERIFY(query.exec(QStringLiteral("SELECT code FROM card WHERE subject_id = 30")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), code);
    clickSubject(form, 10);
    form.cardRead(code);
    QCOMPARE(currentSubject(form), 30);
    // Still the single question from the first reading: the second one found the holder and did
    // not offer the code as new.
    QCOMPARE(answers.asked.size(), 1);
}

void TestAccessAdministration::presenceReadsItsSubjects()
{
    ACCESS_DATABASE();
    // Comes before the insert below, which names the subject columns of `document`.
    QVERIFY(DocumentSubjectColumns::ensure(BazaTestDatabase::connection()));
    // The customer, driver, vehicle and trailer get four different ids (30, 33, 10, 20), so a
    // mix-up between the columns would show in the checks.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO document (id, type_id, status, active, issue_date, customer_id, driver_id, vehicle_id, trailer_id) "
        "VALUES (70, %1, 'open', %2, '%3', 30, 33, 10, 20)")
                                       .arg(AccessFixture::kPresenceTypeId)
                                       .arg(ActiveMask::value())
                                       .arg(DocumentDatabase::written(AccessFixture::wednesday(QTime(8, 0))))));
    LogCapture log;
    log.setQuiet(true);
    // Built after the insert, so the open stay reaches its presence model by being loaded from the
    // database and not through a decision.
    AccessCenter loaded;
    AccessFixture::configure(loaded);
    PresenceModel *presence = loaded.presenceModel();
    QCOMPARE(presence->rowCount(), 1);
    const Record *stay = presence->at(0);
    QVERIFY(Presence::driver(stay) && Presence::trailer(stay));
    QCOMPARE(Presence::driver(stay)->id(), 33);
    QCOMPARE(Presence::trailer(stay)->id(), 20);
    QCOMPARE(presence->index(0, 4).data().toString(), QStringLiteral("Z1"));
}

void TestAccessAdministration::serbianTexts()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    LogCapture log;
    log.setQuiet(true);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translation/sr_ME.qm")));
    // Installed before the windows are built, because they take their texts then. It is removed
    // again before the first comparison, since a failed check returns at once and would otherwise
    // skip the removal.
    QCoreApplication::installTranslator(&translator);
    AccessCenter center;
    AccessCenterForm presence;
    AccessControlConfigForm config;
    AccessControlAdministrationForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(presence.windowTitle(), QStringLiteral("Administracija Baze Podataka"));
    QCOMPARE(config.windowTitle(), QStringLiteral("Administracija Baze Podataka"));
    QStringList texts;
    for (QAction *action : form.ui->card->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList { "Odaberi", "Obriši", "Izmijeni", "Dodaj" }));
    QCOMPARE(form.windowTitle(), QStringLiteral("Kontrola pristupa - podesavanja"));
    QCOMPARE(form.size(), QSize(957, 668));
}

// The holder's cards read as the operator reads them: Serbian headers, the kind of card by
// its name, an empty vendor, validity as local time whichever way it was stored (in UTC or
// with an offset on SQLite, as local time on MariaDB).
void TestAccessAdministration::cardListAsTheOperatorReadsIt()
{
    ADMINISTRATION_DATABASE();
    const bool sqlite = BazaTestDatabase::isSqlite();
    // The SQLite values are 07:30 UTC in January and 23:59:59 at +02:00 in July, expected below as
    // 08:30:00 and 23:59:59. The test therefore needs a local time zone one hour ahead of UTC in
    // winter and two in summer. MariaDB gets the same times already written as local time.
    QVERIFY(BazaTestDatabase::exec(
        QStringLiteral("UPDATE card SET type = 'plate', valid_from = '%1', valid_until = '%2' WHERE id = 3")
            .arg(sqlite ? "2026-01-01T07:30:00Z" : "2026-01-01 08:30:00",
                 sqlite ? "2026-07-31T23:59:59+02:00" : "2026-07-31 23:59:59")));
    // The set-up above loaded the card model before this update, so without a reload the form
    // would show the old type and validity.
    reloadCards();
    LogCapture log;
    log.setQuiet(true);
    AccessControlAdministrationForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    clickSubject(form, 11);

    const QAbstractItemModel *cards = form.ui->card->model();
    QStringList headers;
    // Starts at 1 because column 0 holds the id, which is hidden from the operator.
    for (int column = 1; column < cards->columnCount(); ++column)
        headers << cards->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList { "Naziv", "Vrsta", "Kod", "Izdavalac", "Korisnik", "Važi od", "Važi do" }));
    QVERIFY(form.ui->card->isColumnHidden(0));
    QCOMPARE(cards->rowCount(), 2);
    QStringList shown;
    for (int row = 0; row < cards->rowCount(); ++row) {
        QStringList cells;
        // Kind, code, vendor, valid from and valid until; column 5, the holder, is left out.
        for (int column : { 2, 3, 4, 6, 7 })
            cells << cards->index(row, column).data().toString();
        shown << cells.join(QLatin1Char('|'));
    }
    // Only the first three fields of card C-11 are compared, as no validity was written for it.
    // The bar at the end stands before the empty vendor.
    QCOMPARE(shown.value(0).section(QLatin1Char('|'), 0, 2), QStringLiteral("RFID kartica|C-11|"));
    QCOMPARE(shown.value(1), QStringLiteral("Registarske tablice|C-11B||2026-01-01 08:30:00|2026-07-31 23:59:59"));
    // The context actions still read the card's id.
    QCOMPARE(cards->index(1, 0).data(Qt::EditRole).toInt(), 3);
}

// The test class is declared in this source file, so its meta-object code has to be included
// below; without it the program does not link.
QTEST_MAIN(TestAccessAdministration)
#include "tst_accessadministration.moc"

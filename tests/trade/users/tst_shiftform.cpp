// The shift form and the shift-user choice, driven with clicks and typed filters.
#include "logcapture.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/shift.h"
#include "trade/users/shiftform.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// Reads the texts through the list's own model and model column, so the result has the rows and
// the order the view presents, with any filter already applied.
QStringList shown(const QListView *list)
{
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, list->modelColumn()).data().toString();
    return names;
}

// Replaces the selection with the rows whose text is in names. It goes straight to the selection
// model, so the view's selection mode does not limit it. A name that is not listed is skipped
// silently; a misspelt one shows up only in the checks that follow.
void select(QListView *list, const QStringList &names)
{
    list->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, list->modelColumn());
        // Select adds to what is already selected, so the matches of earlier rounds stay; Rows
        // extends each one over all columns, for code that asks for selected rows.
        if (names.contains(index.data().toString()))
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Opens a ShiftForm and holds the widgets the tests drive. Members are initialised in the order of
// declaration, so form has to stay first: the others search in it. They are found by object name,
// and a renamed widget gives a null pointer here, not a build error.
struct Form
{
    // A QPointer turns null when the form deletes itself, which the close test waits for and which
    // keeps the destructor from deleting it twice.
    QPointer<ShiftForm> form = new ShiftForm(nullptr);
    QListView *out = form->findChild<QListView *>(QStringLiteral("out"));
    QListView *in = form->findChild<QListView *>(QStringLiteral("in"));
    QLineEdit *outFilter = form->findChild<QLineEdit *>(QStringLiteral("outFilter"));
    QLineEdit *inFilter = form->findChild<QLineEdit *>(QStringLiteral("inFilter"));
    QToolButton *join = form->findChild<QToolButton *>(QStringLiteral("join"));
    QToolButton *leave = form->findChild<QToolButton *>(QStringLiteral("leave"));
    QCheckBox *confirm = form->findChild<QCheckBox *>(QStringLiteral("confirmLogin"));

    Form() { form->show(); }
    // Deleting a null pointer does nothing, so this also holds after the form has already freed
    // itself.
    ~Form() { delete form; }
};

// Presses a button of the choice dialog as the cashier would.
void press(SelectShiftUser &dialog, QDialogButtonBox::StandardButton which)
{
    // The button is looked up by its standard role and not by its caption, so the text on it can
    // change without touching the tests.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
}
} // namespace

// Each test writes its users and shift before it opens the form or dialog, since these show what
// was loaded by then. It then acts through the widgets and checks the lists, the tables or the
// log. The form works on the shared Shift::instance(), so a test can change the shift behind the
// form and see the form follow.
class TestShiftForm : public QObject
{
    Q_OBJECT

private slots:
    // An inactive user shows only while in the shift; the out list holds the active rest,
    // the installation's "kelvora" and "admin" among them.
    void listsAndJoining_data() { TestDatabase::addDriverRows(); }
    void listsAndJoining()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("ceca"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("dado"), QStringLiteral("tajna"));
        // The last argument makes the user inactive. "bivsi" is put into the shift below and
        // "stari" is not, which gives one inactive user for each side of the rule.
        const int bivsi = UsersFixture::addUser(QStringLiteral("bivsi"), QStringLiteral("tajna"), 0, false);
        UsersFixture::addUser(QStringLiteral("stari"), QStringLiteral("tajna"), 0, false);
        const int shiftId = UsersFixture::addShift(ana);
        // Written straight to the table and before the form exists, so "bivsi" is read in by
        // loading and no join is involved.
        UsersFixture::exec(QStringLiteral("INSERT INTO shift_user (shift_id, user_id) VALUES (%1, %2)").arg(shiftId).arg(bivsi));
        // Set to 1 so that a write can be seen: joining clears it to NULL, while a reading of 1
        // means the shift was left alone.
        UsersFixture::exec(QStringLiteral("UPDATE shift SET remote_version = 1 WHERE id = %1").arg(shiftId));
        const QString version = QStringLiteral("SELECT remote_version FROM shift WHERE id = %1").arg(shiftId);
        LogCapture log;
        log.setQuiet(true);
        Form screen;

        QCOMPARE(shown(screen.in), QStringList{QStringLiteral("bivsi")});
        // The extra parentheses are needed because QCOMPARE is a macro: braces do not keep the
        // commas of the list from splitting its arguments.
        QCOMPARE(shown(screen.out), (QStringList{QStringLiteral("kelvora"), QStringLiteral("admin"), QStringLiteral("ana"),
                                                QStringLiteral("bora"), QStringLiteral("ceca"), QStringLiteral("dado")}));
        // Opening the form writes nothing.
        QCOMPARE(UsersFixture::scalar(version).toInt(), 1);

        // Nothing selected: only a refresh.
        QTest::mouseClick(screen.join, Qt::LeftButton);
        QCOMPARE(UsersFixture::scalar(version).toInt(), 1);

        select(screen.out, {QStringLiteral("bora"), QStringLiteral("ceca"), QStringLiteral("dado")});
        QTest::mouseClick(screen.join, Qt::LeftButton);
        // 1 row for "bivsi" from the start and 3 new ones make 4; a single click joins the whole
        // selection.
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift_user WHERE shift_id = %1").arg(shiftId)).toInt(), 4);
        QVERIFY(UsersFixture::scalar(version).isNull());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Dodavanje korisnika ")), 3);
        QCOMPARE(shown(screen.out), (QStringList{QStringLiteral("kelvora"), QStringLiteral("admin"), QStringLiteral("ana")}));
        QCOMPARE(shown(screen.in).size(), 4);
        // The form has changed the shared shift itself and not a copy of its own, so the model
        // seen from outside counts 4 as well.
        QCOMPARE(Shift::instance()->shiftUserModel->rowCount(), 4);

        select(screen.in, {QStringLiteral("bivsi"), QStringLiteral("ceca")});
        QTest::mouseClick(screen.leave, Qt::LeftButton);
        // Both leave, but only "ceca" returns to the out list, in its old place after "ana";
        // "bivsi" is inactive and is now in neither list.
        QCOMPARE(shown(screen.in), (QStringList{QStringLiteral("bora"), QStringLiteral("dado")}));
        QCOMPARE(shown(screen.out), (QStringList{QStringLiteral("kelvora"), QStringLiteral("admin"), QStringLiteral("ana"),
                                                QStringLiteral("ceca")}));

        // Double clicks do nothing.
        QTest::mouseDClick(screen.in->viewport(), Qt::LeftButton, {},
                           screen.in->visualRect(screen.in->model()->index(0, 1)).center());
        QCOMPARE(shown(screen.in).size(), 2);
    }

    void filtersAreFixedCaseInsensitiveText_data()
    {
        // The column names must match the QFETCH names in the test exactly, since they are looked
        // up as text at run time.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("KAS") << QStringLiteral("KAS") << QStringList{QStringLiteral("kasa1"), QStringLiteral("Kasir")};
        // As a regular expression the dot would match any character and "axb" would be listed too.
        // As plain text it fits "xa.by" alone, which also shows that a match may lie inside the
        // name.
        QTest::newRow("a.b is no pattern") << QStringLiteral("a.b") << QStringList{QStringLiteral("xa.by")};
        QTest::newRow("empty shows all") << QString() << QStringList{QStringLiteral("kelvora"), QStringLiteral("admin"),
                                                                     QStringLiteral("kasa1"), QStringLiteral("Kasir"),
                                                                     QStringLiteral("axb"), QStringLiteral("xa.by")};
    }
    void filtersAreFixedCaseInsensitiveText()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        for (const QString &name : {QStringLiteral("kasa1"), QStringLiteral("Kasir"), QStringLiteral("axb"), QStringLiteral("xa.by")})
            UsersFixture::addUser(name, QStringLiteral("tajna"));
        UsersFixture::addShift(1);
        LogCapture log;
        log.setQuiet(true);
        Form screen;

        // The text is typed key by key, so the list must follow each change without a button. For
        // the empty row no key is sent, and the check covers the list as it opens.
        QTest::keyClicks(screen.outFilter, filter);

        QCOMPARE(shown(screen.out), listed);
    }

    void confirmLoginIsSavedAtOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int shiftId = UsersFixture::addShift(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")));
        // The box has to start checked, so that one click turns it off and the stored 1 must
        // become 0.
        UsersFixture::exec(QStringLiteral("UPDATE shift SET confirm_login = 1, remote_version = 1 WHERE id = %1").arg(shiftId));
        LogCapture log;
        log.setQuiet(true);
        Form screen;
        QVERIFY(screen.confirm->isChecked());

        // Clicks 8 pixels from the left edge, where the box itself is drawn. The default is the
        // widget's centre, which can lie beyond the box and its text, where a click does not
        // toggle it.
        QTest::mouseClick(screen.confirm, Qt::LeftButton, {}, QPoint(8, screen.confirm->height() / 2));

        // The flag is saved as 0 but remote_version stays 1: unlike joining, this click does not
        // mark the shift for sync.
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT confirm_login, remote_version FROM shift WHERE id = %1").arg(shiftId)),
                 (QList<QVariantList>{{0, 1}}));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Obavezna prijava za izbor korisnika")));
    }

    // A shift started while the form is open is the one the form then changes.
    void actsOnTheShiftStartedMeanwhile()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        // The form opens on the first shift; the next one is started only after this, through the
        // user and not through the form.
        Form screen;

        Korisnik k;
        k.load(ana);
        k.startShift();
        // Ids grow with each new shift, so the highest one belongs to the shift just started.
        const int newShift = UsersFixture::scalar(QStringLiteral("SELECT MAX(id) FROM shift")).toInt();
        select(screen.out, {QStringLiteral("ana")});
        QTest::mouseClick(screen.join, Qt::LeftButton);

        // Exactly one row, and with the new shift's id: had the form kept the shift it was opened
        // with, the old id would stand here.
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT shift_id, user_id FROM shift_user WHERE user_id = %1").arg(ana)),
                 (QList<QVariantList>{{newShift, ana}}));
    }

    void closeButtonClosesAndFrees()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        UsersFixture::addShift(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")));
        LogCapture log;
        log.setQuiet(true);
        Form screen;

        QTest::mouseClick(screen.form->findChild<QToolButton *>(QStringLiteral("close")), Qt::LeftButton);

        // The form may be deleted only once the event loop runs again, so this polls for up to 5
        // seconds instead of checking at once. The other pointers in screen belong to the form's
        // children and must not be used after this.
        QTRY_VERIFY_WITH_TIMEOUT(screen.form.isNull(), 5000);
    }

    // A row of -1 means that nothing is selected. Button and result are held as int because the
    // columns are declared so; an empty chosen text stands for no user.
    void choosingAShiftUser_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Potvrdi") << 1 << int(QDialogButtonBox::Ok) << int(QDialog::Accepted) << QStringLiteral("bora");
        // Confirming without a usable user still accepts the dialog, so the caller cannot go by
        // the result alone and has to look at selectedUser as well.
        QTest::newRow("Potvrdi without a row") << -1 << int(QDialogButtonBox::Ok) << int(QDialog::Accepted) << QString();
        QTest::newRow("Potvrdi, user not held") << 2 << int(QDialogButtonBox::Ok) << int(QDialog::Accepted) << QString();
        // Row 0 is selected and still no user comes back: Reset accepts the dialog with the choice
        // dropped, while Cancel below rejects it.
        QTest::newRow("Ponisti izbor") << 0 << int(QDialogButtonBox::Reset) << int(QDialog::Accepted) << QString();
        QTest::newRow("Odustani") << 0 << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected) << QString();
    }
    void choosingAShiftUser()
    {
        QFETCH(int, row);
        QFETCH(int, button);
        QFETCH(int, result);
        QFETCH(QString, chosen);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        // Called for its effect: the user model is loaded now, before "novi" is added. Moved below
        // that line it would hold "novi" too, and the "user not held" row would no longer test
        // anything.
        UserModel::instance();
        Shift::instance()->userJoin(ana);
        Shift::instance()->userJoin(bora);
        // A user the model does not hold, as after a user added since the start.
        Shift::instance()->userJoin(UsersFixture::addUser(QStringLiteral("novi"), QStringLiteral("tajna")));

        SelectShiftUser dialog;
        dialog.show();
        auto *table = dialog.findChild<QTableView *>(QStringLiteral("tableView"));
        // The first three columns are hidden but keep their numbers, so the username is still read
        // from column 3.
        QVERIFY(table->isColumnHidden(0) && table->isColumnHidden(1) && table->isColumnHidden(2));
        QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("bora"));
        if (row >= 0)
            table->selectRow(row);
        press(dialog, QDialogButtonBox::StandardButton(button));

        // The dialog was opened with show() and not exec(), so the test is not blocked and can
        // read the result right after the click.
        QCOMPARE(dialog.result(), result);
        // selectedUser may be null; it is turned into an empty text so that one comparison serves
        // the rows with and without a user.
        QCOMPARE(dialog.selectedUser ? dialog.selectedUser->username() : QString(), chosen);
        // The warning is expected only when Ok finds no user; after Reset or Cancel an empty
        // choice is what was asked for.
        if (button == QDialogButtonBox::Ok && chosen.isEmpty())
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije odabran korisnik")));
    }
};

QTEST_MAIN(TestShiftForm)
#include "tst_shiftform.moc"

// The partner search dialog: searching table "subject" as the cashier types, moving the
// highlight from the search field, choosing, removing and cancelling, and adding a new
// partner through the edit dialog and the POS engine.
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "partnersfixture.h"
#include "pos/engine/poscore.h"
#include "trade/partners/subjecteditform.h"
#include "trade/partners/subjectsearchform.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// The rows cover the special cases of the search: subject 1 has no status, 2 is marked deleted, 3
// has a quote in its name, written doubled in SQL, and 4 has no code.
bool fillSubjects()
{
    return PartnersFixture::exec(QStringLiteral(
        "INSERT INTO subject (id, name, code, status, address) VALUES (1, 'Alfa', 'P1', NULL, NULL), "
        "(2, 'Obrisani', 'P2', 'deleted', NULL), (3, 'O''Neil', 'P3', 'aktivan', 'Trg 3'), "
        "(4, 'Gama', NULL, 'aktivan', NULL)"));
}

// The form is declared first so that it exists when the widgets are looked up in it. button() and
// label() look them up by name at each call; label() reads the text at once, so the name must
// exist.
struct Dialog
{
    SubjectSearchForm form;
    QLineEdit *input = form.findChild<QLineEdit *>(QStringLiteral("input"));
    QTableView *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
    QToolButton *button(const char *name) { return form.findChild<QToolButton *>(QLatin1String(name)); }
    QString label(const char *name) { return form.findChild<QLabel *>(QLatin1String(name))->text(); }

    QList<int> ids() const
    {
        QList<int> result;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            result << table->model()->index(row, 0).data().toInt();
        return result;
    }
    // value(0) of an empty selection is an invalid index, so the result is -1 when nothing is
    // highlighted.
    int currentRow() const { return table->selectionModel()->selectedRows().value(0).row(); }
    // Focus and keyboard shortcuts work only in an active window, so tests that depend on them
    // call this first. Others can click and set text on the hidden form.
    void show()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
};

// Answers the edit dialog: each call takes the next of `answers`, which may fill the form.
class EditorAnswers
{
public:
    using Answer = std::function<int(SubjectEditForm *)>;
    // The answers are used up in order, one for each time the editor opens.
    explicit EditorAnswers(QList<Answer> answers)
        : m_answers(std::move(answers))
    {
        // The runner is set for the whole program and keeps a pointer to this object. The object
        // must therefore live as long as dialogs may open, and the destructor takes the runner out
        // again.
        ModalDialog::setRunner([this](QDialog *dialog) {
            titles << dialog->windowTitle();
            auto *editor = qobject_cast<SubjectEditForm *>(dialog);
            // Only a SubjectEditForm takes an answer. Another dialog, such as a message, is
            // recorded by title and rejected without using one up. When the answers run out the
            // editor is rejected too, so a test cannot hang on a dialog nobody closes.
            return editor && !m_answers.isEmpty() ? m_answers.takeFirst()(editor) : int(QDialog::Rejected);
        });
    }
    ~EditorAnswers() { ModalDialog::setRunner(nullptr); }
    QStringList titles;

private:
    QList<Answer> m_answers;
};

// Builds an answer that fills in the two fields. The lambda keeps its own copies of the texts
// because it runs later, when the dialog opens.
EditorAnswers::Answer enter(const QString &name, const QString &code)
{
    return [name, code](SubjectEditForm *editor) {
        editor->findChild<QLineEdit *>(QStringLiteral("name"))->setText(name);
        editor->findChild<QLineEdit *>(QStringLiteral("code"))->setText(code);
        // The runner takes the place of the dialog's event loop, so nobody presses the button. The
        // form's own handler is called directly before the result is reported as accepted.
        editor->on_accept_clicked();
        return int(QDialog::Accepted);
    };
}
} // namespace

class TestSubjectSearchForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    // Runs after each test function and data row, even a failed one. The flag is static, so the
    // compact layout switched on by one test would otherwise carry over into the next.
    void cleanup() { ResponsiveWidget::isResponsive = false; }

    void opensEmptyWithTheFocusInTheSearchField()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        Dialog dialog;
        dialog.show();
        QCOMPARE(dialog.form.windowTitle(), QStringLiteral("Pretraga subjekata"));
        // The table holds three subjects that are not deleted, yet none is listed: the dialog does
        // not search until it is asked to.
        QCOMPARE(dialog.table->model()->rowCount(), 0);
        QVERIFY(dialog.label("code").isEmpty() && dialog.label("name").isEmpty() && dialog.label("address").isEmpty());
        QCOMPARE(QApplication::focusWidget(), dialog.input);
        QVERIFY(!dialog.form.subject);
        QCOMPARE(dialog.button("remove")->text(), QStringLiteral("[Ctrl+R]\nPoništi"));
        // An icon that could not be loaded has no sizes, which catches a missing image. QVERIFY2
        // prints the button's name, since the line number alone would not tell which one failed.
        for (const char *name : { "filter", "insert", "cancel", "remove", "confirm" })
            QVERIFY2(!dialog.button(name)->icon().availableSizes().isEmpty(), name);
    }

    void search_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        for (auto driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            // The highest id comes first. Subject 1 must be among them although its status is
            // NULL: a bare comparison of status with 'deleted' is not true for NULL in SQL and
            // would lose it.
            QTest::addRow("%s, everything but the deleted", name) << driver << "" << QList<int> { 4, 3, 1 };
            QTest::addRow("%s, name in other case", name) << driver << "ALF" << QList<int> { 1 };
            // Lower-case "p3" must find the code "P3", just as "ALF" finds "Alfa".
            QTest::addRow("%s, code", name) << driver << "p3" << QList<int> { 3 };
            QTest::addRow("%s, id", name) << driver << "4" << QList<int> { 4 };
            // "1:al" occurs in no single column. It can match only when the fields are joined with
            // a colon before the comparison, so that a field ending in 1 is followed by the name
            // "Alfa".
            QTest::addRow("%s, across the separator", name) << driver << "1:al" << QList<int> { 1 };
            QTest::addRow("%s, quote", name) << driver << "o'n" << QList<int> { 3 };
            // Pasted unescaped, this text would close the literal and make the condition true for
            // the whole table. No result means that it was searched for as it stands.
            QTest::addRow("%s, quote that would end the text", name) << driver << "' OR '1'='1" << QList<int>();
            QTest::addRow("%s, deleted", name) << driver << "obrisani" << QList<int>();
        }
    }
    void search()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(fillSubjects());
        Dialog dialog;
        LogCapture log;
        dialog.input->setText(text);
        // Setting a different text already starts a search, but setting "" on an empty field
        // changes nothing and sends no signal. The click makes sure that the empty-text case
        // searches too.
        QTest::mouseClick(dialog.button("filter"), Qt::LeftButton);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectSearchForm\" Pretraga subjekata   \"%1\"").arg(text)));
        QCOMPARE(dialog.ids(), expected);
        // With no rows there is no highlight and no chosen subject, so the checks below do not
        // apply.
        if (expected.isEmpty())
            return;
        // The first row is highlighted and shown.
        QCOMPARE(dialog.currentRow(), 0);
        // The highlight alone sets the form's subject, before anything is confirmed, and the
        // labels are filled from it.
        QVERIFY(dialog.form.subject);
        QCOMPARE(dialog.form.subject->id(), expected.first());
        QCOMPARE(dialog.label("name"), dialog.form.subject->name());
    }

    void keysInTheSearchFieldMoveTheHighlight()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        Dialog dialog;
        dialog.show();
        // The shortcut presses the button as a short animated click.
        QTest::keyClick(dialog.input, Qt::Key_F3);
        QTRY_COMPARE(dialog.ids(), (QList<int> { 4, 3, 1 }));
        // The focus stays in the search field and the key goes there, yet the table's highlight
        // moves from row 0 to row 1, which is subject 3.
        QTest::keyClick(dialog.input, Qt::Key_Down);
        QCOMPARE(dialog.currentRow(), 1);
        QCOMPARE(dialog.label("code"), QStringLiteral("P3"));
        QCOMPARE(dialog.label("address"), QStringLiteral("Trg 3"));
        QTest::keyClick(dialog.input, Qt::Key_Up);
        QCOMPARE(dialog.currentRow(), 0);
        // F3 and the arrows must leave no trace in the text, or they would change the next search.
        QCOMPARE(dialog.input->text(), QString());
        // Any other key is typed and searches again.
        QTest::keyClicks(dialog.input, QStringLiteral("al"));
        QCOMPARE(dialog.input->text(), QStringLiteral("al"));
        QCOMPARE(dialog.ids(), QList<int> { 1 });
        QCOMPARE(dialog.form.subject->id(), 1);
    }

    void choosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // The id expected in the form afterwards, with 0 for none. Ctrl+R and Esc both leave no
        // subject, so only the result tells the caller whether to remove the partner, Accepted, or
        // leave things as they were, Rejected.
        QTest::addColumn<int>("subject");
        QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted) << 1;
        QTest::newRow("double click") << "double click" << int(QDialog::Accepted) << 1;
        QTest::newRow("Ctrl+R removes") << "Ctrl+R" << int(QDialog::Accepted) << 0;
        QTest::newRow("Esc cancels") << "Esc" << int(QDialog::Rejected) << 0;
    }
    void choosing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, subject);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        Dialog dialog;
        dialog.show();
        // "p" is in no name; it matches the codes P3 and P1, so the rows are 3, 1 and Gama without
        // a code stays out. One step down then highlights subject 1.
        QTest::keyClicks(dialog.input, QStringLiteral("p"));
        QCOMPARE(dialog.ids(), (QList<int> { 3, 1 }));
        QTest::keyClick(dialog.input, Qt::Key_Down);
        QCOMPARE(dialog.form.subject->id(), 1);
        if (how == QLatin1String("double click")) {
            // The touch scroller owns the viewport's presses; the view's own signal stands in.
            emit dialog.table->doubleClicked(dialog.table->model()->index(1, 1));
        } else if (how == QLatin1String("Enter")) {
            // Key_Enter with the keypad modifier is the Enter of the numeric block; the main key
            // would be Key_Return.
            QTest::keyClick(dialog.input, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (how == QLatin1String("Ctrl+R")) {
            QTest::keyClick(dialog.input, Qt::Key_R, Qt::ControlModifier);
        } else {
            QTest::keyClick(dialog.input, Qt::Key_Escape);
        }
        // A shortcut may close the dialog through an animated click, which ends a moment later, so
        // the check is repeated until the form is hidden.
        QTRY_VERIFY(dialog.form.isHidden());
        QCOMPARE(dialog.form.result(), result);
        QCOMPARE(dialog.form.subject ? dialog.form.subject->id() : 0, subject);
        // The chosen subject is the shared model's own object, not a copy made for the dialog.
        if (subject)
            QCOMPARE(dialog.form.subject, SubjectModel::instance()->map.value(subject));
    }

    void aSubjectTheModelLacksCannotBeChosen()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        // Loads the shared model before subject 9 exists. The table then has a subject that the
        // model's map does not know.
        SubjectModel::instance();
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(9, 'Kasnije', 'P9')")));
        Dialog dialog;
        dialog.input->setText(QStringLiteral("kasnije"));
        // The search reads the table, so subject 9 is listed and highlighted. The form's subject
        // comes from the model, so the name label stays empty.
        QCOMPARE(dialog.ids(), QList<int> { 9 });
        QCOMPARE(dialog.currentRow(), 0);
        QVERIFY(dialog.label("name").isEmpty());
        LogCapture log;
        QTest::mouseClick(dialog.button("confirm"), Qt::LeftButton);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"SubjectSearchForm\" Nije odabran subjekat iz liste")));
        // Confirming without a subject must not accept the dialog: the result keeps its initial 0,
        // and the reason goes to the log.
        QCOMPARE(dialog.form.result(), 0);
        QVERIFY(!dialog.form.subject);
    }

    // A failed save says why and opens the editor again as the user left it; the second
    // try goes in.
    void insertAddsThroughTheEngine_data() { TestDatabase::addDriverRows(); }
    void insertAddsThroughTheEngine()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(fillSubjects());
        // The dialog is not handed the engine; it is enough that one exists while the insert runs.
        // The "no engine" row of the next test shows the other case.
        PosCore engine;
        Dialog dialog;
        QString codeSeen;
        // Code "P3" already belongs to subject 3, so the first save fails. The second answer uses
        // the free code "P10".
        EditorAnswers answers({ enter(QStringLiteral("Novi kupac"), QStringLiteral("P3")),
                                [&codeSeen](SubjectEditForm *editor) {
                                    // Read before the fields are filled again, so it shows what
                                    // the reopened editor contained: the user's rejected code and
                                    // not a blank form.
                                    codeSeen = editor->findChild<QLineEdit *>(QStringLiteral("code"))->text();
                                    return enter(QStringLiteral("Novi kupac"), QStringLiteral("P10"))(editor);
                                } });
        LogCapture log;
        log.setQuiet(true);
        // The runner answers at once, so the failed save, the message and the second attempt all
        // happen within this one click.
        QTest::mouseClick(dialog.button("insert"), Qt::LeftButton);

        // Why it failed is said before the editor comes again.
        QCOMPARE(answers.titles,
                 (QStringList { "Izmjena/Dodavanje subjekta", "Subjekat nije sačuvan", "Izmjena/Dodavanje subjekta" }));
        QCOMPARE(codeSeen, QStringLiteral("P3"));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Subjekat nije unesen u bazu")));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Korisnik potvrdio dodavanje subjekta")), 2);
        // After the save the new name is put into the search field, which narrows the list to the
        // new subject and highlights it.
        QCOMPARE(dialog.input->text(), QStringLiteral("Novi kupac"));
        QCOMPARE(dialog.ids().size(), 1);
        const int id = dialog.ids().first();
        // The answers typed only a name and a code, so type 2 and the status "aktivan" must have
        // been added on the way to the table.
        QCOMPARE(PartnersFixture::rows(QStringLiteral("SELECT name, code, type_id, status FROM subject WHERE id = %1").arg(id)),
                 (QList<QVariantList> { { "Novi kupac", "P10", 2, "aktivan" } }));
        // The contact was left blank and must be an empty string in the model, not a missing
        // value.
        QCOMPARE(SubjectModel::instance()->map.value(id)->value(QStringLiteral("contact")), QVariant(QString()));
        QCOMPARE(dialog.form.subject, SubjectModel::instance()->map.value(id));
    }

    void cancelledInsertAddsNothing_data()
    {
        QTest::addColumn<bool>("withEngine");
        QTest::newRow("cancelled") << true;
        QTest::newRow("no engine") << false;
    }
    void cancelledInsertAddsNothing()
    {
        QFETCH(bool, withEngine);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        // Declared before the dialog, so that it is destroyed after it. The second data row leaves
        // the pointer empty and runs without an engine.
        std::unique_ptr<PosCore> engine(withEngine ? new PosCore : nullptr);
        const int before = SubjectModel::instance()->rowCount();
        Dialog dialog;
        // In the first row the user cancels the editor. In the second the user accepts, and the
        // insert fails because there is no engine to save through.
        EditorAnswers answers({ withEngine ? EditorAnswers::Answer([](SubjectEditForm *) { return int(QDialog::Rejected); })
                                           : enter(QStringLiteral("Novi"), QString()) });
        LogCapture log;
        QTest::mouseClick(dialog.button("insert"), Qt::LeftButton);
        // One title means that neither a message nor a second editor appeared. Unlike a failed
        // save, a missing engine is only logged and not offered for another try.
        QCOMPARE(answers.titles.size(), 1);
        QVERIFY(withEngine ? log.contains(QtDebugMsg, QStringLiteral("Korisnik otkazao dodavanje subjekta"))
                           : log.contains(QtCriticalMsg, QStringLiteral("POS modul nije konfigurisan")));
        QCOMPARE(SubjectModel::instance()->rowCount(), before);
        // The four rows of fillSubjects(), the deleted one included, since this query does not
        // look at the status.
        QCOMPARE(PartnersFixture::rows(QStringLiteral("SELECT COUNT(*) FROM subject")).value(0).value(0).toInt(), 4);
        QVERIFY(dialog.input->text().isEmpty());
    }

    void compactLayout()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        PartnersFixture on(db);
        QVERIFY(fillSubjects());
        // Set before the dialog is built, so that the form has the flag from the start. cleanup()
        // switches it off again.
        ResponsiveWidget::isResponsive = true;
        Dialog dialog;
        dialog.show();
        // Gives the table a highlighted subject, so that the labels are checked after they were
        // filled and not just on an empty form.
        dialog.input->setText(QStringLiteral("a"));
        for (const char *name : { "filter", "insert", "cancel", "remove", "confirm" })
            QCOMPARE(dialog.button(name)->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // isHidden() is true only for a widget hidden on purpose, so these checks tell the
        // layout's choice apart from a parent that is not shown.
        QVERIFY(dialog.form.findChild<QLabel *>(QStringLiteral("code"))->isHidden());
        QVERIFY(dialog.form.findChild<QLabel *>(QStringLiteral("address"))->isHidden());
        QVERIFY(!dialog.form.findChild<QLabel *>(QStringLiteral("name"))->isHidden());
        QCOMPARE(dialog.table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestSubjectSearchForm)
#include "tst_subjectsearchform.moc"

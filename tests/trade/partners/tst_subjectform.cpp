// The subject list form: subject names beside the clicked subject's rows of the generic
// property table.
#include "partnersfixture.h"
#include "trade/partners/subjectform.h"

#include <QListView>
#include <QTableView>
#include <QtTest>

namespace {
// Members are initialised in declaration order, so the form has to stay first: both lookups search
// a form that is already built. They go by object name, and a widget renamed in the form would
// leave a null pointer that the helpers below dereference.
struct SubjectformForm
{
    SubjectForm form;
    QListView *subjects = form.findChild<QListView *>(QStringLiteral("subjects"));
    QTableView *properties = form.findChild<QTableView *>(QStringLiteral("properties"));

    // Reads through modelColumn(), so the result is what the list view displays, whichever model
    // column that is.
    QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < subjects->model()->rowCount(); ++row)
            result << subjects->model()->index(row, subjects->modelColumn()).data().toString();
        return result;
    }
    // The visible cells, row by row.
    QList<QStringList> shown() const
    {
        QList<QStringList> result;
        for (int row = 0; row < properties->model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < properties->model()->columnCount(); ++column) {
                if (!properties->isColumnHidden(column))
                    cells << properties->model()->index(row, column).data().toString();
            }
            result << cells;
        }
        return result;
    }
    // Emits the view's own clicked signal instead of sending a mouse event, so the form needs
    // neither to be shown nor laid out. The signal carries only the index; the view's current row
    // does not move.
    void click(const QString &name)
    {
        // indexOf() gives -1 for a name that is not listed. QVERIFY then leaves click() only; the
        // calling test goes on with its next line, already marked as failed.
        const int row = names().indexOf(name);
        QVERIFY(row >= 0);
        subjects->clicked(subjects->model()->index(row, subjects->modelColumn()));
    }
};
} // namespace

class TestSubjectForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void showsTheClickedSubjectsProperties_data() { TestDatabase::addDriverRows(); }
    void showsTheClickedSubjectsProperties()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(1, 'Alfa', NULL), (2, 'Beta', NULL), (3, 'Gama', NULL)")));
        // The columns "table" and "key" are SQL keywords, so their names are quoted: double quotes
        // for SQLite, backticks for MySQL. Row 4 has key 2 like Beta's row 5 but belongs to
        // "item", which makes it the decoy for the Beta check.
        QVERIFY(PartnersFixture::exec(QStringLiteral(
            "INSERT INTO property (id, %1, %2, name, value) VALUES (1, 'subject', 0, 'nula', '0'), "
            "(2, 'subject', 1, 'boja', 'plava'), (3, 'subject', 1, 'rabat', '5'), (4, 'item', 2, 'tezina', '3'), "
            "(5, 'subject', 2, 'boja', 'crvena')")
                                          .arg(PartnersFixture::isSqlite() ? "\"table\"" : "`table`",
                                               PartnersFixture::isSqlite() ? "\"key\"" : "`key`")));
        SubjectformForm form;
        QCOMPARE(form.names(), (QStringList { "Alfa", "Beta", "Gama" }));
        // Before the first click the form shows the subject rows with key 0, here property 1
        // alone.
        QCOMPARE(form.shown(), (QList<QStringList> { { "nula", "0" } }));

        form.click(QStringLiteral("Alfa"));
        QCOMPARE(form.shown(), (QList<QStringList> { { "boja", "plava" }, { "rabat", "5" } }));
        // Rows of another table with the same key stay out.
        form.click(QStringLiteral("Beta"));
        QCOMPARE(form.shown(), (QList<QStringList> { { "boja", "crvena" } }));
        // Gama has no property rows, so the rows left from Beta must go and the table must end up
        // empty.
        form.click(QStringLiteral("Gama"));
        QVERIFY(form.shown().isEmpty());

        // The list is read once.
        QVERIFY(PartnersFixture::addSubjects(QStringLiteral("(4, 'Delta', NULL)")));
        // Delta is in the table by now, but another click must not bring it into the list: three
        // names stay.
        form.click(QStringLiteral("Alfa"));
        QCOMPARE(form.names().size(), 3);
    }
};

QTEST_MAIN(TestSubjectForm)
#include "tst_subjectform.moc"

// The table view's workbook export, read back from the written file, and hiding the
// columns without data.
#include "gui/modaldialog.h"
#include "gui/tableview.h"

#include "logcapture.h"
#include "tempworkdir.h"
#include "xlsxreader.h"

#include <QAction>
#include <QFileDialog>
#include <QStandardItemModel>
#include <QtTest>

namespace {
// The shape comes from the two list sizes, so a model without rows still has its columns. An
// invalid QVariant is skipped and its cell stays null, which differs from a cell holding an empty
// text; the hiding of empty columns is tested on that difference. `parent` owns the model, so one
// made with `&view` goes with the view.
QStandardItemModel *modelOf(const QStringList &headers, const QList<QVariantList> &rows, QObject *parent)
{
    auto *model = new QStandardItemModel(rows.size(), headers.size(), parent);
    model->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (rows.at(r).at(c).isValid())
                model->setData(model->index(r, c), rows.at(r).at(c));
    return model;
}

// Sets an environment variable for one scope and puts back what was there.
class EnvScope
{
public:
    // Both old facts are taken in the initialiser list, before the body overwrites the variable.
    EnvScope(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // A variable that was not set before is removed, not left set to an empty value, because
    // readers of the environment may tell the two apart.
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass literals.
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

// Replaces the export with a counter, so the actions can be triggered without a dialog or a file.
class CountingView : public TableView
{
public:
    void exportData() override { ++exports; }
    int exports = 0;
};
} // namespace

// The exports run without an operator: the dialog runner and the file opener are replaced by
// lambdas that record what they were given in the fields below. QtTest uses one object for all the
// test functions, so a field keeps its value until something resets it.
class TestTableView : public QObject
{
    Q_OBJECT

private:
    // Answers the save dialog with `answer` (rejecting it when empty) and remembers it.
    void answerSaveDialog(const QString &answer)
    {
        // Starts the count afresh, so a test's count covers only what follows its latest call of
        // this function.
        dialogs = 0;
        // `answer` is captured by value because the runner is called after this function has
        // returned; `this` stays valid as cleanup() takes the runner out again.
        ModalDialog::setRunner([this, answer](QDialog *dialog) {
            ++dialogs;
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            if (!fileDialog)
                return int(QDialog::Rejected);
            // What the dialog proposes is read before selectFile() below replaces the selection
            // with the answer.
            title = fileDialog->windowTitle();
            filters = fileDialog->nameFilters();
            proposed = fileDialog->selectedFiles().value(0);
            saving = fileDialog->acceptMode() == QFileDialog::AcceptSave;
            if (answer.isEmpty())
                return int(QDialog::Rejected);
            fileDialog->selectFile(answer);
            return int(QDialog::Accepted);
        });
    }

    void read(const QString &path)
    {
        if (!XlsxReader::unzipAvailable())
            QSKIP("unzip is not installed");
        QVERIFY2(workbook.read(path), qPrintable(workbook.error()));
    }

    int dialogs = 0;
    QString title;
    QStringList filters;
    QString proposed;
    bool saving = false;
    QList<QUrl> opened;
    XlsxReader workbook;

private slots:
    void init()
    {
        // Runs before each test function and each data row, so URLs of an earlier export cannot be
        // counted again.
        opened.clear();
        // Stands in for opening the file: the URL is noted, true reports success and no other
        // program is started.
        TableView::setFileOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // Both hooks belong to the classes, not to a view, and their lambdas point at this object;
        // cleanup() also runs after a test that failed.
        ModalDialog::setRunner(nullptr);
        TableView::setFileOpener(nullptr);
    }

    void dialogProposesTheSaveNameAndTheWorkbookHoldsHeaderAndRows()
    {
        TempWorkDir dir;
        TableView view;
        view.setModel(modelOf({"Šifra", "2024", "Cijena"},
                              {{"A-1", QString::fromUtf8("Čaj"), "12.50"}, {"B-2", "Kafa", 3}}, &view));
        // The second column is hidden, yet B1, B2 and B3 are expected below: hiding a column does
        // not take it out of the export.
        view.hideColumn(1);
        answerSaveDialog(dir.filePath("listing.xlsx"));
        LogCapture log;
        view.exportData();

        QCOMPARE(dialogs, 1);
        QCOMPARE(title, QStringLiteral("Save File"));
        QCOMPARE(filters, QStringList{"Excel (*.xlsx)"});
        QCOMPARE(proposed, dir.filePath("export.xlsx"));
        QVERIFY(saving);
        QVERIFY(log.contains(QtDebugMsg, "Saving to  \"" + dir.filePath("listing.xlsx") + '"'));
        // This view was given no "open" property, so the saved file is not passed to the opener.
        QVERIFY(opened.isEmpty());

        read(dir.filePath("listing.xlsx"));
        QCOMPARE(workbook.sheetName(), QStringLiteral("Sheet"));
        QCOMPARE(workbook.creator(), QStringLiteral("me"));
        // The text "12.50" comes back as 12.5 and the integer 3 as 3.0. The whole map is compared,
        // so a cell too many fails as much as a missing one; the types of the cells are checked by
        // the tests that follow.
        const QMap<QString, QVariant> expected{
            {"A1", QString::fromUtf8("Šifra")}, {"B1", "2024"}, {"C1", "Cijena"},
            {"A2", "A-1"}, {"B2", QString::fromUtf8("Čaj")}, {"C2", 12.5},
            {"A3", "B-2"}, {"B3", "Kafa"}, {"C3", 3.0}};
        QCOMPARE(workbook.cells(), expected);
    }

    // Which display texts become number cells; the rest are text cells.
    void cellsAreNumbersOnlyWhenTheTextReadsAsOne_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("cell");
        QTest::newRow("decimal point") << QVariant("12.50") << QVariant(12.5);
        QTest::newRow("negative integer") << QVariant(-3) << QVariant(-3.0);
        QTest::newRow("exponent stays text") << QVariant("1e3") << QVariant("1e3");
        // As a number this would become 12345 and lose the zeros that belong to a code. A single
        // zero before the point, as in "0.5" below, is still a number.
        QTest::newRow("leading zeros stay text") << QVariant("0012345") << QVariant("0012345");
        QTest::newRow("card code of 20 digits") << QVariant("12345678901234567890") << QVariant("12345678901234567890");
        // Fifteen digits is the limit: this row is a number and the next, one digit longer, is
        // text. A spreadsheet keeps fifteen significant digits, so a longer code would come out
        // with changed last digits.
        QTest::newRow("15 digits") << QVariant("123456789012345") << QVariant(123456789012345.0);
        QTest::newRow("16 digits stay text") << QVariant("1234567890123456") << QVariant("1234567890123456");
        QTest::newRow("zero point five") << QVariant("0.5") << QVariant(0.5);
        QTest::newRow("plus sign stays text") << QVariant("+5") << QVariant("+5");
        QTest::newRow("blanks stay text") << QVariant(" 5") << QVariant(" 5");
        QTest::newRow("point without digits stays text") << QVariant("5.") << QVariant("5.");
        QTest::newRow("decimal comma") << QVariant("12,50") << QVariant("12,50");
        QTest::newRow("thousands separator") << QVariant("1,234.5") << QVariant("1,234.5");
        QTest::newRow("word") << QVariant("Riba") << QVariant("Riba");
        QTest::newRow("boolean") << QVariant(true) << QVariant("true");
        QTest::newRow("infinity stays text") << QVariant("inf") << QVariant("inf");
        QTest::newRow("not a number stays text") << QVariant("nan") << QVariant("nan");
        // The library leaves an empty text out; what matters is that it is no number.
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << QVariant();
    }
    void cellsAreNumbersOnlyWhenTheTextReadsAsOne()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, cell);
        TempWorkDir dir;
        TableView view;
        view.setModel(modelOf({"Vrijednost"}, {{value}}, &view));
        answerSaveDialog(dir.filePath("cell.xlsx"));
        view.exportData();
        read(dir.filePath("cell.xlsx"));
        // QVariant compares a text and a number by value: the type tells the cells apart.
        QCOMPARE(workbook.cell("A2").userType(), cell.userType());
        QCOMPARE(workbook.cell("A2"), cell);
        // Two cells are the header in A1 and the value in A2; for the empty text only the header
        // is there.
        QCOMPARE(workbook.cells().size(), cell.isValid() ? 2 : 1);
    }

    // Dates and times, as values or as the document listing's ISO text, are date cells in
    // one format; a text that only looks like part of one stays text.
    void datesAreDateCells_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QString>("format");
        const QString dateFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
        // Days since 1899-12-30, the fraction the time of day.
        QTest::newRow("date") << QVariant(QDate(2021, 3, 5)) << QVariant(44260.0) << dateFormat;
        // Noon is half a day, hence 44260 + 0.5; in the ISO row below 18:00 is three quarters,
        // 44260.75.
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2021, 3, 5), QTime(12, 0)))
                                       << QVariant(44260.5) << dateFormat;
        // A time has no day, so only the fraction is written: 6 of 24 hours is 0.25.
        QTest::newRow("time") << QVariant(QTime(6, 0)) << QVariant(0.25) << dateFormat;
        QTest::newRow("ISO text") << QVariant("2021-03-05T18:00:00") << QVariant(44260.75) << dateFormat;
        QTest::newRow("date text stays text") << QVariant("05.03.2021") << QVariant("05.03.2021") << QString();
        // The text has the ISO shape, but February has no 30th day, so it must not be turned into
        // some other date. The empty format says the cell carries none.
        QTest::newRow("no such day stays text") << QVariant("2021-02-30T10:00:00") << QVariant("2021-02-30T10:00:00")
                                                << QString();
    }
    void datesAreDateCells()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, cell);
        QFETCH(QString, format);
        TempWorkDir dir;
        TableView view;
        view.setModel(modelOf({"Datum"}, {{value}}, &view));
        answerSaveDialog(dir.filePath("date.xlsx"));
        view.exportData();
        read(dir.filePath("date.xlsx"));
        QCOMPARE(workbook.cell("A2").userType(), cell.userType());
        QCOMPARE(workbook.cell("A2"), cell);
        // A date cell holds a plain number, so only the format tells the date 2021-03-05 from the
        // amount 44260.
        QCOMPARE(workbook.format("A2"), format);
    }

    void aModelWithoutRowsGivesTheHeaderAlone()
    {
        TempWorkDir dir;
        TableView view;
        view.setModel(modelOf({"Naziv", "Kolicina"}, {}, &view));
        answerSaveDialog(dir.filePath("empty.xlsx"));
        view.exportData();
        read(dir.filePath("empty.xlsx"));
        QCOMPARE(workbook.cells(), (QMap<QString, QVariant>{{"A1", "Naziv"}, {"B1", "Kolicina"}}));
    }

    void fileGoesToTheDownloadFolderWithoutAskingAndOpenOpensIt()
    {
        TempWorkDir dir;
        // On Linux, Qt takes the download folder from the user-dirs file in the configuration
        // folder, or else uses Downloads under HOME. Pointing both variables into the temporary
        // folder keeps the test away from the real user's files; "config" is never created here,
        // so the second way applies.
        const EnvScope home("HOME", dir.path());
        const EnvScope config("XDG_CONFIG_HOME", dir.filePath("config"));
        QVERIFY(QDir(dir.path()).mkpath("Downloads"));
        // A dialog should not appear at all; if one did, this answer would end it instead of
        // leaving the test waiting, and the count would show it.
        answerSaveDialog(dir.filePath("never.xlsx"));

        TableView view;
        view.setModel(modelOf({"Smjena"}, {{"1"}}, &view));
        view.setProperty("file", QStringLiteral("promet 2026-12"));
        // The property holds false, and the opener is still expected to get the file.
        view.setProperty("open", false);
        view.exportData();

        const QString path = dir.filePath("Downloads/promet 2026-12.xlsx");
        QCOMPARE(dialogs, 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    void aFailedSaveIsLoggedAndNotOpened()
    {
        TempWorkDir dir;
        TableView view;
        view.setModel(modelOf({"Smjena"}, {{"1"}}, &view));
        // Asks for opening, so that the empty `opened` below is due to the failed save and not to
        // a missing wish.
        view.setProperty("open", true);
        // The folder "missing" is not created, so the file cannot be written.
        const QString path = dir.filePath("missing/folder.xlsx");
        answerSaveDialog(path);
        LogCapture log;
        log.setQuiet(true);
        view.exportData();
        QCOMPARE(log.count(QtCriticalMsg, QString::fromUtf8("Greška čuvanja  \"%1\"").arg(path)), 1);
        QVERIFY(opened.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void cancelledDialogOrNoModelWritesNothing()
    {
        TempWorkDir dir;
        TableView view;
        view.setProperty("open", true);
        answerSaveDialog(QString());
        view.exportData();
        // Without a model the export ends before it asks for a name.
        QCOMPARE(dialogs, 0);

        view.setModel(modelOf({"Smjena"}, {{"1"}}, &view));
        view.setSaveName(QStringLiteral("listing"));
        LogCapture log;
        view.exportData();
        QCOMPARE(dialogs, 1);
        QCOMPARE(proposed, dir.filePath("listing.xlsx"));
        // The line is logged for a cancelled dialog too, with an empty path.
        QVERIFY(log.contains(QtDebugMsg, "Saving to  \"\""));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(opened.isEmpty());
    }

    void saveNameSignalsOnlyOnChange()
    {
        TableView view;
        QCOMPARE(view.saveName(), QStringLiteral("export"));
        QSignalSpy changed(&view, &TableView::saveNameChanged);
        // The first call repeats the default and the last repeats the value just set, so only the
        // middle one is a change.
        view.setSaveName(QStringLiteral("export"));
        view.setSaveName(QStringLiteral("listing"));
        view.setSaveName(QStringLiteral("listing"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("listing"));
    }

    void eachExportActionCallsTheOverride()
    {
        CountingView view;
        QVERIFY(view.actions().isEmpty());
        QCOMPARE(view.contextMenuPolicy(), Qt::DefaultContextMenu);
        // A second call adds a second action; the two are not merged.
        view.addExportAction();
        view.addExportAction();
        const QList<QAction *> actions = view.actions();
        QCOMPARE(actions.size(), 2);
        for (QAction *action : actions) {
            QCOMPARE(action->text(), QString::fromUtf8("Sačuvaj kao Excell (.xlsx)"));
            QCOMPARE(action->parent(), &view);
            action->trigger();
        }
        // Calling by name needs exportData known to the meta-object system, and the call must
        // still reach the override. With the two triggers above this makes three.
        QVERIFY(QMetaObject::invokeMethod(&view, "exportData"));
        QCOMPARE(view.exports, 3);
    }

    void hideEmptyColumnsLooksForAnyNonNullValue()
    {
        TableView view;
        view.hideEmptyColumns(); // no model: nothing to do
        // One column a case: all null, a value in the last row only, an empty text, and a zero.
        // Only the first counts as empty, so neither the first row alone nor the truth of a value
        // may decide.
        auto *model = modelOf({"prazna", "posljednji red", "prazan tekst", "nula"},
                              {{QVariant(), QVariant(), QStringLiteral(""), QVariant()},
                               {QVariant(), "x", QVariant(), 0}},
                              &view);
        view.setModel(model);
        // Hidden by hand first: the call must also show a column again when it has data.
        view.hideColumn(1);
        view.hideEmptyColumns();
        QCOMPARE(view.isColumnHidden(0), true);
        QCOMPARE(view.isColumnHidden(1), false);
        QCOMPARE(view.isColumnHidden(2), false);
        QCOMPARE(view.isColumnHidden(3), false);

        // With no rows left no column has a value, so the three that were visible are hidden as
        // well.
        model->removeRows(0, 2);
        view.hideEmptyColumns();
        for (int c = 0; c < 4; ++c)
            QVERIFY(view.isColumnHidden(c));
    }
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"

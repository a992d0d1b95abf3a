// The access reports over a fixture of closed and open stays on both drivers: rows and
// columns of the three reports, the half-open periods at both bounds, sorting without a
// new query, a failing query, and the export; the presence list and the equipment window.
#include "access/control/accesscenter.h"
#include "access/control/accesscenterform.h"
#include "access/control/accesscontrolconfigform.h"
#include "access/control/documentsubjectcolumns.h"
#include "access/control/presencemodel.h"
#include "access/control/sqlitesqrt.h"
#include "access/control/sumbylocationform.h"
#include "accessfixture.h"
#include "core/activemask.h"
#include "gui/modaldialog.h"
#include "db/sqlperiod.h"
#include "gui/tableview.h"
#include "logcapture.h"
#include "xlsxreader.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace {

// Period 1-20 December 2026. Document 60 ("ok", every reference) has passages in areas 10,
// 11 and none; 61 ("ok", no references) was issued before the period with a passage at
// its very start; 62 is a stay still open; 63 is issued at the period's end. Passage 2 is
// written as the program writes date-times, the others as SQL scripts do.
bool seedStays()
{
    // Subjects come before documents and documents before passages, since the later rows refer to
    // the earlier ones by id. Durations are in seconds, while the reports show minutes: 600
    // becomes 10.
    const QStringList rows {
        "INSERT INTO subject (id, name, code, status) VALUES (10, 'Parking', 'Z1', 'active'), (11, 'Hala', 'Z2', 'active'), (50, 'Firma d.o.o.', 'F', 'active'), "
        "(51, 'Vozac Vozic', 'VV', 'active'), (52, 'Kamion', 'BL-123', 'active'), (53, 'Prikolica', 'PR-9', 'active')",
        QStringLiteral(
            "INSERT INTO document (id, type_id, status, issue_date, customer_id, driver_id, vehicle_id, trailer_id) "
            "VALUES (60, %1, 'ok', '2026-12-10 08:00:00', 50, 51, 52, 53), "
            "(61, %1, 'ok', '2026-11-30 23:00:00', NULL, NULL, NULL, NULL), "
            "(62, %1, 'open', '2026-12-05 10:00:00', 50, NULL, NULL, NULL), "
            "(63, %1, 'ok', '2026-12-20 00:00:00', 50, NULL, NULL, NULL)")
            .arg(AccessFixture::kPresenceTypeId),
        "INSERT INTO access (id, document_id, enter_area_id, access_time, duration) VALUES "
        "(1, 60, 10, '2026-12-10 08:00:00', 600), (3, 61, NULL, '2026-12-01 00:00:00', 300), "
        "(4, 62, 10, '2026-12-05 10:00:00', 900), (5, 63, 10, '2026-12-20 00:00:00', 60), "
        "(7, 60, NULL, '2026-12-10 10:00:00', 300), (8, 60, 10, '2026-12-10 11:00:00', 1800), "
        "(9, 60, 10, '2026-12-10 12:00:00', 900)",
    };
    // Stops at the first statement that fails. The false travels through seedSite() to the QVERIFY
    // of the calling test.
    for (const QString &sql : rows) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    QSqlQuery query(BazaTestDatabase::connection());
    query.prepare(QStringLiteral("INSERT INTO access (id, document_id, enter_area_id, access_time, duration) "
                                 "VALUES (2, 60, 11, ?, 1200)"));
    // The driver decides the form in which the time is bound, so this passage can be stored
    // differently from the literals above, and the reports have to handle both. Its 1200 seconds
    // are the 20 minutes expected for area 11.
    query.addBindValue(SqlPeriod::boundValue(query.driver(), QDateTime(QDate(2026, 12, 10), QTime(9, 0))));
    return query.exec();
}

// The installation, the subject columns and the stays.
bool seedSite()
{
    // The order matters, and && stops at the first failure: the stays are inserted with driver_id,
    // vehicle_id and trailer_id, which ensure() has to add first.
    return AccessFixture::prepareInstallation() && DocumentSubjectColumns::ensure(BazaTestDatabase::connection())
        && seedStays();
}

// Evens out how the drivers return figures, so that 55 and "55.00" both compare as "55". The
// vehicle column is left as text, because a code made of digits such as "007" would otherwise turn
// into "7". Text that is not a number, dates included, passes through unchanged.
QString cell(const QAbstractItemModel *model, int row, int column)
{
    const QVariant value = model->data(model->index(row, column));
    bool number = false;
    const double figure = value.toDouble(&number);
    if (number && model->headerData(column, Qt::Horizontal).toString() != QLatin1String("vozilo"))
        return QString::number(figure);
    return value.toString();
}

// The shown rows, cells joined by "|".
QStringList shown(const QAbstractItemModel *model, const QList<int> &columns)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column : columns)
            cells << cell(model, row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList headers(const QAbstractItemModel *model)
{
    QStringList names;
    for (int column = 0; column < model->columnCount(); ++column)
        names << model->headerData(column, Qt::Horizontal).toString();
    return names;
}

// The fixture's period, 1-20 December 2026, on the report form.
void setFixturePeriod(SumByLocationForm &form)
{
    form.findChild<QDateTimeEdit *>("dtFrom")->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    // The end is midnight at the start of 20 December and is itself excluded, so stay 63 and its
    // passage 5, both at that instant, fall out. Passage 3 lies exactly on the start and is
    // included.
    form.findChild<QDateTimeEdit *>("dtUntil")->setDateTime(QDateTime(QDate(2026, 12, 20), QTime(0, 0)));
}

} // namespace

// Each test creates a database of its own and puts it behind BazaTestDatabase, so rows changed in
// one test do not reach another. The tests drive the forms through their child widgets, found by
// object name; renaming a widget breaks them.
class TestAccessReports : public AccessTestCase
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void sortAndFailure_data() { TestDatabase::addDriverRows(); }
    void sortAndFailure();
    void exportWorkbook_data() { AccessFixture::sqliteOnly(); }
    void exportWorkbook();
    void columnsAddedOnce_data() { TestDatabase::addDriverRows(); }
    void columnsAddedOnce();
    void presenceList();
    void storedMomentsAsLocalTime();
};

// The report number is the index in the form's combo box: 0 detail, 1 summary, 2 statistics.
// "checked" lists the columns whose cells are compared. The time columns are left out of it,
// "vrijeme" in the detail and "ulaz" in the summary; storedMomentsAsLocalTime() checks those.
void TestAccessReports::reports_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<int>("report");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("ownSqrt");

    // Population deviation of 10, 30 and 15 minutes.
    const double mean = (10.0 + 30.0 + 15.0) / 3;
    // The mean is 55 / 3 = 18.33 and the squared differences add up to 216.67. Dividing by 3 and
    // taking the root gives 8.498, shown as 8.5. Dividing by 2, as for a sample, would give 10.41
    // and not match.
    const double deviation =
        std::sqrt((std::pow(10 - mean, 2) + std::pow(30 - mean, 2) + std::pow(15 - mean, 2)) / 3);
    const QString area10 = QStringLiteral("Z1|Parking|3|55|10|30|%1|%2")
                               .arg(QString::number(std::round(deviation * 100) / 100),
                                    QString::number(std::round(mean * 100) / 100));
    for (const TestDatabase::Driver driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
        const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
        // The detail report selects by the time of the passage: passage 3 is listed although its
        // stay 61 was issued before the period. Passage 4 is missing because stay 62 is still
        // open, and passage 5 because it lies at the excluded end.
        QTest::addRow("%s detail", name)
            << driver << 0
            << QStringList {"id", "broj", "vrijeme", "preduzece", "vozac", "vozilo", "prikolica", "lokacija", "minuta"}
            << QList<int> {0, 1, 3, 4, 5, 6, 7, 8}
            << QStringList {"1|60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9|Parking|10",
                            "2|60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9|Hala|20", "3|61||||||5",
                            "7|60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9||5",
                            "8|60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9|Parking|30",
                            "9|60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9|Parking|15"} << false;
        // The summary selects by the issue date of the stay, so 61 is absent here although its
        // passage appears in the detail report. Stay 60 adds up to 10 + 20 + 5 + 30 + 15 = 80
        // minutes.
        QTest::addRow("%s summary", name)
            << driver << 1 << QStringList {"broj", "ulaz", "preduzece", "vozac", "vozilo", "prikolica", "minuta"}
            << QList<int> {0, 2, 3, 4, 5, 6} << QStringList {"60|Firma d.o.o.|Vozac Vozic|BL-123|PR-9|80"} << false;
        // The statistics also go by the issue date. The row without an area therefore counts
        // passage 7 alone, and passage 3 of stay 61 is left out. Area 10 gathers passages 1, 8 and
        // 9, area 11 passage 2.
        QTest::addRow("%s statistics", name)
            << driver << 2
            << QStringList {"code", "name", "broj", "trajanje", "najkrace", "najduze", "devijacija", "prosjecno"}
            << QList<int> {0, 1, 2, 3, 4, 5, 6, 7}
            << QStringList {"||1|5|5|5|0|5", area10, "Z2|Hala|1|20|20|20|0|20"} << false;
    }
    // A SQLite built without its math functions gets the program's square root.
    QTest::newRow("sqlite statistics, the program's sqrt")
        << TestDatabase::SQLite << 2
        << QStringList {"code", "name", "broj", "trajanje", "najkrace", "najduze", "devijacija", "prosjecno"}
        << QList<int> {0, 1, 2, 3, 4, 5, 6, 7}
        << QStringList {"||1|5|5|5|0|5", area10, "Z2|Hala|1|20|20|20|0|20"} << true;
}

// Runs one report on one driver through the form's own button, then runs it again with a reversed
// period. The expected column names also fix the column order, on which the indexes in "checked"
// depend.
void TestAccessReports::reports()
{
    QFETCH(TestDatabase::Driver, driver);
    QFETCH(int, report);
    QFETCH(QStringList, columns);
    QFETCH(QList<int>, checked);
    QFETCH(QStringList, rows);
    QFETCH(bool, ownSqrt);
    KELVORA_TEST_DATABASE(db, driver);
    BazaTestDatabase on(db);
    QVERIFY(seedSite());
    // SQLite functions belong to a single connection, so the square root has to be installed on
    // the connection the report queries, and before the report runs.
    if (ownSqrt)
        QVERIFY(SqliteSqrt::install(QSqlDatabase::database()));
    // The grouped reports also run where every selected column must be grouped.
    if (driver == TestDatabase::MariaDB) {
        // Adds the mode to those already set, for this session only. NULLIF turns an empty mode
        // into NULL, which CONCAT_WS skips; otherwise the list would begin with a stray comma.
        QSqlQuery mode(QSqlDatabase::database());
        QVERIFY2(mode.exec(QStringLiteral("SET SESSION sql_mode = "
                                          "CONCAT_WS(',', NULLIF(@@sql_mode, ''), 'ONLY_FULL_GROUP_BY')")),
                 qPrintable(mode.lastError().text()));
    }

    SumByLocationForm form;
    setFixturePeriod(form);
    form.findChild<QComboBox *>("comboBox")->setCurrentIndex(report);
    // Capturing starts after the setup, just before the click, so a critical message found below
    // comes from running the report.
    LogCapture log;
    QTest::mouseClick(form.findChild<QToolButton *>("applyFilter"), Qt::LeftButton);
    QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
    // The pointer is used again after the second run further down, so the form must refill this
    // same model and not replace it with another.
    const QAbstractItemModel *model = form.tableView()->model();
    QCOMPARE(headers(model), columns);
    QCOMPARE(shown(model, checked), rows);

    // A period ending before it starts is an empty report, not an error.
    form.findChild<QDateTimeEdit *>("dtUntil")->setDateTime(QDateTime(QDate(2026, 11, 1), QTime(0, 0)));
    QTest::mouseClick(form.findChild<QToolButton *>("applyFilter"), Qt::LeftButton);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(form.findChild<QToolButton *>("applyFilter")->isEnabled());
}

// Takes one form through a failed run, a successful run and a sort. The steps build on each other:
// the failure needs the missing columns, and the sort needs the six rows of the successful run.
void TestAccessReports::sortAndFailure()
{
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    LogCapture log;
    log.setQuiet(true);

    // Without the subject columns the report fails: logged, the table empty, the form usable.
    SumByLocationForm form;
    setFixturePeriod(form);
    auto *apply = form.findChild<QToolButton *>("applyFilter");
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Izvještaj nije izvršen")));
    QCOMPARE(form.tableView()->model()->rowCount(), 0);
    QVERIFY(apply->isEnabled());

    // The missing columns and the data are added while the form stays open. The next click has to
    // succeed on the same form, with nothing left over from the failure.
    QVERIFY(DocumentSubjectColumns::ensure(BazaTestDatabase::connection()));
    QVERIFY(seedStays());
    QTest::mouseClick(apply, Qt::LeftButton);
    const QAbstractItemModel *model = form.tableView()->model();
    QCOMPARE(model->rowCount(), 6);
    // A header click sorts what is shown: a passage added since stays unseen.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO access (id, document_id, enter_area_id, access_time, duration) "
        "VALUES (10, 60, 10, '2026-12-11 08:00:00', 6000)")));
    // The header sections have their real positions once the window is laid out and shown, and the
    // click below is aimed by those positions.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHeaderView *header = form.tableView()->horizontalHeader();
    // Column 8 is "minuta" in the detail report, which the form shows because the combo box has
    // not been touched.
    const int minutes = 8;
    // The click goes to the middle of the section, away from the edges, where a press would start
    // resizing the column. It is sent to the viewport, the widget that receives the header's mouse
    // events.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(minutes) + header->sectionSize(minutes) / 2, 5));
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(header->sortIndicatorSection(), minutes);
    QStringList ids = shown(model, {0});
    const QStringList ascending {"3", "7", "1", "9", "2", "8"};
    const QStringList descending {"8", "2", "9", "1", "3", "7"};
    // Either direction is accepted for the first click. Passages 3 and 7 both last 5 minutes, so
    // their order is open when descending, and the first four ids are compared: 8, 2, 9, 1 with
    // 30, 20, 15 and 10 minutes.
    QVERIFY2(ids == ascending || ids.mid(0, 4) == descending.mid(0, 4), qPrintable(ids.join(',')));
}

void TestAccessReports::exportWorkbook()
{
    // The written workbook is checked by reading it back, which needs unzip. Without it the test
    // is skipped and does not count as a failure.
    if (!XlsxReader::unzipAvailable())
        QSKIP("unzip is not available");
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    BazaTestDatabase on(db);
    QVERIFY(seedSite());
    // The form takes its initial period from the clock and this test leaves that period alone, so
    // the clock must be fixed before the form is built. For 15 December it runs from the first of
    // the month to midnight after the current day, as the proposed file name shows.
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("izvjestaj.xlsx"));
    QString proposed;
    // Answers the save dialog in place of a user. The proposed name is read before selectFile()
    // overwrites it, and a dialog of another kind is rejected.
    ModalDialog::setRunner([&](QDialog *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog)
            return int(QDialog::Rejected);
        proposed = fileDialog->selectedFiles().value(0);
        fileDialog->selectFile(path);
        return int(QDialog::Accepted);
    });
    SumByLocationForm form;
    form.findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
    // The export runs the report itself, with the period as it stands.
    QTest::mouseClick(form.findChild<QToolButton *>("exportExcel"), Qt::LeftButton);
    // The runner holds references to local variables, so it is removed before they go out of
    // scope. No check stands between setting and removing it, because a failing QVERIFY returns at
    // once and would leave it installed.
    ModalDialog::setRunner(nullptr);
    QVERIFY2(proposed.endsWith(QStringLiteral("/Sumarno po prisustvu 2026-12-01T00:00 - 2026-12-16T00:00.xlsx")),
             qPrintable(proposed));
    QCOMPARE(form.tableView()->model()->rowCount(), 1);
    XlsxReader workbook;
    QVERIFY2(workbook.read(path), qPrintable(workbook.error()));
    // Row 1 of the sheet holds the column names and the data starts in row 2. G is the seventh
    // column, "minuta", with the 80 minutes of stay 60 stored as a number.
    QCOMPARE(workbook.cell("A1").toString(), QStringLiteral("broj"));
    QCOMPARE(workbook.cell("A2").toDouble(), 60.0);
    QCOMPARE(workbook.cell("G2").toDouble(), 80.0);
}

// The first call names the columns it added. The second finds them in place, changes nothing and
// returns an empty text, so an empty "changed" together with an empty "error" means there was
// nothing to do.
void TestAccessReports::columnsAddedOnce()
{
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    const QSqlDatabase connection = BazaTestDatabase::connection();
    SchemaSteps::Outcome outcome = DocumentSubjectColumns::ensure(connection);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.changed, QStringLiteral("Tabeli document dodane kolone driver_id, vehicle_id, trailer_id"));
    outcome = DocumentSubjectColumns::ensure(connection);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.changed, QString());
    // record() asks the database for the table's columns, so this checks the table itself and not
    // the message returned by ensure().
    for (const char *column : {"driver_id", "vehicle_id", "trailer_id"})
        QVERIFY(connection.record(QStringLiteral("document")).contains(QLatin1String(column)));
}

void TestAccessReports::presenceList()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    LogCapture log;
    log.setQuiet(true);
    // The form is not handed a centre, yet its list must end up on this one's model. The centre is
    // therefore created and configured before the form, and it is destroyed after it.
    AccessCenter center;
    AccessFixture::configure(center);
    AccessCenterForm form;
    QCOMPARE(form.objectName(), QStringLiteral("AccessCenterForm"));
    // The table shows a sorting proxy whose source is the centre's own presence model, so the list
    // works on the centre's rows and keeps no copy of its own.
    auto *shown = qobject_cast<QSortFilterProxyModel *>(form.table()->model());
    QVERIFY(shown);
    QCOMPARE(shown->sourceModel(), center.presenceModel());
    bool exports = false;
    for (QAction *action : form.table()->actions())
        exports = exports || action->text() == QStringLiteral("Sačuvaj kao Excell (.xlsx)");
    QVERIFY(exports);
    // With this policy the table's actions form its context menu, which is how the export action
    // found above is reached.
    QCOMPARE(form.table()->contextMenuPolicy(), Qt::ActionsContextMenu);

    AccessControlConfigForm config;
    QCOMPARE(config.objectName(), QStringLiteral("AccessControlConfigForm"));
    QVERIFY(!config.windowIcon().isNull());
}

// On SQLite a passage or a stay is stored as UTC or offset text: the reports, the presence
// list and the workbook read it as the local time it was (the tests run in Europe/Podgorica,
// UTC+1 in December).
void TestAccessReports::storedMomentsAsLocalTime()
{
    if (!XlsxReader::unzipAvailable())
        QSKIP("unzip is not available");
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(seedSite());
    // 07:00 UTC is 08:00 local time in December, the same moment the fixture stored as plain text.
    // The offset text written for stay 60 is that moment as well, so 08:00 is expected for both.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE access SET access_time = '2026-12-10T07:00:00Z' WHERE id = 1")));
    QVERIFY(BazaTestDatabase::exec(
        QStringLiteral("UPDATE document SET issue_date = '2026-12-10T08:00:00+01:00' WHERE id = 60")));
    LogCapture log;
    log.setQuiet(true);

    SumByLocationForm form;
    setFixturePeriod(form);
    auto *report = form.findChild<QComboBox *>("comboBox");
    report->setCurrentIndex(0);
    QTest::mouseClick(form.findChild<QToolButton *>("applyFilter"), Qt::LeftButton);
    const QAbstractItemModel *model = form.tableView()->model();
    // Passage 1 in UTC, passage 2 as the program writes it.
    QCOMPARE(shown(model, { 0, 2 }).mid(0, 2),
             (QStringList { "1|2026-12-10 08:00:00", "2|2026-12-10 09:00:00" }));

    // The period set above stays in force. Exporting runs the newly chosen report itself, so the
    // filter button is not pressed again, and the model fetched earlier then holds the summary.
    report->setCurrentIndex(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("izvjestaj.xlsx"));
    ModalDialog::setRunner([&](QDialog *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog)
            return int(QDialog::Rejected);
        fileDialog->selectFile(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(form.findChild<QToolButton *>("exportExcel"), Qt::LeftButton);
    ModalDialog::setRunner(nullptr);
    QCOMPARE(shown(model, { 0, 1 }), QStringList { "60|2026-12-10 08:00:00" });
    XlsxReader workbook;
    QVERIFY2(workbook.read(path), qPrintable(workbook.error()));
    QCOMPARE(workbook.cell("B1").toString(), QStringLiteral("ulaz"));
    QCOMPARE(workbook.format("B2"), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // A spreadsheet stores a moment as days since 30 December 1899 plus a fraction of a day. 10
    // December 2026 is day 46366 and 08:00 adds 8 / 24, which makes about 46366.33.
    QCOMPARE(workbook.cell("B2").toDouble(), QDate(1899, 12, 30).daysTo(QDate(2026, 12, 10)) + 8 / 24.0);

    // A stay still open, entered at 10:00 local time.
    QVERIFY(BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO document (id, type_id, status, active, issue_date, customer_id) "
                       "VALUES (70, %1, 'open', %2, '2026-12-05T09:00:00Z', 50)")
            .arg(AccessFixture::kPresenceTypeId)
            .arg(ActiveMask::value())));
    // The centre is made after stay 70 has been stored, and the list must hold it without a
    // further call. One row is expected although stay 62 is open too: that one was stored without
    // the active value given to stay 70.
    AccessCenter center;
    AccessFixture::configure(center);
    AccessCenterForm presence;
    const QAbstractItemModel *stays = presence.table()->model();
    QCOMPARE(stays->rowCount(), 1);
    // The stored 09:00 UTC is listed as 10:00, the local time in December.
    QCOMPARE(stays->index(0, 3).data().toString(), QStringLiteral("2026-12-05 10:00:00"));
}

QTEST_MAIN(TestAccessReports)
#include "tst_accessreports.moc"

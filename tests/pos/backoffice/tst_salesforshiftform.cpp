// The sales overview over documents written by SQL: the period of each selector tab, the
// tables, the status line, the export, the X and Z reports on the fake fiscal printer with
// the turnover check, the period report, the cash operations and the printed overview.
#include "core/object.h"
#include "gui/datetimerangetoolbutton.h"
#include "gui/tableview.h"
#include "periodfixture.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalizer.h"
#include "sim/fakefiscalprinterrig.h"
#include "tempworkdir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace PeriodFixture;

namespace {
/// Answers every dialog: a message box by the button of text `button` (recording the text of
/// those without it), the deposit input with `input`.
struct Answers
{
    // The handler reads the fields when a dialog comes up, so a test can change `button` and
    // `input` between two steps without installing a new runner.
    QString button;
    QString input;
    QStringList told;
    int inputs = 0;

    // The runner keeps `this`, so the object has to stay where it was built and outlive the
    // dialogs it answers. Dialogs that are neither a message box nor an input dialog are rejected.
    Answers()
    {
        Baza::setDialogRunner([this](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                // Buttons are matched by their visible text, not by object name, so `button` must
                // be spelled exactly as the dialog shows it.
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == button) {
                        b->click();
                        return int(QDialog::Accepted);
                    }
                }
                // A box without the wanted button counts as a message to the operator; the texts
                // stay in order of arrival, which lets tests check the size and the last one.
                told << box->text();
                return int(QDialog::Accepted);
            }
            if (auto *entry = qobject_cast<QInputDialog *>(dialog)) {
                // Counted so that a test can tell an entry that was asked for and went nowhere
                // from one that was not asked for at all.
                ++inputs;
                entry->setTextValue(input);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    // Takes the runner away together with the object it points to, also when a failed check leaves
    // the test early.
    ~Answers() { Baza::setDialogRunner(nullptr); }
};

// Stores a fiscal day with zero deposit and total. Despite the name the day may be open: an
// invalid `end` is written as NULL, which is why %3 has no quotes in the statement and the date
// brings its own.
bool closedDay(int id, const QDateTime &start, const QDateTime &end)
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO fiscal_closure (id, started_at, closed_at, deposit, total) VALUES (%1, '%2', %3, "
                       "0, 0)")
            .arg(id)
            .arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 end.isValid()
                     ? QLatin1Char('\'') + end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'')
                     : QStringLiteral("NULL")));
}

/// The fixture's fiscal days: the one before and the fixture's day, newest first in the model.
bool fixtureDays()
{
    // Day 1 runs from the previous midnight to the fixture's midnight, day 2 from there to the
    // next one, so they meet without a gap.
    const bool stored = closedDay(1, day(0, 0, -1), day()) && closedDay(2, day(), day(0, 0, 1));
    FiscalClosureModel::instance()->load();
    // True only if both rows went in and the reloaded model has day 2 as its current one, which
    // the tests rely on when they expect the newest day first.
    return stored && FiscalClosureModel::instance()->currentId() == 2;
}

// Finds a child by object name and type. Callers use the result without a check, so the warning
// names the missing child before the null pointer is used.
template<typename T> T *child(QObject *form, const char *name)
{
    T *found = form->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

QString text(QObject *form, const char *label)
{
    return child<QLabel>(form, label)->text();
}

// The colour is taken from the label's style sheet text, so it can be checked without painting the
// window.
bool isRed(QObject *form, const char *label)
{
    return child<QLabel>(form, label)->styleSheet().contains(QLatin1String("red"));
}

// Collects the text printed between openTicket and closeTicket; text calls outside a ticket are
// skipped. The lines of all recorded tickets follow each other without a separator, so a test that
// prints twice must cut off the first ticket itself.
QStringList ticketLines(const FakeFiscalPrinter *printer)
{
    QStringList lines;
    bool open = false;
    for (const FakeFiscalPrinter::Call &call : printer->calls()) {
        if (call.slot == QLatin1String("openTicket"))
            open = true;
        else if (call.slot == QLatin1String("closeTicket"))
            open = false;
        else if (open && call.slot == QLatin1String("printTicketText"))
            lines << call.arguments.value(0).toString();
    }
    return lines;
}

// Gives one argument list for each call of `slot`, in call order, so the size of the result is the
// number of calls.
QList<QVariantList> callsOf(const FakeFiscalPrinter *printer, const QString &slot)
{
    QList<QVariantList> found;
    for (const FakeFiscalPrinter::Call &call : printer->calls()) {
        if (call.slot == slot)
            found << call.arguments;
    }
    return found;
}
} // namespace

class TestSalesForShiftForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        FakeFiscalPrinter::registerClass();
    }
    void cleanupTestCase()
    {
        // The clock is shared by the whole program, so it is put back once the last test has run.
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }
    // Tests point this global at printers that live on their own stack. It is cleared after every
    // test, because a failed check returns before the test can do so itself.
    void cleanup() { Fiscalizer::one = nullptr; }

    // One sale in today's open fiscal day: the status line as the totals give it.
    void statusLine_data()
    {
        // `lines` and `payments` are the amounts of one sale; `sales` says how many such sales are
        // stored, so the expected total is their sum times that number.
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<QList<double>>("payments");
        QTest::addColumn<int>("sales");
        QTest::addColumn<bool>("fiscalised");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("unfiscalised");
        QTest::addColumn<QString>("unsynchronised");
        for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("%s agree", name) << driver << QList<double> { 100 } << QList<double> { 100 } << 1 << true
                                            << "Broj izdatih racuna: 1, Ukupno: 100.00" << false << ""
                                            << "";
            // One cent of difference is enough to replace the single total by two and to turn the
            // line red.
            QTest::addRow("%s differ", name)
                << driver << QList<double> { 100 } << QList<double> { 99.99 } << 1 << true
                << "Broj izdatih racuna: 1, Ukupno po artiklima: 100.00, Ukupno placanja: 99.99" << true << ""
                << "";
            // 0.1 + 0.2 summed as REAL is not 0.3: the shown figures agree all the same.
            QTest::addRow("%s last bit", name) << driver << QList<double> { 0.1, 0.2 } << QList<double> { 0.1, 0.2 }
                                               << 1 << true << "Broj izdatih racuna: 1, Ukupno: 0.30" << false << ""
                                               << "";
            // Three sales of 10 give 30.00, and the NULL fiscal_id of each is counted in the label
            // for documents not fiscalised.
            QTest::addRow("%s three unfiscalised", name)
                << driver << QList<double> { 10 } << QList<double> { 10 } << 3 << false
                << "Broj izdatih racuna: 3, Ukupno: 30.00" << false << "Broj nefiskalizovanih dokumenata: 3"
                << "";
            QTest::addRow("%s nothing", name) << driver << QList<double>() << QList<double>() << 0 << true
                                              << "Broj izdatih racuna: 0, Ukupno: 0.00" << false << ""
                                              << "";
        }
    }
    void statusLine()
    {
        QFETCH(QList<double>, lines);
        QFETCH(QList<double>, payments);
        QFETCH(int, sales);
        QFETCH(bool, fiscalised);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        for (int id = 1; id <= sales; ++id) {
            // The remote_id is filled in every row, so the label for unsynchronised documents
            // stays empty; fiscal_id is either the document's own id or NULL, as the data row
            // asks.
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, "
                                                          "status, supplier_id, fiscal_id, remote_id) VALUES (%1, "
                                                          "'invoice', 1, '2026-12-17 09:30:00', 'ok', 1, %2, 7)")
                                               .arg(id)
                                               .arg(fiscalised ? QString::number(id) : QStringLiteral("NULL"))));
            for (double amount : qAsConst(lines))
                QVERIFY(line(id, 1, amount, 0, 1, 0));
            for (double amount : qAsConst(payments))
                QVERIFY(payment(id, Cash, amount));
        }
        LogCapture log;
        log.setQuiet(true);
        // The argument is the store: 1 matches the supplier_id of the documents above, while 0,
        // used by other tests, takes all stores together.
        SalesForShiftForm form(1);
        // The selectors filled while building refresh nothing: one refresh at the end.
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Filetring")), 1);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Trajanja faza pretrage pregleda prodaje")), 1);
        QTEST(text(&form, "paymentSum"), "status");
        QTEST(isRed(&form, "paymentSum"), "red");
        QTEST(text(&form, "nFiscalCount"), "unfiscalised");
        QTEST(text(&form, "nSyncCount"), "unsynchronised");
    }

    // The totals read on a connection of their own (MariaDB) see what the program's
    // connection wrote after the previous refresh, and that connection goes with the window.
    void totalsFollowNewSales_data() { TestDatabase::addDriverRows(); }
    void totalsFollowNewSales()
    {
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        // Stores a complete sale: the document, one line and one cash payment of the same amount,
        // so both totals must grow alike. %1 fills both id and fiscal_id, and the NULL remote_id
        // leaves the sale unsynchronised.
        const auto sale = [](int id, double amount) {
            return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, "
                                                         "supplier_id, fiscal_id, remote_id) VALUES (%1, 'invoice', 1, "
                                                         "'2026-12-17 09:30:00', 'ok', 1, %1, NULL)")
                                              .arg(id))
                && line(id, 1, amount, 0, 1, 0) && payment(id, Cash, amount);
        };
        // Finds the totals connections by a part of their name among all connections that
        // QSqlDatabase knows at that moment.
        const auto totalsConnections = [] {
            return QSqlDatabase::connectionNames().filter(QStringLiteral("sales-totals-")).size();
        };
        QVERIFY(sale(1, 10));
        LogCapture log;
        log.setQuiet(true);
        {
            // The form lives in a block of its own, so it is destroyed before the connections are
            // counted again.
            SalesForShiftForm form(1);
            QCOMPARE(form.paymentsTotal(), 10.0);
            QVERIFY(sale(2, 5.5));
            // The new sale shows up only after a refresh: 10 + 5.5 = 15.5 in both totals, from two
            // receipts.
            form.on_filter_clicked();
            QCOMPARE(form.paymentsTotal(), 15.5);
            QCOMPARE(form.itemsTotal(), 15.5);
            QCOMPARE(form.receiptCount(), 2);
            QCOMPARE(text(&form, "nSyncCount"), QStringLiteral("Broj nesinhronizovanih dokumenata: 2"));
            // Any remote_id marks a document as synchronised, so the count falls from 2 to 1.
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET remote_id = 9 WHERE id = 2")));
            form.on_filter_clicked();
            QCOMPARE(text(&form, "nSyncCount"), QStringLiteral("Broj nesinhronizovanih dokumenata: 1"));
            // On SQLite the totals use no connection of their own, so there is none to find even
            // while the window is open.
            QCOMPARE(totalsConnections(), BazaTestDatabase::isSqlite() ? 0 : 1);
        }
        QCOMPARE(totalsConnections(), 0);
    }

    void periods_data() { TestDatabase::addDriverRows(); }
    void periods()
    {
        ENGINE_DATABASE();
        QVERIFY(insert() && fixtureDays());
        // A second shift, [10:30, 12:30) of the day, its start written as the program writes
        // it, its end as SQLite may also hold it, in UTC.
        const bool sqlite = BazaTestDatabase::isSqlite();
        // The end is written in two notations because the form has to read both. On SQLite it is
        // UTC, so in a zone one hour ahead 12:30 is stored as 11:30Z, and the list below must
        // still show 12:30.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shift (id, user_id, start, end) VALUES (2, 1, '%1', '%2')")
                                           .arg(stored(day(10, 30), true),
                                                sqlite ? day(12, 30).toUTC().toString(Qt::ISODate)
                                                       : stored(day(12, 30), true))));
        LogCapture log;
        log.setQuiet(true);
        // Created on the heap because closing the window is expected to delete it; the guarded
        // pointer shows when that has happened.
        auto *form = new SalesForShiftForm(0);
        QPointer<SalesForShiftForm> alive(form);
        auto *tabs = child<QTabWidget>(form, "tabWidget");
        // The newest day: the fixture's; the day before it has nothing.
        QCOMPARE(tabs->currentIndex(), 0);
        // Payments and item lines of the fixture differ on purpose of the check, 95 against 93, so
        // a mix-up of the two totals would be noticed.
        QCOMPARE(form->paymentsTotal(), 95.0);
        QCOMPARE(form->receiptCount(), 4);
        QCOMPARE(form->itemsTotal(), 93.0);
        QCOMPARE(text(form, "nFiscalCount"), QStringLiteral("Broj nefiskalizovanih dokumenata: 9"));
        QCOMPARE(text(form, "nSyncCount"), QStringLiteral("Broj nesinhronizovanih dokumenata: 4"));
        // Index 1 is the older day, which holds no sales, so the totals must fall to zero and not
        // keep the previous figures.
        child<QComboBox>(form, "selectFiscal")->setCurrentIndex(1);
        QCOMPARE(form->paymentsTotal(), 0.0);
        QCOMPARE(form->receiptCount(), 0);

        // Shifts newest first: [10:30, 12:30) of the day, then the seed's open shift of the next morning.
        tabs->setCurrentIndex(1);
        // Only the payments of the two hours from 10:30 count, 35 of the day's 95.
        QCOMPARE(form->paymentsTotal(), 35.0);
        // The list shows them as local time in the system's format.
        const QAbstractItemModel *shifts = child<QComboBox>(form, "selectShift")->model();
        QCOMPARE(shifts->index(0, 3).data().toString(), QStringLiteral("2026-12-16 10:30:00"));
        QCOMPARE(shifts->index(0, 4).data().toString(), QStringLiteral("2026-12-16 12:30:00"));
        child<QComboBox>(form, "selectShift")->setCurrentIndex(1);
        QCOMPARE(form->paymentsTotal(), 1000.0);

        // The range: a new start date moves the end to the next day and refreshes once; a
        // time alone refreshes nothing.
        tabs->setCurrentIndex(2);
        auto *start = child<QDateTimeEdit>(form, "dtStart");
        auto *end = child<QDateTimeEdit>(form, "dtEnd");
        // Emptied so that the counts below cover only the refreshes caused by the range fields.
        log.clear();
        start->setDate(day().date());
        // The end follows to midnight of the next day, so picking one date gives exactly that
        // whole day.
        QCOMPARE(end->dateTime(), day(0, 0, 1));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Filetring")), 1);
        QCOMPARE(form->paymentsTotal(), 95.0);
        start->setTime(QTime(11, 0));
        // Still the one refresh from the date change. The later start takes effect when the filter
        // button is clicked, which leaves 45 of the 95.
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Filetring")), 1);
        QTest::mouseClick(child<QToolButton>(form, "filter"), Qt::LeftButton);
        QCOMPARE(form->paymentsTotal(), 45.0);
        // A preset: the current month, every sale of the fixture.
        child<DateTimeRangeToolButton>(form, "dtRange")->currentMonth();
        // The end bound is the first moment after the period, so December ends at midnight on
        // January 1 of the next year.
        QCOMPARE(start->dateTime(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        QCOMPARE(end->dateTime(), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        QCOMPARE(form->paymentsTotal(), 95.0 + 500 + 1000);
        form->close();
        // The deletion comes through the event loop, so the check has to wait and cannot look
        // right after close().
        QTRY_VERIFY(!alive);

        // One store; without shifts the shift tab counts every stored document of it.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET shift_id = NULL")));
        // The installation's first shift has its user row, which goes first.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shift_user")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM shift")));
        SalesForShiftForm store(PeriodFixture::kStore);
        // The same newest day as above, but 45 instead of 95, because only documents of this store
        // count.
        QCOMPARE(store.paymentsTotal(), 45.0);
        child<QTabWidget>(&store, "tabWidget")->setCurrentIndex(1);
        QCOMPARE(child<QComboBox>(&store, "selectShift")->currentIndex(), -1);
        // With no shift to select there are no time bounds, but the store still applies: 45 + 500
        // + 1000 = 1545.
        QCOMPARE(store.paymentsTotal(), 45.0 + 500 + 1000);
    }

    void tables()
    {
        ENGINE_SQLITE();
        QVERIFY(insert() && fixtureDays());
        // Turns the fixture's day into an open one. The model was loaded with the old end, so it
        // has to be loaded again before the form is built.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE fiscal_closure SET closed_at = NULL WHERE id = 2")));
        FiscalClosureModel::instance()->load();
        SalesForShiftForm form(0);
        auto *tables = child<QTabWidget>(&form, "tableTab");
        QStringList texts;
        for (int t = 0; t < tables->count(); ++t)
            texts << tables->tabText(t);
        QCOMPARE(
            texts,
            QStringList({ "Dokumenti", "Artikli", QString::fromUtf8("Plaćanja"), "Porezi", "Gotovina", "Popusti" }));
        // The browser has the open day: from its start on, its end empty.
        QCOMPARE(child<QDateTimeEdit>(child<QWidget>(&form, "documentSearchForm"), "dtStart")->dateTime(), day());

        // A table's model is fetched anew for each check, as it may not exist before its tab was
        // opened; for "discount" it is still null after the other tabs were visited.
        const auto modelOf = [&form](const char *table) { return child<QTableView>(&form, table)->model(); };
        // The open day runs on: the next day's sale and the one after now count as well.
        tables->setCurrentIndex(1);
        QAbstractItemModel *items = modelOf("items");
        QCOMPARE(items->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Kolicina"));
        QCOMPARE(items->columnCount(), 8);
        QVERIFY(items->rowCount() > 0);
        double itemsSum = 0;
        // Column 7 holds the line totals; adding them up checks the whole result without depending
        // on the row order.
        for (int r = 0; r < items->rowCount(); ++r)
            itemsSum += items->index(r, 7).data().toDouble();
        // Every document type counts here, the refund of type 3 and the open sale excepted by status.
        QCOMPARE(itemsSum, 93.0 + 500 + 1000 + 60);
        tables->setCurrentIndex(2);
        // The row counts below belong to the fixture over the open period, so a change in the
        // fixture's sales or types has to be carried over here.
        QCOMPARE(modelOf("payments")->rowCount(), 5);
        tables->setCurrentIndex(3);
        QCOMPARE(modelOf("taxSum")->rowCount(), 4);
        tables->setCurrentIndex(4);
        QCOMPARE(modelOf("cashFlow")->rowCount(), 4);
        QVERIFY(!modelOf("discount"));

        // "Popusti" loads nothing, the status line is refreshed.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM payment WHERE document_id = 13")));
        tables->setCurrentIndex(5);
        QCOMPARE(form.paymentsTotal(), 95.0 + 500);
        // The cash table keeps the rows of its last load, since opening this tab reloads no table.
        QCOMPARE(modelOf("cashFlow")->rowCount(), 4);

        // The items workbook is named after the period; the open end gives an empty text.
        auto *itemsView = child<TableView>(&form, "items");
        // The name is the start and the end joined by a hyphen, with underscores in place of the
        // blank and the colons. With an empty end it stops at the hyphen, and the export adds
        // .xlsx to it.
        QCOMPARE(itemsView->property("file").toString(), QStringLiteral("2026-12-16_00_00_00-"));
        TempWorkDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // Both variables are redirected, because on Linux the Downloads folder can be set by a
        // file in the configuration directory as well as follow from the home directory. Otherwise
        // the export could land in the real user's folder.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
        QList<QUrl> opened;
        // Stands in for opening the workbook in a program: it only records the address and reports
        // success.
        TableView::setFileOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        itemsView->exportData();
        // The opener holds a reference to the local list, so it is removed before that list goes.
        // The environment is restored for the tests that follow.
        TableView::setFileOpener(nullptr);
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        const QString saved = QDir(home.path()).filePath(QStringLiteral("Downloads/2026-12-16_00_00_00-.xlsx"));
        QCOMPARE(opened, QList<QUrl>({ QUrl::fromLocalFile(saved) }));
        QVERIFY(QFile::exists(saved));
    }

    // No fiscal day stored: an empty period. Failing statements: the warnings, empty
    // tables, the totals kept and the warning labels emptied.
    void emptyDaysAndFailingStatements()
    {
        ENGINE_SQLITE();
        QVERIFY(insert());
        FiscalClosureModel::instance()->load();
        // The sales are stored but no fiscal day is, so the zeros below come from the empty period
        // and not from an empty database.
        QCOMPARE(FiscalClosureModel::instance()->rowCount(), 0);
        SalesForShiftForm form(0);
        QCOMPARE(text(&form, "paymentSum"), QStringLiteral("Broj izdatih racuna: 0, Ukupno: 0.00"));
        QVERIFY(!isRed(&form, "paymentSum"));
        auto *tabs = child<QTabWidget>(&form, "tabWidget");
        tabs->setCurrentIndex(1);
        // The shift tab does not depend on fiscal days and finds the 1000 of the newest shift.
        QCOMPARE(form.paymentsTotal(), 1000.0);
        QVERIFY(!text(&form, "nFiscalCount").isEmpty());

        // Renaming the table makes each statement that reads payments fail while its rows are
        // kept, so the table can be put back afterwards.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE payment RENAME TO payment_gone")));
        LogCapture log;
        log.setQuiet(true);
        auto *tables = child<QTabWidget>(&form, "tableTab");
        // The first switch loads the items and the second the payments. Only the second may give
        // the payments warning, hence the count of 1 below.
        tables->setCurrentIndex(1);
        tables->setCurrentIndex(2);
        // Put back before the checks, so they run against a complete schema.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE payment_gone RENAME TO payment")));
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Greska pretrage placanja za period")), 1);
        QCOMPARE(child<QTableView>(&form, "payments")->model()->rowCount(), 0);
        // The figure from before the failure stays. It must not drop to 0, which would look like a
        // period without sales.
        QCOMPARE(form.paymentsTotal(), 1000.0);
        QCOMPARE(text(&form, "nFiscalCount"), QString());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE item RENAME TO item_gone")));
        // The current tab is 2, so this is a real change and the items are loaded again.
        tables->setCurrentIndex(1);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE item_gone RENAME TO item")));
        // A count of 1 also shows that the first visit to this tab, made without the payment
        // table, did not fail: the items do not need it.
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Greska pretrage prodatih artikala za period")), 1);
        QCOMPARE(child<QTableView>(&form, "items")->model()->rowCount(), 0);
    }

    void reportsOnThePrinter()
    {
        ENGINE_SQLITE();
        QVERIFY(insert() && fixtureDays());
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady() && rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        LogCapture log;
        log.setQuiet(true);
        SalesForShiftForm form(0);
        // With a single fiscal printer the X and Z buttons replace the general report button.
        // isHidden() is used because the window itself is not shown.
        QVERIFY(child<QToolButton>(&form, "report")->isHidden());
        QVERIFY(!child<QToolButton>(&form, "xReport")->isHidden() && !child<QToolButton>(&form, "zReport")->isHidden());
        auto *tabs = child<QTabWidget>(&form, "tabWidget");

        // X from the shift tab: the newest day is selected and refreshed before the printer
        // is asked; a refresh of another period before the answer changes nothing.
        Answers answers;
        answers.button = QString::fromUtf8("Samo pročitaj");
        // The device state is changed in the printer's thread, since that is where the fake device
        // is used. 95.004 differs from 95 by less than a cent and has to count as equal.
        rig.inPrinterThread([&rig] { rig.device.dayTotal = 95.004; });
        tabs->setCurrentIndex(1);
        // Both selectors are moved away from the newest day first, so the two checks after the
        // click show that the report itself moved them back.
        child<QComboBox>(&form, "selectFiscal")->setCurrentIndex(1);
        QTest::mouseClick(child<QToolButton>(&form, "xReport"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(&form, "selectFiscal")->currentIndex(), 0);
        // Changes the totals on screen while the answer is on its way. The comparison must use the
        // 95.00 that held when the report was asked for.
        tabs->setCurrentIndex(1);
        QVERIFY(form.paymentsTotal() != 95.0);
        // The printer answers from another thread, so the message is waited for, up to ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, 10000);
        QCOMPARE(answers.told.last(), QStringLiteral("X Izvjestaj se poklapa sa pregledom prodaje: 95.00"));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("X Izvjestaj se poklapa")));

        // A differing turnover; then Z with its number.
        rig.inPrinterThread([&rig] {
            // The difference reported is the printer's turnover less the application's: 150 - 95 =
            // 55.00.
            rig.device.dayTotal = 150;
            rig.device.zNumber = 41;
        });
        QTest::mouseClick(child<QToolButton>(&form, "xReport"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 2, 10000);
        QCOMPARE(answers.told.last(),
                 QString::fromUtf8("Promet na fiskalnom stampacu 150.00\nse ne poklapa sa prometom u aplikaciji "
                                   "95.00\n(razlika je 55.00)\nProvjerite da li su svi dokumenti fiskalizovani\n"
                                   "(Pretraga dokumenata/žurnal sa fiskalnog)"));
        rig.inPrinterThread([&rig] { rig.device.dayTotal = 95; });
        answers.button = QStringLiteral("Z Izvjestaj");
        QTest::mouseClick(child<QToolButton>(&form, "zReport"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 3, 10000);
        // The device stood at 41 before the report; the message gives the number after closing the
        // day, 42, with the turnover of 95.
        QCOMPARE(answers.told.last(), QStringLiteral("Z Izvjestaj zavrsen: 42 95.00"));

        // The period report gets exactly the shown bounds.
        tabs->setCurrentIndex(2);
        // The start goes first: a new start date moves the end to the next day, which would
        // overwrite an end that was already set.
        child<QDateTimeEdit>(&form, "dtStart")->setDateTime(day(6));
        child<QDateTimeEdit>(&form, "dtEnd")->setDateTime(day(18, 30));
        form.on_report_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig.printer, QStringLiteral("sumReportByDate")).size(), 1, 10000);
        QCOMPARE(callsOf(rig.printer, QStringLiteral("sumReportByDate")).first(),
                 QVariantList({ day(6), day(18, 30) }));

        // The signed deposit: what is not a number is 0, what is not finite is refused.
        for (const char *refused : { "inf", "nan", "1e400", "-inf" }) {
            answers.input = QLatin1String(refused);
            form.on_deposit_clicked();
        }
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Iznos nije ispravan, depozit nije poslat")), 4);
        // A negative amount is passed on with its sign. "20,5" and "abc" are not numbers and are
        // sent as 0.
        for (const char *entry : { "-20.5", "20,5", "abc" }) {
            answers.input = QLatin1String(entry);
            form.on_deposit_clicked();
        }
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig.printer, QStringLiteral("deposit")).size(), 3, 10000);
        const QList<QVariantList> deposits = callsOf(rig.printer, QStringLiteral("deposit"));
        // Exactly three calls in this order; this also shows that none of the four refused entries
        // was sent.
        QCOMPARE(deposits, QList<QVariantList>({ { -20.5 }, { 0.0 }, { 0.0 } }));
    }

    void answerAfterTheWindowClosed()
    {
        ENGINE_SQLITE();
        QVERIFY(insert() && fixtureDays());
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady() && rig.waitUntilInitialised());
        Answers answers;
        answers.button = QString::fromUtf8("Samo pročitaj");
        auto *form = new SalesForShiftForm(0);
        form->on_xReport_clicked();
        form->close();
        // The three waits make the empty list below meaningful: the device has received the X
        // request, the printer has finished, and answers queued for this thread have been
        // delivered.
        QVERIFY(rig.device.waitForCode(FakeFiscalPrinter::XInfo, 10000));
        QVERIFY(rig.waitUntilIdle());
        QCoreApplication::processEvents();
        QVERIFY(answers.told.isEmpty());
    }

    void withoutASinglePrinter()
    {
        ENGINE_SQLITE();
        QVERIFY(insert() && fixtureDays());
        Answers answers;
        answers.button = QString::fromUtf8("Samo pročitaj");
        answers.input = QStringLiteral("10");
        // A fiscaliser that is no fiscal printer: the form then hides X and Z and offers the
        // general report instead.
        FakeFiscalizer other;
        Fiscalizer::one = &other;
        {
            LogCapture log;
            log.setQuiet(true);
            SalesForShiftForm form(0);
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije pronadjen fiskalni stampac, stampa nije moguca")));
            QVERIFY(child<QToolButton>(&form, "xReport")->isHidden()
                    && child<QToolButton>(&form, "zReport")->isHidden());
            QVERIFY(!child<QToolButton>(&form, "report")->isHidden());
            // The slot is called directly, as the hidden button cannot be clicked. It must leave
            // the totals as they are and send nothing, which the call list below confirms by
            // holding only sumReport.
            form.on_xReport_clicked();
            QCOMPARE(form.paymentsTotal(), 95.0);
            form.on_report_clicked();
            QCOMPARE(other.calls, QStringList({ "sumReport" }));
        }
        // Cleared before `first` and `second` exist, so the form has no chosen fiscaliser and must
        // look among the printers itself.
        Fiscalizer::one = nullptr;
        // Two printers: neither is taken, nothing reaches either.
        FakeFiscalPrinterRig first(QStringLiteral("/fp"));
        FakeFiscalPrinterRig second(QStringLiteral("/fp2"));
        QVERIFY(first.waitUntilInitialised() && second.waitUntilInitialised());
        // The commands of the start-up are already recorded, so the later check compares with this
        // state and not with an empty one. The bar keeps the two devices apart, so a command
        // cannot pass unnoticed from one to the other.
        const QByteArray before = first.device.codes() + '|' + second.device.codes();
        LogCapture log;
        log.setQuiet(true);
        SalesForShiftForm form(0);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije pronadjen fiskalni stampac, stampa nije moguca")));
        QVERIFY(!child<QToolButton>(&form, "xReport")->isHidden());
        form.on_xReport_clicked();
        form.on_zReport_clicked();
        form.on_deposit_clicked();
        form.on_fReport_clicked();
        // Both printers must have worked off their queues first, otherwise a command still waiting
        // would be missed.
        QVERIFY(first.waitUntilIdle() && second.waitUntilIdle());
        QCOMPARE(first.device.codes() + '|' + second.device.codes(), before);
        // Of the four calls only the deposit asks for a value. It is asked once, even though there
        // is no printer to send it to.
        QCOMPARE(answers.inputs, 1);
        QVERIFY(answers.told.isEmpty());
    }

    void cashInOut()
    {
        ENGINE_SQLITE();
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady() && rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        FakeDocumentPrinter tickets;
        // The engine is given its ticket printer by this name, so the object must be registered
        // before setPrinter(). It is a local object and therefore has to leave the map at the end
        // of the test.
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        SalesForShiftForm form(1);
        // One planned answer to the cash dialog. A null `button` means that the dialog is closed
        // without a choice, and `amount` is then not read.
        struct Step
        {
            const char *button;
            const char *amount;
        } step { "start", "100" };
        int dialogs = 0;
        // `step` is captured by reference, so assigning a new step changes the next answer without
        // installing another runner.
        Baza::setDialogRunner([&step, &dialogs](QDialog *dialog) {
            auto *cash = qobject_cast<FiscalClosureForm *>(dialog);
            if (!cash)
                return int(QDialog::Accepted);
            ++dialogs;
            if (!step.button)
                return int(QDialog::Rejected);
            // The amount goes into the field that belongs to the button: the deposit for "start",
            // the withdrawal for "stop".
            child<QLineEdit>(cash, QByteArray(step.button) == "start" ? "inDeposit" : "inWithdraw")
                ->setText(QLatin1String(step.amount));
            child<QAbstractButton>(cash, step.button)->click();
            // The click has already accepted or rejected the form, so its own result is handed
            // back as the result of the dialog.
            return cash->result();
        });
        // Type 9 is the document of a deposit and type 10 that of a withdrawal, so the counts tell
        // what was really booked.
        const auto count = [](int type) {
            return EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = %1").arg(type))
                .toInt();
        };
        LogCapture log;
        log.setQuiet(true);
        form.on_cashInOut_clicked();
        QCOMPARE(EngineDatabase::value("SELECT deposit FROM fiscal_closure ORDER BY id DESC").toDouble(), 100.0);
        QCOMPARE(count(9), 1);
        // Closed without a choice, or with an amount no double holds: nothing happens.
        step = { nullptr, nullptr };
        form.on_cashInOut_clicked();
        step = { "stop", "1e400" };
        form.on_cashInOut_clicked();
        // Neither step may leave a withdrawal document: the first made no choice and the second
        // was refused with the message below.
        QCOMPARE(count(10), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Iznos nije ispravan, uplata/isplata nije proknjizena")));
        step = { "stop", "80.50" };
        form.on_cashInOut_clicked();
        QCOMPARE(count(10), 1);
        QCOMPARE(EngineDatabase::value("SELECT withdrawal FROM fiscal_closure ORDER BY id DESC").toDouble(), 80.5);
        // One dialog for each call: the deposit, the one closed, the one with 1e400 and the
        // withdrawal.
        QCOMPARE(dialogs, 4);
        // The runner refers to `step` and `dialogs`, so it is removed before these locals go.
        Baza::setDialogRunner(nullptr);
        QVERIFY(rig.waitUntilIdle());
        Object::objectMap.remove(QStringLiteral("/tickets"));
    }

    void printedOverview()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        QVERIFY(document(1, 1, 1, day(10)) && payment(1, PeriodFixture::Card, 120));
        // The discount applies to the whole line: 2 * 1.5 - 0.3 = 2.7. Item 1 appears under two
        // descriptions and must give two entries, the second longer than the ticket is wide.
        for (const QString &row :
             { QStringLiteral("(1, 1, 'Kafa', 2, 1.5, 0.3, 2.7)"), QStringLiteral("(1, 2, 'Voda', 2, 1.5, 0, 3)"),
               QStringLiteral("(1, 1, 'Kafa sa mlijekom i dodatnim opisom preko sirine', 1, 2, 0, "
                              "2)") }) {
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, "
                                                          "description, quantity, price, discount, total) VALUES ")
                                           + row));
        }
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady() && rig.waitUntilInitialised());
        // The width in characters fixes the layout checked below: the rules have 32 dashes, and
        // blanks fill the lines with figures up to 32.
        rig.printer->setTextSize(32);
        SalesForShiftForm form(1);
        auto *tabs = child<QTabWidget>(&form, "tabWidget");
        tabs->setCurrentIndex(2);
        child<QDateTimeEdit>(&form, "dtStart")->setDateTime(day());
        // Set after the start, because a change of the start date moves the end by itself.
        child<QDateTimeEdit>(&form, "dtEnd")->setDateTime(day(0, 0, 1));
        form.on_fReport_clicked();
        // Closing the ticket is its last step, so all its lines are recorded once this call is
        // seen.
        QTRY_VERIFY_WITH_TIMEOUT(rig.printer->callNames().contains(QStringLiteral("closeTicket")), 10000);
        const QString rule(32, QLatin1Char('-'));
        // The entries do not follow the order of insertion: "Voda" was stored second and is
        // printed last. The long description is handed to the printer uncut. The payment of 120
        // stands beside items worth 7.70, and the overview prints both without comparing them.
        QCOMPARE(
            ticketLines(rig.printer),
            QStringList({ "Pregled prodaje", "Od 2026-12-16 00:00:00", "Do 2026-12-17 00:00:00", rule, "Kafa",
                          "2.00         *1.50[-0.30] = 2.70", "", "Kafa sa mlijekom i dodatnim opisom preko sirine",
                          "1.00                *2.00 = 2.00", "", "Voda", "2.00                *1.50 = 3.00", "", rule,
                          "Kartica:                  120.00" }));

        // The open day prints the moment of printing; no rows: the rules stand together.
        tabs->setCurrentIndex(0);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM document_item")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM payment")));
        // The count taken next must not change through the first ticket, so the printer has to be
        // done with it.
        QVERIFY(rig.waitUntilIdle());
        const int before = callsOf(rig.printer, QStringLiteral("closeTicket")).size();
        form.on_fReport_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig.printer, QStringLiteral("closeTicket")).size(), before + 1, 10000);
        // The first ticket has 15 lines: four of heading, three for each of the three items, one
        // rule and one payment. What follows belongs to the second.
        QStringList second = ticketLines(rig.printer).mid(15);
        QCOMPARE(second,
                 QStringList({ "Pregled prodaje", "Od 2026-12-17 09:00:00", "Do 2026-12-17 10:00:00", rule, rule }));
    }
};

QTEST_MAIN(TestSalesForShiftForm)
#include "tst_salesforshiftform.moc"

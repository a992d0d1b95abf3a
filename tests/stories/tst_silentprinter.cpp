// A shop on the shipped `pos` installation whose fiscal printer does not answer: the port the
// installer was given is a pseudo terminal nobody answers on. The day's deposit and a sale
// are stored without a fiscal number, never reported as printed, and the cashier is told the
// printer on that port is silent. Then the project's printer simulator answers on the line:
// the deposit is sent again from the cash dialog, the sale is fiscalised from the document
// browser and gets its receipt number, and the Z report closes the day.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/job.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/engine/poscore.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/users/prijava.h"
#include "trade/users/selectshiftuser.h"

#include "bazatestdatabase.h"
#include "installedday.h"
#include "logcapture.h"
#include "scenarioinstall.h"
#include "sim/datecsprinterdevice.h"
#include "tempworkdir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// Set in the process that lives the day; the test's own process starts one per database.
const char kSilentDayChild[] = "KELVORA_SILENT_DAY_CHILD";

QVariant silentDayValue(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0).value(0);
}

// The shop's catalogue, as the back office would have sent it: coffee at 21% with its
// barcode and stock in the installation's store.
bool addCoffee()
{
    return BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, fiscal_name) VALUES "
               "(1, 1, 1, 'K1', 'Kafa', 'kom', 3.5, 17, 'Kafa')"))
        && BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (1, 1, '3890001000017', 1)"))
        && BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 2, 1, 10)"));
}

template<class Widget> Widget *shownWidget()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *found = qobject_cast<Widget *>(w))
            if (found->isVisible())
                return found;
    return nullptr;
}

} // namespace

class TestSilentPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        JobCenter::createInstance();
        MainWindow::setExitFunction([](int) {});
    }

    void aDayWithASilentPrinter_data() { TestDatabase::addDriverRows(); }
    void aDayWithASilentPrinter()
    {
        QFETCH(TestDatabase::Driver, driver);
        INSTALLED_DAY_IN_CHILD(kSilentDayChild, "aDayWithASilentPrinter", 500000);
        liveTheDay(driver);
    }

private:
    void liveTheDay(TestDatabase::Driver driver)
    {
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        // The day runs on the program's clock from just after midnight, whatever the hour of
        // the run: while the printer is silent that clock runs a hundred times fast, and a
        // run late in the evening must not carry the day past midnight.
        const auto clockBack = qScopeGuard([] { SystemClock::reset(); });
        SystemClock::setFixed(QDateTime(QDate::currentDate(), QTime(0, 5)));

        // Nobody answers on the printer's line until the simulator is switched on.
        DatecsPrinterDevice device;
        QVERIFY(device.create());
        device.setSilent(true);

        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("pos"), QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &defaultValue) {
                         if (label == QLatin1String("Fiskalni stampac"))
                             return QStringLiteral("Datecs");
                         if (label.startsWith(QLatin1String("Port fiskalnog")))
                             return device.portPath();
                         if (label.startsWith(QLatin1String("Port ")))
                             return dir.path() + QStringLiteral("/no-device-barcode");
                         return defaultValue;
                     },
                     nullptr, &error),
                 qPrintable(error));
        BazaTestDatabase::forgetMainConnection();
        Record::resetSchemaCache();
        QVERIFY(addCoffee());

        QStringList boxes;
        // Whether each box was modal to one of the program's windows only (the window of
        // critical lines stays closable).
        QList<bool> boxesOverTheTill;
        QStringList boxesElsewhere;
        MainWindow *window = nullptr;
        QString cashDialog;
        const auto answer = [&](QDialog *dialog) -> int {
            if (auto *login = qobject_cast<Prijava *>(dialog)) {
                auto *name = login->findChild<QLineEdit *>(QStringLiteral("Korisnik"));
                if (name->isEnabled())
                    name->setText(QStringLiteral("kelvora"));
                login->findChild<QLineEdit *>(QStringLiteral("Lozinka"))->setText(QStringLiteral("Sef-2026"));
                login->findChild<QPushButton *>(QStringLiteral("Prijavi"))->click();
                return login->prijavljen ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (auto *cash = qobject_cast<FiscalClosureForm *>(dialog)) {
                if (cashDialog == QLatin1String("start")) {
                    cash->findChild<QLineEdit *>(QStringLiteral("inDeposit"))->setText(QStringLiteral("100.00"));
                    cash->findChild<QToolButton *>(QStringLiteral("start"))->click();
                    return cash->result();
                }
                // Sent again: the failed deposit is the one listed.
                auto *failed = cash->findChild<QListWidget *>(QStringLiteral("failedCash"));
                boxes << QStringLiteral("cash list|%1").arg(failed ? failed->count() : -1);
                cash->findChild<QToolButton *>(QStringLiteral("resend"))->click();
                boxes << QStringLiteral("cash info|") + cash->findChild<QLabel *>(QStringLiteral("resendInfo"))->text();
                return int(QDialog::Rejected);
            }
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->text() + '|' + box->informativeText();
                boxesOverTheTill << (box->windowModality() == Qt::WindowModal && box->parentWidget()
                                     && box->parentWidget()->window() == box->parentWidget());
                if (!boxesOverTheTill.last())
                    boxesElsewhere << box->text();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == QLatin1String("Z Izvjestaj")) {
                        button->click();
                        return box->result();
                    }
                }
                return int(QDialog::Accepted);
            }
            if (auto *shiftUser = qobject_cast<SelectShiftUser *>(dialog)) {
                shiftUser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                    ->button(QDialogButtonBox::Reset)
                    ->click();
                return shiftUser->result();
            }
            return int(QDialog::Rejected);
        };
        InstalledDay::Answering answering(answer);

        MainApp::setInstallerRunner([] { return false; });
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));
        // The program's own handler takes the messages from here on: a capture made before it
        // sees none of them.
        InstalledDay::ProgramLog programLog;
        QVERIFY(programLog.follow());
        const InstalledDay::PosObjects built;
        QVERIFY(built.found());
        window = built.window;
        Datecs *printer = built.printer;
        PosCore *engine = built.engine;
        Retail *screen = built.screen;
        const auto printerIdle = [printer] { return InstalledDay::printerIdle(printer, 60000); };
        // While the printer is silent its commands time out on the program's clock: it is moved
        // on, so a wait of a minute takes a moment.
        QTimer clock;
        connect(&clock, &QTimer::timeout, [] { SystemClock::advance(1000); });
        SystemClock::setFixed(SystemClock::now());
        clock.start(10);

        // The administrator takes the shift and opens the day with a deposit of 100.00.
        QAction *shiftAction = window->findChild<QAction *>(QStringLiteral("actionSmjena"));
        QVERIFY(shiftAction);
        shiftAction->trigger();
        auto *retailMenu = qobject_cast<QMenu *>(Object::findObject(QStringLiteral("/retail-menu")));
        QVERIFY(retailMenu);
        const auto menuEntry = [retailMenu](const char *text) {
            for (QAction *action : retailMenu->actions())
                if (action->text() == QString::fromUtf8(text))
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        menuEntry("Pregled prodaje")->trigger();
        auto *sales = shownWidget<SalesForShiftForm>();
        QVERIFY(sales);
        cashDialog = QStringLiteral("start");
        sales->findChild<QToolButton *>(QStringLiteral("cashInOut"))->click();
        QVERIFY(printerIdle());
        const int period = FiscalClosureModel::instance()->currentId();
        QVERIFY2(period > 0, qPrintable(programLog.criticals.join('\n')));
        const int deposit = silentDayValue(QStringLiteral("SELECT id FROM document WHERE type_id = 9")).toInt();
        QVERIFY(deposit > 0);
        QCOMPARE(silentDayValue(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(deposit))
                     .toInt(),
                 0);
        QCOMPARE(device.cashCents(), 0);
        sales->close();

        // A coffee, paid in cash, closed with F10.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Document *sale = engine->document();
        QVERIFY(sale);
        screen->searchString->setText(QStringLiteral("3890001000017"));
        QTest::keyClick(screen->searchString, Qt::Key_Return);
        QCOMPARE(sale->documentItemModel->rowCount(), 1);
        PaymentsForm *payments = screen->paymentsForm;
        auto *way = payments->findChild<QComboBox *>(QStringLiteral("placanjeComboBox"));
        auto *received = payments->findChild<NumpadLineEdit *>(QStringLiteral("received"));
        QVERIFY(way && received);
        way->setCurrentIndex(way->findText(QStringLiteral("Gotovina")));
        received->setText(QStringLiteral("3.50"));
        QVERIFY2(payments->addPayment(), qPrintable(programLog.criticals.join('\n')));
        const int saleId = sale->id();
        boxes.clear();
        QTest::keyClick(window, Qt::Key_F10);
        QTRY_VERIFY2_WITH_TIMEOUT(engine->document() && engine->document()->id() != saleId,
                                  qPrintable(programLog.criticals.join('\n') + '\n' + boxes.join('\n')), 60000);
        QVERIFY(printerIdle());

        // Stored closed, counted, without a fiscal number; the cashier told why, never that it
        // was printed.
        const QVariantList stored = BazaTestDatabase::rows(
            QStringLiteral("SELECT status, COALESCE(fiscal_id, 0), fiscal_closure_id FROM document WHERE id = %1")
                .arg(saleId))
                                        .value(0);
        QCOMPARE(stored, QVariantList({ "ok", 0, period }));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxesOverTheTill.value(boxesOverTheTill.size() - 1));
        QVERIFY(boxesElsewhere.isEmpty());
        QVERIFY2(boxes.first().startsWith(QStringLiteral("Greška prilikom fiskalizacije dokumenta id: %1|").arg(saleId))
                     && boxes.first().contains(
                         QString::fromUtf8("Račun nije odštampan: štampač ne odgovara (port %1)").arg(device.portPath())),
                 qPrintable(boxes.join('\n')));
        QVERIFY2(!programLog.criticals.join('\n').contains(QString::fromUtf8("je odštampan, broj računa nije potvrđen")),
                 qPrintable(programLog.criticals.join('\n')));
        QCOMPARE(device.receiptCounter(), 0);

        // The simulator answers on the line now.
        clock.stop();
        SystemClock::reset();
        device.setSilent(false);
        QVERIFY(printerIdle());

        // The deposit goes again from the cash dialog, as the same document.
        menuEntry("Pregled prodaje")->trigger();
        sales = shownWidget<SalesForShiftForm>();
        QVERIFY(sales);
        boxes.clear();
        cashDialog = QStringLiteral("resend");
        sales->findChild<QToolButton *>(QStringLiteral("cashInOut"))->click();
        QVERIFY(printerIdle());
        QCOMPARE(boxes.mid(0, 2), QStringList({ "cash list|1", QStringLiteral("cash info|Dokument %1 je fiskalizovan").arg(deposit) }));
        QCOMPARE(device.cashCents(), 10000);
        QCOMPARE(silentDayValue(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 9")).toInt(), 1);
        sales->close();

        // The sale is fiscalised from the document browser and gets the printer's number.
        menuEntry("Pretraga dokumenata")->trigger();
        auto *browser = shownWidget<DocumentSearchForm>();
        QVERIFY(browser);
        auto *table = browser->findChild<QTableView *>(QStringLiteral("tableView"));
        QVERIFY(table);
        const QModelIndexList rows = table->model()->match(table->model()->index(0, 0), Qt::DisplayRole, saleId, 1,
                                                           Qt::MatchExactly);
        QVERIFY(!rows.isEmpty());
        table->selectionModel()->select(rows.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->setCurrentIndex(rows.first());
        browser->findChild<QToolButton *>(QStringLiteral("printReceipt"))->click();
        QVERIFY(printerIdle());
        QTRY_COMPARE_WITH_TIMEOUT(
            silentDayValue(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(saleId)).toInt(),
            device.receiptCounter(), 30000);
        QCOMPARE(device.receiptCounter(), 1);
        browser->close();

        // The Z report closes the day from the sales overview.
        menuEntry("Pregled prodaje")->trigger();
        sales = shownWidget<SalesForShiftForm>();
        QVERIFY(sales);
        sales->findChild<QToolButton *>(QStringLiteral("zReport"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            silentDayValue(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = %1").arg(period)).isValid(),
            30000);
        QCOMPARE(device.zCounter(), 1);
        sales->close();
        QVERIFY(printerIdle());
        // Every box of the day, the Z report's question too, waited over the till's window only.
        QVERIFY(!boxesOverTheTill.isEmpty());
        QVERIFY2(boxesElsewhere.isEmpty(), qPrintable(boxesElsewhere.join('\n')));
    }
};

QTEST_MAIN(TestSilentPrinter)
#include "tst_silentprinter.moc"

// A shop's first day on the shipped `pos` installation, lived as its cashier and its manager:
// the installer is taken with every answer it offers (the printer on COM1, the barcode reader
// on COM2, the back office at the example address, so synchronisation is off); the printer
// simulator attaches to the pseudo terminal the program names in COM1.pty, as
// scripts/printer-simulator.sh does. The manager logs in at "Tabele" and adds an item with a
// name, a price and a code only; the cashier sells it at once; the manager changes its price
// in the same window and the cashier sells the new price. A customer is added from the sales
// screen. Then the simulator is stopped and nothing answers on the line: the cashier is told
// within ten seconds, ends the wait with "Prekini čekanje", and the sale is never reported
// printed. The simulator is started again on the terminal the port opened anew, the sale is
// fiscalised from the document browser and the Z report closes the day. The manager adds a
// barcode that the cashier scans onto the next sale; the window is closed mid-sale, the
// program ends, and the built program started again on the day's database under openbox
// takes that sale up on its screen. Under openbox every window of the day is shown, drawn
// and typed into where it has an input.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/job.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/actionlineedit.h"
#include "gui/admin/recordeditform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/messagepopupform.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "io/port.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itembarcodeform.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/partners/subjecteditform.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/users/prijava.h"
#include "trade/users/selectshiftuser.h"

#include "bazatestdatabase.h"
#include "installedday.h"
#include "logcapture.h"
#include "managedscreen.h"
#include "scenarioinstall.h"
#include "sim/datecsprinterdevice.h"
#include "tempworkdir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// Set in the process that lives the day; the test's own process starts one per database.
const char kFirstDayChild[] = "KELVORA_FIRST_DAY_CHILD";
// The file the day's process writes what the restart needs to.
const char kFirstDayHandOver[] = "KELVORA_FIRST_DAY_HAND_OVER";
// The barcode the manager adds to the juice.
const char kFirstDayBarcode[] = "3890000000017";

// What the day's process leaves to the test's own: the file it writes, the database and the
// working folder it keeps. Removed here when the restart is done.
class FirstDayHandOver
{
public:
    FirstDayHandOver() { qputenv(kFirstDayHandOver, m_dir.filePath(QStringLiteral("day.json")).toLocal8Bit()); }
    ~FirstDayHandOver()
    {
        qunsetenv(kFirstDayHandOver);
        const QJsonObject day = read();
        if (day.isEmpty())
            return;
        QSqlDatabase::removeDatabase(QStringLiteral("firstDayRestart"));
        QDir(day.value(QLatin1String("folder")).toString()).removeRecursively();
        const QString name = day.value(QLatin1String("database")).toString();
        if (day.value(QLatin1String("driver")).toString() == QLatin1String("QSQLITE")) {
            QDir(QFileInfo(name).absolutePath()).removeRecursively();
            return;
        }
        // A name the test database made; nothing else is dropped.
        if (!QRegularExpression(QStringLiteral("^kt_\\w+$")).match(name).hasMatch())
            return;
        {
            QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("firstDayDrop"));
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("firstDayDrop"));
    }

    QJsonObject read() const
    {
        QFile file(m_dir.filePath(QStringLiteral("day.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The first column of the first row `sql` reads from the day's database.
    QVariant value(const QString &sql) const
    {
        const QString connection = QStringLiteral("firstDayRestart");
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (!db.isValid()) {
            const QJsonObject day = read();
            const QString name = day.value(QLatin1String("database")).toString();
            if (day.value(QLatin1String("driver")).toString() == QLatin1String("QSQLITE")) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            } else {
                db = TestDatabase::adminConnection(connection);
                db.close();
            }
            db.setDatabaseName(name);
        }
        QSqlQuery query(db);
        if (!(db.isOpen() || db.open()) || !query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }

private:
    QTemporaryDir m_dir;
};

QVariantList firstDayRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

// The commands the printer carried out with `code`, without the code.
QList<QByteArray> firstDayExecuted(const DatecsPrinterDevice &device, char code)
{
    QList<QByteArray> found;
    for (const QByteArray &command : device.executed())
        if (command.startsWith(code))
            found << command.mid(1);
    return found;
}

// Shows a window on the screen and judges it there (`PaintWatcher::present`); nothing
// without a screen.
using ShowWindow = std::function<void(QWidget *, bool)>;

} // namespace

class TestFirstDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        JobCenter::createInstance();
        MainWindow::setExitFunction([](int) {});
    }

    void theFirstDay_data() { TestDatabase::addDriverRows(); }
    void theFirstDay()
    {
        QFETCH(TestDatabase::Driver, driver);
        if (!qEnvironmentVariableIsEmpty(kFirstDayChild)) {
            liveTheDay(driver);
            return;
        }
        // A day takes seconds; each of the two ends well within the test's own time-out.
        FirstDayHandOver handOver;
        INSTALLED_DAY_RUN_CHILD(kFirstDayChild, "theFirstDay", 120000);
        // The program is started again on a virtual screen under openbox, typed into on its
        // keyboard.
        std::unique_ptr<ManagedScreenTest::ManagedScreen> screen;
        startTheScreen(&screen);
        if (!screen)
            return;
        startTheTillAgain(handOver, *screen);
    }

    // The same day on a virtual screen under openbox: every window the day opens is shown,
    // drawn and typed into on the X keyboard where it has an input.
    void theFirstDayUnderAWindowManager()
    {
        if (!qEnvironmentVariableIsEmpty(kFirstDayChild)) {
            liveTheDay(TestDatabase::SQLite);
            return;
        }
        std::unique_ptr<ManagedScreenTest::ManagedScreen> screen;
        startTheScreen(&screen);
        if (!screen)
            return;
        // The day's child draws on the screen; the next test's children draw where they did.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const auto platformBack = qScopeGuard([platform] {
            qputenv("QT_QPA_PLATFORM", platform);
            qunsetenv(ManagedScreenTest::frameBufferVariable());
        });
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv(ManagedScreenTest::frameBufferVariable(), screen->frameBuffer.toLocal8Bit());
        FirstDayHandOver handOver;
        INSTALLED_DAY_RUN_CHILD(kFirstDayChild, "theFirstDayUnderAWindowManager", 180000);
        startTheTillAgain(handOver, *screen);
    }

private:
    // A virtual screen under openbox in `screen`; skips the test when a tool is missing.
    void startTheScreen(std::unique_ptr<ManagedScreenTest::ManagedScreen> *screen)
    {
        for (const QString &tool :
             { QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xdotool"), QStringLiteral("xprop") })
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
        // The display numbers are the machine's: one another program has just left may not be
        // free yet, and the next is tried.
        QString error;
        for (int attempt = 0; attempt < 3 && !*screen; ++attempt) {
            auto started = std::make_unique<ManagedScreenTest::ManagedScreen>();
            error = started->start(QStringLiteral("openbox"));
            if (error.isEmpty())
                *screen = std::move(started);
        }
        QVERIFY2(*screen, qPrintable(error));
    }

    // The story's program has ended over a sale with lines. The shop starts the built program
    // again as a user does, in the day's folder on the day's database, with the printer's
    // simulator attached to the terminal it names: its till's window is drawn and shows that
    // sale, so that the next scan, typed on the keyboard, goes onto it and no new document
    // is made.
    void startTheTillAgain(const FirstDayHandOver &handOver, const ManagedScreenTest::ManagedScreen &screen)
    {
        const QJsonObject day = handOver.read();
        QVERIFY2(!day.isEmpty(), "the day handed nothing over");
        const QString folder = day.value(QLatin1String("folder")).toString();
        const int sale = day.value(QLatin1String("sale")).toInt();
        const QString juiceOfTheSale = QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM document_item "
                                                      "WHERE document_id = %1 AND item_id = %2")
                                           .arg(sale)
                                           .arg(day.value(QLatin1String("juice")).toInt());
        QVERIFY(handOver.value(juiceOfTheSale).isValid());
        QCOMPARE(handOver.value(juiceOfTheSale).toDouble(), 2.0);

        // The terminal the first start named is gone with it; the new start names its own.
        QFile named(folder + QStringLiteral("/COM1.pty"));
        named.remove();
        QProcess till;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), screen.display);
        till.setProcessEnvironment(environment);
        till.setWorkingDirectory(folder);
        till.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments;
        for (const QJsonValue &argument : day.value(QLatin1String("arguments")).toArray())
            arguments << argument.toString();
        till.start(QStringLiteral(KELVORA_BINARY), arguments);
        QVERIFY2(till.waitForStarted(10000), qPrintable(till.errorString()));
        QString printed;
        const auto said = [&till, &printed] {
            printed += QString::fromLocal8Bit(till.readAll());
            return printed.right(6000);
        };
        const auto stop = qScopeGuard([&till] {
            till.terminate();
            if (!till.waitForFinished(10000))
                till.kill();
            till.waitForFinished(5000);
        });
        const auto running = [&till] { return till.state() == QProcess::Running; };

        QVERIFY2(QTest::qWaitFor([&] { return !running() || named.size() > 0; }, 30000) && running(),
                 qPrintable(said()));
        QVERIFY(named.open(QIODevice::ReadOnly));
        const QString slave = QString::fromUtf8(named.readLine()).trimmed();
        named.close();
        DatecsPrinterDevice device;
        QVERIFY2(device.attach(slave), qPrintable(slave));

        // The till's window: the program's largest one on the screen.
        ManagedScreenTest::ShownWindow window;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QList<ManagedScreenTest::ShownWindow> shown
                             = ManagedScreenTest::windowsOf(till.processId());
                         for (const ManagedScreenTest::ShownWindow &one : shown)
                             if (one.area.width() * one.area.height() > window.area.width() * window.area.height())
                                 window = one;
                         return !running() || window.area.width() > 400;
                     },
                     60000)
                     && running(),
                 qPrintable(said()));
        // Drawn: the sales screen's text and icons, hundreds of shades on a screen that was
        // black (its clock and cursor never let its pixels settle).
        int shades = 0;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                shades = ManagedScreenTest::colours(window.area, screen.frameBuffer);
                return shades >= 100;
            },
            15000));
        QVERIFY2(shades >= 100, qPrintable(QStringLiteral("%1 has %2 colours").arg(window.title).arg(shades)));
        QVERIFY2(ManagedScreenTest::activate(window.id), qPrintable(window.title));
        QVERIFY(ManagedScreenTest::type(QLatin1String(kFirstDayBarcode)));
        QVERIFY(ManagedScreenTest::key(QStringLiteral("Return")));
        QVERIFY2(QTest::qWaitFor([&] { return handOver.value(juiceOfTheSale).toDouble() == 3.0; }, 20000),
                 qPrintable(QStringLiteral("%1 juices on the sale; the program said:\n%2")
                                .arg(handOver.value(juiceOfTheSale).toDouble())
                                .arg(said())));
        QCOMPARE(handOver.value(QStringLiteral("SELECT COUNT(*) FROM document")).toInt(),
                 day.value(QLatin1String("documents")).toInt());
        QCOMPARE(handOver.value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(sale)).toString(),
                 QStringLiteral("open"));
        QVERIFY2(running(), qPrintable(said()));
    }

    void liveTheDay(TestDatabase::Driver driver)
    {
        // The day's database and folder outlive this process when a restart follows (the
        // test's own process starts the built program on them, then removes them).
        auto database = std::make_unique<TestDatabase>(driver);
        TestDatabase &db = *database;
        if (!db.isValid()) {
            if (driver == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured() && qgetenv("CI") != "true")
                QSKIP(qPrintable(db.unavailableReason()));
            QFAIL(qPrintable(db.unavailableReason()));
        }
        auto folder = std::make_unique<TempWorkDir>();
        TempWorkDir &dir = *folder;
        LogCapture log;
        log.setQuiet(true);
        // The day runs on the program's clock from just after midnight, whatever the hour of
        // the run: it moves at the pace of the run, and a hundred times faster while the
        // printer is silent, so that its time-outs pass in a moment.
        const auto clockBack = qScopeGuard([] { SystemClock::reset(); });
        SystemClock::setFixed(QDateTime(QDate::currentDate(), QTime(0, 5)));
        int clockStep = 10;
        QTimer clock;
        connect(&clock, &QTimer::timeout, [&clockStep] { SystemClock::advance(clockStep); });
        clock.start(10);

        // The shop is installed with what the installer offers: each port question proposes
        // its own default, so the printer and the barcode reader are on different lines.
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QMap<QString, QString> offered;
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("pos"), QStringLiteral("Sef-2026"),
                     [&offered](const QString &label, const QString &defaultValue) {
                         offered.insert(label, defaultValue);
                         return defaultValue;
                     },
                     nullptr, &error),
                 qPrintable(error));
        QStringList ports;
        for (auto it = offered.cbegin(); it != offered.cend(); ++it)
            if (it.key().startsWith(QLatin1String("Port ")))
                ports << it.key() + QLatin1Char('=') + it.value();
        QCOMPARE(ports, QStringList({ "Port barkod citaca=COM2", "Port fiskalnog stampaca=COM1" }));
        BazaTestDatabase::forgetMainConnection();
        Record::resetSchemaCache();

        // Every dialog is answered here, as the shop's people would. The cashier is "admin",
        // the manager "kelvora"; both have the administrator's password of the installation.
        // On a screen under a window manager, every window shown is judged by its pixels, and
        // typed into where it has an input; a dialog is shown before it is answered.
        const bool managed = !ManagedScreenTest::frameBufferFile().isEmpty();
        std::unique_ptr<ManagedScreenTest::PaintWatcher> watcher;
        if (managed)
            watcher = std::make_unique<ManagedScreenTest::PaintWatcher>();
        // The program's clock stands while a window is looked at, as the day's time-outs are
        // counted on it.
        const auto present = [&watcher, &clock](QWidget *window, bool typed = true) {
            if (!watcher)
                return;
            clock.stop();
            watcher->present(window, typed);
            clock.start(10);
        };
        QStringList untyped;
        QString loginAs = QStringLiteral("admin");
        QStringList boxes;
        QStringList others;
        QStringList logins;
        const QString customerName = QString::fromUtf8("Marko Marković");
        std::function<int(QDialog *)> answer = [&](QDialog *dialog) -> int {
            if (auto *login = qobject_cast<Prijava *>(dialog)) {
                auto *name = login->findChild<QLineEdit *>(QStringLiteral("Korisnik"));
                auto *password = login->findChild<QLineEdit *>(QStringLiteral("Lozinka"));
                if (managed) {
                    // Shown as the program shows it, and typed into from the keyboard.
                    present(login, false);
                    if (!ManagedScreenTest::activate(login))
                        untyped << QStringLiteral("login %1 without the keyboard").arg(loginAs);
                    if (name->isEnabled())
                        ManagedScreenTest::type(loginAs + QLatin1Char('\t'));
                    ManagedScreenTest::type(QStringLiteral("Sef-2026"));
                    static_cast<void>(
                        QTest::qWaitFor([&] { return password->text() == QLatin1String("Sef-2026"); }, 5000));
                    if (password->text() != QLatin1String("Sef-2026") || (name->isEnabled() && name->text() != loginAs))
                        untyped << QStringLiteral("login typed as \"%1\" / %2 characters")
                                       .arg(name->text())
                                       .arg(password->text().size());
                }
                if (name->isEnabled())
                    name->setText(loginAs);
                logins << name->text();
                password->setText(QStringLiteral("Sef-2026"));
                login->findChild<QPushButton *>(QStringLiteral("Prijavi"))->click();
                return login->prijavljen ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            present(dialog);
            if (auto *cash = qobject_cast<FiscalClosureForm *>(dialog)) {
                cash->findChild<QLineEdit *>(QStringLiteral("inDeposit"))->setText(QStringLiteral("50.00"));
                cash->findChild<QToolButton *>(QStringLiteral("start"))->click();
                return cash->result();
            }
            if (auto *search = qobject_cast<SubjectSearchForm *>(dialog)) {
                // A new customer: added, then chosen from the list the search shows.
                search->findChild<QToolButton *>(QStringLiteral("insert"))->click();
                search->findChild<QToolButton *>(QStringLiteral("confirm"))->click();
                return search->result();
            }
            if (auto *customer = qobject_cast<SubjectEditForm *>(dialog)) {
                customer->findChild<QLineEdit *>(QStringLiteral("name"))->setText(customerName);
                customer->findChild<QLineEdit *>(QStringLiteral("code"))->setText(QStringLiteral("02876542"));
                customer->findChild<QAbstractButton *>(QStringLiteral("accept"))->click();
                return customer->result();
            }
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->text() + '|' + box->informativeText();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == QLatin1String("Z Izvjestaj")) {
                        button->click();
                        return box->result();
                    }
                }
                box->hide();
                return int(QDialog::Accepted);
            }
            if (auto *shiftUser = qobject_cast<SelectShiftUser *>(dialog)) {
                shiftUser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                    ->button(QDialogButtonBox::Reset)
                    ->click();
                return shiftUser->result();
            }
            PosCore *core = PosCore::instance();
            others << QStringLiteral("%1 (open document %2)")
                          .arg(dialog->objectName())
                          .arg(core && core->document() ? core->document()->id() : 0);
            dialog->hide();
            return int(QDialog::Rejected);
        };
        // Under a window manager no dialog is answered unseen.
        const std::function<int(QDialog *)> answerSeen = [&answer, &watcher, &untyped](QDialog *dialog) {
            const int result = answer(dialog);
            if (watcher && !watcher->wasDrawn(dialog))
                untyped << QStringLiteral("%1 answered without being drawn").arg(dialog->metaObject()->className());
            return result;
        };
        InstalledDay::Answering answering(answerSeen);

        MainApp::setInstallerRunner([] { return false; });
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));
        const InstalledDay::PosObjects built;
        QVERIFY(built.found());
        MainWindow *window = built.window;
        present(window);
        Datecs *printer = built.printer;
        PosCore *engine = built.engine;
        Retail *screen = built.screen;
        const auto printerIdle = [printer] { return InstalledDay::printerIdle(printer, 60000); };
        // The program's own log, from here on: its handler has taken Qt's messages over.
        InstalledDay::ProgramLog programLog;
        QVERIFY(programLog.follow());
        const auto critical
            = [&log, &programLog] { return (log.texts(QtCriticalMsg) + programLog.criticals).join('\n'); };

        // The simulator attaches to the terminal the program names for COM1.
        QFile named(dir.filePath(QStringLiteral("COM1.pty")));
        QVERIFY(QTest::qWaitFor([&named] { return named.exists() && named.size() > 0; }, 10000));
        QVERIFY(named.open(QIODevice::ReadOnly));
        const QString slave = QString::fromUtf8(named.readLine()).trimmed();
        named.close();
        DatecsPrinterDevice device;
        QVERIFY2(device.attach(slave), qPrintable(slave));
        QVERIFY(printerIdle());

        // The cashier takes the shift and opens the fiscal day with a deposit.
        QAction *shiftAction = window->findChild<QAction *>(QStringLiteral("actionSmjena"));
        QVERIFY(shiftAction);
        shiftAction->trigger();
        QCOMPARE(app.korisnik.username, QStringLiteral("admin"));
        QAction *overview = InstalledDay::shopMenuEntry("Pregled prodaje");
        QVERIFY(overview);
        overview->trigger();
        auto *sales = InstalledDay::visibleWidget<SalesForShiftForm>();
        QVERIFY(sales);
        present(sales);
        sales->findChild<QToolButton *>(QStringLiteral("cashInOut"))->click();
        QVERIFY(printerIdle());
        const int period = FiscalClosureModel::instance()->currentId();
        QVERIFY2(period > 0, qPrintable(critical()));
        QCOMPARE(device.cashCents(), 5000);
        sales->close();

        // The manager logs in at "Tabele" and adds an item with a name, a price and a code;
        // the login is the manager's own, the till stays the cashier's.
        auto *tables = qobject_cast<QMenu *>(Object::findObject(QStringLiteral("/tables")));
        QVERIFY(tables);
        QAction *itemTable = tables->findChild<QAction *>(QStringLiteral("tableAdministrationMenu_item"));
        QVERIFY(itemTable);
        loginAs = QStringLiteral("kelvora");
        logins.clear();
        itemTable->trigger();
        loginAs = QStringLiteral("admin");
        QCOMPARE(logins, QStringList { "kelvora" });
        auto *items = InstalledDay::visibleWidget<TableAdministrationForm>();
        QVERIFY2(items, qPrintable(critical()));
        present(items);
        QCOMPARE(app.korisnik.username, QStringLiteral("admin"));
        auto *editor = items->findChild<RecordEditForm *>(QStringLiteral("recordEditForm"));
        QVERIFY(editor);
        const auto field = [editor](const char *name) { return editor->findChild<QLineEdit *>(QLatin1String(name)); };
        QVERIFY(field("name") && field("price") && field("code"));
        auto *refused = editor->findChild<QLabel *>(QStringLiteral("error"));
        field("name")->setText(QStringLiteral("Sok od jabuke"));
        field("price")->setText(QStringLiteral("2.40"));
        field("code")->setText(QStringLiteral("SOK1"));
        editor->findChild<QPushButton *>(QStringLiteral("insert"))->click();
        QVERIFY2(refused->isHidden(), qPrintable(refused->text()));
        const int juice = InstalledDay::storedValue(QStringLiteral("SELECT id FROM item WHERE code = 'SOK1'")).toInt();
        QVERIFY(juice > 0);
        // The columns left empty took their defaults: a kind of item the search finds.
        QCOMPARE(firstDayRow(QStringLiteral("SELECT type_id, status_id FROM item WHERE id = %1").arg(juice)),
                 QVariantList({ 1, 1 }));

        // The cashier scans its code at once and closes the sale in cash.
        PaymentsForm *payments = screen->paymentsForm;
        auto *way = payments->findChild<QComboBox *>(QStringLiteral("placanjeComboBox"));
        auto *received = payments->findChild<NumpadLineEdit *>(QStringLiteral("received"));
        QVERIFY(way && received);
        // Why the last sale did not close, for the failure's message.
        QString unsold;
        // When the last F10 was pressed, on the program's clock.
        QDateTime closing;
        // The clock keeps the pace of the run until the printer's port first sends to the
        // line nobody answers on; then it runs ten times faster until the cashier has the next
        // sale, and a hundred times once the printer's remaining waits are all that is left.
        // Sped up at F10, the button's own press (a tenth of a second) would count as a
        // second; a hundred times faster before the cashier is told, the printer's thread
        // taking a twentieth of a second on a busy machine would count as five.
        bool hurryWhenSent = false;
        auto *line = qobject_cast<Port *>(Object::findObject(QStringLiteral("/fp-port")));
        QVERIFY(line);
        connect(line, &Port::sent, this, [&] {
            if (hurryWhenSent && clockStep < 100)
                clockStep = 100;
        });
        const auto sell = [&](const QString &amount, bool printerSilent) -> int {
            // The cashier turns back to the till from whatever window the manager opened: on a
            // screen under a window manager with a click, which the manager always obeys.
            const auto inactive = [window] {
                const QWidget *active = QApplication::activeWindow();
                return QStringLiteral("the till's window is not active: %1 is, %2 is modal, %3 is shown")
                    .arg(active ? QString::fromLatin1(active->metaObject()->className()) : QStringLiteral("none"))
                    .arg(QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName()
                                                           : QStringLiteral("none"))
                    .arg(window->isVisible());
            };
            // A window the program opens meanwhile (the messages' window over a critical
            // line) takes the keyboard as openbox gives it to every new window: the cashier
            // clicks the till again.
            const auto clicked = [window] {
                if (!window->isActiveWindow())
                    static_cast<void>(ManagedScreenTest::activate(window));
                QTest::qWait(300);
                return window->isActiveWindow();
            };
            if (managed && !QTest::qWaitFor(clicked, 20000)) {
                unsold = inactive();
                return 0;
            }
            window->activateWindow();
            unsold = inactive();
            if (!QTest::qWaitForWindowActive(window))
                return 0;
            Document *sale = engine->document();
            unsold = QStringLiteral("no open document");
            if (!sale)
                return 0;
            screen->searchString->setText(QStringLiteral("SOK1"));
            QTest::keyClick(screen->searchString, Qt::Key_Return);
            unsold = QStringLiteral("the code made %1 lines: %2")
                         .arg(sale->documentItemModel->rowCount())
                         .arg(screen->lastError());
            if (sale->documentItemModel->rowCount() != 1)
                return 0;
            way->setCurrentIndex(way->findText(QStringLiteral("Gotovina")));
            received->setText(amount);
            unsold = QStringLiteral("the payment was refused");
            if (!payments->addPayment())
                return 0;
            const int id = sale->id();
            hurryWhenSent = printerSilent;
            closing = SystemClock::now();
            QTest::keyClick(window, Qt::Key_F10);
            unsold = QStringLiteral("F10 did not close document %1: %2").arg(id).arg(screen->lastError());
            if (!QTest::qWaitFor([&] { return engine->document() && engine->document()->id() != id; }, 60000))
                return 0;
            unsold.clear();
            return id;
        };
        // In cents: a line's price is kept with more decimals than the catalogue's.
        const auto soldAt = [](int document) {
            return qRound(InstalledDay::storedValue(
                              QStringLiteral("SELECT price FROM document_item WHERE document_id = %1").arg(document))
                              .toDouble()
                          * 100);
        };
        const auto fiscalNumber = [](int document) {
            return InstalledDay::storedValue(
                       QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(document))
                .toInt();
        };
        const int first = sell(QStringLiteral("2.40"), false);
        QVERIFY2(first > 0, qPrintable(unsold + '\n' + critical() + '\n' + boxes.join('\n')));
        QVERIFY(printerIdle());
        QCOMPARE(soldAt(first), 240);
        QCOMPARE(device.receiptCounter(), 1);
        QCOMPARE(fiscalNumber(first), 1);

        const auto itemNumber = [juice] {
            return InstalledDay::storedValue(
                       QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM item WHERE id = %1").arg(juice))
                .toInt();
        };
        // The manager changes the price in the window still open; the next sale has it.
        field("price")->setText(QStringLiteral("2.60"));
        editor->findChild<QPushButton *>(QStringLiteral("save"))->click();
        QVERIFY2(refused->isHidden(), qPrintable(refused->text()));
        QCOMPARE(
            qRound(
                InstalledDay::storedValue(QStringLiteral("SELECT price FROM item WHERE id = %1").arg(juice)).toDouble()
                * 100),
            260);
        // The first sale gave the item its number in the printer's item memory; the window,
        // read before that sale, must not take it back.
        QCOMPARE(itemNumber(), 1);
        items->close();
        const int second = sell(QStringLiteral("2.60"), false);
        QVERIFY2(second > 0, qPrintable(unsold + '\n' + critical() + '\n' + boxes.join('\n')));
        QVERIFY(printerIdle());
        QCOMPARE(soldAt(second), 260);
        QCOMPARE(device.receiptCounter(), 2);
        QCOMPARE(fiscalNumber(second), 2);
        // With the printer answering, the error window told the cashier nothing: that the item
        // has no stock row in the store is a new shop's routine, logged as a warning.
        QVERIFY2(programLog.criticals.isEmpty(), qPrintable(critical()));
        QVERIFY(!programLog.warnings.filter(QStringLiteral("Dokument utice na zalihe ali nije postavljen id zaliha"))
                     .isEmpty());
        // On the printer: one item, sold at both prices.
        const QList<QByteArray> lines = firstDayExecuted(device, '4');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QByteArray("1#2.40*1.000"));
        QCOMPARE(lines.at(1), QByteArray("1#2.60*1.000"));

        // A customer is added from the sales screen with synchronisation off: saved here,
        // and chosen for the sale.
        QAction *chooseCustomer = nullptr;
        for (QAction *action : screen->customer->actions())
            if (!chooseCustomer && action->toolTip() == QLatin1String("Odaberi kupca"))
                chooseCustomer = action;
        QVERIFY(chooseCustomer);
        boxes.clear();
        chooseCustomer->trigger();
        const int customer
            = InstalledDay::storedValue(QStringLiteral("SELECT id FROM subject WHERE name = '%1'").arg(customerName))
                  .toInt();
        QVERIFY2(customer > 0, qPrintable(unsold + '\n' + critical() + '\n' + boxes.join('\n')));
        QCOMPARE(engine->document()->customerId(), customer);
        // The till's own customer: no server has given it an id yet.
        QCOMPARE(InstalledDay::storedValue(
                     QStringLiteral("SELECT COALESCE(remote_id, 0) FROM subject WHERE id = %1").arg(customer))
                     .toInt(),
                 0);

        // The simulator is stopped: nothing answers on the printer's line. The cashier is told
        // within ten seconds on the program's clock, and the sale is stored without a fiscal
        // number, never reported as printed.
        QWidget *bar = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("fiscalWaitBar"))
                bar = w;
        QVERIFY(bar);
        QDateTime told;
        // Told, the cashier ends the wait with the bar's button.
        connect(printer, &FiscalPrinter::lineSilent, bar, [&told, bar] {
            if (told.isValid())
                return;
            told = SystemClock::now();
            bar->findChild<QPushButton *>(QStringLiteral("stopWaiting"))->click();
        });
        const int opened = programLog.pseudoTerminals(line->objectName()).size();
        device.close();
        boxes.clear();
        const int third = sell(QStringLiteral("2.60"), true);
        QVERIFY2(third > 0, qPrintable(unsold + '\n' + critical() + '\n' + boxes.join('\n')));
        // The button ended the wait: the till took the next sale seconds after F10.
        const qint64 waited = closing.msecsTo(SystemClock::now());
        QVERIFY2(waited < 20000, qPrintable(QString::number(waited)));
        clockStep = 1000;
        QVERIFY(printerIdle());
        QVERIFY2(told.isValid(), "the cashier was never told the printer does not answer");
        QVERIFY2(closing.msecsTo(told) <= 10000, qPrintable(QString::number(closing.msecsTo(told))));
        QVERIFY(bar->isVisible());
        // Named as the shop configured the port, and as the status bar shows it.
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("fiscalWaitText"))->text(),
                 QString::fromUtf8("Fiskalni štampač na COM1 ne odgovara"));
        QCOMPARE(firstDayRow(QStringLiteral("SELECT status, COALESCE(fiscal_id, 0), customer_id, fiscal_closure_id "
                                            "FROM document WHERE id = %1")
                                 .arg(third)),
                 QVariantList({ "ok", 0, customer, period }));
        QVERIFY2(
            boxes.size() == 1
                && boxes.first().contains(QString::fromUtf8("Račun nije odštampan: štampač ne odgovara (port COM1)")),
            qPrintable(boxes.join('\n')));
        QVERIFY2(!critical().contains(QString::fromUtf8("je odštampan, broj računa nije potvrđen")),
                 qPrintable(critical()));
        QCOMPARE(device.receiptCounter(), 2);
        // The cashier's window of critical lines says it once: one unprinted sale, one line
        // (the driver's, the receipt's, the job's and the engine's once said it four times).
        auto *messages = InstalledDay::visibleWidget<MessagePopupForm>();
        QVERIFY2(messages, qPrintable(critical()));
        const QAbstractItemModel *shownLines = messages->findChild<QListView *>(QStringLiteral("listView"))->model();
        QStringList said;
        for (int row = 0; row < shownLines->rowCount(); ++row)
            said << shownLines->index(row, 0).data().toString();
        QVERIFY2(said.filter(QString::fromUtf8("Račun dokumenta %1 nije odštampan").arg(third)).size() == 1,
                 qPrintable(said.join('\n')));
        // Besides the verdict only the line itself may speak: here the terminal's other end
        // went, a fault of its own (a printer switched off on a cable says nothing of it);
        // what the driver met on the way is the verdict's cause, not a line of its own.
        QStringList besides;
        for (const QString &text : qAsConst(said))
            if (!text.contains(QString::fromUtf8("Račun dokumenta %1 nije odštampan").arg(third))
                && !text.contains(QStringLiteral("Serijski port")))
                besides << text;
        QVERIFY2(besides.isEmpty(), qPrintable(said.join('\n')));
        // Whatever the program says of the line names it as the shop knows it: the multiplexer
        // every COM name opens through is no port of the shop's.
        QVERIFY2(!critical().contains(QLatin1String("/dev/ptmx")), qPrintable(critical()));

        // The printer answers again: the sale is fiscalised from the document browser.
        hurryWhenSent = false;
        clockStep = 10;
        // The simulator is started again as scripts/printer-simulator.sh starts it, on the
        // terminal COM1.pty names: the port opened a new one when the old one's other end
        // went away.
        QVERIFY(QTest::qWaitFor([&] { return programLog.pseudoTerminals(line->objectName()).size() > opened; }, 20000));
        QVERIFY(named.open(QIODevice::ReadOnly));
        const QString again = QString::fromUtf8(named.readLine()).trimmed();
        named.close();
        QCOMPARE(again, programLog.pseudoTerminals(line->objectName()).last());
        QVERIFY2(device.attach(again), qPrintable(again));
        // The status bar follows the port to its new terminal.
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("ptyLabel"))->text(), QStringLiteral("COM1: ") + again);
        QVERIFY(printerIdle());
        DocumentSearchForm *browser = InstalledDay::fiscaliseFromBrowser(third);
        QVERIFY(browser);
        present(browser);
        QVERIFY(printerIdle());
        QTRY_COMPARE_WITH_TIMEOUT(fiscalNumber(third), 3, 30000);
        QCOMPARE(device.receiptCounter(), 3);
        // The deposit and the three sales, all in cash, are in the printer's drawer.
        QCOMPARE(device.cashCents(), 5000 + 240 + 260 + 260);
        QVERIFY(!bar->isVisible());
        browser->close();

        // The Z report closes the day from the sales overview.
        boxes.clear();
        overview->trigger();
        sales = InstalledDay::visibleWidget<SalesForShiftForm>();
        QVERIFY(sales);
        present(sales);
        sales->findChild<QToolButton *>(QStringLiteral("zReport"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            InstalledDay::storedValue(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = %1").arg(period))
                .isValid(),
            30000);
        QCOMPARE(device.zCounter(), 1);
        QVERIFY(printerIdle());
        sales->close();
        QVERIFY2(boxes.value(0) == QStringLiteral("Da li zelite da zakljucite fiskalni dan?|")
                     && boxes.value(1).startsWith(QLatin1String("Z Izvjestaj zavrsen: 1 ")),
                 qPrintable(boxes.join('\n')));
        // The day's cash sales, the one fiscalised late among them, and its deposit.
        const QVariantList day = firstDayRow(
            QStringLiteral("SELECT closure, deposit, total FROM fiscal_closure WHERE id = %1").arg(period));
        QCOMPARE(day.value(0).toInt(), 1);
        QCOMPARE(qRound(day.value(1).toDouble() * 100), 5000);
        QCOMPARE(qRound(day.value(2).toDouble() * 100), 240 + 260 + 260);
        // The one other window of the day: the customer's sale prints its invoice on closing.
        QCOMPARE(others, QStringList { QStringLiteral("ReportPreview (open document %1)").arg(third) });
        scanABarcodeTheManagerAdded(screen, engine, juice, present);
        if (QTest::currentTestFailed())
            return;
        closeMidSale(window, engine, answerSeen, present);
        if (QTest::currentTestFailed())
            return;
        if (watcher) {
            const bool settled = watcher->settled();
            qInfo() << "judged by their pixels:" << watcher->judged;
            QVERIFY2(untyped.isEmpty(), qPrintable(untyped.join('\n')));
            QVERIFY2(settled, qPrintable((watcher->flat + watcher->untyped).join('\n')));
            QVERIFY2(!watcher->judged.isEmpty(), "no window was judged");
        }
        handOverTheSale(db, dir, engine->document(), juice);
        database.release();
        folder.release();
    }

    // The manager adds a barcode from the sales screen's "Unos/izmjena barkoda" on a line of
    // the juice ("Tabele" keeps only the older single barcode, which is not scanned); the
    // cashier scans it onto the same sale.
    void scanABarcodeTheManagerAdded(Retail *screen, PosCore *engine, int juice, const ShowWindow &present)
    {
        const QString code = QLatin1String(kFirstDayBarcode);
        Document *sale = engine->document();
        QVERIFY(sale);
        screen->searchString->setText(QStringLiteral("SOK1"));
        QTest::keyClick(screen->searchString, Qt::Key_Return);
        QCOMPARE(sale->documentItemModel->rowCount(), 1);
        screen->itemsTable->selectRow(0);
        QAction *barcodes = nullptr;
        for (QAction *action : screen->itemsTable->actions())
            if (action->text() == QLatin1String("Unos/izmjena barkoda"))
                barcodes = action;
        QVERIFY(barcodes);
        barcodes->trigger();
        auto *form = InstalledDay::visibleWidget<ItemBarcodeForm>();
        QVERIFY(form);
        present(form, true);
        QCOMPARE(form->windowTitle(), QStringLiteral("Dodavanje/Izmjena barkoda"));
        form->findChild<QLineEdit *>(QStringLiteral("barcode"))->setText(code);
        form->findChild<QToolButton *>(QStringLiteral("insert"))->click();
        QTRY_COMPARE(
            InstalledDay::storedValue(QStringLiteral("SELECT item_id FROM item_barcode WHERE barcode = '%1'").arg(code))
                .toInt(),
            juice);

        screen->searchString->setText(code);
        QTest::keyClick(screen->searchString, Qt::Key_Return);
        QVERIFY2(!screen->lastError().contains(QLatin1String("Artikal nije pronadjen")),
                 qPrintable(screen->lastError()));
        double juices = 0;
        for (int row = 0; row < sale->documentItemModel->rowCount(); ++row)
            if (sale->documentItemModel->at(row)->itemId() == juice)
                juices += sale->documentItemModel->at(row)->quantity();
        QCOMPARE(juices, 2.0);
    }

    // The window manager closes the main window mid-sale: the cashier is asked, lets it
    // close, and the program ends with its success (this screen has no tray to stay in); the
    // sale stays open in the database.
    void closeMidSale(MainWindow *window, PosCore *engine, const std::function<int(QDialog *)> &answer,
                      const ShowWindow &present)
    {
        Document *sale = engine->document();
        QVERIFY(sale && sale->documentItemModel->rowCount() > 0);
        const int id = sale->id();
        static QList<int> ended;
        ended.clear();
        MainWindow::setExitFunction([](int code) { ended << code; });
        QStringList asked;
        ModalDialog::setRunner([&asked, &present](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return int(QDialog::Rejected);
            present(box, true);
            asked << box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QLatin1String("Zatvori"))
                    button->click();
            return box->result();
        });
        const auto answerAsBefore = qScopeGuard([&answer] {
            ModalDialog::setRunner(answer);
            MainWindow::setExitFunction([](int) {});
        });
        window->close();
        QCOMPARE(asked, QStringList { QString::fromUtf8("Račun na ekranu ima stavke. Zatvoriti program?") });
        QCOMPARE(ended, QList<int> { 0 });
        QVERIFY(!window->isVisible());
        QCOMPARE(
            InstalledDay::storedValue(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(id)).toString(),
            QStringLiteral("open"));
    }

    // What the test's own process needs to start the program again on the day's database
    // and to judge the start: written to the file it named, once the day has passed.
    void handOverTheSale(const TestDatabase &db, const TempWorkDir &dir, Document *sale, int juice)
    {
        QFile file(qEnvironmentVariable(kFirstDayHandOver));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
        const QJsonObject handOver {
            { "arguments", QJsonArray::fromStringList(ScenarioInstall::programArguments(db)) },
            { "driver", db.driverName() },
            { "database", db.name() },
            { "folder", dir.path() },
            { "sale", sale->id() },
            { "lines", sale->documentItemModel->rowCount() },
            { "juice", juice },
            { "documents", InstalledDay::storedValue(QStringLiteral("SELECT COUNT(*) FROM document")).toInt() },
        };
        QVERIFY(file.write(QJsonDocument(handOver).toJson()) > 0);
    }
};

QTEST_MAIN(TestFirstDay)
#include "tst_firstday.moc"

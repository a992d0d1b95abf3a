// A day in a shop on the shipped `pos` installation, as its people live it: the scenario is
// installed through the installer wizard (the Datecs driver on a printer simulator's pseudo
// terminal, the back office on a loopback fake), the application builds itself from the
// configuration rows as the program does, and everything after that is what a user touches:
// the catalogue is fetched from the back office through the synchronisation menu; the
// administrator takes the shift from the tool bar; the fiscal day opens with a cash deposit
// in the sales overview's cash dialog; the administrator adds a cashier in the user
// administration and puts them in the shift, with a login asked at every closing; the
// cashier scans three items on the configured sales screen (one by a weight label), gives a
// discount on one line, takes part cash and part card and closes the sale with F10, chosen
// from the shift's users and logged in; the receipt prints on the simulator under the
// cashier as operator and the sale goes to the back office; the water comes back as a
// "POVRAT OD KUPCA" document on the same screen, closed by the administrator's login; the
// cash is taken out, the Z report closes the day from the sales overview, and
// the shift ends from the user menu.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/job.h"
#include "core/object.h"
#include "db/baza.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "gui/numpadlineedit.h"
#include "net/sync.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/engine/poscore.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/korisnici.h"
#include "trade/users/prijava.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/shift.h"
#include "trade/users/shiftform.h"

#include "bazatestdatabase.h"
#include "installedday.h"
#include "logcapture.h"
#include "scenarioinstall.h"
#include "sim/backofficeserver.h"
#include "sim/datecsprinterdevice.h"
#include "sim/fakefiscalprinterrig.h"
#include "tempworkdir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

namespace {
// Set in the process that lives one day; the test's own process starts one per database.
const char kShopDayChild[] = "KELVORA_SHOP_DAY_CHILD";

qint64 shopDayCents(double amount)
{
    return qRound64(amount * 100);
}

QVariant shopDayValue(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0).value(0);
}

QVariantList shopDayRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

QJsonArray shopDayRows(const QList<QVariantMap> &rows)
{
    QJsonArray array;
    for (const QVariantMap &row : rows)
        array.append(QJsonObject::fromVariantMap(row));
    return array;
}

// The back office's catalogue of the shop: coffee and a service at 21%, water sold by
// weight at 7% (its barcode is the prefix of the scale's labels), stock in the store, and
// a ten percent discount; the reason a return gives.
void serveCatalogue(BackOfficeServer &server)
{
    server.setTable(QStringLiteral("item"),
                    shopDayRows({ { { "id", 1 },
                                    { "type_id", 1 },
                                    { "tax_id", 1 },
                                    { "code", "K1" },
                                    { "name", "Kafa" },
                                    { "measure", "kom" },
                                    { "price", 3.5 },
                                    { "fiscal_id", 17 },
                                    { "fiscal_name", "Kafa" } },
                                  { { "id", 2 },
                                    { "type_id", 1 },
                                    { "tax_id", 2 },
                                    { "code", "V1" },
                                    { "name", "Voda" },
                                    { "measure", "kom" },
                                    { "price", 3 },
                                    { "fiscal_id", 18 },
                                    { "fiscal_name", "Voda" } },
                                  { { "id", 3 },
                                    { "type_id", 2 },
                                    { "tax_id", 1 },
                                    { "code", "U1" },
                                    { "name", "Usluga" },
                                    { "measure", "h" },
                                    { "price", 10 },
                                    { "fiscal_id", 19 },
                                    { "fiscal_name", "Usluga" } } }));
    server.setTable(
        QStringLiteral("item_barcode"),
        shopDayRows({ { { "id", 1 }, { "item_id", 1 }, { "barcode", "3890001000017" }, { "quantity", 1 } },
                      { { "id", 2 }, { "item_id", 2 }, { "barcode", "281234500000" }, { "quantity", 1 } },
                      { { "id", 3 }, { "item_id", 3 }, { "barcode", "3890001000031" }, { "quantity", 1 } } }));
    server.setTable(QStringLiteral("item_stock"),
                    shopDayRows({ { { "id", 1 }, { "subject_id", 2 }, { "item_id", 1 }, { "quantity", 10 } },
                                  { { "id", 2 }, { "subject_id", 2 }, { "item_id", 2 }, { "quantity", 20 } } }));
    server.setTable(QStringLiteral("document_option"),
                    shopDayRows({ { { "id", 1 }, { "document_type_id", 3 }, { "name", "Povrat od kupca" } } }));
    server.setTable(QStringLiteral("discount"),
                    shopDayRows({ { { "id", 88 }, { "name", "Deset" }, { "type", "O" }, { "percent", 10 } } }));
}

// The placeholder answers of this shop: the Datecs driver on the simulator's terminal, the
// back office at the fake, no barcode reader attached; the rest as the scenario offers.
QString shopDayAnswer(const QString &label, const QString &defaultValue, const QString &printerPort,
                      const QString &backOffice, const QString &dir)
{
    if (label == QLatin1String("Fiskalni stampac"))
        return QStringLiteral("Datecs");
    if (label.startsWith(QLatin1String("Port fiskalnog")))
        return printerPort;
    if (label.startsWith(QLatin1String("Port ")))
        return dir + QStringLiteral("/no-device-barcode");
    if (label.startsWith(QLatin1String("Url ")))
        return backOffice;
    return defaultValue;
}

// The action named `name` in the product button's menus of `window`, at any depth.
QAction *menuAction(MainWindow *window, const QString &name)
{
    QList<QMenu *> menus;
    if (auto *product = window->findChild<QToolButton *>(QStringLiteral("Corvalen")))
        for (QAction *entry : product->actions())
            if (entry->menu())
                menus << entry->menu();
    while (!menus.isEmpty()) {
        QMenu *menu = menus.takeFirst();
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name)
                return action;
            if (action->menu())
                menus << action->menu();
        }
        if (auto *hidden = menu->findChild<QAction *>(name))
            return hidden;
    }
    return nullptr;
}

template<class Widget> Widget *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<Widget *>(w))
            if (found->isVisible())
                return found;
    return nullptr;
}

int shopDayExitCode = -1;
} // namespace

class TestShopDayInstalled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        JobCenter::createInstance();
        MainWindow::setExitFunction([](int code) { shopDayExitCode = code; });
    }

    void aDayInAShop_data() { TestDatabase::addDriverRows(); }
    void aDayInAShop()
    {
        QFETCH(TestDatabase::Driver, driver);
        // The application's models are loaded once per process, as the program starts once
        // per installation: each database lives its day in a process of its own.
        INSTALLED_DAY_IN_CHILD(kShopDayChild, "aDayInAShop", 900000);
        liveTheDay(driver);
    }

private:
    void liveTheDay(TestDatabase::Driver driver)
    {
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);

        DatecsPrinterDevice device;
        QVERIFY(device.create());
        BackOfficeServer server;
        QVERIFY(server.listen());
        serveCatalogue(server);

        // The shop is installed from the shipped scenario.
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("pos"), QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &defaultValue) {
                         return shopDayAnswer(label, defaultValue, device.portPath(), server.url("/sync"), dir.path());
                     },
                     nullptr, &error),
                 qPrintable(error));
        BazaTestDatabase::forgetMainConnection();
        Record::resetSchemaCache();

        // Every dialog is answered here, as the people of the shop would.
        bool cloneAllowed = false;
        QString choice;
        // The shift user chosen when a sale closes; empty: none ("Ponisti izbor"), and whoever
        // logs in closes it.
        QString shiftUserChoice;
        const QMap<QString, QString> passwords { { QStringLiteral("kelvora"), QStringLiteral("Sef-2026") },
                                                 { QStringLiteral("kasir"), QStringLiteral("Kasa-4821") } };
        QString cashDialog;
        double cashAmount = 0;
        QStringList messages;
        QStringList others;
        const auto answer = [&](QDialog *dialog) -> int {
            if (auto *login = qobject_cast<Prijava *>(dialog)) {
                // A login for a chosen user comes with the name filled in; any other login is
                // the administrator's.
                auto *name = login->findChild<QLineEdit *>(QStringLiteral("Korisnik"));
                if (name->isEnabled())
                    name->setText(QStringLiteral("kelvora"));
                login->findChild<QLineEdit *>(QStringLiteral("Lozinka"))->setText(passwords.value(name->text()));
                login->findChild<QPushButton *>(QStringLiteral("Prijavi"))->click();
                return login->prijavljen ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (auto *cash = qobject_cast<FiscalClosureForm *>(dialog)) {
                const bool start = cashDialog == QLatin1String("start");
                cash->findChild<QLineEdit *>(QLatin1String(start ? "inDeposit" : "inWithdraw"))
                    ->setText(QString::number(cashAmount, 'f', 2));
                cash->findChild<QToolButton *>(cashDialog)->click();
                return cash->result();
            }
            if (auto *discount = qobject_cast<AddDiscountForm *>(dialog)) {
                auto *list = discount->findChild<QListView *>();
                if (!list || list->model()->rowCount() == 0)
                    return int(QDialog::Rejected);
                list->setCurrentIndex(list->model()->index(0, 0));
                discount->findChild<QAbstractButton *>(QStringLiteral("add"))->click();
                return discount->result();
            }
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                // The full download only when the test asks for it; the Z report when asked.
                messages << box->text();
                const QString yes = cloneAllowed ? QStringLiteral("Sinhronizuj") : QStringLiteral("Z Izvjestaj");
                QAbstractButton *chosen = nullptr;
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == yes || (!chosen && button->text() == QLatin1String("Odustani")))
                        chosen = button;
                if (!chosen)
                    return int(QDialog::Accepted);
                chosen->click();
                return box->result();
            }
            if (auto *select = qobject_cast<ModelSelectDialog *>(dialog)) {
                auto *list = select->findChild<QListView *>();
                const QModelIndexList found = list->model()->match(list->model()->index(0, list->modelColumn()),
                                                                   Qt::DisplayRole, choice, 1, Qt::MatchExactly);
                if (found.isEmpty())
                    return int(QDialog::Rejected);
                list->setCurrentIndex(found.first());
                select->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                return select->result();
            }
            if (auto *shiftUser = qobject_cast<SelectShiftUser *>(dialog)) {
                auto *table = shiftUser->findChild<QTableView *>(QStringLiteral("tableView"));
                auto *buttons = shiftUser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                const QModelIndexList found = shiftUserChoice.isEmpty()
                    ? QModelIndexList()
                    : table->model()->match(table->model()->index(0, 3), Qt::DisplayRole, shiftUserChoice, 1,
                                            Qt::MatchExactly);
                if (found.isEmpty()) {
                    buttons->button(QDialogButtonBox::Reset)->click();
                } else {
                    table->selectRow(found.first().row());
                    buttons->button(QDialogButtonBox::Ok)->click();
                }
                return shiftUser->result();
            }
            others << dialog->objectName();
            return int(QDialog::Rejected);
        };
        InstalledDay::Answering answering(answer);

        // The program starts from the database, as main() starts it.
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
        MainWindow *window = built.window;
        Datecs *printer = built.printer;
        PosCore *engine = built.engine;
        Retail *screen = built.screen;
        QCOMPARE(Fiscalizer::instance(), static_cast<Fiscalizer *>(printer));
        QCOMPARE(PosCore::instance(), engine);
        Sync::instance()->setRequestTimeout(30000);
        const auto printerIdle = [printer] { return InstalledDay::printerIdle(printer, 30000); };
        QVERIFY(printerIdle());
        const auto actionOf = [window](const char *name) {
            QAction *action = menuAction(window, QLatin1String(name));
            if (!action)
                qWarning() << "no menu entry" << name;
            return action;
        };

        // The start-up upload has finished before anything else is asked of the synchroniser
        // (it runs one job at a time and turns a second one away).
        const auto poolIdle = [] {
            return QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 60000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 30000);
        QVERIFY(poolIdle());

        // The catalogue comes from the back office through the synchronisation menu.
        cloneAllowed = true;
        QAction *clone = nullptr;
        if (auto *syncMenu = qobject_cast<QMenu *>(Object::findObject(QStringLiteral("/pos-sync-menu"))))
            for (QAction *a : syncMenu->actions())
                if (a->text() == QLatin1String("Preuzimanje podataka"))
                    clone = a;
        QVERIFY2(clone, "the synchronisation menu offers no download");
        clone->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shopDayValue(QStringLiteral("SELECT COUNT(*) FROM item_barcode")).toInt() == 3
                                     && shopDayValue(QStringLiteral("SELECT COUNT(*) FROM discount")).toInt() == 1,
                                 60000);
        QVERIFY(poolIdle());
        cloneAllowed = false;

        // The administrator takes the shift from the tool bar.
        const int firstShift = Shift::instance()->id();
        QAction *shiftAction = window->findChild<QAction *>(QStringLiteral("actionSmjena"));
        QVERIFY(shiftAction);
        shiftAction->trigger();
        const int shiftId = Shift::instance()->id();
        QVERIFY2(shiftId > firstShift, qPrintable(programLog.criticals.join('\n')));
        QCOMPARE(app.korisnik.username, QStringLiteral("kelvora"));

        // The fiscal day opens with a deposit of 100.00 in the sales overview's cash dialog.
        QAction *overview = actionOf("actionSalesView");
        QVERIFY(overview);
        overview->trigger();
        auto *sales = topLevel<SalesForShiftForm>();
        QVERIFY(sales);
        cashDialog = QStringLiteral("start");
        cashAmount = 100;
        sales->findChild<QToolButton *>(QStringLiteral("cashInOut"))->click();
        QVERIFY(printerIdle());
        const int period = FiscalClosureModel::instance()->currentId();
        QVERIFY2(period > 0, qPrintable(programLog.criticals.join('\n')));
        QCOMPARE(device.cashCents(), 10000);
        sales->close();

        // The administrator adds a cashier in the user administration (behind the
        // administrator's login) ...
        QAction *administration = actionOf("actionPodesavanja");
        QVERIFY(administration);
        administration->trigger();
        auto *users = topLevel<Korisnici>();
        QVERIFY(users && users->isAuthorized());
        users->findChild<QLineEdit *>(QStringLiteral("username"))->setText(QStringLiteral("kasir"));
        users->findChild<QLineEdit *>(QStringLiteral("password"))->setText(passwords.value(QStringLiteral("kasir")));
        users->findChild<QCheckBox *>(QStringLiteral("visible"))->setChecked(true);
        users->findChild<QCheckBox *>(QStringLiteral("active"))->setChecked(true);
        users->findChild<QToolButton *>(QStringLiteral("Dodaj"))->click();
        const int cashierId = shopDayValue(QStringLiteral("SELECT id FROM user WHERE username = 'kasir'")).toInt();
        QVERIFY2(cashierId > 1, qPrintable(programLog.criticals.join('\n')));
        // The printer numbers its operators 1 to 8: the cashier keeps its own number.
        QVERIFY(cashierId <= 8);
        users->close();
        // ... and puts them in the shift, asking every closing for a login.
        QAction *shiftUsers = actionOf("actionKorisnici_u_smjeni");
        QVERIFY(shiftUsers);
        shiftUsers->trigger();
        auto *shiftForm = topLevel<ShiftForm>();
        QVERIFY(shiftForm);
        auto *out = shiftForm->findChild<QListView *>(QStringLiteral("out"));
        const QModelIndexList waiting = out->model()->match(out->model()->index(0, 1), Qt::DisplayRole,
                                                            QStringLiteral("kasir"), 1, Qt::MatchExactly);
        QVERIFY(!waiting.isEmpty());
        out->selectionModel()->select(waiting.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        shiftForm->findChild<QToolButton *>(QStringLiteral("join"))->click();
        shiftForm->findChild<QCheckBox *>(QStringLiteral("confirmLogin"))->setChecked(true);
        shiftForm->close();
        QCOMPARE(
            shopDayValue(QStringLiteral("SELECT user_id FROM shift_user WHERE shift_id = %1").arg(shiftId)).toInt(),
            cashierId);
        QVERIFY(Shift::instance()->confirmLogin());

        // The cashier scans three items on the sales screen, one weighed (1.234 of water).
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Document *sale = engine->document();
        QVERIFY(sale);
        for (const char *code : { "3890001000017", "2812345012345", "3890001000031" }) {
            screen->searchString->setText(QString::fromLatin1(code));
            QTest::keyClick(screen->searchString, Qt::Key_Return);
        }
        QCOMPARE(sale->documentItemModel->rowCount(), 3);
        QCOMPARE(sale->documentItemModel->at(1)->quantity(), 1.234);

        // Ten percent off the coffee.
        screen->itemsTable->selectionModel()->select(screen->itemsTable->model()->index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        screen->selectDiscount();
        QCOMPARE(sale->documentItemModel->at(0)->discountPercent(), 10.0);
        // 3.15 (21%) + 3.70 (7%) + 10.00 (21%).
        QCOMPARE(shopDayCents(sale->total()), 1685);

        // 10.00 in cash, the rest by card, then F10.
        PaymentsForm *payments = screen->paymentsForm;
        auto *way = payments->findChild<QComboBox *>(QStringLiteral("placanjeComboBox"));
        auto *received = payments->findChild<NumpadLineEdit *>(QStringLiteral("received"));
        QVERIFY(way && received);
        way->setCurrentIndex(way->findText(QStringLiteral("Gotovina")));
        QVERIFY(way->currentIndex() >= 0);
        received->setText(QStringLiteral("10"));
        QVERIFY2(payments->addPayment(), qPrintable(programLog.criticals.join('\n')));
        // F6 picks the card, which goes through the installation's terminal and takes the
        // slip's last four digits.
        QTest::keyClick(window, Qt::Key_F6);
        QCOMPARE(way->currentText(), QStringLiteral("Kartica"));
        auto *terminal = payments->findChild<QComboBox *>(QStringLiteral("bank"));
        QVERIFY(terminal && terminal->isVisibleTo(payments));
        QCOMPARE(terminal->currentText(), QStringLiteral("Platni terminal"));
        payments->findChild<QLineEdit *>(QStringLiteral("reference"))->setText(QStringLiteral("4321"));
        received->setText(QStringLiteral("6.85"));
        QVERIFY2(payments->addPayment(), qPrintable(programLog.criticals.join('\n')));
        QCOMPARE(sale->documentPaymentModel->rowCount(), 2);
        const int saleId = sale->id();
        QVERIFY(saleId > 0);
        // The cashier closes the sale: chosen from the shift's users, then logged in.
        shiftUserChoice = QStringLiteral("kasir");
        QTest::keyClick(window, Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(engine->document() && engine->document()->id() != saleId, 30000);
        QVERIFY(printerIdle());

        // Stored once, numbered, fiscalised under the printer's receipt number.
        const QVariantList stored = shopDayRow(
            QStringLiteral(
                "SELECT status, number, fiscal_id, fiscal_closure_id, shift_id, user_id FROM document WHERE id = %1")
                .arg(saleId));
        QCOMPARE(stored.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(stored.value(1).toInt() > 0);
        QCOMPARE(stored.value(2).toInt(), device.receiptCounter());
        QCOMPARE(stored.value(3).toInt(), period);
        QCOMPARE(stored.value(4).toInt(), shiftId);
        // Kept under the cashier who closed it.
        QCOMPARE(stored.value(5).toInt(), cashierId);
        QCOMPARE(
            shopDayValue(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'")).toInt(),
            1);
        QCOMPARE(shopDayValue(QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = %1").arg(saleId))
                     .toInt(),
                 3);
        // Sold from the installation's store, the first sale of the year in its code; the
        // card paid through the terminal.
        const QVariantList numbered
            = shopDayRow(QStringLiteral("SELECT supplier_id, code FROM document WHERE id = %1").arg(saleId));
        QCOMPARE(numbered.value(0).toInt(), 2);
        QCOMPARE(numbered.value(1).toString(), QStringLiteral("01.1.%1.1").arg(QDate::currentDate().year()));
        QCOMPARE(shopDayRow(QStringLiteral("SELECT payment_type_id, type, terminal_id, reference FROM payment "
                                           "WHERE document_id = %1 AND payment_type_id <> 1")
                                .arg(saleId)),
                 (QVariantList { 3, 3, 1, QStringLiteral("4321") }));

        // The receipt on the printer: the items programmed in their tax groups (A 21%, B 7%),
        // three lines with the discount as an amount, the card and the cash, closed.
        const auto executed = [&device](char code) {
            QList<QByteArray> found;
            for (const QByteArray &command : device.executed())
                if (command.startsWith(code))
                    found << command.mid(1);
            return found;
        };
        QCOMPARE(executed('k').mid(3),
                 QList<QByteArray>({ "PA17,3.50,1.000,Kafa", "PB18,3.00,1.000,Voda", "PA19,10.00,1.000,Usluga" }));
        QCOMPARE(executed('4'), QList<QByteArray>({ "17#3.50*1.000;-0.35", "18#3.00*1.234", "19#10.00*1.000" }));
        QCOMPARE(executed('5'), QList<QByteArray>({ "\tD6.85", "\tP10.00" }));
        QCOMPARE(executed('8').size(), 1);
        // Opened under the cashier as the printer's operator.
        QVERIFY2(executed('0').value(0).startsWith(QByteArray::number(cashierId) + ','),
                 executed('0').value(0).constData());
        QVERIFY(!device.fiscalOpen());
        QCOMPARE(device.cashCents(), 10000 + 1685);

        // Uploaded to the back office once, on the configured push, and marked sent.
        const auto uploads = [&server](int id) {
            int count = 0;
            for (const BackOfficeServer::Request &request : server.requests())
                for (const QJsonValue &document : request.body.value("document").toArray())
                    count += document.toObject().value("id").toInt() == id;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            shopDayValue(QStringLiteral("SELECT remote_id FROM document WHERE id = %1").arg(saleId)).toInt() > 0,
            60000);
        QVERIFY(poolIdle());
        QCOMPARE(uploads(saleId), 1);

        // The customer brings the water back: a return on the same screen, with its reason
        // given through "Povrat od kupca".
        Document *back = engine->document();
        QVERIFY(back);
        const int returnType = screen->type->findText(QStringLiteral("POVRAT OD KUPCA"));
        QVERIFY(returnType >= 0);
        screen->type->setCurrentIndex(returnType);
        QCOMPARE(back->typeId(), 3);
        QAction *reason = nullptr;
        for (QAction *action : screen->findChildren<QAction *>())
            if (action->text() == QLatin1String("Povrat od kupca"))
                reason = action;
        QVERIFY(reason);
        choice = QStringLiteral("Povrat od kupca");
        reason->trigger();
        QCOMPARE(back->documentOptionId(), 1);
        screen->searchString->setText(QStringLiteral("2812345012345"));
        QTest::keyClick(screen->searchString, Qt::Key_Return);
        QCOMPARE(back->documentItemModel->rowCount(), 1);
        way->setCurrentIndex(way->findText(QStringLiteral("Gotovina")));
        received->setText(QStringLiteral("3.70"));
        QVERIFY2(payments->addPayment(), qPrintable(programLog.criticals.join('\n')));
        const int backId = back->id();
        // No shift user is chosen for the return: the administrator's login closes it.
        shiftUserChoice.clear();
        QTest::keyClick(window, Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(engine->document() && engine->document()->id() != backId, 30000);
        QVERIFY(printerIdle());
        QCOMPARE(
            shopDayRow(QStringLiteral("SELECT status, type_id, document_option_id, user_id FROM document WHERE id = %1")
                           .arg(backId)),
            QVariantList({ "ok", 3, 1, 1 }));
        QCOMPARE(shopDayValue(QStringLiteral("SELECT quantity FROM item_stock WHERE id = 2")).toDouble(), 20.0);
        QTRY_VERIFY_WITH_TIMEOUT(
            shopDayValue(QStringLiteral("SELECT remote_id FROM document WHERE id = %1").arg(backId)).toInt() > 0,
            60000);
        QVERIFY(poolIdle());
        QCOMPARE(uploads(backId), 1);
        // The later upload did not send the sale again.
        QCOMPARE(uploads(saleId), 1);

        // The day ends in the sales overview: 50.00 taken out, then the Z report, whose
        // turnover the overview finds equal to the day's documents.
        overview->trigger();
        sales = topLevel<SalesForShiftForm>();
        QVERIFY(sales);
        cashDialog = QStringLiteral("stop");
        cashAmount = 50;
        sales->findChild<QToolButton *>(QStringLiteral("cashInOut"))->click();
        QVERIFY(printerIdle());
        messages.clear();
        sales->findChild<QToolButton *>(QStringLiteral("zReport"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            shopDayValue(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = %1").arg(period)).isValid(),
            30000);
        QTRY_VERIFY_WITH_TIMEOUT(messages.size() >= 2, 30000);
        QCOMPARE(messages.first(), QStringLiteral("Da li zelite da zakljucite fiskalni dan?"));
        QVERIFY2(messages.at(1).startsWith(QLatin1String("Z Izvjestaj zavrsen: 1 ")), qPrintable(messages.join('\n')));
        QCOMPARE(device.zCounter(), 1);
        const double documents
            = shopDayValue(QStringLiteral("SELECT SUM(i.total) FROM document_item i JOIN document d ON d.id = "
                                          "i.document_id WHERE d.type_id = 1 AND d.fiscal_closure_id = %1")
                               .arg(period))
                  .toDouble();
        QCOMPARE(shopDayCents(documents), 1685);
        const QVariantList day = shopDayRow(
            QStringLiteral("SELECT closure, deposit, total, withdrawal FROM fiscal_closure WHERE id = %1").arg(period));
        QCOMPARE(day.value(0).toInt(), 1);
        QCOMPARE(shopDayCents(day.value(1).toDouble()), 10000);
        // The day's total is the cash its fiscal sales took (the Z report's is the printer's).
        QCOMPARE(shopDayCents(day.value(2).toDouble()), 1000);
        QCOMPARE(shopDayCents(day.value(3).toDouble()), 5000);
        QCOMPARE(device.cashCents(), 10000 + 1685 - 5000);
        sales->close();

        // The shift ends from the user menu.
        QAction *endShift = actionOf("actionKraj_smjene");
        QVERIFY(endShift);
        endShift->trigger();
        QVERIFY(shopDayValue(QStringLiteral("SELECT `end` FROM shift WHERE id = %1").arg(shiftId)).isValid());
        QCOMPARE(shopDayExitCode, 0);
        // Only the return printed a report (its type is not fiscal), and nothing went wrong but
        // what this machine lacks: a notification area and the one update without a script;
        // the new account is a routine fact, not one for the cashier's window.
        QCOMPARE(others, QStringList { "ReportPreview" });
        static const QRegularExpression absent(QStringLiteral("SystemTrayIcon nije dostupan|Nije pronadjen update fajl "
                                                              " \":/sql/sql/Q[A-Z]+/patch/20210923203541\\.sql\""));
        // The handler is heard: its warnings are there.
        QVERIFY2(!programLog.warnings.isEmpty(), qPrintable(programLog.criticals.join('\n')));
        QStringList critical;
        for (const QString &line : programLog.criticals)
            if (!absent.match(line).hasMatch())
                critical << line;
        QVERIFY2(critical.isEmpty(), qPrintable(critical.join('\n')));
    }
};

QTEST_MAIN(TestShopDayInstalled)
#include "tst_shopdayinstalled.moc"

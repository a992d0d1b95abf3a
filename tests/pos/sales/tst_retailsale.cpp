// The sales screen from a scan to a closed sale: the search field's texts (quantities,
// scale labels, the pay-and-close suffix, a reader's text) and closing the sale with the
// shift's users on a scripted fiscaliser and on the fake fiscal printer.
#include "db/baza.h"
#include "db/taxexemptmodel.h"
#include "enginedatabase.h"
#include "gui/actionlineedit.h"
#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "gui/numpadform.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/itembarcodeform.h"
#include "pos/sales/itemsearchform.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "salesdriverrows.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalizer.h"
#include "sim/fakefiscalprinterrig.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliveryaddressform.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/documentcontactform.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/prijava.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/shiftusermodel.h"
#include <QDoubleSpinBox>
#include <QTableView>
#include <memory>

#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QItemSelectionModel>
#include <QTableView>
#include <QPrintPreviewDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {
Item *itemInRetailsale(int id)
{
    return static_cast<Item *>(ItemModel::instance()->map.value(id));
}

/// How much of catalogue itemInRetailsale `itemId` the document's lines hold.
double quantityOf(Document *document, int itemId)
{
    double sum = 0;
    for (int row = 0; row < document->documentItemModel->rowCount(); ++row) {
        auto *line = static_cast<DocumentItem *>(document->documentItemModel->rows.at(row));
        if (line->itemId() == itemId)
            sum += line->quantity();
    }
    return sum;
}

/// Barcodes of the tests: 12345 stands for two coffees, the scale article 2812345 is water,
/// 777 names a collection (an item of type 0, not sold, so the catalogue lacks it), 000
/// stands for nothing.
bool seedBarcodes()
{
    const bool stored = BazaTestDatabase::exec("INSERT INTO item (id, type_id, name, price) VALUES (99, 0, 'Napici', 0)")
        && BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (1, 1, '12345', 2), "
                                  "(2, 2, '281234500000', 1), (3, 99, '777', 1), (4, 1, '000', 0)");
    ItemBarcodeModel::instance()->load();
    return stored && ItemBarcodeModel::instance()->rowCount() == 4;
}

/// The shift's users as the current database holds them: the shipped first shift has its
/// first account. Tests that leave or join change the shared shift, so each closing
/// starts from the database's own rows.
bool shippedShiftUsers()
{
    Shift *shift = Shift::instance();
    if (!shift->shiftUserModel)
        return false;
    shift->shiftUserModel->load(shift->id());
    return shift->shiftUserModel->rowCount() == 1 && shift->shiftUserModel->at(0)->userId() == 1;
}

/// A second customer on top of the engine tests' one, for a sale that already names someone.
bool addSecondCustomer()
{
    return BazaTestDatabase::exec(
        "INSERT INTO subject (id, name, code, type_id) VALUES (5, 'Marko Markovic', 'P5', 2)");
}

/// The installation's second account, as the closing's other user.
User *secondUser()
{
    return static_cast<User *>(UserModel::instance()->map.value(2));
}

/// Answers the closing's dialogs: the confirmation box by `confirm`, the shift-user chooser
/// with `chosen`, the login as the user `loggedIn` (0: refused); each call recorded by class.
struct ClosingDialogs
{
    bool confirm = true;
    User *chosen = nullptr;
    int loggedIn = 0;
    QStringList shown;
    ClosingDialogs()
    {
        ModalDialog::setRunner([this](QDialog *dialog) {
            shown << dialog->metaObject()->className();
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                for (QAbstractButton *button : box->buttons()) {
                    const bool accept = box->buttonRole(button) == QMessageBox::AcceptRole;
                    if (accept == confirm) {
                        button->click();
                        break;
                    }
                }
                return int(confirm ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = chosen;
                return int(chosen ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto *login = qobject_cast<Prijava *>(dialog)) {
                login->prijavljen = loggedIn > 0;
                login->korisnik.id = loggedIn;
                return int(QDialog::Rejected);
            }
            return int(QDialog::Rejected);
        });
    }
    ~ClosingDialogs() { ModalDialog::setRunner(nullptr); }
};

/// A reader object as the configuration connects one: it hands each scanned text on.
class ScannedText : public QObject
{
    Q_OBJECT
signals:
    void scanned(QString text);
};

/// An engine that refuses every new barcode.
class RefusingCore : public PosCore
{
public:
    bool insertItemBarcode(ItemBarcode *) override { return false; }
};

/// A screen on the engine's sale of three lines: coffee, water, service.
struct ThreeLines
{
    PosCore core;
    Retail screen;
    ThreeLines()
    {
        screen.addItem(itemInRetailsale(1));
        screen.addItem(itemInRetailsale(2));
        screen.addItem(itemInRetailsale(3));
    }
    DocumentItem *line(int row) const { return core.document()->documentItemModel->at(row); }
    void select(std::initializer_list<int> rows)
    {
        screen.itemsTable->clearSelection();
        for (int row : rows)
            screen.itemsTable->selectionModel()->select(
                screen.itemsTable->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

/// A till on the fake fiscal printer, which knows the coffee: the closing names the shipped
/// shift's first account, tickets go to a fake printer, the day is opened with 100.00, and
/// the screen is shown and active. A receipt's wait is bounded by `receiptTimeoutMs` when
/// given.
struct PrinterTill
{
    FakeFiscalPrinterRig rig;
    FakeDocumentPrinter tickets;
    std::unique_ptr<PosCore> core;
    std::unique_ptr<Retail> screen;

    bool open(int receiptTimeoutMs = 0)
    {
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        if (!rig.isReady() || !rig.waitUntilInitialised() || !shippedShiftUsers())
            return false;
        if (receiptTimeoutMs > 0) {
            rig.printer->setReceiptTimeout(receiptTimeoutMs);
            rig.printer->setConfirmTimeout(0);
        }
        Fiscalizer::one = rig.printer;
        ModalDialog::setRunner([](QDialog *dialog) {
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = static_cast<User *>(UserModel::instance()->map.value(1));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        core.reset(new PosCore);
        core->setPrinter(QStringLiteral("/tickets"));
        core->startFiscalPeriod(100);
        screen.reset(new Retail);
        screen->show();
        screen->activateWindow();
        return rig.waitUntilIdle() && QTest::qWaitForWindowActive(screen.get());
    }
    /// Two coffees scanned by their barcode and paid in cash (F8).
    void sellTwoCoffees()
    {
        QTest::keyClicks(screen->searchString, "12345");
        QTest::keyClick(screen->searchString, Qt::Key_Return);
        QTest::keyClick(screen.get(), Qt::Key_F8);
    }
    ~PrinterTill() { Object::objectMap.remove(QStringLiteral("/tickets")); }
};

/// Answers a message box with its accept-role button when `accept`, else its reject one.
int answerBox(QDialog *dialog, bool accept)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    for (QAbstractButton *button : box->buttons())
        if ((box->buttonRole(button) == QMessageBox::AcceptRole) == accept) {
            button->click();
            break;
        }
    return int(accept ? QDialog::Accepted : QDialog::Rejected);
}
/// A message box's text and, in brackets, the button Enter presses.
QString questionAndDefault(QDialog *dialog)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    const QPushButton *chosen = box ? box->defaultButton() : nullptr;
    return (box ? box->text() : QString()) + QStringLiteral(" [") + (chosen ? chosen->text() : QString()) + QStringLiteral("]");
}
} // namespace

class TestRetailSale : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        itemInRetailsale(3)->insert("code", "12345");
        itemInRetailsale(2)->insert("part_number", "PN-2");
    }
    void init()
    {
        Fiscalizer::one = nullptr;
        // The engine's own reports (a refused fiscalisation, a preview) are closed unread.
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        Shift::instance()->setConfirmLogin(false);
        m_log.reset();
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void search_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("searchType");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("itemId"); // 0: no line
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cleared");
        addSalesRowsOnBothDrivers([&](auto row) {
            const QString none;
            row("barcode factor") << "110" << "3*12345" << 1 << 6.0 << none << true;
            row("code") << "110" << "K1" << 1 << 1.0 << none << true;
            row("part number") << "111" << "PN-2" << 2 << 1.0 << none << true;
            row("part number off") << "110" << "PN-2" << 0 << 0.0 << "PN-2; Artikal nije pronadjen" << true;
            row("thousandths label") << "110" << "2812345012345" << 2 << 1.234 << none << true;
            row("label replaces typed") << "110" << "5*2812345012345" << 2 << 1.234 << none << true;
            row("12-character label") << "110" << "281234501234" << 2 << 1.234 << none << true;
            row("14 characters no label") << "110" << "28123450123456" << 0 << 0.0
                                          << "28123450123456; Artikal nije pronadjen" << true;
            row("units label by code") << "110" << "2912345000307" << 3 << 30.0 << none << true;
            row("label letters") << "110" << "2912345a0b307" << 0 << 0.0 << "Neispravna kolicina 0.00" << true;
            row("zero quantity") << "110" << "0*12345" << 0 << 0.0 << "Nepravilan unos kolicine 0" << true;
            row("no quantity") << "110" << "*12345" << 0 << 0.0 << "Nepravilan unos kolicine " << true;
            row("two stars") << "110" << "1*2*3" << 0 << 0.0
                             << "Nepravilan unos 1*2*3 znak '*' se koristi za kolicinu" << true;
            row("negative") << "110" << "-2*K1" << 0 << 0.0 << "Neispravna kolicina -2.00" << true;
            row("semicolon cut") << "110" << "12345;xyz" << 1 << 2.0 << none << true;
            row("only semicolon") << "110" << ";" << 0 << 0.0 << "Niste unijeli sifru/barkod" << true;
            row("only star") << "110" << "*" << 0 << 0.0 << "Nepravilan unos kolicine " << true;
            row("no search type") << "000" << "K1" << 0 << 0.0 << "Potrebno je odabrati makar jednu vrstu pretrage"
                                  << false;
            row("fourth character only") << "0001" << "K1" << 0 << 0.0 << "K1; Artikal nije pronadjen" << true;
            row("barcode of a missing item") << "111" << "777" << 0 << 0.0
                                             << "; Barkod pronadjen, nepoznat artikal 99" << true;
            row("barcode factor zero") << "110" << "000" << 0 << 0.0 << "Neispravna kolicina 0.00" << true;
            row("non-Latin") << "110" << QString::fromUtf8("Кафа") << 0 << 0.0
                             << QString::fromUtf8("Кафа; Artikal nije pronadjen") << true;
            row("long noise") << "110" << QString(4000, 'x') << 0 << 0.0
                              << QString(4000, 'x') + "; Artikal nije pronadjen" << true;
            row("control characters") << "110" << QString("K\x01" "1") << 0 << 0.0
                                      << QString("K\x01" "1; Artikal nije pronadjen") << true;
        });
    }
    void search()
    {
        QFETCH(QString, searchType);
        QFETCH(QString, entry);
        QFETCH(int, itemId);
        QFETCH(double, quantity);
        QFETCH(QString, message);
        QFETCH(bool, cleared);
        ENGINE_DATABASE();
        QVERIFY(seedBarcodes());
        PosCore core;
        Retail screen;
        screen.setSearchType(searchType);
        screen.searchString->setText(entry);
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        Document *document = core.document();
        QCOMPARE(document->documentItemModel->rowCount(), itemId ? 1 : 0);
        if (itemId)
            QVERIFY(qAbs(quantityOf(document, itemId) - quantity) < 1e-9);
        QCOMPARE(screen.lastError(), message);
        QCOMPARE(screen.searchString->text().isEmpty(), cleared);
    }

    // Only a text that names nothing is critical; an ignored tail is logged.
    void searchLogs_data() { TestDatabase::addDriverRows(); }
    void searchLogs()
    {
        ENGINE_DATABASE();
        QVERIFY(seedBarcodes());
        PosCore core;
        Retail screen;
        screen.searchString->setText("12345;xyz");
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QVERIFY(m_log->contains(QtDebugMsg, "Igrnorisan tekst u pretrazi"));
        QVERIFY(m_log->contains(QtDebugMsg, ";xyz"));
        QVERIFY(!m_log->contains(QtCriticalMsg, "Artikal nije pronadjen"));
        screen.searchString->setText("nema");
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QVERIFY(m_log->contains(QtCriticalMsg, "nema; Artikal nije pronadjen"));
    }

    // A reader's text ending in CR or LF searches by itself; one from another object
    // completes the quantity the cashier typed.
    void readerTexts_data() { TestDatabase::addDriverRows(); }
    void readerTexts()
    {
        ENGINE_DATABASE();
        QVERIFY(seedBarcodes());
        PosCore core;
        Retail screen;
        screen.searchString->insert("K1\r");
        QCOMPARE(quantityOf(core.document(), 1), 1.0);
        screen.searchString->insert("V1\n");
        QCOMPARE(quantityOf(core.document(), 2), 1.0);
        QVERIFY(screen.searchString->text().isEmpty());
        QTest::keyClicks(screen.searchString, "4*");
        screen.searchItem("V1");
        QCOMPARE(quantityOf(core.document(), 2), 5.0);
        QVERIFY(screen.searchString->text().isEmpty());
        // A reader configured to feed the search completes the typed quantity.
        ScannedText reader;
        QVERIFY(connect(&reader, SIGNAL(scanned(QString)), &screen, SLOT(searchItem(QString))));
        QTest::keyClicks(screen.searchString, "2*");
        emit reader.scanned(QStringLiteral("K1"));
        QCOMPARE(quantityOf(core.document(), 1), 3.0);
        QVERIFY(m_log->contains(QtDebugMsg, "Eksterna pretraga "));
        QVERIFY(screen.searchString->text().isEmpty());
        // The screen of a closed sale refuses and clears.
        screen.setReadOnly(true);
        screen.searchString->setText("K1");
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QVERIFY(screen.lastError().startsWith(QString::fromUtf8("searchItem Dokument je zaključen")));
        QCOMPARE(quantityOf(core.document(), 1), 3.0);
    }

    void closing_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("withUsers");
        QTest::addColumn<bool>("confirmLogin");
        QTest::addColumn<int>("chosen"); // 0: chooser cancelled
        QTest::addColumn<int>("loggedIn");
        QTest::addColumn<int>("closedBy"); // 0: left open
        QTest::addColumn<QString>("log");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("plain") << true << false << false << 0 << 0 << 1 << "";
            row("confirmation refused") << false << false << false << 0 << 0 << 0 << "";
            row("chosen user") << true << true << false << 2 << 0 << 2 << "Uspjesan izbor korisnika";
            row("chooser cancelled") << true << true << false << 0 << 0 << 0 << "Korisnik nije odabran";
            row("chosen and logged in") << true << true << true << 2 << 2 << 2 << "Uspjesan izbor korisnika";
            row("login of someone else") << true << true << true << 2 << 1 << 0
                                         << "Korisnik se nije uspjesno prijavio";
            row("wrong password") << true << true << true << 2 << 0 << 0 << "Korisnik se nije uspjesno prijavio";
            row("login without users") << true << false << true << 0 << 2 << 2 << "";
            row("refused login without users") << true << false << true << 0 << 0 << 0
                                               << "Neuspjesan izbor korisnika";
        });
    }
    void closing()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, withUsers);
        QFETCH(bool, confirmLogin);
        QFETCH(int, chosen);
        QFETCH(int, loggedIn);
        QFETCH(int, closedBy);
        QFETCH(QString, log);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        Shift *shift = Shift::instance();
        shift->setConfirmLogin(confirmLogin);
        // The shipped shift has its first account; a shift without users is one it left.
        QVERIFY(shippedShiftUsers());
        if (!withUsers)
            shift->userLeave(1);
        QCOMPARE(shift->shiftUserModel->rowCount(), withUsers ? 1 : 0);
        QCOMPARE(secondUser()->id(), 2);
        ClosingDialogs dialogs;
        dialogs.confirm = confirm;
        dialogs.chosen = chosen ? secondUser() : nullptr;
        dialogs.loggedIn = loggedIn;
        Retail screen;
        screen.setUserConfirm(true);
        screen.addItem(itemInRetailsale(1), 2);
        screen.payCash();
        Document *sale = core.document();
        const int saleId = sale->id();
        screen.printDocument->click();
        Object::objectMap.remove(QStringLiteral("/tickets"));
        QVERIFY(screen.isEnabled());
        QVERIFY(log.isEmpty() || m_log->contains(QtDebugMsg, log) || m_log->contains(QtWarningMsg, log));
        const QString status = EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(saleId)).toString();
        if (!closedBy) {
            QCOMPARE(core.document(), sale);
            QVERIFY(status != "ok");
            QCOMPARE(fiscalizer.fiscalized.size(), 0);
            // Past the confirmation the sale was saved with the shift's user.
            if (confirm)
                QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT user_id FROM document WHERE id = %1").arg(saleId)).toInt(), 1);
            return;
        }
        QCOMPARE(status, QStringLiteral("ok"));
        QCOMPARE(fiscalizer.fiscalized, QList<int>({ saleId }));
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT user_id FROM document WHERE id = %1").arg(saleId)).toInt(),
                 closedBy);
        QVERIFY(core.document() != nullptr && core.document()->id() != saleId);
        QCOMPARE(screen.document(), core.document());
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);
        QVERIFY(!core.openDocumentModel()->map.contains(saleId));
    }

    // The closing login through the login dialog itself, bound to the chosen shift user:
    // the right password closes the sale with that user, a wrong one leaves it open; the
    // typed password reaches no log line either way.
    void closingWithTheLoginDialog_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("closed");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("right password") << "Sesame-77" << true;
            row("wrong password") << "Sesame-78" << false;
        });
    }
    void closingWithTheLoginDialog()
    {
        QFETCH(QString, password);
        QFETCH(bool, closed);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        // An account of the test's own beside the installation's 1 and 2: the cashier who
        // logs in to close the sale.
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO user (id, name, username, password_hash) VALUES (7, 'Ana Anic', 'ana', '%1')")
                .arg(User::hashPassword(QStringLiteral("Sesame-77")))));
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        Shift *shift = Shift::instance();
        shift->setConfirmLogin(true);
        QVERIFY(shippedShiftUsers());
        // The login makes its user the current one: on a copy, so the shared user row stays.
        User *previous = User::one;
        User::one = nullptr;
        User::setCurrent(previous);
        User ana;
        ana.insert("id", 7);
        ana.insert("username", "ana");
        QStringList typedFor;
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = &ana;
                return int(QDialog::Accepted);
            }
            if (qobject_cast<Prijava *>(dialog)) {
                auto *name = dialog->findChild<QLineEdit *>("Korisnik");
                typedFor << name->text();
                dialog->findChild<QLineEdit *>("Lozinka")->setText(password);
                dialog->findChild<QAbstractButton *>("Prijavi")->click();
            }
            return int(QDialog::Rejected);
        });
        Retail screen;
        screen.addItem(itemInRetailsale(1));
        screen.payCash();
        const int saleId = core.document()->id();
        screen.printDocument->click();
        shift->setConfirmLogin(false);
        User::one = previous;
        QCOMPARE(typedFor, QStringList({ "ana" }));
        QCOMPARE(fiscalizer.fiscalized, closed ? QList<int>({ saleId }) : QList<int>());
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT user_id FROM document WHERE id = %1").arg(saleId)).toInt(),
                 closed ? 7 : 1);
        QVERIFY(screen.isEnabled());
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            QVERIFY(!m_log->contains(type, "Sesame-7"));
    }

    // An invalid document never closes; a queued receipt or a closing under way only logs.
    void closingRefusals_data() { TestDatabase::addDriverRows(); }
    void closingRefusals()
    {
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        Retail screen;
        Document *sale = core.document();
        // This type sells only to a named customer.
        sale->setTypeId(2);
        QVERIFY(QMetaObject::invokeMethod(&screen, "on_printDocument_clicked"));
        QCOMPARE(screen.lastError(), QString::fromUtf8("Dokument nije sačuvan, provjerite poruke"));
        sale->setTypeId(1);
        QCOMPARE(core.document(), sale);
        QVERIFY(screen.isEnabled());

        screen.addItem(itemInRetailsale(1));
        screen.payCash();
        core.receipt()->setQueued(true);
        QVERIFY(QMetaObject::invokeMethod(&screen, "on_printDocument_clicked"));
        core.receipt()->setQueued(false);
        QVERIFY(m_log->contains(QtDebugMsg, "Sprijeceno paralelno kreiranje dokumenta (queued)"));
        QCOMPARE(core.document(), sale);

        // The pay-and-close suffix while the first closing waits for its shift user.
        screen.setAutoPayCash("+");
        QVERIFY(shippedShiftUsers());
        User *marko = User::one;
        bool refusedInside = false;
        ModalDialog::setRunner([&](QDialog *dialog) {
            auto *chooser = qobject_cast<SelectShiftUser *>(dialog);
            if (!chooser)
                return int(QDialog::Rejected);
            screen.searchString->setText("V1+");
            refusedInside = m_log->contains(QtDebugMsg, "Sprijeceno paralelno kreiranje dokumenta (mutex)");
            chooser->selectedUser = marko;
            return int(QDialog::Accepted);
        });
        const int saleId = sale->id();
        screen.printDocument->click();
        QVERIFY(refusedInside);
        QCOMPARE(fiscalizer.fiscalized, QList<int>({ saleId }));
        QVERIFY(core.document()->id() != saleId);
        QVERIFY(screen.isEnabled());
    }

    // A fiscal sale closed before the day was opened: the refusal says where the day starts,
    // in a line of its own, under nobody's name.
    void closingWithoutAPeriodSaysWhereToStartIt_data() { TestDatabase::addDriverRows(); }
    void closingWithoutAPeriodSaysWhereToStartIt()
    {
        ENGINE_DATABASE();
        FiscalClosureModel::instance()->load();
        QCOMPARE(FiscalClosureModel::instance()->currentId(), 0);
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        core.setObjectName(QStringLiteral("Sinhronizacija"));
        ClosingDialogs dialogs;
        dialogs.chosen = secondUser();
        Retail screen;
        screen.addItem(itemInRetailsale(1));
        screen.payCash();
        Document *sale = core.document();
        screen.printDocument->click();
        QCOMPARE(core.document(), sale);
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        QVERIFY2(m_log->texts(QtCriticalMsg)
                     .contains(QString::fromUtf8("Nije započet fiskalni period: dan se započinje depozitom "
                                                 "(Pregled prodaje → Uplata/Isplata → Početak dana)")),
                 qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
    }

    // The cashier's keypads and choosers wait on the main window only, as its window's
    // children: the window of critical lines, a window of its own, stays usable meanwhile.
    void dialogsAreModalToTheMainWindowOnly_data()
    {
        QTest::addColumn<bool>("onPayments");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("quantity") << false << "editQuantity" << "NumpadForm";
        QTest::newRow("price") << false << "editLinePrice" << "NumpadForm";
        QTest::newRow("discount") << false << "selectDiscount" << "AddDiscountForm";
        QTest::newRow("seller") << false << "editItemSeller" << "SelectShiftUser";
        QTest::newRow("customer") << false << "searchCustomer" << "SubjectSearchForm";
        QTest::newRow("contact") << false << "editContact" << "DocumentContactForm";
        QTest::newRow("return reason") << false << "editDocumentOption" << "ModelSelectDialog";
        QTest::newRow("advanced search") << false << "searchItem" << "ItemSearchForm";
        QTest::newRow("barcode search") << false << "itemBarcodeSearch" << "ItemBarcodeSearchForm";
        QTest::newRow("closing user") << false << "on_printDocument_clicked" << "SelectShiftUser";
        QTest::newRow("amount keypad") << true << "editPaymentAmount" << "NumpadForm";
        QTest::newRow("guarantor") << true << "selectGuarantor" << "SubjectSearchForm";
    }
    void dialogsAreModalToTheMainWindowOnly()
    {
        QFETCH(bool, onPayments);
        QFETCH(QString, slot);
        QFETCH(QString, dialog);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        QVERIFY(shippedShiftUsers());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        QMainWindow window;
        auto *screen = new Retail;
        window.setCentralWidget(screen);
        screen->setPriceEditable(true);
        screen->addItem(itemInRetailsale(1));
        screen->payCash();
        screen->itemsTable->selectRow(0);
        QStringList shown;
        ModalDialog::setRunner([&](QDialog *asked) {
            shown << QStringLiteral("%1 %2 %3")
                         .arg(QString::fromLatin1(asked->metaObject()->className()))
                         .arg(asked->windowModality() == Qt::WindowModal ? "window-modal" : "not window-modal")
                         .arg(asked->parentWidget() == &window ? "over the main window" : "elsewhere");
            return int(QDialog::Rejected);
        });
        if (slot == QLatin1String("editLinePrice"))
            screen->editItemPrice(0);
        else
            QVERIFY(QMetaObject::invokeMethod(onPayments ? static_cast<QObject *>(screen->paymentsForm) : screen,
                                              qPrintable(slot)));
        QVERIFY2(!shown.isEmpty(), qPrintable(slot));
        QCOMPARE(shown.first(), dialog + QStringLiteral(" window-modal over the main window"));
    }

    void quantityKeypad_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("keypadAccepted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<double>("quantity"); // of the selected rows 0 and 2
        addSalesRowsOnBothDrivers([&](auto row) {
            row("decimal") << true << "1.5" << false << false << 1.5;
            row("zero confirmed") << true << "0" << true << true << 0.0;
            row("zero refused") << true << "0" << false << true << 1.0;
            row("negative confirmed") << true << "-2" << true << true << -2.0;
            row("letters read as zero") << true << "abc" << false << true << 1.0;
            row("keypad cancelled") << false << "5" << false << false << 1.0;
        });
    }
    void quantityKeypad()
    {
        QFETCH(bool, keypadAccepted);
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(bool, asked);
        QFETCH(double, quantity);
        ENGINE_DATABASE();
        ThreeLines sale;
        sale.select({ 0, 2 });
        QString prefilled;
        bool boxShown = false;
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *numpad = qobject_cast<NumpadForm *>(dialog)) {
                prefilled = numpad->windowTitle();
                numpad->enteredNumber = typed;
                return int(keypadAccepted ? QDialog::Accepted : QDialog::Rejected);
            }
            boxShown = true;
            return answerBox(dialog, confirm);
        });
        sale.screen.itemActions.at(3)->trigger();
        QCOMPARE(prefilled, QStringLiteral("Unesite kolicinu"));
        QCOMPARE(boxShown, asked);
        QCOMPARE(sale.line(0)->quantity(), quantity);
        QCOMPARE(sale.line(1)->quantity(), 1.0);
        QCOMPARE(sale.line(2)->quantity(), quantity);
    }

    // The keypad takes a quantity only, typed on a keyboard or pressed: digits and one decimal
    // separator with at most 3 decimals. A quantity of 0 or one above the screen's limits is
    // asked about with "Odustani" as the default, so that a second Enter changes nothing.
    void quantityKeypadTakesAQuantity_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("question"); // empty: not asked; asked, it is cancelled
        QTest::addColumn<double>("quantity");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("letters and a fourth decimal left out") << "12a.3456" << "12.345" << "" << 12.345;
            row("one separator") << "1,5,5" << "1,55" << "" << 1.55;
            row("signs left out") << "-2*" << "2" << "" << 2.0;
            row("above the quantity limit") << "20000" << "20000" << "Da li je količina 20000 ispravna?" << 1.0;
            row("above the line total limit") << "3000" << "3000" << "Da li je količina 3000 ispravna?" << 1.0;
            row("zero") << "0" << "0" << QString::fromUtf8("Količina <= 0\nDa li je količina ispravna stavke") << 1.0;
        });
    }
    void quantityKeypadTakesAQuantity()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, question);
        QFETCH(double, quantity);
        ENGINE_DATABASE();
        ThreeLines sale;
        sale.select({ 0 });
        QString shown;
        QStringList asked;
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *numpad = qobject_cast<NumpadForm *>(dialog)) {
                auto *number = numpad->findChild<QLineEdit *>(QStringLiteral("number"));
                number->clear();
                QTest::keyClicks(number, typed);
                shown = number->text();
                QTest::mouseClick(numpad->findChild<QToolButton *>(QStringLiteral("enter")), Qt::LeftButton);
                return numpad->result();
            }
            asked << questionAndDefault(dialog);
            return answerBox(dialog, false);
        });
        sale.screen.itemActions.at(3)->trigger();
        QCOMPARE(shown, field);
        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList { question + QStringLiteral(" [Odustani]") });
        QVERIFY(qAbs(sale.line(0)->quantity() - quantity) < 1e-9);
    }

    // A scanned or typed line above the limits is asked about before it is added.
    void unusualLineIsAsked_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("question"); // empty: not asked
        QTest::addColumn<double>("quantity"); // of the added line; 0: none
        addSalesRowsOnBothDrivers([&](auto row) {
            row("within the limits") << "2000*K1" << false << "" << 2000.0;
            row("quantity above, cancelled") << "99999999*K1" << false << "Da li je količina 99999999 ispravna?" << 0.0;
            row("quantity above, confirmed") << "10000.5*K1" << true << "Da li je količina 10000.5 ispravna?" << 10000.5;
            row("line total above") << "3000*K1" << false << "Da li je količina 3000 ispravna?" << 0.0;
        });
    }
    void unusualLineIsAsked()
    {
        QFETCH(QString, entry);
        QFETCH(bool, confirm);
        QFETCH(QString, question);
        QFETCH(double, quantity);
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        QStringList asked;
        bool windowModal = true;
        ModalDialog::setRunner([&](QDialog *dialog) {
            asked << questionAndDefault(dialog);
            // Only the main window waits: the window of critical lines can still be closed.
            windowModal = windowModal && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() == screen.window();
            return answerBox(dialog, confirm);
        });
        screen.searchString->setText(entry);
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList { question + QStringLiteral(" [Odustani]") });
        QVERIFY(windowModal);
        QVERIFY(qAbs(quantityOf(core.document(), 1) - quantity) < 1e-9);
        QCOMPARE(screen.searchString->text(), QString());
    }

    // The question shown for real and answered with the keyboard, as a cashier answers it:
    // Enter (the key that scanned the line) must not add a line nobody meant.
    void unusualLineEnterCancels_data() { TestDatabase::addDriverRows(); }
    void unusualLineEnterCancels()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        screen.show();
        QString focused;
        ModalDialog::setRunner([&](QDialog *dialog) {
            dialog->show();
            QApplication::setActiveWindow(dialog);
            QCoreApplication::processEvents();
            QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            if (auto *button = qobject_cast<QPushButton *>(target))
                focused = button->text();
            QTest::keyClick(target, Qt::Key_Return);
            return dialog->result();
        });
        screen.searchString->setText(QStringLiteral("99999999*K1"));
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QCOMPARE(focused, QStringLiteral("Odustani"));
        QCOMPARE(quantityOf(core.document(), 1), 0.0);
    }

    // Seller by distinct rows: a chosen user, "Poništi izbor" clearing it, a cancel.
    void seller_data() { TestDatabase::addDriverRows(); }
    void seller()
    {
        ENGINE_DATABASE();
        ThreeLines sale;
        int result = QDialog::Accepted;
        User *chosen = secondUser();
        ModalDialog::setRunner([&](QDialog *dialog) {
            qobject_cast<SelectShiftUser *>(dialog)->selectedUser = chosen;
            return result;
        });
        // Three cells of row 1 set it once.
        sale.screen.itemsTable->clearSelection();
        for (int column : { 0, 2, 4 })
            sale.screen.itemsTable->selectionModel()->select(sale.screen.itemsTable->model()->index(1, column),
                                                              QItemSelectionModel::Select);
        sale.screen.editItemSeller();
        QCOMPARE(sale.line(1)->userId(), 2);
        QCOMPARE(sale.line(0)->userId(), 0);
        result = QDialog::Rejected;
        chosen = nullptr;
        sale.select({ 1 });
        sale.screen.editItemSeller();
        QCOMPARE(sale.line(1)->userId(), 2);
        result = QDialog::Accepted;
        sale.select({ 1 });
        sale.screen.editItemSeller();
        QCOMPARE(sale.line(1)->userId(), 0);
        sale.screen.itemsTable->clearSelection();
        sale.screen.editItemSeller();
        QCOMPARE(sale.screen.lastError(), QStringLiteral("Potrebno je odabrati makar 1 zapis"));
    }

    // A discount goes to the selected lines only; removal too; a refusal of the engine
    // leaves the lines as they were and the selection kept.
    void discountOnSelectedLines_data() { TestDatabase::addDriverRows(); }
    void discountOnSelectedLines()
    {
        ENGINE_DATABASE();
        ThreeLines sale;
        Discount tenPercent;
        tenPercent.insert("id", 88);
        tenPercent.insert("name", "Deset");
        tenPercent.insert("type", "O");
        tenPercent.insert("percent", 10);
        Discount *chosen = &tenPercent;
        ModalDialog::setRunner([&](QDialog *dialog) {
            qobject_cast<AddDiscountForm *>(dialog)->selectedDiscount = chosen;
            return int(QDialog::Accepted);
        });
        sale.select({ 0, 2 });
        sale.screen.itemActions.at(2)->trigger();
        QCOMPARE(sale.line(0)->discountPercent(), 10.0);
        QCOMPARE(sale.line(1)->discountPercent(), 0.0);
        QCOMPARE(sale.line(2)->discountPercent(), 10.0);
        QCOMPARE(sale.screen.itemsTable->selectionModel()->selectedRows().size(), 2);
        chosen = nullptr;
        sale.select({ 2 });
        sale.screen.selectDiscount();
        QCOMPARE(sale.line(0)->discountPercent(), 10.0);
        QCOMPARE(sale.line(2)->discountPercent(), 0.0);
    }

    // A closed sale refuses every edit with the operation's name and the id.
    void closedDocumentRefusesEdits_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("slot");
        addSalesRowsOnBothDrivers([&](auto row) {
            for (const char *slot : { "selectDiscount", "editQuantity", "editItemSeller", "editItemTaxExempt",
                                      "on_clear_clicked", "searchCustomer", "rfidContact", "editDocumentOption",
                                      "editDocumentTaxExempt" })
                row(slot) << QString::fromLatin1(slot);
        });
    }
    void closedDocumentRefusesEdits()
    {
        QFETCH(QString, slot);
        ENGINE_DATABASE();
        ThreeLines sale;
        sale.select({ 0 });
        Document *document = sale.core.document();
        document->setStatus("ok");
        sale.screen.repaintDocument();
        int dialogs = 0;
        ModalDialog::setRunner([&](QDialog *) {
            ++dialogs;
            return int(QDialog::Accepted);
        });
        QVERIFY(QMetaObject::invokeMethod(&sale.screen, slot.toLatin1().constData()));
        QCOMPARE(dialogs, 0);
        QCOMPARE(sale.screen.lastError(), slot + QString::fromUtf8(" Dokument je zaključen i ne može se mijenjati")
                                              + QString::number(document->id()));
        QCOMPARE(document->documentItemModel->rowCount(), 3);
    }

    // VAT exemption of the selected lines, then of the whole document; a choice without
    // a row changes nothing.
    void taxExemption_data() { TestDatabase::addDriverRows(); }
    void taxExemption()
    {
        ENGINE_DATABASE();
        ThreeLines sale;
        int row = 0;
        ModalDialog::setRunner([&](QDialog *dialog) {
            dialog->setProperty("index", row < 0 ? QModelIndex() : TaxExemptModel::instance()->index(row, 0));
            return int(QDialog::Accepted);
        });
        sale.select({ 1 });
        sale.screen.editItemTaxExempt();
        QCOMPARE(sale.line(1)->taxExemptId(), 3);
        QCOMPARE(sale.line(0)->taxExemptId(), 0);
        // Accepted without a reason, or with no line selected: the lines stay.
        row = -1;
        sale.select({ 0 });
        sale.screen.editItemTaxExempt();
        QCOMPARE(sale.line(0)->taxExemptId(), 0);
        QVERIFY(m_log->contains(QtWarningMsg, "Nije odabran razlog oslobadjanja "));
        sale.screen.itemsTable->clearSelection();
        row = 0;
        sale.screen.editItemTaxExempt();
        QCOMPARE(sale.screen.lastError(), QStringLiteral("Potrebno je odabrati makar 1 zapis"));
        QCOMPARE(sale.line(0)->taxExemptId(), 0);
        row = -1;
        sale.screen.editDocumentTaxExempt();
        QCOMPARE(sale.core.document()->taxExemptId(), 0);
        row = 0;
        sale.screen.editDocumentTaxExempt();
        QCOMPARE(sale.core.document()->taxExemptId(), 3);
        for (int line : { 0, 1, 2 })
            QCOMPARE(sale.line(line)->taxExemptId(), 3);
    }

    // Clearing asks first when configured; afterwards an empty first-type document.
    void clearDocument_data() { TestDatabase::addDriverRows(); }
    void clearDocument()
    {
        ENGINE_DATABASE();
        ThreeLines sale;
        sale.screen.setUserConfirm(true);
        sale.screen.payCash();
        sale.screen.paymentsForm->setFirstVirman();
        sale.screen.setLastError("stara greska");
        bool accept = false;
        ModalDialog::setRunner([&](QDialog *dialog) { return answerBox(dialog, accept); });
        sale.screen.clear->click();
        QCOMPARE(sale.core.document()->documentItemModel->rowCount(), 3);
        accept = true;
        // Ctrl+R, with the document menu and the checkout button shown beside the button.
        DocumentType *type = sale.core.document()->documentType();
        const QVariant sync = type->value("sync");
        type->insert("sync", 2);
        sale.screen.repaintDocument();
        sale.screen.show();
        sale.screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sale.screen));
        QVERIFY(sale.screen.checkout->isVisible() && sale.screen.debug->isVisible());
        QTest::keyClick(&sale.screen, Qt::Key_R, Qt::ControlModifier);
        type->insert("sync", sync);
        Document *document = sale.core.document();
        QTRY_COMPARE(document->documentItemModel->rowCount(), 0);
        QCOMPARE(document->documentPaymentModel->rowCount(), 0);
        QCOMPARE(sale.screen.type->currentIndex(), 0);
        QCOMPARE(sale.screen.paymentsForm->selectedType(), PaymentTypeModel::instance()->defaultPayment(PaymentType::CASH));
        QVERIFY(sale.screen.lastErrorLabel->isHidden());
        QVERIFY(sale.screen.lastError().isEmpty());
    }

    void customer_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("status"); // empty: the dialog's removal
        QTest::addColumn<int>("customerId");
        QTest::addColumn<QString>("message");
        addSalesRowsOnBothDrivers([&](auto row) {
            row("allowed") << "aktivan" << 6 << "";
            row("blocked") << "Blokiran" << 5 << "Petar Petrovic nema odobrenu prodaju, klijent nije izmijenjen";
            row("lower-case b") << "bez limita" << 6 << "";
            row("removed") << "" << 0 << "";
        });
    }
    void customer()
    {
        QFETCH(QString, status);
        QFETCH(int, customerId);
        QFETCH(QString, message);
        ENGINE_DATABASE();
        QVERIFY(addSecondCustomer());
        PosCore core;
        Retail screen;
        core.document()->setCustomerId(5);
        auto *partner = static_cast<Subject *>(SubjectModel::instance()->map.value(6));
        const QVariant before = partner->value("status");
        partner->insert("status", status);
        ModalDialog::setRunner([&](QDialog *dialog) {
            qobject_cast<SubjectSearchForm *>(dialog)->subject = status.isEmpty() ? nullptr : partner;
            return int(QDialog::Accepted);
        });
        screen.searchCustomer();
        partner->insert("status", before);
        QCOMPARE(core.document()->customerId(), customerId);
        QCOMPARE(screen.lastError(), message);
        // Saved in every case.
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COALESCE(customer_id, 0) FROM document WHERE id = %1")
                                           .arg(core.document()->id()))
                     .toInt(),
                 customerId);
        // A card chooser answered without a row changes nothing.
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Accepted); });
        screen.rfidContact();
        QCOMPARE(screen.lastError(), QStringLiteral("Nije odabrana kartica"));
    }

    // A chosen card names the customer and fills the contact; a chosen reason marks the sale
    // as a return; both are saved.
    void cardAndReason_data() { TestDatabase::addDriverRows(); }
    void cardAndReason()
    {
        ENGINE_DATABASE();
        QVERIFY(addSecondCustomer());
        QVERIFY(BazaTestDatabase::exec("INSERT INTO card (id, subject_id, code, type, name) VALUES "
                                       "(4, 5, 'C-11', 'rfid', 'Firma'), (5, 6, 'C-77', 'rfid', 'Petar P.')"));
        // Reasons as the back office sends them; an installation ships none.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document_option (id, name, version) VALUES "
                                       "(1, 'Reklamacija', 1), (2, 'Odustao kupac', 1)"));
        CardModel::instance()->load();
        DocumentOptionModel::instance()->loadTable();
        PosCore core;
        Retail screen;
        Document *document = core.document();
        ModalDialog::setRunner([](QDialog *dialog) {
            const QString title = dialog->windowTitle();
            QModelIndex chosen;
            if (title == QStringLiteral("Odaberi karticu")) {
                CardModel *cards = CardModel::instance();
                chosen = cards->index(cards->rows.indexOf(cards->map.value(5)), 0);
            } else {
                DocumentOptionModel *options = DocumentOptionModel::instance();
                chosen = options->index(options->rows.indexOf(options->map.value(2)), 1);
            }
            dialog->setProperty("index", chosen);
            return int(QDialog::Accepted);
        });
        screen.rfidContact();
        QCOMPARE(document->customerId(), 6);
        QVERIFY(document->contact());
        QCOMPARE(document->contact()->value("name").toString(), QStringLiteral("Petar P."));
        QCOMPARE(document->contact()->value("approval_number").toString(), QStringLiteral("C-77"));
        const QString row = QStringLiteral(" FROM document WHERE id = %1").arg(document->id());
        QCOMPARE(EngineDatabase::value("SELECT customer_id" + row).toInt(), 6);
        const int contactId = EngineDatabase::value("SELECT contact_id" + row).toInt();
        QVERIFY(contactId > 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT name FROM contact WHERE id = %1").arg(contactId)).toString(),
                 QStringLiteral("Petar P."));

        screen.editDocumentOption();
        QCOMPARE(document->documentOptionId(), 2);
        QCOMPARE(EngineDatabase::value("SELECT document_option_id" + row).toInt(), 2);
        QVERIFY(!screen.option->isHidden());
        QVERIFY(screen.option->text().contains(QStringLiteral("Odustao kupac")));
        // The reason chooser accepted without a row keeps the reason.
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Accepted); });
        screen.editDocumentOption();
        QCOMPARE(document->documentOptionId(), 2);
    }

    // Note and description follow the keys in memory; a closed sale refuses once and
    // shows its stored texts again. A cancelled contact dialog changes nothing.
    void notesAndContact_data() { TestDatabase::addDriverRows(); }
    void notesAndContact()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        Document *document = core.document();
        QTest::keyClicks(screen.noteText, "Hvala");
        QTest::keyClicks(screen.description, "interno");
        QCOMPARE(document->note(), QStringLiteral("Hvala"));
        QCOMPARE(document->description(), QStringLiteral("interno"));
        QVERIFY(EngineDatabase::value(QStringLiteral("SELECT COALESCE(note, '') FROM document WHERE id = %1")
                                          .arg(document->id()))
                    .toString()
                    .isEmpty());
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Rejected); });
        screen.editContact();
        QVERIFY(!document->contact());
        QVERIFY(m_log->contains(QtDebugMsg, "Korisnik odustao od izmjene/dodavanja kontakta"));
        QVERIFY(QMetaObject::invokeMethod(&screen, "clearContact"));
        QVERIFY(m_log->contains(QtDebugMsg, "Korisnik obrisao kontakt informacije"));

        document->setStatus("ok");
        screen.repaintDocument();
        m_log->clear();
        QTest::keyClick(screen.noteText, Qt::Key_X);
        QCOMPARE(screen.noteText->toPlainText(), QStringLiteral("Hvala"));
        QCOMPARE(document->note(), QStringLiteral("Hvala"));
        QCOMPARE(screen.lastError(), QString::fromUtf8("on_noteText_textChanged Dokument je zaključen i ne može se mijenjati")
                                         + QString::number(document->id()));
        QCOMPARE(m_log->count(QtWarningMsg, "on_noteText_textChanged Dokument je"), 1);
    }

    // The customer cleared; the contact dialog filled in and saved; the note stored on
    // request; the delivery form accepted without a type stores the address and the date
    // with no type, cancelled it only saves; a closed sale locks the delivery form.
    void customerContactAndDelivery_data() { TestDatabase::addDriverRows(); }
    void customerContactAndDelivery()
    {
        ENGINE_DATABASE();
        PosCore core;
        Retail screen;
        Document *document = core.document();
        const QString row = QStringLiteral(" FROM document WHERE id = %1").arg(document->id());
        document->setCustomerId(6);
        screen.clearCustomer();
        QCOMPARE(document->customerId(), 0);
        QCOMPARE(EngineDatabase::value("SELECT COALESCE(customer_id, 0)" + row).toInt(), 0);

        ModalDialog::setRunner([](QDialog *dialog) {
            auto *form = qobject_cast<DocumentContactForm *>(dialog);
            if (!form)
                return int(QDialog::Rejected);
            form->findChild<QLineEdit *>("name")->setText("Ana Anic");
            form->findChild<QLineEdit *>("identity_number")->setText("0101990210011");
            form->findChild<QLineEdit *>("approval_number")->setText("A-1");
            form->findChild<QToolButton *>("save")->click();
            return form->result();
        });
        screen.editContact();
        QVERIFY(document->contact());
        QCOMPARE(screen.contact->text(), QStringLiteral("Ana Anic"));
        const int contactId = EngineDatabase::value("SELECT COALESCE(contact_id, 0)" + row).toInt();
        QVERIFY(contactId > 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT approval_number FROM contact WHERE id = %1").arg(contactId))
                     .toString(),
                 QStringLiteral("A-1"));

        screen.noteText->setPlainText("Hvala");
        screen.saveNote();
        QCOMPARE(EngineDatabase::value("SELECT note" + row).toString(), QStringLiteral("Hvala"));

        // The delivered quantity is edited up to what the line sold, not up to 100.
        document->documentItemModel->add(EngineDatabase::line(1, 250));
        const QModelIndex delivered = screen.deliveryItems->model()->index(0, 6);
        std::unique_ptr<QWidget> editor(screen.deliveryItems->itemDelegateForColumn(6)->createEditor(
            screen.deliveryItems->viewport(), QStyleOptionViewItem(), delivered));
        auto *spin = qobject_cast<QDoubleSpinBox *>(editor.get());
        QVERIFY(spin);
        QCOMPARE(spin->maximum(), 250.0);
        document->documentItemModel->removeRecord(document->documentItemModel->rows.first());

        DeliveryAddressForm *delivery = screen.deliveryForm;
        for (QComboBox *box : delivery->findChildren<QComboBox *>())
            if (box->model() == DeliveryTypeModel::instance())
                box->setCurrentIndex(-1);
        delivery->findChild<QLineEdit *>("name")->setText("Ana Anic");
        delivery->findChild<QPlainTextEdit *>("address")->setPlainText("Njegoseva 1");
        screen.documentTab->setCurrentWidget(screen.delivery);
        delivery->findChild<QToolButton *>("save")->click();
        QCOMPARE(screen.documentTab->currentWidget(), screen.basket);
        QVERIFY(document->deliveryAddress());
        QCOMPARE(document->deliveryDate(), delivery->date());
        QCOMPARE(EngineDatabase::value("SELECT COALESCE(delivery_type_id, 0)" + row).toInt(), 0);
        QVERIFY(EngineDatabase::value("SELECT COALESCE(delivery_address_id, 0)" + row).toInt() > 0);
        QVERIFY(!EngineDatabase::value("SELECT delivery_date" + row).isNull());

        screen.documentTab->setCurrentWidget(screen.delivery);
        delivery->findChild<QToolButton *>("cancel")->click();
        QCOMPARE(screen.documentTab->currentWidget(), screen.basket);
        QVERIFY(document->deliveryAddress());

        document->setStatus("ok");
        screen.repaintDocument();
        QVERIFY(delivery->readOnly());
        screen.clearCustomer();
        QCOMPARE(screen.lastError(), QString::fromUtf8("clearCustomer Dokument je zaključen i ne može se mijenjati")
                                         + QString::number(document->id()));
        document->setStatus("open");
        screen.repaintDocument();
        QVERIFY(!delivery->readOnly());
    }

    void barcodeWindow_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<int>("itemId");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("error"); // empty: stored
        addSalesRowsOnBothDrivers([&](auto row) {
            row("half a unit") << 1 << "999" << "0.5" << false << "";
            row("no item") << 0 << "999" << "1" << false << "Morate odabrati artikal";
            row("no barcode") << 1 << "" << "1" << false << "Morate unijeti barkod";
            row("zero") << 1 << "999" << "0" << false << "Morate unijeti faktor konverzije";
            row("negative") << 1 << "999" << "-1" << false << "Morate unijeti faktor konverzije";
            row("letters") << 1 << "999" << "x" << false << "Morate unijeti faktor konverzije";
            row("engine refuses") << 1 << "999" << "1" << true << "";
        });
    }
    void barcodeWindow()
    {
        QFETCH(int, itemId);
        QFETCH(QString, barcode);
        QFETCH(QString, factor);
        QFETCH(bool, refuse);
        QFETCH(QString, error);
        ENGINE_DATABASE();
        QVERIFY(seedBarcodes());
        std::unique_ptr<PosCore> core(refuse ? new RefusingCore : new PosCore);
        Retail screen;
        QPointer<ItemBarcodeForm> window = screen.addItemBarcode(barcode, itemId);
        QCOMPARE(window->barcodeEdit->text(), barcode);
        window->quantity->setText(factor);
        window->insert->click();
        const bool stored = error.isEmpty() && !refuse;
        if (!error.isEmpty())
            QVERIFY(m_log->contains(QtCriticalMsg, error));
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM item_barcode WHERE barcode = '999'").toInt(), stored ? 1 : 0);
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("999"), stored ? 1 : 0);
        QTRY_COMPARE(window.isNull(), stored);
        if (stored)
            QCOMPARE(ItemBarcodeModel::instance()->findUnique("barcode", "999")->value("quantity").toDouble(), 0.5);
        else
            window->close();
        QTRY_VERIFY(window.isNull());
    }

    // Enter stores through the engine and Esc closes; a refusal keeps the input with the
    // error icon; the item the window already has reloads nothing; a search accepted
    // without an item keeps the item and asks for one.
    void barcodeWindowKeys()
    {
        ENGINE_SQLITE();
        QVERIFY(seedBarcodes());
        const auto look = [](const QIcon &icon) { return icon.pixmap(QSize(48, 48)).toImage(); };
        ActiveIcon reference;
        reference.setIcon(QIcon(QStringLiteral(":/RES/Add.png")));
        const QImage plain = look(reference.icon());
        reference.success();
        const QImage stored = look(reference.icon());
        {
            RefusingCore core;
            QPointer<ItemBarcodeForm> form = new ItemBarcodeForm;
            form->setItemId(1);
            QCOMPARE(form->tableView->model()->rowCount(), 2);
            QSignalSpy reloaded(form->tableView->model(), &QAbstractItemModel::modelReset);
            form->setItemId(1);
            QCOMPARE(reloaded.count(), 0);
            form->setBarcode("999");
            form->show();
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            // A button's shortcut clicks it a moment later (the click is animated).
            QTest::keyClick(form, Qt::Key_Enter);
            QTRY_VERIFY(look(form->insert->icon()) != plain);
            QVERIFY(look(form->insert->icon()) != stored);
            QVERIFY(form && form->isVisible());
            QCOMPARE(form->barcodeEdit->text(), QStringLiteral("999"));

            ModalDialog::setRunner([](QDialog *dialog) {
                if (auto *search = qobject_cast<ItemSearchForm *>(dialog))
                    search->selectedItem = nullptr;
                return int(QDialog::Accepted);
            });
            form->search->click();
            QCOMPARE(form->itemId(), 1);
            QCOMPARE(form->itemName->text(), QStringLiteral("Odaberite artikal..."));
            QTest::keyClick(form, Qt::Key_Escape);
            QTRY_VERIFY(form.isNull());
            QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM item_barcode WHERE barcode = '999'").toInt(), 0);
        }
        PosCore core;
        QPointer<ItemBarcodeForm> form = new ItemBarcodeForm;
        form->setItemId(2);
        form->setBarcode("998");
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_Enter);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("998"), 2);
    }

    // An unknown text opens the barcode window for it when the screen adds barcodes.
    void unknownBarcodeOpensTheWindow_data() { TestDatabase::addDriverRows(); }
    void unknownBarcodeOpensTheWindow()
    {
        ENGINE_DATABASE();
        QVERIFY(seedBarcodes());
        PosCore core;
        Retail screen;
        screen.setAutoAddBarcode(true);
        screen.searchString->setText("4711");
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QCOMPARE(screen.lastError(), QStringLiteral("4711; Artikal nije pronadjen"));
        ItemBarcodeForm *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<ItemBarcodeForm *>(widget))
                window = form;
        QVERIFY(window);
        QCOMPARE(window->barcode(), QStringLiteral("4711"));
        QCOMPARE(window->itemId(), 0);
        QPointer<ItemBarcodeForm> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
    }

    // The click on a column: quantity on 1, nothing but the focus on 4.
    void columnClicks_data() { TestDatabase::addDriverRows(); }
    void columnClicks()
    {
        ENGINE_DATABASE();
        ThreeLines sale;
        int keypads = 0;
        ModalDialog::setRunner([&](QDialog *) {
            ++keypads;
            return int(QDialog::Rejected);
        });
        sale.screen.on_itemsTable_clicked(sale.screen.itemsTable->model()->index(1, 4));
        QCOMPARE(keypads, 0);
        sale.screen.on_itemsTable_clicked(sale.screen.itemsTable->model()->index(1, 1));
        QCOMPARE(keypads, 1);
    }

    // The cashier's sale on the fake fiscal printer: type, F8, F10.
    void cashierSale()
    {
        ENGINE_SQLITE();
        QVERIFY(seedBarcodes());
        PrinterTill till;
        QVERIFY(till.open());
        PosCore &core = *till.core;
        Retail &screen = *till.screen;
        Document *sale = core.document();
        const int saleId = sale->id();
        till.sellTwoCoffees();
        QCOMPARE(quantityOf(sale, 1), 2.0);
        QTest::keyClick(&screen, Qt::Key_F10);
        // A button's shortcut clicks it a moment later (the click is animated).
        QTRY_VERIFY_WITH_TIMEOUT(core.document()->id() != saleId, 20000);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(saleId)).toString(),
                 QStringLiteral("ok"));
        QVERIFY(core.document()->id() != saleId);
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen.searchString));
        QVERIFY(!core.openDocumentModel()->map.contains(saleId));
    }

    // The cashier's window of critical lines: a refused receipt is said there once, by what
    // decides it, with what the cashier does next; a sale of an item without a stock entry
    // (a new shop's every sale) says nothing there.
    void criticalLinesOfASale_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("stockEntry");
        QTest::addColumn<int>("criticalLines");
        QTest::newRow("unprinted") << true << true << 1;
        QTest::newRow("no stock entry") << false << false << 0;
    }
    void criticalLinesOfASale()
    {
        QFETCH(bool, refused);
        QFETCH(bool, stockEntry);
        QFETCH(int, criticalLines);
        ENGINE_SQLITE();
        QVERIFY(seedBarcodes());
        if (!stockEntry) {
            QVERIFY(BazaTestDatabase::exec("DELETE FROM item_stock WHERE item_id = 1"));
            ItemStockModel::instance()->load(0);
        }
        PrinterTill till;
        QVERIFY(till.open());
        PosCore &core = *till.core;
        const int saleId = core.document()->id();
        if (refused)
            till.rig.device.refuse(FakeFiscalPrinter::Close);
        m_log->clear();
        till.sellTwoCoffees();
        QTest::keyClick(till.screen.get(), Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(core.document()->id() != saleId, 20000);
        QVERIFY(till.rig.waitUntilIdle());
        const QStringList critical = m_log->texts(QtCriticalMsg);
        QVERIFY2(critical.size() == criticalLines, qPrintable(critical.join(QStringLiteral("\n"))));
        if (refused)
            QVERIFY2(critical.first().contains(QStringLiteral("paragon blok")), qPrintable(critical.first()));
        else
            QVERIFY(m_log->contains(QtWarningMsg, "Dokument utice na zalihe ali nije postavljen id zaliha za "));
    }

    // F10 against a printer that does not answer: the screen stays usable while the receipt
    // is waited on, yet a second F10 starts no second closing, a scan reaches neither the
    // sale being closed nor the next one, no other sale takes its place, and the wait bar's
    // "Prekini čekanje" ends the wait.
    void closingAgainstASilentPrinter()
    {
        ENGINE_SQLITE();
        QVERIFY(seedBarcodes());
        // The printer's deadlines read this clock: moved on by hand once the receipt is sent.
        const auto clockBack = qScopeGuard([] { SystemClock::reset(); });
        SystemClock::setFixed(QDateTime(QDate::currentDate(), QTime(9, 0)));
        PrinterTill till;
        QVERIFY(till.open(60000));
        FakeFiscalPrinterRig &rig = till.rig;
        PosCore &core = *till.core;
        Retail &screen = *till.screen;
        Document *sale = core.document();
        const int saleId = sale->id();
        till.sellTwoCoffees();
        QVERIFY(rig.waitUntilIdle());

        const QByteArray before = rig.device.codes();
        rig.device.beSilentFor(1000);
        bool usable = false;
        bool pressed = false;
        bool stopped = false;
        int ticks = 0;
        QString scanned;
        QString switched;
        QTimer script;
        connect(&script, &QTimer::timeout, this, [&] {
            // From the moment the receipt's first command is on the line.
            if (stopped || rig.device.codes().size() == before.size())
                return;
            if (!pressed) {
                pressed = true;
                SystemClock::advance(1100);
                usable = screen.isEnabled() && screen.searchString->isEnabled() && screen.printDocument->isEnabled();
                QTest::keyClick(&screen, Qt::Key_F10);
                QTest::keyClicks(screen.searchString, "12345");
                QTest::keyClick(screen.searchString, Qt::Key_Return);
                scanned = screen.lastError();
                screen.insert->click();
                switched = screen.lastError();
                return;
            }
            // The second F10 clicks its button a moment later (the click is animated).
            if (!m_log->contains(QtDebugMsg, "Sprijeceno paralelno kreiranje dokumenta (mutex)") && ++ticks < 400)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("fiscalWaitBar") && w->isVisible()) {
                    w->findChild<QPushButton *>(QStringLiteral("stopWaiting"))->click();
                    stopped = true;
                }
            }
        });
        script.start(5);
        QTest::keyClick(&screen, Qt::Key_F10);
        QTRY_VERIFY_WITH_TIMEOUT(core.document()->id() != saleId, 30000);
        script.stop();
        QVERIFY(stopped);
        QVERIFY(usable);
        QVERIFY(m_log->contains(QtDebugMsg, "Sprijeceno paralelno kreiranje dokumenta (mutex)"));
        QVERIFY2(scanned.startsWith(QStringLiteral("Forma zauzeta, artikal nije dodat")), qPrintable(scanned));
        QVERIFY2(switched.startsWith(QStringLiteral("on_insert_clicked Forma zauzeta")), qPrintable(switched));
        // One sale closed, as it was: two coffees; never reported printed.
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE status = 'ok' AND type_id = 1"))
                     .toInt(),
                 1);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT SUM(quantity) FROM document_item WHERE document_id = %1")
                                           .arg(saleId))
                     .toDouble(),
                 2.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1")
                                           .arg(saleId))
                     .toInt(),
                 0);
        QCOMPARE(screen.document(), core.document());
        QCOMPARE(core.document()->documentItemModel->rowCount(), 0);
        // The next scan goes on the next sale.
        QTest::keyClicks(screen.searchString, "12345");
        QTest::keyClick(screen.searchString, Qt::Key_Return);
        QCOMPARE(quantityOf(core.document(), 1), 2.0);
    }
};

QTEST_MAIN(TestRetailSale)
#include "tst_retailsale.moc"

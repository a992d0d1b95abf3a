// A day in a shop from the first login to the end of the shift: the administrator logs in,
// takes the shift and opens the fiscal day with a cash deposit; the cashier scans three
// items on the sales screen (one by a weight label), gives a discount on one line and takes
// the payment part in cash and part by card; the receipt prints on a Datecs-class printer
// on a pseudo terminal; the sale is uploaded to the back office and marked sent; one line
// comes back; the Z report closes the day with the day's totals and the shift ends.
#include "enginedatabase.h"

#include "core/object.h"
#include "db/baza.h"
#include "fiscal/drivers/datecs.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "io/serialport.h"
#include "net/sync.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "pos/sync/possync.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/documents/adddiscountform.h"
#include "trade/documents/discount.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/prijava.h"
#include "trade/users/shift.h"

#include "logcapture.h"
#include "sim/backofficeserver.h"
#include "sim/datecsprinterdevice.h"
#include "sim/fakefiscalprinterrig.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QtTest>

namespace {
/// The Datecs driver as a configuration starts it: made by class name, registered at "/fp",
/// on a serial port to the simulator, running in a thread of its own.
struct ShopDatecsRig
{
    ShopDatecsRig()
    {
        if (!device.create())
            return;
        port = new SerialPort();
        port->setAddress(device.portPath());
        port->setBaudRate(115200);
        port->open();
        printer = qobject_cast<Datecs *>(Datecs::staticMetaObject.newInstance());
        printer->setObjectName(QStringLiteral("fp"));
        Object::registerObject(QStringLiteral("/fp"), printer);
        QObject::connect(port, &SerialPort::received, printer, &Datecs::read);
        QObject::connect(printer, &Datecs::sent, port, &SerialPort::write);
        QMetaObject::invokeMethod(printer, "start");
    }
    ~ShopDatecsRig()
    {
        FakeFiscalPrinterRig::releasePrinter(printer, QStringLiteral("/fp"));
        delete port;
    }
    bool idle(int timeoutMs = 20000) const
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&printer->mutex);
                return printer->commands.isEmpty() && !printer->waitingResponse() && !printer->currentReceipt
                    && printer->receiptQueue.isEmpty();
            },
            timeoutMs);
    }
    /// The executed commands of `code`, their data.
    QList<QByteArray> executed(char code) const
    {
        QList<QByteArray> found;
        for (const QByteArray &command : device.executed())
            if (command.startsWith(code))
                found << command.mid(1);
        return found;
    }

    DatecsPrinterDevice device;
    SerialPort *port = nullptr;
    Datecs *printer = nullptr;
};

QVariantList row(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

qint64 cents(double amount)
{
    return qRound64(amount * 100);
}
} // namespace

class TestShopDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Sync::instance()->setToken(QString());
        Sync::instance()->setRequestTimeout(30000);
    }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        QThreadPool::globalInstance()->waitForDone();
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name != QLatin1String(QSqlDatabase::defaultConnection))
                QSqlDatabase::removeDatabase(name);
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void aDayInAShop_data() { TestDatabase::addDriverRows(); }
    void aDayInAShop()
    {
        ENGINE_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        // Print previews of the documents' reports are closed; none may wait for a person.
        QStringList previews;
        Baza::setDialogRunner([&](QDialog *dialog) {
            previews << dialog->objectName();
            return int(QDialog::Rejected);
        });
        // The installation sends sales and returns to the back office; the administrator's
        // password is the one the installer asked for.
        QCOMPARE(BazaTestDatabase::rows("SELECT id FROM document_type WHERE sync > 0 AND id IN (1, 3) ORDER BY id"),
                 (QList<QVariantList> { { 1 }, { 3 } }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE user SET password_hash = '%1' WHERE id = 1")
                                           .arg(User::hashPassword(QStringLiteral("Sef-2026")))));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES "
                                       "(1, 1, '3890001000017', 1), (2, 2, '281234500000', 1), "
                                       "(3, 3, '3890001000031', 1)"));
        ItemBarcodeModel::instance()->load();

        // The administrator logs in and takes the shift.
        Prijava login;
        login.show();
        login.findChild<QLineEdit *>(QStringLiteral("Korisnik"))->setText(QStringLiteral("kelvora"));
        login.findChild<QLineEdit *>(QStringLiteral("Lozinka"))->setText(QStringLiteral("Sef-2026"));
        login.findChild<QPushButton *>(QStringLiteral("Prijavi"))->click();
        QVERIFY2(login.prijavljen, qPrintable(log.texts(QtCriticalMsg).join('\n')));
        Korisnik administrator = login.korisnik;
        QCOMPARE(administrator.id, 1);
        administrator.startShift();
        const int shiftId = Shift::instance()->id();
        QVERIFY(shiftId > 1);
        QVERIFY(row(QStringLiteral("SELECT `end` FROM shift WHERE id = 1")).value(0).isValid());

        // The printer, the back office, the engine that syncs.
        ShopDatecsRig rig;
        QVERIFY(rig.port && rig.port->isOpen());
        QVERIFY(rig.idle());
        Fiscalizer::one = rig.printer;
        BackOfficeServer server;
        QVERIFY(server.listen());
        PosSync core;
        EngineDatabase::configure(core);
        core.setUrl(server.url("/sync"));

        // The fiscal day opens with a deposit of 100.00.
        core.startFiscalPeriod(100);
        QVERIFY(rig.idle());
        const int period = FiscalClosureModel::instance()->currentId();
        QVERIFY(period > 0);
        QCOMPARE(rig.device.cashCents(), 10000);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 9")).toInt(), 1);

        // The cashier scans three items, one of them weighed (1.234 of item 2).
        ModalDialog::setRunner([](QDialog *) { return int(QDialog::Rejected); });
        Retail screen;
        screen.setSearchType(QStringLiteral("110"));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        Document *sale = core.document();
        QVERIFY(sale);
        for (const char *code : { "3890001000017", "2812345012345", "3890001000031" }) {
            screen.searchString->setText(QString::fromLatin1(code));
            QTest::keyClick(screen.searchString, Qt::Key_Return);
        }
        QCOMPARE(sale->documentItemModel->rowCount(), 3);
        QCOMPARE(sale->documentItemModel->at(1)->quantity(), 1.234);

        // Ten percent off the coffee.
        Discount tenPercent;
        tenPercent.insert("id", 88);
        tenPercent.insert("name", "Deset");
        tenPercent.insert("type", "O");
        tenPercent.insert("percent", 10);
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *form = qobject_cast<AddDiscountForm *>(dialog)) {
                form->selectedDiscount = &tenPercent;
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        screen.itemsTable->selectionModel()->select(screen.itemsTable->model()->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        screen.selectDiscount();
        QCOMPARE(sale->documentItemModel->at(0)->discountPercent(), 10.0);
        // 3.15 (21%) + 3.70 (7%) + 10.00 (21%).
        QCOMPARE(cents(sale->total()), 1685);

        // Paid 10.00 in cash and the rest by card on the screen's payments, then F10.
        PaymentsForm *payments = screen.paymentsForm;
        QVERIFY(payments);
        auto *way = payments->findChild<QComboBox *>(QStringLiteral("placanjeComboBox"));
        auto *received = payments->findChild<NumpadLineEdit *>(QStringLiteral("received"));
        QVERIFY(way && received);
        for (const auto &[typeId, amount] : { std::make_pair(EngineDatabase::kCash, "10"), std::make_pair(EngineDatabase::kCard, "6.85") }) {
            PaymentTypeModel *types = PaymentTypeModel::instance();
            way->setCurrentIndex(types->rows.indexOf(types->map.value(typeId)));
            // The card goes through the shop's terminal, with the slip's last four digits.
            if (typeId == EngineDatabase::kCard)
                payments->findChild<QLineEdit *>(QStringLiteral("reference"))->setText(QStringLiteral("4321"));
            received->setText(QString::fromLatin1(amount));
            QVERIFY2(payments->addPayment(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        }
        QCOMPARE(sale->documentPaymentModel->rowCount(), 2);
        const int saleId = sale->id();
        QVERIFY(saleId > 0);
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QTest::keyClick(&screen, Qt::Key_F10);
        // A button's shortcut clicks it a moment later (the click is animated).
        QTRY_VERIFY_WITH_TIMEOUT(core.document()->id() != saleId, 20000);
        QVERIFY(rig.idle());

        // Stored once, numbered, fiscalised under the printer's receipt number. The number the
        // till drew stays in the code: the back office's confirmation of the push, which may
        // come at any moment now, writes its own into the number.
        const QVariantList stored = row(
            QStringLiteral("SELECT status, code, fiscal_id, fiscal_closure_id, shift_id FROM document WHERE id = %1")
                .arg(saleId));
        QCOMPARE(stored.mid(0, 2), QVariantList({ "ok", "MP2.1.2026.1" }));
        QCOMPARE(stored.value(2).toInt(), rig.device.receiptCounter());
        QCOMPARE(stored.value(3).toInt(), period);
        QCOMPARE(stored.value(4).toInt(), shiftId);
        QCOMPARE(
            EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'"))
                .toInt(),
            1);
        QCOMPARE(EngineDatabase::value(
                     QStringLiteral("SELECT COUNT(*) FROM document_item WHERE document_id = %1").arg(saleId))
                     .toInt(),
                 3);

        // The receipt on the printer: the items programmed in their tax groups (A 21%, B 7%),
        // three lines with the discount as an amount, the card and the cash, closed.
        QCOMPARE(rig.executed('k').mid(3),
                 QList<QByteArray>({ "PA17,3.50,1.000,Kafa", "PB18,3.00,1.000,Voda", "PA19,10.00,1.000,Usluga" }));
        QCOMPARE(rig.executed('4'), QList<QByteArray>({ "17#3.50*1.000;-0.35", "18#3.00*1.234", "19#10.00*1.000" }));
        QCOMPARE(rig.executed('5'), QList<QByteArray>({ "\tD6.85", "\tP10.00" }));
        QCOMPARE(rig.executed('8').size(), 1);
        QVERIFY(!rig.device.fiscalOpen());
        QCOMPARE(rig.device.cashCents(), 10000 + 1685);

        // The completion's own push uploads the sale once and marks it sent; a later push
        // sends it no more.
        const auto uploads = [&] {
            int uploaded = 0;
            for (const BackOfficeServer::Request &request : server.requests())
                for (const QJsonValue &document : request.body.value("document").toArray())
                    uploaded += document.toObject().value("id").toInt() == saleId;
            return uploaded;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            row(QStringLiteral("SELECT remote_id FROM document WHERE id = %1").arg(saleId)).value(0).toInt() > 0,
            20000);
        QCOMPARE(uploads(), 1);
        core.pushJob(false);
        QCOMPARE(uploads(), 1);

        // The customer brings the water back.
        // Held as the open-document list holds its documents: the synchronising engine
        // holds a completed document until the back office confirms it and then lets its
        // hold go, deleting a document nobody else holds.
        auto *back = new Document;
        int holder = 0;
        back->registerObserver(&holder);
        struct Release
        {
            Document *document;
            int *holder;
            ~Release() { SyncTable::release(document, holder); }
        } release { back, &holder };
        back->init();
        back->setTypeId(3);
        back->setUserId(1);
        back->setSupplierId(EngineDatabase::kStoreId);
        back->documentItemModel->add(EngineDatabase::line(2, 1.234, 2));
        back->documentPaymentModel->add(DocumentDatabase::payment(EngineDatabase::kCash, 3.70));
        QVERIFY(back->dbSave());
        QVERIFY2(core.completeDocument(back), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QVERIFY(rig.idle());
        // Returns share the invoices' series: the next number after the sale's, as the back
        // office numbered the sale.
        const int saleNumber = row(QStringLiteral("SELECT number FROM document WHERE id = %1").arg(saleId)).value(0).toInt();
        QVERIFY(saleNumber > 1);
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(back->id())),
                 QVariantList({ "ok", saleNumber + 1 }));
        QCOMPARE(EngineDatabase::quantity(2), 20.0);
        // The completion's own push may still hold the push (on a busy machine): a push that
        // finds it held leaves the documents to it, so the till pushes again, as its next sale
        // or its timer would, until the return is sent.
        const auto returnSent = [&] {
            return row(QStringLiteral("SELECT remote_id FROM document WHERE id = %1").arg(back->id())).value(0).toInt()
                > 0;
        };
        for (int i = 0; i < 100 && !returnSent(); ++i) {
            core.pushJob(false);
            if (!returnSent())
                QTest::qWait(200);
        }
        QVERIFY2(returnSent(),
                 qPrintable((log.texts(QtInfoMsg) + log.texts(QtWarningMsg) + log.texts(QtCriticalMsg)).join('\n')));

        // The day ends: the cash taken out, the Z report with the day's totals.
        core.stopFiscalPeriod(50);
        QVERIFY(rig.idle());
        QMetaObject::invokeMethod(rig.printer, "zReport");
        QTRY_VERIFY_WITH_TIMEOUT(
            EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = %1").arg(period))
                .isValid(),
            20000);
        QCOMPARE(rig.device.zCounter(), 1);
        const double documents
            = EngineDatabase::value(QStringLiteral("SELECT SUM(i.total) FROM document_item i JOIN document d ON d.id = "
                                                   "i.document_id WHERE d.type_id = 1 "
                                                   "AND d.fiscal_closure_id = %1")
                                        .arg(period))
                  .toDouble();
        QCOMPARE(cents(documents), 1685);
        // The day's record: the Z number, the deposit, the cash of the fiscalised sales (each
        // sale adds its own; the Z report's total is the printer's) and the withdrawal.
        const QVariantList day = row(
            QStringLiteral("SELECT closure, deposit, total, withdrawal FROM fiscal_closure WHERE id = %1").arg(period));
        QCOMPARE(day.value(0).toInt(), 1);
        QCOMPARE(cents(day.value(1).toDouble()), 10000);
        QCOMPARE(cents(day.value(2).toDouble()), 1000);
        QCOMPARE(cents(day.value(3).toDouble()), 5000);
        QCOMPARE(rig.device.cashCents(), 10000 + 1685 - 5000);
        // Only the return printed a report (its type is not fiscal).
        QCOMPARE(previews, QStringList { "ReportPreview" });

        // The shift ends.
        administrator.endShift();
        QVERIFY(row(QStringLiteral("SELECT `end` FROM shift WHERE id = %1").arg(shiftId)).value(0).isValid());
    }
};

QTEST_MAIN(TestShopDay)
#include "tst_shopday.moc"

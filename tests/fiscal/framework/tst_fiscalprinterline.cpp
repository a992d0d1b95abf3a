// A fiscal printer on a real line: the fake printer in its own thread talks to its device over
// a pseudo terminal. Receipts from hand-over to the device's receipt number, the checks that
// refuse them, resending, lost, spoiled and stale answers, a device that goes away, slots
// invoked by name, and the X and Z reports reaching the fiscal days.
#include "core/job.h"
#include "core/systemclock.h"
#include "core/wiring.h"
#include "db/fiscal.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "sim/fakefiscalprinterrig.h"
#include "synctables.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The shipped kinds of document of each fiscal mode: 1 a cash deposit, 2 a withdrawal, 3 a
// receipt, anything else nothing.
constexpr int kDeposit = 9;     // "DEPOZIT"
constexpr int kWithdrawal = 10; // "KRAJ DANA"
constexpr int kSale = 1;        // "RAČUN"
constexpr int kSummary = 12;    // "SUMARNI RAČUN", mode 4
constexpr int kReturn = 3;      // "POVRAT OD KUPCA"
// The shipped ways of paying and the printer's payment each stands for.
constexpr int kCash = 1; // "Gotovina", 0
constexpr int kCard = 3; // "Kartica", 3

// A receipt of two sales of items the device knows, paid in cash.
FPReceipt *receipt(int id, QObject *parent, double paid = 10.0)
{
    auto *r = new FPReceipt(parent);
    r->id = id;
    FPSale coffee;
    coffee.item = 17;
    coffee.quantity = 2;
    coffee.price = 3.5;
    coffee.text = QStringLiteral("Kafa");
    FPSale water;
    water.item = 18;
    water.quantity = 1;
    water.price = 3;
    water.text = QStringLiteral("Voda");
    r->sales << coffee << water;
    FPPayment cash;
    cash.received = paid;
    cash.name = QStringLiteral("Gotovina");
    r->payments << cash;
    return r;
}

// A catalogue item as the printer should hold it under `fiscalId`.
std::unique_ptr<Item> catalogueItem(int fiscalId, const QString &name, double price = 3, int taxGroup = 0)
{
    auto item = std::make_unique<Item>();
    item->setId(fiscalId + 1000);
    item->setName(name);
    item->insert(QStringLiteral("fiscal_name"), name);
    item->setFiscalId(fiscalId);
    item->setPrice(price);
    item->setTaxId(taxGroup);
    return item;
}

void knowItems(FakeFiscalPrinterDevice &device)
{
    device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
    device.items.insert(18, { QStringLiteral("Voda"), 1, 3 });
}

// Moves the clock on while waiting, so command deadlines pass without real waiting.
bool waitMovingClock(const std::function<bool()> &done, int stepMs = 1100, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] {
        if (done())
            return true;
        SystemClock::advance(stepMs);
        QTest::qWait(20);
        return false;
    }, timeoutMs);
}
// Every job made while it lives, watched: how many are still held once the objects given
// up with deleteLater are gone.
struct JobWatch
{
    JobWatch()
    {
        JobCenter::createInstance();
        QObject::connect(JobCenter::instance(), &JobCenter::jobCreated, &context, [this](Job *job) { jobs << job; });
    }
    int alive()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(std::count_if(jobs.cbegin(), jobs.cend(), [](const QPointer<Job> &job) { return !job.isNull(); }));
    }
    QObject context;
    QList<QPointer<Job>> jobs;
};

// A receipt about to go to a printer that stops answering: the port registered where the
// shipped scenario sends the printer's bytes, the receipt's own time-outs long, the clock
// fixed and a saved sale. Returns the device's traffic so far.
QByteArray silentSaleSetup(FakeFiscalPrinterRig &rig, Document &document)
{
    Object::registerObject(QStringLiteral("/fp-port"), rig.port);
    Wiring::record(rig.printer, QStringLiteral("2sent(QByteArray)"), rig.port, QStringLiteral("/fp-port"));
    rig.printer->setReceiptTimeout(60000);
    rig.printer->setConfirmTimeout(0);
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    document.setTypeId(kSale);
    document.dbSave();
    const QByteArray before = rig.device.codes();
    rig.device.beSilentFor(1000);
    return before;
}
} // namespace

class TestFiscalPrinterLine : public QObject
{
    Q_OBJECT

private slots:
    // The fiscal days that every started printer connects to, and the kinds of document
    // and ways of paying documents are fiscalised by, on a database as the cash desk
    // scenario installs it.
    void initTestCase()
    {
        m_db.reset(new TestDatabase(TestDatabase::SQLite));
        QVERIFY(m_db->isValid());
        m_on.reset(new BazaTestDatabase(*m_db));
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        QVERIFY(FiscalClosureModel::instance());
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        SystemClock::reset();
        m_log.reset();
    }
    void cleanupTestCase()
    {
        m_on.reset();
        SyncTables::dropMysqlSchema();
    }

    void receiptIsPrintedWithTheDevicesNumber()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        QCOMPARE(Object::findObject(QStringLiteral("/fp")), rig.printer);
        knowItems(rig.device);
        rig.device.receiptNumber = 41;
        QVERIFY(rig.waitUntilInitialised());
        QCOMPARE(rig.printer->vatNumber(), QStringLiteral("02345678"));
        QTRY_COMPARE(rig.printer->taxModel.rowCount(), 3);

        QScopedPointer<FPReceipt> r(receipt(5, nullptr));
        QSignalSpy completed(r.data(), &FPReceipt::completed);
        rig.printer->printReceipt(r.data());
        QVERIFY(r->isQueued());
        QVERIFY(completed.wait(10000));
        QCOMPARE(r->fiscalId(), 42);
        QVERIFY(!r->isQueued() && !r->isPrinting());
        QVERIFY(rig.device.codes().endsWith("OSSPC"));
        QCOMPARE(rig.device.journal.last(), QStringLiteral("PLACENO 10"));
        QCOMPARE(rig.device.dayTotal, 10.0);
        // The driver's slots ran in the printer's thread.
        const QList<FakeFiscalPrinter::Call> calls = rig.printer->calls();
        const auto load = std::find_if(calls.cbegin(), calls.cend(),
                                       [](const FakeFiscalPrinter::Call &c) { return c.slot == "loadReceipt"; });
        QVERIFY(load != calls.cend());
        QCOMPARE(load->arguments, QVariantList({ 5 }));
        QCOMPARE(load->thread, rig.printer->thread());
        QVERIFY(m_log->contains(QtInfoMsg, QStringLiteral("Odstampan racun  5 Fiskalni ID 42")));
    }

    void receiptsRefusedAtHandOver_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("fiscal");
        QTest::addColumn<QString>("printerError");
        QTest::addColumn<QString>("receiptError");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("half a cent unpaid") << 3.0 << 9.995 << true << "Nedovoljno placanje 9.995 za iznos 10" << "";
        QTest::newRow("price beyond 32-bit cents") << 30000000.0 << 0.0 << true
                                                   << "Iznos stavke nije ispravan ili je van dozvoljenog opsega: Voda"
                                                   << "Iznos stavke nije ispravan ili je van dozvoljenog opsega: Voda";
        QTest::newRow("price no number") << nan << 0.0 << true
                                         << "Iznos stavke nije ispravan ili je van dozvoljenog opsega: Voda"
                                         << "Iznos stavke nije ispravan ili je van dozvoljenog opsega: Voda";
        QTest::newRow("payment no number") << 3.0 << nan << false
                                           << "Iznos placanja nije ispravan ili je van dozvoljenog opsega: Gotovina"
                                           << "Iznos placanja nije ispravan ili je van dozvoljenog opsega: Gotovina";
    }
    // Refused before anything goes on the line.
    void receiptsRefusedAtHandOver()
    {
        QFETCH(double, price);
        QFETCH(double, paid);
        QFETCH(bool, fiscal);
        QFETCH(QString, printerError);
        QFETCH(QString, receiptError);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QScopedPointer<FPReceipt> r(receipt(6, nullptr, paid));
        r->sales[1].price = price;
        r->fiscal = fiscal;
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        const QByteArray before = rig.device.codes();
        rig.printer->printReceipt(r.data());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(rig.printer->lastError(), printerError);
        QCOMPARE(r->lastError(), receiptError);
        QVERIFY(!r->isQueued());
        QTest::qWait(100);
        QCOMPARE(rig.device.codes(), before);
    }

    void paidAndNonFiscalReceiptsAreTaken_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("fiscal");
        QTest::newRow("less than half a cent unpaid") << 9.996 << true;
        QTest::newRow("the rest of the bill") << 0.0 << true;
        QTest::newRow("not fiscal, unpaid") << 1.0 << false;
    }
    void paidAndNonFiscalReceiptsAreTaken()
    {
        QFETCH(double, paid);
        QFETCH(bool, fiscal);
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        QScopedPointer<FPReceipt> r(receipt(7, nullptr, paid));
        r->fiscal = fiscal;
        QSignalSpy completed(r.data(), &FPReceipt::completed);
        rig.printer->printReceipt(r.data());
        QVERIFY(completed.wait(10000));
        // A non-fiscal receipt goes out as a ticket and keeps its fiscal id.
        QCOMPARE(r->fiscalId(), fiscal ? 1 : 0);
        QCOMPARE(rig.device.codes().contains('c'), !fiscal);
    }

    void uninitialisedPrinterRefuses()
    {
        FakeFiscalPrinterRig rig;
        rig.device.beSilentFor(1000);
        QScopedPointer<FPReceipt> r(receipt(8, nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        rig.printer->printReceipt(r.data());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(r->lastError(), QString::fromUtf8("Fiskalni štampač nije inicijalizovan"));
    }

    // A receipt handed over again while the first is printing or waiting is logged only.
    void duplicateIdIsLeftAlone()
    {
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        rig.device.setDelay(200);
        QScopedPointer<FPReceipt> first(receipt(9, nullptr));
        QScopedPointer<FPReceipt> again(receipt(9, nullptr));
        QSignalSpy done(first.data(), &FPReceipt::completed);
        QSignalSpy againDone(again.data(), &FPReceipt::completed);
        QSignalSpy againFailed(again.data(), &FPReceipt::failed);
        rig.printer->printReceipt(first.data());
        rig.printer->printReceipt(again.data());
        QVERIFY(done.wait(10000));
        QTRY_VERIFY(rig.isIdle());
        QCOMPARE(againDone.count() + againFailed.count(), 0);
        QCOMPARE(rig.device.receiptNumber, 1);
        QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("Račun već postoji u nizu za štampu...")));
    }

    void unansweredCommandIsSentSixTimesThenTheReceiptFails()
    {
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        rig.device.beSilentFor(1000);
        QScopedPointer<FPReceipt> r(receipt(10, nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        rig.printer->printReceipt(r.data());
        QVERIFY(waitMovingClock([&] { return failed.count() > 0; }));
        QCOMPARE(rig.device.codes().count('O'), 6);
        QCOMPARE(r->lastError(), QStringLiteral("Fiskalni stampac ne odgovara na komandu"));
        QCOMPARE(r->fiscalId(), 0);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Stampa prekinuta obrisano  5 naredbi")));
    }

    // The receipt's own time-out fails it while the device takes too long.
    void slowDeviceRunsIntoTheReceiptTimeout()
    {
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        rig.printer->setReceiptTimeout(300);
        rig.device.setDelay(2000);
        QScopedPointer<FPReceipt> r(receipt(11, nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        rig.printer->printReceipt(r.data());
        QVERIFY(failed.wait(10000));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Racun nije odstampan 11")));
    }

    // A receipt handed over starts at once, without the work timer's tick.
    void receiptStartsWithoutTheTick()
    {
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(rig.waitUntilIdle());
        rig.inPrinterThread([&rig] { rig.printer->workTimer->stop(); });
        QScopedPointer<FPReceipt> r(receipt(16, nullptr));
        QSignalSpy completed(r.data(), &FPReceipt::completed);
        rig.printer->printReceipt(r.data());
        QVERIFY(completed.wait(10000));
        QCOMPARE(r->fiscalId(), 1);
    }

    void answerFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("spoiled") << 0 << "Neispravan odgovor fiskalnog stampaca, zanemarujem";
        QTest::newRow("stale") << 1 << "Odgovor na nepoznatu komandu, zanemarujem";
    }
    // A spoiled or stale answer to the closing is ignored; the command goes again and the
    // device repeats its answer without printing twice.
    void answerFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, logged);
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        QScopedPointer<FPReceipt> r(receipt(12, nullptr));
        QSignalSpy completed(r.data(), &FPReceipt::completed);
        // Set once the payment is answered: the next answer is the closing's.
        connect(&rig.device, &PtyDevice::bytesReceived, &rig.device, [&rig, fault](const QByteArray &bytes) {
            if (!bytes.contains(" P "))
                return;
            if (fault == 0)
                rig.device.spoilNextAnswer();
            else
                rig.device.answerStaleNext();
        });
        rig.printer->printReceipt(r.data());
        QVERIFY(waitMovingClock([&] { return completed.count() > 0; }));
        QCOMPARE(r->fiscalId(), 1);
        QCOMPARE(rig.device.receiptNumber, 1);
        QVERIFY2(rig.device.codes().endsWith("CC"), rig.device.codes().constData());
        QVERIFY(m_log->contains(QtWarningMsg, logged));
    }

    void deviceVanishingMidReceiptFailsIt()
    {
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        connect(&rig.device, &PtyDevice::bytesReceived, &rig.device, [&rig](const QByteArray &bytes) {
            if (bytes.contains(" P "))
                rig.device.disappear();
        });
        QScopedPointer<FPReceipt> r(receipt(13, nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        rig.printer->printReceipt(r.data());
        QVERIFY(waitMovingClock([&] { return failed.count() > 0; }));
        QCOMPARE(r->lastError(), QStringLiteral("Fiskalni stampac ne odgovara na komandu"));
        QVERIFY(rig.waitUntilIdle());
    }

    void refusedCommandFailsTheReceipt()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QScopedPointer<FPReceipt> r(receipt(14, nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        rig.printer->printReceipt(r.data()); // the device knows none of the items
        QVERIFY(failed.wait(10000));
        QCOMPARE(r->lastError(), QStringLiteral("Fiskalni stampac odbio komandu S: Artikal nije programiran"));
    }

    // A record with no resend goes out once; the first unanswered time-out empties the list.
    void commandWithoutRetryIsSentOnce()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        rig.device.beSilentFor(1000);
        rig.inPrinterThread([&rig] {
            rig.printer->command.retry = 0;
            rig.printer->lastReceiptCopy();
        });
        QVERIFY(waitMovingClock([&] { return rig.printer->lastError() == "Fiskalni stampac ne odgovara na komandu"; }));
        QCOMPARE(rig.device.codes().count('L'), 1);
        QVERIFY(rig.waitUntilIdle());
    }

    // Slots with trailing defaults are invoked by name with fewer arguments.
    void slotsInvokedByName()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(QMetaObject::invokeMethod(rig.printer, "registerPayment", Qt::BlockingQueuedConnection));
        QVERIFY(QMetaObject::invokeMethod(rig.printer, "registerPayment", Qt::BlockingQueuedConnection, Q_ARG(double, 5)));
        QVERIFY(QMetaObject::invokeMethod(rig.printer, "openReceipt", Qt::BlockingQueuedConnection));
        QVERIFY(QMetaObject::invokeMethod(rig.printer, "displayFPSale", Qt::BlockingQueuedConnection, Q_ARG(FPSale, FPSale())));
        QList<QVariantList> arguments;
        for (const FakeFiscalPrinter::Call &call : rig.printer->calls()) {
            if (call.slot == "registerPayment" || call.slot == "openReceipt" || call.slot == "displayFPSale") {
                arguments << call.arguments;
                QCOMPARE(call.thread, rig.printer->thread());
            }
        }
        QCOMPARE(arguments, (QList<QVariantList> { { 0.0, 0 }, { 5.0, 0 }, { 0 }, { QString(), 0.0 } }));
    }

    // Items are read back first; those the device holds differently or not at all are
    // written; a receipt handed over meanwhile waits for the checks.
    void itemChecksRunBeforeTheReceipt()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        rig.device.items.insert(18, { QStringLiteral("Voda stara"), 0, 3 });
        const auto coffee = catalogueItem(17, QStringLiteral("Kafa"), 3.5);
        const auto water = catalogueItem(18, QStringLiteral("Voda"));
        const auto juice = catalogueItem(19, QStringLiteral("Sok od narandze i jabuke 0.33l"));
        QStringList outcomes;
        connect(rig.printer, &FiscalPrinter::itemVerified, this, [&outcomes](Item *i) { outcomes << "ok " + i->name(); });
        connect(rig.printer, &FiscalPrinter::itemFailed, this, [&outcomes](Item *i) { outcomes << "failed " + i->name(); });
        rig.device.setDelay(50);
        for (Item *item : { coffee.get(), water.get(), juice.get(), coffee.get() })
            rig.printer->verifyItem(item);
        QScopedPointer<FPReceipt> r(receipt(15, nullptr));
        r->sales[1].item = 19;
        QSignalSpy completed(r.data(), &FPReceipt::completed);
        rig.printer->printReceipt(r.data());
        QVERIFY(completed.wait(10000));
        QVERIFY2(rig.device.codes().endsWith("GGGWWOSSPC"), rig.device.codes().constData());
        QCOMPARE(outcomes, QStringList({ "ok Kafa", "ok Voda", "ok Sok od narandze i jabuke 0.33l" }));
        QCOMPARE(rig.device.items.value(18).name, QStringLiteral("Voda"));
        // Names are cut to the printer's item size.
        QCOMPARE(rig.device.items.value(19).name, QStringLiteral("Sok od narandze i jabuke 0"));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Verifikacija artikla u toku, nije potrebna nova")));
        QVERIFY(m_log->contains(QtInfoMsg, QStringLiteral("Verifikacija artikala zavrsena uspjesno")));

        // Known now: a second check asks nothing. A refused write is counted and logged once.
        outcomes.clear();
        rig.printer->verifyItem(coffee.get());
        QCOMPARE(outcomes, QStringList({ "ok Kafa" }));
        rig.device.refuse('W');
        const auto tea = catalogueItem(21, QStringLiteral("Caj"));
        rig.printer->verifyItem(tea.get());
        QTRY_COMPARE(outcomes, QStringList({ "ok Kafa", "failed Caj" }));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Verifikacija artikala zavrsena, broj gresaka:  1")));
        QMutexLocker lock(&rig.printer->mutex);
        QVERIFY(rig.printer->failedItems.contains(21));
        QCOMPARE(rig.printer->itemErrors, 0);
    }

    void fiscalizeByDocumentType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<char>("refused");
        QTest::addColumn<QByteArray>("codes");
        QTest::addColumn<double>("cash");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("numberless");
        QTest::newRow("deposit") << kDeposit << '\0' << QByteArray("M") << 100.0 << true << false;
        QTest::newRow("withdrawal") << kWithdrawal << '\0' << QByteArray("M") << -100.0 << true << false;
        QTest::newRow("receipt") << kSale << '\0' << QByteArray("OC") << 0.0 << true << false;
        QTest::newRow("receipt number unknown") << kSale << '\0' << QByteArray("OC") << 0.0 << true << true;
        QTest::newRow("no fiscal mode") << kSummary << '\0' << QByteArray() << 0.0 << false << false;
        QTest::newRow("deposit refused") << kDeposit << 'M' << QByteArray("M") << 0.0 << false << false;
        QTest::newRow("receipt refused") << kSale << 'C' << QByteArray("OC") << 0.0 << false << false;
    }
    // The document gets the device's receipt number, or its own id for cash booked on the
    // device, only once the printer has answered. A receipt printed without a readable
    // number is stored as -2, so it is never printed again.
    void fiscalizeByDocumentType()
    {
        QFETCH(int, type);
        QFETCH(char, refused);
        QFETCH(QByteArray, codes);
        QFETCH(double, cash);
        QFETCH(bool, stored);
        QFETCH(bool, numberless);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        rig.device.receiptNumber = 70;
        rig.device.refuse(refused);
        if (numberless)
            rig.device.closeWithoutNumberNext();
        rig.printer->setLastError(QStringLiteral("stara greska"));
        const QByteArray before = rig.device.codes();
        JobWatch jobs;
        Document document;
        document.setTypeId(type);
        document.fiscal->setAmount(100);
        QVERIFY(document.dbSave());
        QVERIFY(document.documentType());
        QCOMPARE(document.fiscalId(), 0);
        rig.printer->fiscalize(&document);
        QCOMPARE(rig.device.codes().mid(before.size()), codes);
        QCOMPARE(rig.device.cash, cash);
        const int expected = !stored ? 0 : numberless ? -2 : type == kSale ? 71 : document.id();
        QCOMPARE(document.fiscalId(), expected);
        const QList<QVariantList> row = BazaTestDatabase::rows(
            QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document.id()));
        QCOMPARE(row.value(0).value(0).toInt(), expected);
        if (stored)
            QVERIFY(rig.printer->lastError().isEmpty() || type == kSale);
        if (numberless)
            QVERIFY(m_log->contains(
                QtCriticalMsg, QStringLiteral("je odštampan, broj računa nije potvrđen: račun ne štampajte ponovo")));
        // The progress record of the fiscalisation is let go once it is done: a till that
        // kept one for each receipt grew all day.
        QCOMPARE(jobs.alive(), 0);
        // Done once: a second call leaves it alone.
        if (stored) {
            rig.printer->fiscalize(&document);
            QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Dokument ranije fiskalizovan")));
        }
    }

    // A receipt still waiting when the bound runs out is taken out of the queue before it is
    // released: the document stays unfiscalised and the printer never prints it. Waiting
    // behind commands the printer left unanswered, the cashier is told it does not answer.
    void fiscalizeTimesOutOnAWaitingReceipt_data()
    {
        QTest::addColumn<bool>("lineSilent");
        QTest::newRow("printer busy") << false;
        QTest::newRow("printer silent") << true;
    }
    void fiscalizeTimesOutOnAWaitingReceipt()
    {
        QFETCH(bool, lineSilent);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        Wiring::record(rig.printer, QStringLiteral("2sent(QByteArray)"), rig.port, QStringLiteral("/fp-port"));
        rig.printer->setReceiptTimeout(1000);
        rig.printer->setConfirmTimeout(0);
        rig.inPrinterThread([&rig, lineSilent] {
            rig.printer->setPaused(true);
            if (lineSilent)
                rig.printer->markLineSilent();
        });
        Document document;
        document.setTypeId(kSale);
        QVERIFY(document.dbSave());
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        QTimer clock;
        connect(&clock, &QTimer::timeout, this, [] { SystemClock::advance(500); });
        clock.start(20);
        rig.printer->fiscalize(&document);
        clock.stop();
        if (lineSilent)
            QVERIFY2(rig.printer->lastError().startsWith(QString::fromUtf8("Račun nije odštampan: štampač ne odgovara (port ")),
                     qPrintable(rig.printer->lastError()));
        else
            QCOMPARE(rig.printer->lastError(),
                     QStringLiteral("Isteklo vrijeme za fiskalizaciju dokumenta %1").arg(document.id()));
        QCOMPARE(document.fiscalId(), 0);
        {
            QMutexLocker lock(&rig.printer->mutex);
            QVERIFY(rig.printer->receiptQueue.isEmpty());
        }
        const QByteArray before = rig.device.codes();
        rig.inPrinterThread([&rig] { rig.printer->setPaused(false); });
        QVERIFY(rig.waitUntilIdle());
        QTest::qWait(200);
        QCOMPARE(rig.device.codes(), before);
    }

    void fiscalizeWaitEndsWhilePrinting_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("close answered a moment after the wait's end") << true;
        QTest::newRow("close never answered") << false;
    }
    // The receipt waited its turn, so the wait ran out while the printer had it. Once its
    // bytes went out only the printer's answer decides: until that comes the document is
    // stored as printed with its number unknown (-2), never as unprinted, so nothing prints
    // it twice; an answer that comes later gives it its number.
    void fiscalizeWaitEndsWhilePrinting()
    {
        QFETCH(bool, answered);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(rig.waitUntilIdle());
        rig.device.receiptNumber = 70;
        rig.device.holdAnswersTo('C');
        rig.printer->setReceiptTimeout(60000);
        rig.printer->setConfirmTimeout(0);
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        rig.inPrinterThread([&rig] { rig.printer->setPaused(true); });
        Document document;
        document.setTypeId(kSale);
        QVERIFY(document.dbSave());
        const auto stored = [&document] {
            return BazaTestDatabase::rows(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document.id()))
                .value(0)
                .value(0)
                .toInt();
        };
        const QByteArray before = rig.device.codes();
        // All but half a second of the wait goes while the receipt is queued; the rest once
        // its close has reached the printer.
        int step = 0;
        QTimer script;
        connect(&script, &QTimer::timeout, this, [&] {
            if (step == 0) {
                SystemClock::advance(64500);
                QMetaObject::invokeMethod(rig.printer, [&rig] { rig.printer->setPaused(false); });
                step = 1;
            } else if (step == 1 && rig.device.codes().mid(before.size()).contains('C')) {
                SystemClock::advance(600);
                step = 2;
            }
        });
        script.start(10);
        QSignalSpy later(rig.printer, &Fiscalizer::numberSavedLater);
        rig.printer->fiscalize(&document);
        script.stop();
        QCOMPARE(step, 2);
        QCOMPARE(rig.device.codes().mid(before.size()), QByteArray("OC"));
        QCOMPARE(document.fiscalId(), -2);
        QCOMPARE(stored(), -2);
        QVERIFY(m_log->contains(QtCriticalMsg,
                                QStringLiteral("je odštampan, broj računa nije potvrđen: račun ne štampajte ponovo")));
        if (answered) {
            rig.device.releaseHeld();
            QTRY_COMPARE(stored(), 71);
            // Told on, so the sale goes to the back office with its number now, not with
            // the next sale's push.
            QCOMPARE(later.size(), 1);
            QCOMPARE(later.at(0).at(0).toInt(), document.id());
        } else {
            QTest::qWait(300);
            QCOMPARE(stored(), -2);
            QCOMPARE(later.size(), 0);
        }
        // Counted as printed: a second fiscalisation prints nothing.
        rig.printer->fiscalize(&document);
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Dokument ranije fiskalizovan")));
        QCOMPARE(rig.device.codes().mid(before.size()), QByteArray("OC"));
        QCOMPARE(rig.device.receiptNumber, 71);
    }

    // The wait ran out while the printer held the receipt, answered its first command and
    // had not yet been sent its close: the close never goes out, the receipt is unprinted
    // (not "printed, number unknown"), and it prints once when fiscalised again, the receipt
    // the printer held open cancelled first.
    void fiscalizeWaitEndsBeforeTheClose()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(rig.waitUntilIdle());
        rig.printer->setVerifyItems(false);
        rig.device.receiptNumber = 70;
        rig.device.holdAnswersTo('P');
        rig.printer->setReceiptTimeout(60000);
        rig.printer->setConfirmTimeout(0);
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        Document document;
        document.setTypeId(kSale);
        auto *payment = new DocumentPayment;
        auto *cash = static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(kCash));
        QVERIFY(cash);
        payment->setPaymentType(cash);
        payment->setPrice(5);
        payment->setReceived(5);
        document.documentPaymentModel->add(payment);
        QVERIFY(document.dbSave());
        const QByteArray before = rig.device.codes();
        // Once the payment is on the line, the wait's whole bound passes.
        bool held = false;
        QTimer script;
        connect(&script, &QTimer::timeout, this, [&] {
            if (!held && rig.device.codes().mid(before.size()).contains('P')) {
                held = true;
                SystemClock::advance(65100);
            }
        });
        script.start(5);
        rig.printer->fiscalize(&document);
        script.stop();
        QVERIFY(held);
        QCOMPARE(document.fiscalId(), 0);
        QCOMPARE(BazaTestDatabase::rows(
                     QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(document.id()))
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
        QVERIFY(!rig.printer->lastError().isEmpty());
        rig.device.releaseHeld();
        QVERIFY(rig.waitUntilIdle());
        QTest::qWait(200);
        QVERIFY2(!rig.device.codes().mid(before.size()).contains('C'), rig.device.codes().constData());
        QCOMPARE(rig.device.receiptNumber, 70);
        rig.printer->fiscalize(&document);
        QVERIFY2(rig.device.codes().mid(before.size()).endsWith("NOPC"), rig.device.codes().constData());
        QCOMPARE(rig.device.codes().mid(before.size()).count('C'), 1);
        QCOMPARE(document.fiscalId(), 71);
    }

    // The wait ran out while the printer held the receipt but had answered none of its
    // commands: nothing can have been printed, so the receipt fails as unprinted and the
    // cashier is told the printer is silent, on which port. The printer lets go of it:
    // answering again, it prints nothing of it.
    void fiscalizeWaitEndsOnASilentPrinter()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(rig.waitUntilIdle());
        rig.device.receiptNumber = 70;
        Document document;
        const QByteArray before = silentSaleSetup(rig, document);
        QVERIFY(document.id() > 0);
        // Once the receipt's first command is on the line, the wait's whole bound passes.
        bool sent = false;
        QTimer script;
        connect(&script, &QTimer::timeout, this, [&] {
            if (!sent && rig.device.codes().mid(before.size()).contains('O')) {
                sent = true;
                SystemClock::advance(65100);
            }
        });
        script.start(5);
        rig.printer->fiscalize(&document);
        script.stop();
        QVERIFY(sent);
        QCOMPARE(document.fiscalId(), 0);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1")
                                            .arg(document.id()))
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
        QCOMPARE(rig.printer->lastError(),
                 QString::fromUtf8("Račun nije odštampan: štampač ne odgovara (port %1)").arg(rig.port->address()));
        QVERIFY(!m_log->contains(QtCriticalMsg, QStringLiteral("je odštampan, broj računa nije potvrđen")));
        rig.device.beSilentFor(0);
        QVERIFY(waitMovingClock([&rig] { return rig.isIdle(); }));
        QTest::qWait(200);
        QVERIFY2(!rig.device.codes().mid(before.size()).contains('C'), rig.device.codes().constData());
        QCOMPARE(rig.device.receiptNumber, 70);
        Object::objectMap.remove(QStringLiteral("/fp-port"));
    }

    // The printer goes silent on a receipt: after its first unanswered command a bar names the
    // port, and "Prekini čekanje" ends the wait at once; never answered, the receipt fails
    // as unprinted.
    void waitOnASilentPrinterIsEndedByTheCashier()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QVERIFY(rig.waitUntilIdle());
        Document document;
        const QByteArray before = silentSaleSetup(rig, document);
        QVERIFY(document.id() > 0);
        bool late = false;
        QString shown;
        QTimer script;
        connect(&script, &QTimer::timeout, this, [&] {
            // The receipt's first command goes unanswered past its time.
            if (!late && rig.device.codes().mid(before.size()).contains('O')) {
                late = true;
                SystemClock::advance(1100);
            }
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("fiscalWaitBar") || !w->isVisible() || !shown.isEmpty())
                    continue;
                shown = w->findChild<QLabel *>(QStringLiteral("fiscalWaitText"))->text();
                w->findChild<QPushButton *>(QStringLiteral("stopWaiting"))->click();
            }
        });
        script.start(5);
        QElapsedTimer waited;
        waited.start();
        rig.printer->fiscalize(&document);
        script.stop();
        QVERIFY2(waited.elapsed() < 20000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(shown, QString::fromUtf8("Fiskalni štampač na %1 ne odgovara").arg(rig.port->address()));
        QCOMPARE(document.fiscalId(), 0);
        QCOMPARE(rig.printer->lastError(),
                 QString::fromUtf8("Račun nije odštampan: štampač ne odgovara (port %1)").arg(rig.port->address()));
        Object::objectMap.remove(QStringLiteral("/fp-port"));
    }

    // The cashier reads the port as the shop configured it: a "COM" name stands for a new
    // pseudo terminal whose device is the multiplexer, which names no line of the shop's.
    void theSilentLineIsNamedAsConfigured_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("named");
        QTest::newRow("device") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("COM name") << "COM7" << "COM7";
        QTest::newRow("Windows device path") << "//./COM17" << "COM17";
    }
    void theSilentLineIsNamedAsConfigured()
    {
        QFETCH(QString, address);
        QFETCH(QString, named);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        SerialPort configured;
        configured.setAddress(address);
        Object::registerObject(QStringLiteral("/fp-port"), &configured);
        Wiring::record(rig.printer, QStringLiteral("2sent(QByteArray)"), &configured, QStringLiteral("/fp-port"));
        const auto forget = qScopeGuard([] { Object::objectMap.remove(QStringLiteral("/fp-port")); });
        QCOMPARE(rig.printer->lineName(), named);
    }

    // A shop with two printers names each one's own line: the one its bytes were wired to,
    // not the first port some row of the wiring sends a "sent" to.
    void theSilentLineIsTheOneThePrinterIsWiredTo()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QCOMPARE(rig.printer->lineName(), QString());
        SerialPort shipped, wired;
        shipped.setAddress(QStringLiteral("/dev/ttyS0"));
        wired.setAddress(QStringLiteral("/dev/ttyUSB3"));
        Object::registerObject(QStringLiteral("/fp-port"), &shipped);
        Object::registerObject(QStringLiteral("/fp2-port"), &wired);
        const auto forget = qScopeGuard([] {
            Object::objectMap.remove(QStringLiteral("/fp-port"));
            Object::objectMap.remove(QStringLiteral("/fp2-port"));
        });
        Wiring::record(rig.printer, QStringLiteral("2received(QByteArray)"), &shipped, QStringLiteral("/fp-port"));
        Wiring::record(rig.printer, QStringLiteral("2sent(QByteArray)"), &wired, QStringLiteral("/fp2-port"));
        QCOMPARE(rig.printer->lineName(), QStringLiteral("/dev/ttyUSB3"));
    }

    // A document's lines and payments become the receipt's sales and payments; a return
    // names the receipt it returns, and a return of an unprinted one carries no lines.
    void documentToReceipt_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("returnedFiscalId");
        QTest::addColumn<int>("returnId");
        QTest::addColumn<int>("sales");
        QTest::newRow("sale") << kSale << -1 << 0 << 2;
        QTest::newRow("return of a printed receipt") << kReturn << 55 << 55 << 2;
        QTest::newRow("return of an unprinted receipt") << kReturn << 0 << 0 << 0;
    }
    void documentToReceipt()
    {
        QFETCH(int, type);
        QFETCH(int, returnedFiscalId);
        QFETCH(int, returnId);
        QFETCH(int, sales);
        if (!ItemModel::instance()->map.contains(1017)) {
            auto coffee = catalogueItem(17, QStringLiteral("Kafa"), 3.5);
            coffee->setId(1017);
            ItemModel::instance()->add(coffee.release());
            auto *user = new User;
            user->setId(905);
            user->setUsername(QStringLiteral("ana"));
            user->setName(QString::fromUtf8("Ana Anić"));
            UserModel::instance()->add(user);
        }
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        rig.printer->setVerifyItems(false);

        Document document;
        document.setTypeId(type);
        document.setUserId(905);
        if (returnedFiscalId >= 0) {
            Document returned;
            returned.setTypeId(kSale);
            returned.setFiscalId(returnedFiscalId);
            QVERIFY(returned.dbSave());
            document.setDocumentId(returned.id());
        }
        auto *coffee = new DocumentItem;
        coffee->setItemId(1017);
        coffee->setQuantity(2);
        coffee->setDiscount(0.7);
        auto *service = new DocumentItem;
        service->setDescription(QStringLiteral("Usluga"));
        service->setPrice(5);
        service->setQuantity(1.5);
        document.documentItemModel->add(coffee);
        document.documentItemModel->add(service);
        for (const auto &paid : { qMakePair(kCash, 20.0), qMakePair(kCard, 5.0) }) {
            auto *payment = new DocumentPayment;
            auto *type = static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(paid.first));
            QVERIFY(type);
            payment->setPaymentType(type);
            payment->setPrice(paid.first == kCash ? 8.5 : 5.0);
            payment->setReceived(paid.second);
            document.documentPaymentModel->add(payment);
        }
        QVERIFY(document.dbSave());
        QCOMPARE(document.typeId(), type);

        FPReceipt r(nullptr);
        r.returnId = 99;
        rig.printer->documentToReceipt(&document, &r, true);
        QCOMPARE(r.id, document.id());
        QCOMPARE(r.returnId, returnId);
        QCOMPARE(r.sales.size(), sales);
        if (sales == 0) {
            QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("Ručno povrat nije ispravljen")));
            QVERIFY(r.payments.isEmpty());
            return;
        }
        QVERIFY(r.fiscal);
        // The printers print and program the full name; the login is only the login.
        QCOMPARE(r.user.id, 905);
        QCOMPARE(r.user.username, QStringLiteral("ana"));
        QCOMPARE(r.user.name, QString::fromUtf8("Ana Anić"));
        QCOMPARE(r.sales[0].item, 17);
        QCOMPARE(r.sales[0].text, QStringLiteral("Kafa"));
        QCOMPARE(r.sales[0].quantity, 2.0);
        QCOMPARE(r.sales[0].price, 3.5);
        QCOMPARE(r.sales[0].discountPrice, 0.7);
        QCOMPARE(r.sales[0].id, document.documentItemModel->at(0)->id());
        QVERIFY(r.items.contains(17));
        QCOMPARE(r.sales[1].item, 0);
        QCOMPARE(r.sales[1].text, QStringLiteral("Usluga"));
        QCOMPARE(r.sales[1].quantity, 1.5);
        QCOMPARE(r.sales[1].price, 5.0);
        QCOMPARE(r.sales[1].discountPrice, 0.0);
        QCOMPARE(r.payments.size(), 2);
        QCOMPARE(r.payments[0].type, 0);
        QCOMPARE(r.payments[0].name, QStringLiteral("Gotovina"));
        QCOMPARE(r.payments[0].received, 20.0);
        QCOMPARE(r.payments[0].change, 11.5);
        QCOMPARE(r.payments[1].type, 3);
        QCOMPARE(r.payments[1].name, QStringLiteral("Kartica"));
        QCOMPARE(r.payments[1].change, 0.0);
    }

    // X and Z reports reach the fiscal days through start()'s connections, in the GUI
    // thread; after the Z report the day is closed in the database and the next one is open.
    void reportsReachTheFiscalDays_data() { TestDatabase::addDriverRows(); }
    void reportsReachTheFiscalDays()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("fiscal_closure") }));
        const QDateTime morning(QDate(2026, 12, 17), QTime(8, 0));
        SystemClock::setFixed(morning);
        FiscalClosureModel *days = FiscalClosureModel::instance();
        days->load();
        days->startPeriod(100, morning);
        QThread *reportedIn = nullptr;
        connect(days, &QAbstractItemModel::dataChanged, this, [&reportedIn] { reportedIn = QThread::currentThread(); });

        FakeFiscalPrinterRig rig;
        rig.device.dayTotal = 250;
        // As the scenarios wire it: a Z report empties the printer's item memory.
        connect(rig.printer, &FiscalPrinter::zReportCompleted, rig.printer, &FiscalPrinter::deleteAllItems);
        QVERIFY(rig.waitUntilInitialised());
        rig.inPrinterThread([&rig] { rig.printer->verifiedItems.insert(17, FPItem()); });
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });

        // A report's total is kept as its printer's; the period's total is its sales'.
        rig.printer->xReport();
        QTRY_COMPARE(reportedIn, QThread::currentThread());
        QCOMPARE(days->printerTotal(rig.printer->objectName()), 250.0);
        QCOMPARE(days->at(0)->total(), 0.0);

        const QDateTime evening = morning.addSecs(12 * 3600);
        SystemClock::setFixed(evening);
        rig.printer->zReport();
        QTRY_COMPARE(days->rowCount(), 2);
        const QList<QVariantList> rows = BazaTestDatabase::rows(
            QStringLiteral("SELECT closure, total, deposit FROM fiscal_closure ORDER BY id"));
        QCOMPARE(rows.value(0), (QVariantList { "1", 0, 100 }));
        QCOMPARE(days->at(1)->closedAt(), evening);
        QCOMPARE(days->at(0)->startedAt(), evening);
        QVERIFY(!days->at(0)->closedAt().isValid());
        QVERIFY(m_log->contains(QtInfoMsg, QStringLiteral("Z izvjestaj 1 ukupno 250")));
        QTRY_VERIFY(rig.device.items.isEmpty());
        QMutexLocker lock(&rig.printer->mutex);
        QVERIFY(rig.printer->verifiedItems.isEmpty());
    }

private:
    QScopedPointer<LogCapture> m_log;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
};

QTEST_MAIN(TestFiscalPrinterLine)
#include "tst_fiscalprinterline.moc"

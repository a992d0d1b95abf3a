// The HCP driver behind a real serial port against its simulator: receipts, faults on the
// line, items, tax rates, reports and text.
#include "hcprig.h"
#include "receiptoutcome.h"

#include "core/systemclock.h"

namespace {
// Only name and cents are set; every other field of the item keeps its default.
HcpRegisterDevice::Item item(const char *name, qint64 cents)
{
    HcpRegisterDevice::Item made;
    made.name = name;
    made.cents = cents;
    return made;
}

// The amounts have to balance: coffee is 2 x 10 less a discount of 2 on the whole line, so 18.00,
// and juice adds 5.50. The payments 5 + 18.50 match that 23.50, which the day total is later
// checked against. A changed price needs a changed payment.
FPReceipt *makeReceiptInHcpreceipt(QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    FPSale coffee;
    coffee.item = 7;
    coffee.quantity = 2;
    coffee.price = 10;
    coffee.discountPrice = 2;
    coffee.text = "Kafa";
    // A sale without an item is a plain text line. It sits between the two real sales, and the
    // fiscal test expects no command for it, while the non-fiscal one expects it printed.
    FPSale text;
    text.text = "Hvala";
    FPSale juice;
    juice.item = 8;
    juice.quantity = 1;
    juice.price = 5.5;
    // The trailing control character is there to be dropped: the register must end up with the
    // name without it.
    juice.text = QString::fromUtf8("Sok od šljive\x01");
    r->sales = {coffee, text, juice};
    FPPayment card;
    card.type = 3;
    card.received = 5;
    FPPayment cash;
    cash.type = 0;
    cash.received = 18.5;
    r->payments = {card, cash};
    return r;
}
} // namespace

class TestHcpReceipt : public QObject
{
    Q_OBJECT

private slots:
    void receiptPrints();
    void nonFiscalReceiptPrintsAsText();
    void lineFaults_data();
    void lineFaults();
    void itemsAreProgrammedAfterTheCheck();
    void taxRatesReportsAndText();
    void operationsFromAnotherThreadAreQueued();
};

void TestHcpReceipt::receiptPrints()
{
    HcpRig rig;
    QVERIFY(rig.ready());
    rig.reg.setItem(7, item("Kafa", 900));
    rig.reg.setItem(8, item("Sok", 550));
    // Coffee is held at 9.00, sold at 9.00 net after the discount; the juice price is new to
    // this driver, which programs both before selling.
    FPReceipt *r = makeReceiptInHcpreceipt(rig.fp.get());
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{"completed -2"});
    // Each item is programmed right before its own sale, so 0x0C and 0x30 alternate, and the two
    // payments, 0x33 each, come last.
    QCOMPARE(rig.reg.codes(), (QList<int>{0x0C, 0x30, 0x0C, 0x30, 0x33, 0x33}));
    QCOMPARE(rig.reg.dayCents(), 2350);
    QCOMPARE(rig.reg.receipts(), 1);
    QCOMPARE(rig.reg.items().value(8).name, QString::fromUtf8("Sok od šljive").toUtf8());
    // The first two printed lines belong to the sales. Payments keep the receipt's order and go
    // out in cents: type 3 becomes 2 with 500, type 0 becomes 1 with 1850.
    QCOMPARE(rig.reg.printed().mid(2), (QList<QByteArray>{"payment 2 500", "payment 1 1850"}));

    // The prices are known now: the next receipt sells at once.
    FPReceipt *again = makeReceiptInHcpreceipt(rig.fp.get());
    again->id = 78;
    ReceiptOutcome second(again);
    rig.fp->printReceipt(again);
    QVERIFY(second.wait());
    QCOMPARE(second.events, QStringList{"completed -2"});
    // Skips the six codes of the first receipt. No 0x0C may appear among the rest.
    QCOMPARE(rig.reg.codes().mid(6), (QList<int>{0x30, 0x30, 0x33, 0x33}));
}

void TestHcpReceipt::nonFiscalReceiptPrintsAsText()
{
    HcpRig rig;
    QVERIFY(rig.ready());
    FPReceipt *r = makeReceiptInHcpreceipt(rig.fp.get());
    r->fiscal = false;
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events.value(0).left(9), QString("completed"));
    QVERIFY(rig.idle());
    const QList<QByteArray> printed = rig.reg.printed();
    QCOMPARE(printed.first(), QByteArray("text Dokument: 77"));
    QVERIFY(printed.contains("text Hvala"));
    QCOMPARE(rig.reg.codes().first(), 0x38);
    // As many 0x1A commands as printed lines, so no line came from a sale or payment command.
    QCOMPARE(rig.reg.codes().count(0x1A), printed.size());
}

void TestHcpReceipt::lineFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    // Whether the register answered the receipt at all: an acknowledgement or an answer frame,
    // a refusal too; its "wait" bytes alone would not be.
    QTest::addColumn<bool>("answered");
    QTest::newRow("WAIT while busy") << "wait" << "completed -2" << true;
    QTest::newRow("late answer") << "delay" << "completed -2" << true;
    QTest::newRow("bad sum, repeat") << "sum" << "completed -2" << true;
    QTest::newRow("bad sum, repeat in the other form") << "other" << "completed -2" << true;
    QTest::newRow("stray bytes") << "stray"
                                 << "completed -2" << true;
    QTest::newRow("unknown item") << "unknown" << QString::fromUtf8("failed HCP greska 18 Nepostojeći artikal.")
                                  << true;
    QTest::newRow("register gone") << "gone" << "failed Prekidam stampu jer nema odgovora na komandu" << false;
}

void TestHcpReceipt::lineFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QFETCH(bool, answered);
    HcpRig rig;
    QVERIFY(rig.ready());
    FPReceipt *r = makeReceiptInHcpreceipt(rig.fp.get());
    // Leaves the text line and one juice at 5.50, paid in cash with the same amount. The rig was
    // given no items here, so the juice has to be programmed first, and that 0x0C is the command
    // the "unknown" row makes fail.
    r->sales.removeFirst();
    r->payments.removeFirst();
    r->payments.first().received = 5.5;
    if (fault == "wait")
        rig.reg.waitBeforeAnswer(5);
    else if (fault == "delay")
        rig.reg.setDelay(400);
    else if (fault == "sum")
        rig.reg.spoilNextSum();
    else if (fault == "other") {
        rig.reg.spoilNextSum();
        rig.reg.repeatInOtherForm();
    } else if (fault == "stray")
        rig.reg.strayBeforeNext("\x33\x44\x55");
    else if (fault == "unknown")
        rig.reg.failNext(0x0C, 0);
    else if (fault == "gone")
        rig.reg.disappear();
    ReceiptOutcome result(r);
    rig.fp->printReceipt(r);
    QVERIFY(result.wait());
    // Compared as a prefix, so a row may give just the start of a longer message.
    QCOMPARE(result.events.value(0).left(outcome.size()), outcome);
    QCOMPARE(r->isAnswered(), answered);
    QVERIFY(rig.idle());
    // The total also shows that a repeated exchange did not sell twice, which would give 1100.
    if (outcome.startsWith("completed"))
        QCOMPARE(rig.reg.dayCents(), 550);
}

void TestHcpReceipt::itemsAreProgrammedAfterTheCheck()
{
    HcpRig rig;
    QVERIFY(rig.ready());
    FPItem bread;
    bread.id = 15;
    // The quotes must reach the register as they are, while the line end must be cut off.
    bread.name = QString::fromUtf8("Hljeb \"bijeli\"\r\n");
    bread.tax = 1;
    bread.price = 0.85;
    {
        // Both entries go in under one lock, so code holding the same mutex can't see the id
        // without its item. The block ends the lock before the wait below, whose condition takes
        // this mutex itself.
        QMutexLocker lock(&rig.fp->mutex);
        rig.fp->itemsToVerify.insert(15, nullptr);
        rig.fp->requestedItems.insert(15, bread);
    }
    // Empty lists alone would not be enough: the last command may still be waiting for its answer,
    // hence the check of currentCommand too.
    QVERIFY(QTest::qWaitFor([&] {
        QMutexLocker lock(&rig.fp->mutex);
        return rig.fp->itemsToVerify.isEmpty() && rig.fp->itemsToProgram.isEmpty() && !rig.fp->currentCommand;
    }, 15000));
    QVERIFY(rig.fp->verifiedItems.contains(15));
    QCOMPARE(rig.reg.items().value(15).name, QByteArray("Hljeb \"bijeli\""));
    QCOMPARE(rig.reg.items().value(15).cents, qint64(85));
    QCOMPARE(rig.reg.items().value(15).tax, 1);
    QCOMPARE(rig.fp->programmedPrices().value(15), qint64(85));
}

void TestHcpReceipt::taxRatesReportsAndText()
{
    HcpRig rig;
    QVERIFY(rig.ready());
    rig.reg.setTaxRates({2100, 1000, 500, 0, 0});
    // The Z report is asked for last, so its signal tells that the operations before it have had
    // their turn.
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    rig.fp->getTaxRates();
    rig.fp->xReportInfo();
    rig.fp->sumReport(SystemClock::now().addDays(-7), SystemClock::now());
    rig.fp->printText(QString::fromUtf8("Hvala na posjeti, čuvajte račun"));
    rig.fp->setDateTime();
    rig.fp->zReport();
    QVERIFY(QTest::qWaitFor([&] { return z.size() == 1; }, 15000));
    QVERIFY(rig.idle());
    QCOMPARE(rig.reg.codes(), (QList<int>{0x20, 0x59, 0x5A, 0x1A, 0x01, 0x58}));
    QCOMPARE(rig.fp->taxModel.rowCount(), 5);
    // Rates are held in hundredths of a percent on the register: 500 comes back as 5.0.
    QCOMPARE(rig.fp->taxModel.value(2), 5.0);
    QCOMPARE(rig.reg.printed(), QList<QByteArray>{QString::fromUtf8("text Hvala na posjeti, čuvajte račun").toUtf8()});
    QCOMPARE(rig.reg.zCounter(), 1);
    // The day travels as one number, year first: 5 March 2024 would be 20240305.
    QCOMPARE(z.first().value(1).toInt(), SystemClock::now().toString("yyyyMMdd").toInt());
    // The register counts local time in milliseconds from the start of 2000. A minute of slack
    // covers the time the test itself takes.
    QVERIFY(qAbs(rig.reg.clockMs()
                 - QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime).msecsTo(SystemClock::now()))
            < 60000);
}

void TestHcpReceipt::operationsFromAnotherThreadAreQueued()
{
    HcpRig rig;
    QVERIFY(rig.ready());
    QThread other;
    QObject worker;
    worker.moveToThread(&other);
    other.start();
    // The worker lives in the other thread, so the lambda runs there, and the blocking call
    // returns once all ten reports have been asked for. The thread can then be stopped before
    // anything is checked.
    QMetaObject::invokeMethod(&worker, [&rig] {
        for (int i = 0; i < 10; ++i)
            rig.fp->xReport();
    }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
    QVERIFY(rig.reg.waitForCommands(10));
    QVERIFY(rig.idle());
    QCOMPARE(rig.reg.codes(), QList<int>(QVector<int>(10, 0x59).toList()));
}

QTEST_MAIN(TestHcpReceipt)
#include "tst_hcpreceipt.moc"

// The QUORION driver behind a real serial port against its simulator: start-up, receipts,
// faults on the line, items, reports, the journal and the cash keys.
#include "quorionrig.h"
#include "receiptoutcome.h"

#include "core/systemclock.h"

namespace {
FPReceipt *makeReceipt(QObject *parent, int id = 77)
{
    auto *r = new FPReceipt(parent);
    r->id = id;
    r->user.id = 9;
    r->user.name = "Ana; \"A\"";
    FPSale first;
    first.item = 7;
    first.quantity = 2;
    first.price = 10;
    first.discountPrice = 2;
    first.text = "Kafa";
    FPSale text;
    text.text = "Hvala";
    FPSale second;
    second.item = 8;
    second.quantity = 1;
    second.price = 5.5;
    second.text = "Sok";
    r->sales = {first, text, second};
    FPPayment cash;
    cash.type = 0;
    cash.received = 18.5;
    FPPayment card;
    card.type = 1;
    card.received = 5;
    r->payments = {cash, card};
    return r;
}

} // namespace

class TestQuorionReceipt : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void receiptPrintsInOrder_data();
    void receiptPrintsInOrder();
    void receiptWithoutPaymentsCompletes();
    void nonFiscalReceiptCompletesOnItsTicket();
    void refusalFailsTheReceiptAndTheNextClearsIt();
    void lineFaults_data();
    void lineFaults();
    void itemReadAndProgramming();
    void reportsAndJournal();
    void cashKeysClockAndDisplay();
    void operationsFromAnotherThreadAreQueued();
};

void TestQuorionReceipt::startUp_data()
{
    QTest::addColumn<qint64>("clockOffset");
    QTest::addColumn<bool>("clockSet");
    QTest::newRow("clock right") << qint64(0) << false;
    QTest::newRow("clock off") << qint64(-3600) << true;
}

void TestQuorionReceipt::startUp()
{
    QFETCH(qint64, clockOffset);
    QFETCH(bool, clockSet);
    QuorionRig rig;
    rig.reg.setClockOffset(clockOffset);
    rig.reg.setTaxRate(2, 500);
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    const QList<QByteArray> done = rig.reg.executed();
    QCOMPARE(done.first(), QByteArray("F0;3"));
    // The clock, when it is set, goes first: the rates are asked only when nothing waits.
    const int rates = clockSet ? 2 : 1;
    QCOMPARE(done.size(), rates + 8);
    QCOMPARE(done.value(1).startsWith("U5;1;9;"), clockSet);
    QVERIFY(done.last().startsWith(QByteArray("PR\x01\x04\x01\x08", 6)));
    QVERIFY(qAbs(rig.reg.clockOffset()) <= 120);
    QCOMPARE(rig.fp->taxModel.value(0), 21.0);
    QCOMPARE(rig.fp->taxModel.value(2), 5.0);
    QCOMPARE(rig.fp->serialNumber(), QString("QF12345678"));
}

void TestQuorionReceipt::receiptPrintsInOrder_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<QByteArray>("clearing");
    QTest::newRow("register ready") << "" << QByteArray();
    QTest::newRow("receipt left open") << "O" << QByteArray("F2;5;4");
    QTest::newRow("block left open") << "N" << QByteArray("F1;2");
}

void TestQuorionReceipt::receiptPrintsInOrder()
{
    QFETCH(QString, leftover);
    QFETCH(QByteArray, clearing);
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    if (leftover == "O")
        rig.reg.leaveReceiptOpen();
    else if (leftover == "N")
        rig.reg.leaveBlockOpen();
    rig.reg.setReceiptNumber(41);
    const int before = rig.reg.executed().size();
    FPReceipt *r = makeReceipt(rig.fp.get());
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{QString("completed %1").arg(leftover == "N" ? 43 : 42)});
    QList<QByteArray> expected{"F0",
                               "F2;8;2;;\"Ana, 'A'\"",
                               "F1;7;0000000000077;3456",
                               "F2;1;0",
                               "U5;1;50;2;49;48;48;48;25;55;10000",
                               "F2;6;;1;\"Popust\";1000;;46",
                               "U5;1;49;2;53;53;48;25;56;10000",
                               "F2;2;5,00;5",
                               "F2;2;;1"};
    if (!clearing.isEmpty())
        expected.insert(1, clearing);
    QCOMPARE(rig.reg.executed().mid(before), expected);
    QCOMPARE(rig.reg.dayCents(), 2350);
    QCOMPARE(rig.reg.state(), 'R');
    QCOMPARE(rig.reg.operatorName(), QByteArray("Ana, 'A'"));
}

void TestQuorionReceipt::receiptWithoutPaymentsCompletes()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    // Nothing to pay (the only sale is free): the register still closes it with a payment.
    FPReceipt *r = makeReceipt(rig.fp.get());
    r->sales.first().price = 0;
    r->sales.removeLast();
    r->payments.clear();
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{"completed 101"});
    QCOMPARE(rig.reg.executed().last(), QByteArray("F2;2;"));
    QCOMPARE(rig.reg.state(), 'R');
}

void TestQuorionReceipt::nonFiscalReceiptCompletesOnItsTicket()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.reg.leaveBlockOpen();
    FPReceipt *r = makeReceipt(rig.fp.get());
    r->fiscal = false;
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events.value(0).left(9), QString("completed"));
    // The leftover block was closed first; the ticket's own closing completed the receipt.
    const QList<QByteArray> done = rig.reg.executed();
    QCOMPARE(done.count("F1;2"), 2);
    QCOMPARE(done.mid(done.indexOf("F0")).mid(0, 3), (QList<QByteArray>{"F0", "F1;2", "F1;1"}));
    QVERIFY(rig.idle());
}

void TestQuorionReceipt::refusalFailsTheReceiptAndTheNextClearsIt()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.reg.failNext("U5;1;49;2;53;53;48", 31);
    FPReceipt *r = makeReceipt(rig.fp.get());
    ReceiptOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{"failed FP Greska: Receipt Paper End"});
    QCOMPARE(r->fiscalId(), 0);
    QCOMPARE(rig.reg.state(), 'O');

    FPReceipt *next = makeReceipt(rig.fp.get(), 78);
    ReceiptOutcome second(next);
    rig.fp->printReceipt(next);
    QVERIFY(second.wait());
    QCOMPARE(second.events.value(0).left(9), QString("completed"));
    QVERIFY(rig.reg.printed().contains("cancelled"));
}

void TestQuorionReceipt::lineFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("SYN while busy") << "syn" << "completed";
    QTest::newRow("late answer") << "delay" << "completed";
    QTest::newRow("bad CRC, the F0 is asked again") << "crc" << "completed";
    QTest::newRow("DLE NAK, the F0 is sent again") << "dlenak" << "completed";
    QTest::newRow("NAK payload") << "nak"
                                 << "failed  <- [NAK] - fiskalni nije primio ispravan paket:";
    QTest::newRow("register gone") << "gone" << "failed Fiskalni stampac ne odgovara na komande";
}

void TestQuorionReceipt::lineFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    if (fault == "syn")
        rig.reg.synBeforeAnswer(3);
    else if (fault == "delay")
        rig.reg.setDelay(300);
    else if (fault == "crc")
        rig.reg.spoilNextCrc();
    else if (fault == "dlenak")
        rig.reg.dleNakNext();
    else if (fault == "nak")
        rig.reg.nakNext(1);
    else if (fault == "gone")
        rig.reg.disappear();
    FPReceipt *r = makeReceipt(rig.fp.get());
    ReceiptOutcome result(r);
    rig.fp->printReceipt(r);
    QVERIFY(result.wait());
    QCOMPARE(result.events.value(0).left(outcome.size()), outcome);
    QVERIFY(rig.fp->commands.isEmpty());
}

void TestQuorionReceipt::itemReadAndProgramming()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    QuorionRegisterDevice::Item bread;
    bread.name = "Hljeb";
    bread.tax = 1;
    bread.price = "0,85";
    rig.reg.setItem(15, bread);
    FPItem mine;
    mine.id = 15;
    mine.name = "Hljeb";
    mine.tax = 1;
    mine.price = 0.85;
    FPItem other;
    other.id = 16;
    other.name = QString::fromUtf8("Mlijeko \"Č\"");
    other.price = 1.2;
    {
        QMutexLocker lock(&rig.fp->mutex);
        rig.fp->itemsToVerify.insert(15, nullptr);
        rig.fp->requestedItems.insert(15, mine);
        rig.fp->itemsToVerify.insert(16, nullptr);
        rig.fp->requestedItems.insert(16, other);
    }
    QVERIFY(QTest::qWaitFor([&] {
        QMutexLocker lock(&rig.fp->mutex);
        return rig.fp->itemsToVerify.isEmpty() && rig.fp->itemsToProgram.isEmpty() && rig.fp->commands.isEmpty() && !rig.fp->waitingResponse();
    }, 15000));
    QVERIFY(rig.fp->verifiedItems.contains(15));
    QVERIFY(rig.fp->verifiedItems.contains(16));
    QCOMPARE(rig.reg.items().value(16).name, QByteArray("Mlijeko 'Č'"));
    QCOMPARE(rig.reg.items().value(16).price, QByteArray("1,20"));
    // Merged once before the reads and once after the programming.
    const QList<QByteArray> done = rig.reg.executed();
    QCOMPARE(done.count("CPM"), 2);
    QCOMPARE(done.last(), QByteArray("CPM"));
}

void TestQuorionReceipt::reportsAndJournal()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.reg.setDayCents(12345);
    rig.reg.setZCounter(6);
    rig.reg.setJournal({"Racun 1", "Racun 2"});
    QSignalSpy x(rig.fp.get(), &FiscalPrinter::xReportCompleted);
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    QSignalSpy journal(rig.fp.get(), &FiscalPrinter::receivedKlen);
    rig.fp->xReport();
    rig.fp->zReport();
    rig.fp->readKlen(SystemClock::now().addDays(-1), SystemClock::now());
    QVERIFY(QTest::qWaitFor([&] { return journal.size() == 1; }, 15000));
    QCOMPARE(x.size(), 2);
    QCOMPARE(x.first().first().toDouble(), 123.45);
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.first().value(0).toDouble(), 123.45);
    QCOMPARE(z.first().value(1).toInt(), 7);
    QCOMPARE(rig.reg.zCounter(), 7);
    QCOMPARE(journal.first().first().toString(), QString("Racun 1\nRacun 2\n"));
}

void TestQuorionReceipt::cashKeysClockAndDisplay()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.fp->deposit(100);
    rig.fp->withdraw(12.5);
    rig.fp->setDateTime();
    FPSale sale;
    sale.item = 1;
    sale.quantity = 1;
    sale.price = 3.5;
    sale.text = QString::fromUtf8("Čokolada \"mala\"");
    rig.fp->displayFPSale(sale);
    QVERIFY(QTest::qWaitFor([&] { return !rig.reg.displayLine(1).isEmpty(); }, 15000));
    QVERIFY(rig.idle());
    QCOMPARE(rig.reg.drawerCents(), 8750);
    QCOMPARE(rig.reg.displayLine(0), QByteArray("            3.50"));
    QCOMPARE(rig.reg.displayLine(1), QString::fromUtf8("Čokolada 'mala'").toUtf8());
}

void TestQuorionReceipt::operationsFromAnotherThreadAreQueued()
{
    QuorionRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    QThread other;
    QObject worker;
    worker.moveToThread(&other);
    other.start();
    QMetaObject::invokeMethod(&worker, [&rig] {
        for (int i = 0; i < 20; ++i)
            rig.fp->paperFeed();
    }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
    QVERIFY(QTest::qWaitFor([&] { return rig.reg.executed().count("F1;4") == 20; }, 15000));
}

QTEST_MAIN(TestQuorionReceipt)
#include "tst_quorionreceipt.moc"

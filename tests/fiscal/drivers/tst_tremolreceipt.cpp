// The Tremol driver behind a real serial port against its simulator: start-up and receipts.
#include "tremolrig.h"

#include "fiscal/framework/fpreceipt.h"

namespace {
// Builds a two-line receipt that balances: 2 x 10 - 4 + 5.5 = 21.5, paid with 16.5 of type 0 and 5
// of type 1. Type 0 is listed first on purpose, since the driver is expected to send the higher
// type first. The parent owns the receipt.
FPReceipt *makeReceipt(QObject *parent, int userId, const QString &name)
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    r->user.id = userId;
    r->user.name = name;
    FPSale first;
    first.item = 7;
    first.quantity = 2;
    first.price = 10;
    first.discountPrice = 4;
    first.text = "Kafa";
    FPSale second;
    second.item = 8;
    second.quantity = 1;
    second.price = 5.5;
    second.text = "Sok";
    r->sales = {first, second};
    FPPayment card;
    card.type = 1;
    card.received = 5;
    FPPayment cash;
    cash.type = 0;
    cash.received = 16.5;
    r->payments = {cash, card};
    return r;
}

// Records how a receipt ends, as "completed" with the fiscal number or "failed" with the error.
// The connections capture this, so the object must stay in place while the receipt can still
// signal, and it must be created before printReceipt().
struct TremolOutcome
{
    explicit TremolOutcome(FPReceipt *r)
    {
        QObject::connect(r, &FPReceipt::completed, [this, r] { events << "completed " + QString::number(r->fiscalId()); });
        QObject::connect(r, &FPReceipt::failed, [this, r] { events << "failed " + r->lastError(); });
    }
    bool wait(int timeoutMs = 20000) { return QTest::qWaitFor([this] { return !events.isEmpty(); }, timeoutMs); }
    QStringList events;
};
} // namespace

// Runs the whole driver through a serial port against the simulator and compares the command codes
// it executed. The rig has to be ready and idle first, so that the start-up queries are done
// before a receipt is queued.
class TestTremolReceipt : public QObject
{
    Q_OBJECT

private slots:
    void startupQueries_data();
    void startupQueries();
    void receiptPrintsInOrder_data();
    void receiptPrintsInOrder();
    void receiptErrorEndsIt();
};

void TestTremolReceipt::startupQueries_data()
{
    QTest::addColumn<qint64>("clockOffset");
    QTest::addColumn<QList<int>>("codes");
    // An offset of 30 is accepted as it is. With -600 the clock is set by 0x48 and the status is
    // read again before the other queries go on.
    QTest::newRow("clock right") << qint64(30) << QList<int>{0x20, 0x68, 0x60, 0x61, 0x62, 0x64, 0x21};
    QTest::newRow("clock off") << qint64(-600)
                               << QList<int>{0x20, 0x68, 0x48, 0x20, 0x60, 0x61, 0x62, 0x64, 0x21};
}

void TestTremolReceipt::startupQueries()
{
    QFETCH(qint64, clockOffset);
    QFETCH(QList<int>, codes);
    TremolRig rig;
    rig.printer.setClock(clockOffset);
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executedCodes(), codes);
    QVERIFY(qAbs(rig.printer.clockOffset()) <= 120);
    QCOMPARE(rig.fp->vatNumber(), QString("4400000012345"));
    QCOMPARE(rig.fp->fiscalModuleNumber(), QString("FM12345678"));
    QCOMPARE(rig.fp->taxModel.value(0), 21.0);
}

void TestTremolReceipt::receiptPrintsInOrder_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("leftOpen");
    QTest::addColumn<QList<int>>("codes");
    // Each of the two sales is 0x4B and 0x32, with 0x37 after the discounted one; then come two
    // payments as 0x35. The number is read by 0x71 before 0x38 closes the receipt.
    const QList<int> sales{0x51, 0x30, 0x4B, 0x32, 0x37, 0x4B, 0x32, 0x35, 0x35, 0x71, 0x38};
    QTest::newRow("known operator") << 1 << "Operater 1" << false << (QList<int>{0x20, 0x6A} + sales);
    // An operator the printer does not hold under this name is written by 0x4A after the query
    // 0x6A.
    QTest::newRow("new operator") << 25 << "Ana Anić" << false << (QList<int>{0x20, 0x6A, 0x4A} + sales);
    // The status read shows the open receipt, and 0x39 cancels it before anything else is sent.
    QTest::newRow("receipt left open") << 1 << "Operater 1" << true << (QList<int>{0x20, 0x39, 0x6A} + sales);
}

void TestTremolReceipt::receiptPrintsInOrder()
{
    QFETCH(int, userId);
    QFETCH(QString, name);
    QFETCH(bool, leftOpen);
    QFETCH(QList<int>, codes);
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    // The simulator's list also holds the start-up commands, so the comparisons below start from
    // here.
    const int before = rig.printer.executed().size();
    rig.printer.setReceiptNumber(41);
    if (leftOpen)
        rig.printer.leaveReceiptOpen();
    FPReceipt *r = makeReceipt(rig.fp.get(), userId, name);
    TremolOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{"completed 42"});
    QCOMPARE(rig.printer.executedCodes().mid(before), codes);
    const QList<QByteArray> done = rig.printer.executed().mid(before);
    QVERIFY(done.contains("\x32+00007*2.000:-4.00"));
    // The discount line gives 4 of 20 as a percentage.
    QVERIFY(done.contains("\x37Popust u procentu -20.00%"));
    QVERIFY(done.contains("\x32+00008*1.000:0.00"));
    // Highest type first with its amount, the lowest as the rest of the bill.
    QVERIFY(done.indexOf("\x35" "3;1;0000005.00;1") < done.indexOf("\x35" "0;1;\";1"));
    // The 21.5 of the receipt in cents; the cancelled receipt must add nothing.
    QCOMPARE(rig.printer.dayCents(), 2150);
    QVERIFY(!rig.printer.fiscalOpen());
}

void TestTremolReceipt::receiptErrorEndsIt()
{
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    // The error hits the close, the last command, when sales and payments are already in the
    // printer.
    rig.printer.failNext(0x38, '0', '4');
    FPReceipt *r = makeReceipt(rig.fp.get(), 1, "Operater 1");
    TremolOutcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList{"failed Command Close Receipt (38) received CMD error: Syntax error"});
    QVERIFY(rig.fp->commands.isEmpty());

    // The receipt left open is cancelled in front of the next one, which prints.
    FPReceipt *next = makeReceipt(rig.fp.get(), 1, "Operater 1");
    TremolOutcome second(next);
    rig.fp->printReceipt(next);
    QVERIFY(second.wait());
    // Only the word is compared, since this test sets no receipt number.
    QCOMPARE(second.events.value(0).left(9), QString("completed"));
}

QTEST_MAIN(TestTremolReceipt)
#include "tst_tremolreceipt.moc"

// Fiscal receipts on the Datecs models, handed over through the base's receipt queue and
// printed on the simulator: the commands of each model in order, the receipt number of the
// close answer, recovery of what a previous receipt left in the printer, and the ways a
// receipt fails.
#include "datecsrig.h"

#include "core/systemclock.h"

namespace {
const QByteArray kBuyerAddress = "Bulevar Svetog Petra 12 Podgorica";

FPReceipt *makeReceipt(QObject *parent, const QByteArray &text = "\xC4\x8C" "a\xC5\xA1" "a")
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    r->code = QStringLiteral("12345670");
    r->user.id = 9;
    r->user.name = QStringLiteral("Ana Anić");
    FPSale first;
    first.item = 7;
    first.quantity = 2;
    first.price = 12.5;
    first.discountPercent = 10;
    FPSale line;
    line.text = QString::fromUtf8(text);
    FPSale second;
    second.item = 8;
    second.quantity = 1;
    second.price = 5;
    second.discountPrice = 0.5;
    r->sales << first << line << second;
    FPPayment cash;
    cash.type = 0;
    cash.received = 10;
    FPPayment card;
    card.type = 3;
    card.received = 5;
    FPPayment moreCash;
    moreCash.type = 0;
    moreCash.received = 12;
    r->payments << cash << card << moreCash;
    r->customer.id = 3;
    r->customer.code = QStringLiteral("02345678");
    r->customer.name = QStringLiteral("Kupac, d.o.o.");
    r->customer.address = QString::fromLatin1(kBuyerAddress);
    return r;
}

QByteArray passwordOf(const QString &model)
{
    return model.contains("BiH") ? "471100" : "4711";
}

/// The receipt's outcome as one line: "completed <fiscal id>" or "failed <error>".
struct DatecsOutcome
{
    explicit DatecsOutcome(FPReceipt *r)
    {
        QObject::connect(r, &FPReceipt::completed, [this, r] { events << "completed " + QString::number(r->fiscalId()); });
        QObject::connect(r, &FPReceipt::failed, [this, r] { events << "failed " + r->lastError(); });
    }
    bool wait(int timeoutMs = 10000) { return QTest::qWaitFor([this] { return !events.isEmpty(); }, timeoutMs); }
    QStringList events;
};
} // namespace

class TestDatecsReceipt : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime)); }
    void cleanup() { SystemClock::reset(); }

    void receiptPrintsOnEachModel_data();
    void receiptPrintsOnEachModel();
    void refundOpensWithItsReference();
    void operatorNumberIsOneToEight_data();
    void operatorNumberIsOneToEight();
    void barcodeGoesBehindTheOpenCommand_data();
    void barcodeGoesBehindTheOpenCommand();
    void recoveryAtReceiptStart_data();
    void recoveryAtReceiptStart();
    void menuTestGivesUpOnAReceiptThatStaysOpen();
    void receiptFails_data();
    void receiptFails();
    void closeAnswerWithoutANumber();
    void nonFiscalReceiptPrintsAsATicket();
};

void TestDatecsReceipt::receiptPrintsOnEachModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<QByteArray>>("commands");

    const QList<QByteArray> datecs = {"P", "01,4711,1", "47#12.50*2.000,-10.00", "6\xC8" "a\x9A" "a",
                                      "48#5.00*1.000;-0.50", "5\tD5.00", "5\tP22.00", "8"};
    QTest::newRow("Datecs") << "Datecs" << datecs;
    QTest::newRow("FP550") << "FP550" << datecs;
    QList<QByteArray> fp1000 = datecs;
    fp1000.insert(2, "T1,1234567");
    QTest::newRow("FP1000, EAN-8 behind the open command") << "FP1000" << fp1000;
    QTest::newRow("FP700") << "FP700" << fp1000;
    QTest::newRow("FP600, net prices and Cyrillic letters")
        << "FP600"
        << QList<QByteArray>{"P", "01;4711,1", "4S+7*2.000#11.25", "6\xDD" "a\xFE" "a", "4S+8*1.000#4.50",
                             "5D5.00", "5P22.00", "8"};
    const QList<QByteArray> bih = {"P", "01234567890123456,1,471100,1", "kC7,12.50", "4S7*2.000,-10.00",
                                   "6\xC8" "a\x9A" "a", "kC8,5.00", "4S8*1.000,-10.00", "5D5.00", "5P22.00",
                                   "702345678,Kupac  d.o.o.\t" + kBuyerAddress + "\t ", "8"};
    QTest::newRow("FP700BiH, price change and buyer") << "FP700BiH" << bih;
    QList<QByteArray> dp55 = bih;
    dp55[9] = "702345678,Kupac  d.o.o.\tBulevar Svetog\tPetra 12 Podgorica";
    QTest::newRow("DP55BiH, buyer on narrow lines") << "DP55BiH" << dp55;
}

void TestDatecsReceipt::receiptPrintsOnEachModel()
{
    QFETCH(QString, model);
    QFETCH(QList<QByteArray>, commands);
    DatecsRig rig(model);
    QVERIFY(rig.ready());
    rig.fp->setPassword(QString::fromLatin1(passwordOf(model)));
    rig.printer.setPassword(passwordOf(model));
    rig.printer.setCounters(100, 41);
    FPReceipt *r = makeReceipt(rig.fp.get());
    DatecsOutcome outcome(r);

    rig.print(r);
    QVERIFY(outcome.wait());

    QCOMPARE(outcome.events, QStringList{"completed 42"});
    QCOMPARE(rig.printer.executed(), commands);
    QCOMPARE(rig.printer.receiptCounter(), 42);
    QVERIFY(!rig.printer.fiscalOpen());
    QVERIFY(rig.log.contains(QtWarningMsg, "ID kosisnika  9  preveden u FPID:  1"));
    QVERIFY(rig.log.contains(QtInfoMsg, "Odstampan racun  77 Fiskalni ID 42"));
    QVERIFY(rig.log.contains(QtDebugMsg, "Iznos potpuno placen"));
    for (const LogCapture::Entry &e : rig.log.entries())
        QVERIFY2(!e.text.contains(passwordOf(model)), qPrintable(e.text));
}

// The BiH models print refunds: the refunded receipt's reference goes with the open command,
// and the payments carry no amounts.
void TestDatecsReceipt::refundOpensWithItsReference()
{
    DatecsRig rig("FP700BiH");
    QVERIFY(rig.ready());
    rig.fp->setPassword(QString::fromLatin1(passwordOf("FP700BiH")));
    FPReceipt *r = makeReceipt(rig.fp.get());
    r->returnId = 17;
    DatecsOutcome result(r);

    rig.print(r);
    QVERIFY(result.wait());

    QCOMPARE(result.events, QStringList { "completed 1" });
    const QList<QByteArray> done = rig.printer.executed();
    QCOMPARE(done.at(1), QByteArray("01234567890123456,1,471100,1,17"));
    QVERIFY(done.contains("5D") && done.contains("5P"));
    QVERIFY(done.indexOf("5D") < done.indexOf("5P"));
}

void TestDatecsReceipt::operatorNumberIsOneToEight_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("number");
    QTest::newRow("5 stays") << 5 << 5;
    QTest::newRow("0 is 8") << 0 << 8;
    QTest::newRow("9 is 1") << 9 << 1;
    QTest::newRow("16 is 8") << 16 << 8;
    QTest::newRow("17 is 1") << 17 << 1;
}

void TestDatecsReceipt::operatorNumberIsOneToEight()
{
    QFETCH(int, id);
    QFETCH(int, number);
    DatecsBench b;
    FPReceipt *r = makeReceipt(b.fp.get());
    r->user.id = id;
    b.fp->loadReceipt(r);
    QCOMPARE(b.fp->operatorNumber(), number);
    QCOMPARE(b.queued().value(1), QByteArray::number(number).prepend('0') + ",,1");
    QCOMPARE(b.log.contains(QtWarningMsg, "preveden u FPID"), id != number);
}

void TestDatecsReceipt::barcodeGoesBehindTheOpenCommand_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("barcode");
    QTest::addColumn<QString>("warning");

    QTest::newRow("EAN-13") << 2 << 77 << "1234567890123" << QByteArray("T2,123456789012") << "";
    QTest::newRow("12 digits for EAN-13") << 2 << 77 << "123456789012" << QByteArray()
                                          << "Stampanje ean barkoda ukljuceno ali nije ean";
    QTest::newRow("EAN-8") << 1 << 77 << "12345670" << QByteArray("T1,1234567") << "";
    QTest::newRow("Code 39 of the id") << 3 << 7 << "" << QByteArray("T3,007") << "";
    QTest::newRow("Code 39 without an id") << 3 << 0 << "" << QByteArray()
                                           << "Stampanje code39 barkoda ukljuceno ali nepoznat id ";
    QTest::newRow("none") << 0 << 77 << "1234567890123" << QByteArray() << "";
}

void TestDatecsReceipt::barcodeGoesBehindTheOpenCommand()
{
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(QByteArray, barcode);
    QFETCH(QString, warning);
    DatecsBench b;
    b.fp->setPrintBarCode(kind);
    FPReceipt *r = makeReceipt(b.fp.get());
    r->id = id;
    r->code = code;
    b.fp->loadReceipt(r);
    const QList<QByteArray> queued = b.queued();
    QCOMPARE(queued.at(1).left(1), QByteArray("0"));
    QCOMPARE(queued.value(2) == barcode, !barcode.isEmpty());
    QCOMPARE(queued.size(), barcode.isEmpty() ? 8 : 9);
    if (!warning.isEmpty())
        QVERIFY(b.log.contains(QtWarningMsg, warning));
}

void TestDatecsReceipt::recoveryAtReceiptStart_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("voidable receipt") << "receipt" << QList<QByteArray>{"P", "g", "9", "g", "P", "01,4711,1"}
                                      << "completed 1";
    QTest::newRow("receipt that cannot be voided")
        << "stuck receipt" << QList<QByteArray>{"P", "g"}
        << "failed NE MOZE SE PONISTITI IZNOS 1.00, OBRATITE SE SERVISERU";
    QTest::newRow("ticket, whose close completes nothing")
        << "ticket" << QList<QByteArray>{"P", "'", "P", "01,4711,1"} << "completed 1";
    QTest::newRow("clock") << "clock" << QList<QByteArray>{"P", "=17-12-26 10:00:00", "P", "01,4711,1"}
                           << "completed 1";
    QTest::newRow("receipt reported open after every correction")
        << "phantom receipt" << QList<QByteArray>{"P", "g", "P", "g", "P", "g", "P"}
        << "failed Stampac i nakon 3 pokusaja prijavljuje otvoren fiskalni racun";
    // Every query that finds the receipt still open after a cancel is one more round.
    QTest::newRow("receipt still open after every cancel")
        << "undying receipt" << QList<QByteArray>{"P", "g", "9", "g", "9", "g"}
        << "failed Stampac i nakon 3 pokusaja prijavljuje otvoren fiskalni racun";
}

void TestDatecsReceipt::recoveryAtReceiptStart()
{
    QFETCH(QString, leftover);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QString, outcome);
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.fp->setPassword("4711");
    if (leftover == "receipt")
        rig.printer.leaveReceiptOpen(true, 1250);
    else if (leftover == "stuck receipt")
        rig.printer.leaveReceiptOpen(false, 100);
    else if (leftover == "ticket")
        rig.printer.leaveTicketOpen();
    else if (leftover == "clock")
        rig.printer.setClockSet(false);
    else if (leftover == "undying receipt") {
        rig.printer.leaveReceiptOpen(true, 1250);
        rig.printer.setAnswer('g', "1,1250,0");
        rig.printer.setAnswer('9', "P");
    } else {
        rig.printer.leaveReceiptOpen(true, 0);
        rig.printer.setAnswer('g', "0,0,0");
    }
    FPReceipt *r = makeReceipt(rig.fp.get());
    DatecsOutcome result(r);

    rig.print(r);
    QVERIFY(result.wait());
    QVERIFY(rig.idle());

    QCOMPARE(result.events, QStringList{outcome});
    QCOMPARE(rig.printer.executed().mid(0, before.size()), before);
    if (outcome.startsWith("completed"))
        QCOMPARE(rig.printer.executed().last(), QByteArray("8"));
    else
        QVERIFY(rig.fp->commands.isEmpty());
}

// A test started from the menu has no receipt and no receipt time-out: the recovery of a
// receipt the printer will not let go of must end by itself, with the printer's trouble.
void TestDatecsReceipt::menuTestGivesUpOnAReceiptThatStaysOpen()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.printer.leaveReceiptOpen(true, 1250);
    rig.printer.setAnswer('g', "1,1250,0");
    rig.printer.setAnswer('9', "P");

    rig.fp->test();

    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed().mid(0, 6), (QList<QByteArray>{"P", "g", "9", "g", "9", "g"}));
    QCOMPARE(rig.fp->lastError(), QStringLiteral("Stampac i nakon 3 pokusaja prijavljuje otvoren fiskalni racun"));
    QTest::qWait(200);
    QCOMPARE(rig.printer.executed().count("g"), 3);
}

void TestDatecsReceipt::receiptFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");

    QTest::newRow("cover open") << "cover" << "Poslata komanda nije dozvoljena";
    QTest::newRow("wrong password") << "password" << "Ne moze se otvoriti fiskalni blok";
    QTest::newRow("payment refused") << "payment" << "Placanje nije izvrseno";
    QTest::newRow("printer disappears") << "disappear"
                                        << "Fiskalni stampac ne odgovara na komandu";
}

void TestDatecsReceipt::receiptFails()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.fp->setPassword("4711");
    if (fault == "disappear")
        rig.fp->setMaxResends(2);
    rig.printer.setPassword(fault == "password" ? "9999" : "4711");
    rig.printer.setCoverOpen(fault == "cover");
    if (fault == "payment")
        rig.printer.setAnswer('5', "F");
    FPReceipt *r = makeReceipt(rig.fp.get());
    DatecsOutcome result(r);

    rig.print(r);
    if (fault == "disappear") {
        QVERIFY(rig.printer.waitForExecuted("01,4711,1"));
        rig.printer.disappear();
    }
    QVERIFY(QTest::qWaitFor([&] {
        SystemClock::advance(1000);
        return !result.events.isEmpty();
    }, 20000));

    QCOMPARE(result.events, QStringList{"failed " + error});
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtWarningMsg, "Racun nije odstampan 77"));
}

void TestDatecsReceipt::closeAnswerWithoutANumber()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.printer.setCloseAnswer("125");
    FPReceipt *r = makeReceipt(rig.fp.get());
    DatecsOutcome result(r);
    rig.print(r);
    QVERIFY(result.wait());
    // Printed, number unknown: not 0, which would have it printed again.
    QCOMPARE(result.events, QStringList{"completed -2"});
    QVERIFY(rig.log.contains(QtWarningMsg, "Pogresan broj fiskalnog dokumenta  56 \"125\""));
}

void TestDatecsReceipt::nonFiscalReceiptPrintsAsATicket()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    FPReceipt *r = makeReceipt(rig.fp.get(), "Hvala");
    r->fiscal = false;
    DatecsOutcome result(r);
    rig.print(r);
    QVERIFY(result.wait());
    QCOMPARE(result.events, QStringList{"completed 0"});
    const QList<QByteArray> done = rig.printer.executed();
    QCOMPARE(done.mid(0, 3), QList<QByteArray>({"P", "&", "*Dokument: 77"}));
    QCOMPARE(done.last(), QByteArray("'"));
    QVERIFY(done.contains("*Hvala"));
    QVERIFY(!rig.printer.ticketOpen());
}

QTEST_MAIN(TestDatecsReceipt)
#include "tst_datecsreceipt.moc"

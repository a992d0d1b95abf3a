// The Epson TM-T81F driver behind a real serial port against its simulator: receipts through
// the framework, reports, cash, clock, items and journal, and the line's faults.
#include "epsonrig.h"

#include "fiscal/framework/fpreceipt.h"
#include "trade/catalogue/taxmodel.h"

namespace {
// Builds the receipt shared by the tests: two lines with items, one text line between them, and a
// card and a cash payment that together settle it exactly. The sums in the assertions come from
// here, so changing a price or payment means reworking them. With userId 0 the driver sends no
// operator query, and the command list starts at 0x2D; the default user 4 adds 0x1A in front.
FPReceipt *makeReceiptInEpsontmt81freceipt(QObject *parent, int userId = 4, const QString &name = "Ana Anic")
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    r->user.id = userId;
    r->user.name = name;
    FPSale first;
    first.item = 7;
    first.quantity = 2;
    first.price = 10;
    // The discount comes off the whole line, not each piece: 2 x 10 - 4 = 16, and with the second
    // sale of 5.50 the receipt totals 21.50, the 2150 cents checked later.
    first.discountPrice = 4;
    first.text = "Kafa";
    // A line with text but no item. On a fiscal receipt the driver logs a warning for it instead
    // of printing it, so it adds nothing to the total.
    FPSale note;
    note.text = "Hvala";
    FPSale second;
    second.item = 8;
    second.quantity = 1;
    second.price = 5.5;
    second.text = "Sok";
    r->sales = { first, note, second };
    FPPayment card;
    card.type = 2;
    card.received = 5;
    // Cash holds the sum handed over and the change separately: 5 by card + 20 - 3.50 = 21.50,
    // which matches the total of the sales.
    FPPayment cash;
    cash.type = 0;
    cash.received = 20;
    cash.change = 3.5;
    r->payments = { card, cash };
    return r;
}

// Programs the two items sold by the shared receipt, with prices in cents. A fiscal receipt that
// sells an item the printer does not hold is refused, so tests expecting success call this before
// printing.
void stockItems(EpsonFiscalDevice &printer)
{
    printer.setItem(7, 1000, 1, "Kafa");
    printer.setItem(8, 550, 2, "Sok");
}
} // namespace

// Each test builds its own EpsonRig, so programmed items, counters and the command log do not
// carry over between tests. SystemClock and TaxModel::one are static and do outlive a test, which
// is why a fixed clock is reset again.
class TestEpsonTMT81FReceipt : public QObject
{
    Q_OBJECT

private slots:
    void receiptPrintsInOrder_data();
    void receiptPrintsInOrder();
    void refusedSaleFailsTheReceipt();
    void nonFiscalReceiptPrintsAsTicket();
    void lineFaults_data();
    void lineFaults();
    void deadLineFailsTheReceipt_data();
    void deadLineFailsTheReceipt();
    void reportsAndCash();
    void clockItemsAndJournal();
    void callsFromAnotherThreadRunInThePrinterThread();
};

void TestEpsonTMT81FReceipt::receiptPrintsInOrder_data()
{
    QTest::addColumn<QByteArray>("loggedIn");
    QTest::addColumn<QList<int>>("codes");
    const QByteArray ana = EpsonTMT81F::operatorRecordOf(3, 4, "Ana Anic");
    // The commands of the receipt proper, the same in both rows. Only the operator step in front
    // differs.
    const QList<int> body { 0x2D, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2C };
    QTest::newRow("same operator") << ana << (QList<int> { 0x1A } + body);
    // A different operator is in the printer, so the 0x1A query is followed by 0x2A, which writes
    // the receipt's user. In the first row the record already matches and the write is skipped.
    QTest::newRow("another operator") << EpsonTMT81F::operatorRecordOf(3, 9, "Neko")
                                      << (QList<int> { 0x1A, 0x2A } + body);
}

void TestEpsonTMT81FReceipt::receiptPrintsInOrder()
{
    QFETCH(QByteArray, loggedIn);
    QFETCH(QList<int>, codes);
    EpsonRig rig;
    QVERIFY(rig.ready());
    stockItems(rig.printer);
    rig.printer.setOperatorRecord(loggedIn);
    // The printer numbers the receipt by raising this counter, so 41 here gives "completed 42"
    // below.
    rig.printer.setReceiptCounter(41);
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get());
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList { "completed 42" });
    QCOMPARE(rig.printer.executedCodes(), codes);
    // Holds for both rows: either the record was right from the start or the driver replaced it.
    QCOMPARE(rig.printer.operatorRecord(), EpsonTMT81F::operatorRecordOf(3, 4, "Ana Anic"));
    const QList<QByteArray> done = rig.printer.executed();
    // Card first with its amount, cash last with what was handed over, as change was given.
    QVERIFY(done.contains(QByteArray::fromHex("2e0b00000001f4")));
    // The amount is in cents: 0x07d0 is 2000, the full 20.00 handed over. The card frame above
    // carries 0x01f4, which is 500. The byte after 0x2e tells the payments apart, 0x09 for type 0
    // and 0x0b for type 2.
    QVERIFY(done.contains(QByteArray::fromHex("2e0900000007d0")));
    QVERIFY(done.indexOf(QByteArray::fromHex("2e0b00000001f4")) < done.indexOf(QByteArray::fromHex("2e0900000007d0")));
    QCOMPARE(rig.printer.dayCents(), 2150);
    // The printer takes the change off the cash itself: 2000 handed over against 1650 still due
    // after the card leaves 1650 in cash and 350 as change.
    QCOMPARE(rig.printer.paymentCents(0), 1650);
    QVERIFY(!rig.printer.receiptOpen());
    QVERIFY(rig.log.contains(QtWarningMsg, "Nije omoguceno stampanje komentara u fiskalnom racunu"));
    QVERIFY(rig.idle());
}

void TestEpsonTMT81FReceipt::refusedSaleFailsTheReceipt()
{
    EpsonRig rig;
    QVERIFY(rig.ready());
    // Item 7 is programmed so that the first sale passes and the refusal comes in the middle of an
    // open receipt, not at its start.
    rig.printer.setItem(7, 1000, 1, "Kafa"); // item 8 is not programmed
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get(), 0);
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.events, QStringList { "failed  Komanda: 0x2E NIJE IZVRSENA, kod greske = 0x000d" });
    QVERIFY(rig.idle());
    // Nothing after the refusal went out.
    QCOMPARE(rig.printer.executedCodes().last(), 0x2E);
    // One 0x2D and three 0x2E, the start of the usual sequence. The payments and the closing 0x2C
    // are absent.
    QCOMPARE(rig.printer.executed().size(), 4);
}

// With fiscal set to false the same receipt goes out as plain text lines. No items are programmed,
// since nothing is sold through the printer's item table, and the day total stays at zero.
void TestEpsonTMT81FReceipt::nonFiscalReceiptPrintsAsTicket()
{
    EpsonRig rig;
    QVERIFY(rig.ready());
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get(), 0);
    r->fiscal = false;
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    // No fiscal number exists for a ticket, so completion reports 0.
    QCOMPARE(outcome.events, QStringList { "completed 0" });
    const QList<int> codes = rig.printer.executedCodes();
    QCOMPARE(codes.mid(0, 2), (QList<int> { 0x70, 0x18 }));
    QCOMPARE(codes.last(), 0x2F);
    // Here each 0x2E carries one line of text, so the number of commands must equal the number of
    // lines printed.
    QCOMPARE(codes.count(0x2E), rig.printer.printedTexts().size());
    QCOMPARE(rig.printer.printedTexts().value(0).trimmed(), QByteArray("Dokument: 77"));
    QCOMPARE(rig.printer.dayCents(), 0);
    QVERIFY(rig.idle());
}

void TestEpsonTMT81FReceipt::lineFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("busy three times") << "busy"
                                      << "zauzet...";
    QTest::newRow("bad checksum once") << "spoil"
                                       << "CRC greska paketa";
    QTest::newRow("split with pauses") << "split"
                                       << "";
    QTest::newRow("answer twice") << "duplicate"
                                  << "ponovljen odgovor";
    QTest::newRow("echoing line") << "echo"
                                  << "Loopback";
    QTest::newRow("stale SEQ") << "stale"
                               << "ne pripada";
}

// Puts one fault on the line per row and expects the receipt to complete as if nothing had
// happened. The exact command list is the main check: a retry that made the printer carry out a
// sale or payment twice would show up as an extra code and a wrong day total.
void TestEpsonTMT81FReceipt::lineFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, logged);
    EpsonRig rig;
    QVERIFY(rig.ready());
    stockItems(rig.printer);
    // With the counter at 9, a single completed receipt must report 10. A receipt printed twice
    // would move it further.
    rig.printer.setReceiptCounter(9);
    // Faults hit the status query, which has retries and a short time-out, or the first sale.
    rig.printer.setTargetCode(fault == "split" ? 0x2E : 0x2C);
    if (fault == "busy")
        rig.printer.busyNext(3);
    else if (fault == "spoil")
        rig.printer.spoilNext();
    else if (fault == "split")
        rig.printer.splitNext(3, 300);
    else if (fault == "duplicate")
        rig.printer.duplicateNext();
    else if (fault == "echo")
        rig.printer.setEcho(true);
    else if (fault == "stale")
        rig.printer.staleSeqNext();
    // User 0 keeps the operator query out of the sequence, so the expected codes start at 0x2D.
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get(), 0);
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait(30000));
    QCOMPARE(outcome.events, QStringList { "completed 10" });
    // Carried out once each, whatever the line did.
    QCOMPARE(rig.printer.executedCodes(), (QList<int> { 0x2D, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2C }));
    QCOMPARE(rig.printer.dayCents(), 2150);
    // Busy and repeated answers are logged at debug level, the other faults as warnings. A row
    // without log text skips this check.
    if (!logged.isEmpty())
        QVERIFY(rig.log.contains(fault == "busy" || fault == "duplicate" ? QtDebugMsg : QtWarningMsg, logged));
}

void TestEpsonTMT81FReceipt::deadLineFailsTheReceipt_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("only an echo") << "echo";
    QTest::newRow("closed") << "closed";
}

// The printer never answers, either with the driver's own bytes coming back or with the
// simulator's end closed. Both must end in the same failure, so an echo may not pass for an
// answer, and the queue must be empty afterwards.
void TestEpsonTMT81FReceipt::deadLineFailsTheReceipt()
{
    QFETCH(QString, fault);
    EpsonRig rig;
    QVERIFY(rig.ready());
    stockItems(rig.printer);
    rig.printer.setSilent(true);
    rig.printer.setEcho(fault == "echo");
    if (fault == "closed")
        rig.printer.close();
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get(), 0);
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait(30000));
    QCOMPARE(outcome.events, QStringList { "failed Fiskalni stampac ne odgovara na komandu" });
    QVERIFY(rig.idle());
}

// The receipt printed first gives the day a turnover of 21.50, which both the X and the Z report
// must then return. The cash movements in between must not change that figure.
void TestEpsonTMT81FReceipt::reportsAndCash()
{
    EpsonRig rig;
    QVERIFY(rig.ready());
    stockItems(rig.printer);
    rig.printer.setZCounter(41);
    FPReceipt *r = makeReceiptInEpsontmt81freceipt(rig.fp.get(), 0);
    Outcome outcome(r);
    rig.fp->printReceipt(r);
    QVERIFY(outcome.wait());
    rig.fp->deposit(100);
    rig.fp->withdraw(12.5);
    // Deposit and withdrawal have no Outcome to wait on, so the test waits for the queue to drain
    // before reading the simulator's sums, which are in cents: 12.5 becomes 1250.
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.depositCents(1), 10000);
    QCOMPARE(rig.printer.withdrawalCents(1), 1250);

    QSignalSpy x(rig.fp.get(), &FiscalPrinter::xReportCompleted);
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    rig.fp->xReport();
    QVERIFY(rig.idle());
    QCOMPARE(x.size(), 1);
    QCOMPARE(x.at(0).value(0).toDouble(), 21.5);
    // An X report only reads, so the counter stays at 41. The Z report below closes the day and
    // moves it to 42.
    QCOMPARE(rig.printer.zCounter(), 41);

    // A Z report that takes its time: the driver waits, then reports the next number.
    rig.printer.holdAnswers(true);
    rig.fp->zReport();
    // The report takes more than one exchange. The first answer is held and released, then the
    // next one is held, and it is during this second wait that the clock is moved.
    QVERIFY(QTest::qWaitFor([&] { return rig.printer.heldAnswers() == 1; }, 5000));
    rig.printer.release();
    QVERIFY(QTest::qWaitFor([&] { return rig.printer.heldAnswers() == 1; }, 5000));
    // Jumps the clock a minute ahead, so the driver sees a long wait without the test spending
    // one. The driver must log that it is waiting and not give up.
    SystemClock::setFixed(SystemClock::now().addSecs(60));
    QVERIFY(QTest::qWaitFor([&] { return rig.log.contains(QtWarningMsg, "Cekam odgovor za X/Z izvjestaj..."); }, 5000));
    // Holding is switched off before the release; otherwise a later answer could be held again and
    // the driver would never become idle.
    rig.printer.holdAnswers(false);
    rig.printer.release();
    QVERIFY(rig.idle());
    SystemClock::reset();
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.at(0).value(0).toDouble(), 21.5);
    QCOMPARE(z.at(0).value(1).toInt(), 42);
    QCOMPARE(rig.printer.zCounter(), 42);
    // The long wait must not have been treated as a printer that fails to answer.
    QVERIFY(!rig.log.contains(QtWarningMsg, "ne odgovara"));

    // Reports by number and date have no answer handling of their own, and complete.
    rig.fp->sumReportByNumber(1, 42);
    rig.fp->detailReportByDate(QDateTime(QDate(2024, 3, 1), QTime()), QDateTime(QDate(2024, 3, 2), QTime()));
    rig.fp->openDrawer();
    rig.fp->lastReceiptCopy();
    QVERIFY(rig.idle());
    // Looks only at the last four codes, one per call above and in the same order, since the
    // receipt, cash and report commands come before them in the log.
    QCOMPARE(rig.printer.executedCodes().mid(rig.printer.executedCodes().size() - 4),
             (QList<int> { 0x1D, 0x1E, 0x31, 0x51 }));
}

void TestEpsonTMT81FReceipt::clockItemsAndJournal()
{
    EpsonRig rig;
    QVERIFY(rig.ready());
    SystemClock::setFixed(QDateTime(QDate(2024, 7, 14), QTime(9, 41)));
    rig.fp->setDateTime();
    rig.fp->setDST(true);
    QVERIFY(rig.idle());
    // Reset only once the queue is idle, so that the fixed time is still in force whenever the
    // driver reads the clock for its commands.
    SystemClock::reset();
    QCOMPARE(rig.printer.clock(), QDateTime(QDate(2024, 7, 14), QTime(9, 41)));
    QVERIFY(rig.printer.summerTime());
    // Summer time set: the clock is read back.
    QCOMPARE(rig.printer.executedCodes(), (QList<int> { 0x39, 0x3E, 0x3D }));
    QVERIFY(rig.log.contains(QtWarningMsg, " Ljetnje vrijeme"));

    // Tax rates: the PIB is asked first when missing.
    TaxModel::one = TaxModel::one ? TaxModel::one : new TaxModel();
    TaxModel::one->fiscalMap = { { 0, 21.0 }, { 1, 7.0 } };
    // With no PIB known yet, this first call only fetches it and leaves the tax model empty. The
    // rates are sent by the second call, once the PIB is there.
    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    QCOMPARE(rig.fp->pib, QString("02000123"));
    QCOMPARE(rig.fp->taxModel.rowCount(), 0);
    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    // Rates are held in hundredths of a percent, so 21.0 becomes 2100 and 7.0 becomes 700. Slots
    // without an entry in fiscalMap are zero.
    QCOMPARE(rig.printer.taxRates(), (QList<int> { 2100, 700, 0, 0, 0, 0 }));
    QCOMPARE(rig.fp->taxModel.value(0), 21.0);

    // Items: programmed, read and deleted.
    FPItem item;
    item.id = 31;
    item.price = 2.35;
    item.tax = 1;
    item.name = QString::fromUtf8("Čaj");
    rig.fp->setItem(item);
    QVERIFY(rig.idle());
    // The printer gets the name without its diacritic, so "Čaj" is stored as "Caj".
    QCOMPARE(rig.printer.item(31).name, QByteArray("Caj"));
    QCOMPARE(rig.printer.item(31).price, 235);
    // Printer groups count from one while the tax keys count from zero, so tax 1 lands in group 2.
    QCOMPARE(rig.printer.item(31).group, 2);
    rig.fp->getItem(31);
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtDebugMsg, "Ucitan artikal fiscal_id "));
    rig.fp->deleteAllItems();
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.itemCount(), 0);

    // Display and the journal.
    rig.fp->displayText("Dobar dan");
    QVERIFY(rig.idle());
    QString text;
    // Appends each piece, because the journal may arrive through several signals. The test
    // therefore waits for the last line to appear and then compares the whole text.
    QObject::connect(rig.fp.get(), &FiscalPrinter::receivedKlen, [&text](const QString &t) { text += t; });
    // The length of 21 covers the text exactly: 11 bytes for the first line and 10 for the second,
    // line ends included.
    rig.printer.setJournal(QByteArray("KLEN 0001\r\nRacun 42\r\n", 21));
    rig.fp->readKlen(QDateTime(QDate(2024, 7, 1), QTime()), QDateTime(QDate(2024, 7, 2), QTime()));
    QVERIFY(QTest::qWaitFor([&text] { return text.endsWith("Racun 42\r\n"); }, 5000));
    QCOMPARE(text, QString("KLEN 0001\r\nRacun 42\r\n"));
    // The display text is padded with spaces to 40 characters.
    QCOMPARE(rig.printer.display(), QByteArray("Dobar dan").leftJustified(40, ' '));
    QCOMPARE(rig.printer.textLines().last(), QByteArray("SKLEN 2024-07-01T00:00:00 2024-07-02T00:00:00"));
}

// Moves the driver to a thread of its own and calls it from the test's thread. The calls must
// queue their work and leave the work itself to the driver's thread.
void TestEpsonTMT81FReceipt::callsFromAnotherThreadRunInThePrinterThread()
{
    EpsonRig rig;
    QVERIFY(rig.ready());
    stockItems(rig.printer);
    QThread thread;
    rig.fp->moveToThread(&thread);
    thread.start();
    QList<QThread *> seen;
    QMutex lock;
    // A direct connection runs the lambda in whichever thread emits the signal, which is what is
    // being recorded. A queued one would always report the receiver's thread and prove nothing.
    // The list is filled there and read here, hence the lock.
    QObject::connect(
        rig.fp.get(), &FiscalPrinter::waitingResponseChanged, rig.fp.get(),
        [&] {
            QMutexLocker locked(&lock);
            seen << QThread::currentThread();
        },
        Qt::DirectConnection);
    rig.fp->deposit(7);
    {
        // Queued by the time the call returns, so a wait for the printer to be idle waits for it.
        QMutexLocker locked(&rig.fp->mutex);
        QVERIFY(!rig.fp->commands.isEmpty());
    }
    rig.fp->writeKlenCommand("X");
    // Created without a parent, because a QObject cannot have a parent that lives in another
    // thread. The scoped pointer owns it instead.
    QScopedPointer<FPReceipt> r(makeReceiptInEpsontmt81freceipt(nullptr, 0));
    Outcome outcome(r.data());
    rig.fp->printReceipt(r.data());
    QVERIFY(outcome.wait());
    // Only the word is compared, nine letters long, since the receipt counter is not set in this
    // test.
    QCOMPARE(outcome.events.value(0).left(9), QString("completed"));
    QVERIFY(QTest::qWaitFor([&] { return rig.printer.depositCents(1) == 700; }, 5000));
    QVERIFY(rig.printer.textLines().contains("X"));
    {
        QMutexLocker locked(&lock);
        QVERIFY(!seen.isEmpty());
        for (QThread *t : qAsConst(seen))
            QCOMPARE(t, &thread);
    }
    // A QObject can be moved away only from the thread it lives in, and its timer must be stopped
    // there too, so both steps run in the driver's thread. The blocking call makes sure they are
    // done before the thread is told to quit.
    QMetaObject::invokeMethod(
        rig.fp.get(),
        [&rig] {
            rig.fp->workTimer->stop();
            rig.fp->moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    // A QThread must have finished before it is destroyed, and quit() only asks its event loop to
    // end.
    thread.wait();
}

QTEST_MAIN(TestEpsonTMT81FReceipt)
#include "tst_epsontmt81freceipt.moc"

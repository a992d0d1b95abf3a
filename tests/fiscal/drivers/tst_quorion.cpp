// The QUORION driver's link, commands and answers, with payloads handed to it by hand.
#include "quorionrig.h"

#include "core/systemclock.h"

namespace {
// Day, month, hour and minute are all below ten, so a lost leading zero shows up in the expected
// texts.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime);

// Builds a status answer with a given register time; by default it reports no error, state 'R',
// number 0 and no counters. Callers that hand it to ackNext cut the first two bytes off with
// mid(2), since ackNext takes the error code as its own argument.
QByteArray statusAt(const QDateTime &when, char state = 'R', quint32 number = 0, int code = 0,
                    const QList<qint64> &counters = {})
{
    return QuorionRegisterDevice::statusPayload(code, state, number, "QF1", when.toString("dd.MM.yyyy HH:mm").toLatin1(),
                                                counters);
}

// Mirrors the request for the same rate: the index goes out one higher, so index 7 is byte 8.
// Seven bytes of head are padded with zeros to 33, the offset at which the rate begins.
QByteArray taxAnswer(int index, const QByteArray &rate)
{
    QByteArray data = QByteArray("PR\x01\x04\x01", 5) + char(index + 1) + char(0x01);
    data += QByteArray(33 - data.size(), '\0');
    return data + rate;
}
} // namespace

class TestQuorion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row and cleanup after it, also when the row fails, so
    // time moved forward in one row can't leak into the next.
    void init() { SystemClock::setFixed(kNow); }
    void cleanup() { SystemClock::reset(); }

    void commandTexts_data();
    void commandTexts();
    void keyRuns_data();
    void keyRuns();
    void paymentsHighestTypeFirst_data();
    void paymentsHighestTypeFirst();
    void payloadGoesOutFramed();
    void resendsUntilRetriesEnd_data();
    void resendsUntilRetriesEnd();
    void answersEndTheExchange_data();
    void answersEndTheExchange();
    void dataPayloadsAreCollectedAndAcknowledged();
    void statusBlocksOfAnyLength_data();
    void statusBlocksOfAnyLength();
    void clockCheck_data();
    void clockCheck();
    void startUpHoldsReceiptsBack();
    void leftoverIsClearedFirstAndCompletesNothing_data();
    void leftoverIsClearedFirstAndCompletesNothing();
    void itemRecords_data();
    void itemRecords();
    void itemProgrammingMergesAfterTheBatch();
    void systemReportTurnover_data();
    void systemReportTurnover();
    void modelsStartAsTheyShould_data();
    void modelsStartAsTheyShould();
};

void TestQuorion::commandTexts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("texts");
    // Amounts are typed as keys, one character code per digit of the cents: 12.5 is 1250, hence
    // 49;50;53;48. Only the last key tells a deposit, 902, from a withdrawal, 901.
    QTest::newRow("deposit") << "deposit 12.5" << QList<QByteArray>{"U5;1;49;50;53;48;902"};
    QTest::newRow("withdrawal") << "withdraw 12.5" << QList<QByteArray>{"U5;1;49;50;53;48;901"};
    // Nothing is still typed as three digits, 000.
    QTest::newRow("deposit of nothing") << "deposit 0" << QList<QByteArray>{"U5;1;48;48;48;902"};
    // The digits of 05 03 2024, then 09 07, each as its character code: 48;53 is "05" and 48;57 is
    // "09".
    QTest::newRow("clock") << "setDateTime" << QList<QByteArray>{"U5;1;9;48;53;48;51;50;48;50;52;9;48;57;48;55;8"};
    // Thirteen digits is a minimum, filled with zeros in front: twelve digits get one zero, and
    // the fourteen of the next row pass uncut.
    QTest::newRow("barcode padded") << "barcode 590123412345" << QList<QByteArray>{"F1;7;0590123412345;3456"};
    QTest::newRow("barcode long") << "barcode 12345678901234" << QList<QByteArray>{"F1;7;12345678901234;3456"};
    QTest::newRow("operator") << "user" << QList<QByteArray>{"F2;8;2;;\"Ana\""};
    // CR21 shows 12 characters, so the 20 of the second text are cut to "Dvadeset zna". The line
    // goes out one higher than it was given, 1 as 2 and 0 as 1.
    QTest::newRow("display line, cut") << "display" << QList<QByteArray>{"F1;6;2;2;\"Dobar dan\"",
                                                                         "F1;6;2;1;\"Dvadeset zna\""};
    QTest::newRow("tax rate read") << "getTaxRate 7" << QList<QByteArray>{QByteArray("PR\x01\x04\x01\x08\x01", 7)};
    // Quantity 2 is key 50, price 1.5 is typed in cents as 49;53;48, and item 7 is key 55.
    QTest::newRow("sale") << "sale 7 2 1.5 0" << QList<QByteArray>{"U5;1;50;2;49;53;48;25;55;10000"};
    // The discount goes out as a share of the line: 2 off 2 x 10 is a tenth, sent as 1000. A
    // negative discount turns into a surcharge with the same positive share and its own label.
    QTest::newRow("sale with discount")
        << "sale 7 2 10 2" << QList<QByteArray>{"U5;1;50;2;49;48;48;48;25;55;10000", "F2;6;;1;\"Popust\";1000;;46"};
    QTest::newRow("sale with surcharge")
        << "sale 7 2 10 -2" << QList<QByteArray>{"U5;1;50;2;49;48;48;48;25;55;10000", "F2;6;;2;\"Dodatak\";1000;;46"};
    // Item 0 queues nothing at all.
    QTest::newRow("text line") << "sale 0 1 1 0" << QList<QByteArray>{};
    // Amounts use a decimal comma, and an amount of 0 leaves the field empty, which pays the rest.
    // Types are translated, 1 to 5 and 0 to 1; a type without a translation, such as 6, is sent as
    // 0.
    QTest::newRow("payment with amount") << "pay 30 1" << QList<QByteArray>{"F2;2;30,00;5"};
    QTest::newRow("payment of the rest") << "pay 0 0" << QList<QByteArray>{"F2;2;;1"};
    QTest::newRow("payment of an unknown type") << "pay 5 6" << QList<QByteArray>{"F2;2;5,00;0"};
    // A semicolon parts the fields and a double quote ends the text, so inside the name they
    // become a comma and a single quote, and the control character is dropped. Tax 1 is written as
    // 2.
    QTest::newRow("item") << "setItem" << QList<QByteArray>{"U10000;15;\"Hljeb, 'bijeli'\";;2;;;0,85"};
    QTest::newRow("ticket line") << "ticket" << QList<QByteArray>{"F1;1", "F1;3;\"a,b'c'd\"", "F1;2"};
    QTest::newRow("item read merges first") << "getItem" << QList<QByteArray>{"CPM", "D10000;15"};
    QTest::newRow("delete all items") << "deleteAll" << QList<QByteArray>{"CPX"};
    // The two date orders differ: the journal takes day, month, year, as in 010324, while the sum
    // report takes year, month, day, as in 240301.
    QTest::newRow("journal") << "readKlen" << QList<QByteArray>{"RUz120001001;010324;050324;0;0"};
    QTest::newRow("x report") << "xReport" << QList<QByteArray>{"F0;3", "RSx0000001", "F3;1;1"};
    QTest::newRow("z report") << "zReport" << QList<QByteArray>{"F0;3", "RSx0000001", "F3;1;0"};
    QTest::newRow("sum by date") << "sumReport" << QList<QByteArray>{"F3;2;240301;240305"};
    QTest::newRow("detail by number") << "detailByNumber" << QList<QByteArray>{"F3;5;3;9"};
}

void TestQuorion::commandTexts()
{
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, texts);
    // CR21 is chosen for its narrow display: the row with the cut line depends on its 12
    // characters.
    QuorionBench b(QStringLiteral("CR21"));
    // Drops anything already queued, so that the comparison at the end sees only what this row's
    // operation added.
    b.fp->commands.clear();
    const QStringList words = operation.split(' ');
    const QString op = words.first();
    const auto number = [&words](int i) { return words.value(i).toDouble(); };
    if (op == "deposit") {
        b.fp->deposit(number(1));
    } else if (op == "withdraw") {
        b.fp->withdraw(number(1));
    } else if (op == "setDateTime") {
        b.fp->setDateTime();
    } else if (op == "barcode") {
        b.fp->printBarCode(words.value(1));
    } else if (op == "user") {
        FPUser user;
        user.id = 9;
        user.name = "Ana";
        b.fp->setUser(user);
    } else if (op == "display") {
        b.fp->displayLine("Dobar dan", 1);
        b.fp->displayLine("Dvadeset znakova tu!", 0);
    } else if (op == "getTaxRate") {
        b.fp->getTaxRate(int(number(1)));
    } else if (op == "sale") {
        b.fp->registerSale(int(number(1)), number(2), number(3), number(4), 99);
    } else if (op == "pay") {
        b.fp->registerPayment(number(1), int(number(2)));
    } else if (op == "setItem") {
        FPItem item;
        item.id = 15;
        item.name = "Hljeb; \"bijeli\"\x01";
        item.tax = 1;
        item.price = 0.85;
        b.fp->setItem(item);
    } else if (op == "ticket") {
        b.fp->openTicket();
        b.fp->printTicketText("a;b\"c\"d\r");
        b.fp->closeTicket();
    } else if (op == "getItem") {
        b.fp->getItem(15);
    } else if (op == "deleteAll") {
        b.fp->deleteAllItems();
    } else if (op == "readKlen") {
        b.fp->readKlen(kNow.addDays(-4), kNow);
        // The code is kept beside the text and isn't part of it, so the comparison of texts below
        // can't cover it.
        QCOMPARE(b.fp->commands.first().code, int('F'));
    } else if (op == "xReport") {
        b.fp->xReport();
    } else if (op == "zReport") {
        b.fp->zReport();
    } else if (op == "sumReport") {
        b.fp->sumReport(kNow.addDays(-4), kNow);
    } else if (op == "detailByNumber") {
        b.fp->detailReportByNumber(3, 9);
    }
    QCOMPARE(b.queued(), texts);
}

// The second column is the largest number of decimals. Trailing zeros and a needless point are
// left out, so 1.5 at three decimals is "1.5" and 1250.0 is "1250". Each character becomes its
// code with a semicolon in front, except the point, which is key 29.
void TestQuorion::keyRuns_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("round");
    QTest::addColumn<QByteArray>("keys");
    QTest::newRow("quantity with a point") << 1.5 << 3 << QByteArray(";49;29;53");
    QTest::newRow("whole cents") << 1250.0 << 2 << QByteArray(";49;50;53;48");
    QTest::newRow("half a piece") << 0.5 << 3 << QByteArray(";48;29;53");
    QTest::newRow("half a cent") << 1234.5 << 2 << QByteArray(";49;50;51;52;29;53");
    QTest::newRow("negative") << -2.0 << 3 << QByteArray(";45;50");
}

void TestQuorion::keyRuns()
{
    QFETCH(double, number);
    QFETCH(int, round);
    QFETCH(QByteArray, keys);
    QCOMPARE(QUORION::keyPress(number, round), keys);
    // Text is turned into keys by the same rule, character by character.
    QCOMPARE(QUORION::keyPress(QStringLiteral("15")), QByteArray(";49;53"));
}

// Payments of one type are added up and types go out from the highest down. Two of 5 with type 2
// become one of 10,00, and type 0 comes last with an empty amount, so that it takes the rest.
void TestQuorion::paymentsHighestTypeFirst_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<double>("change");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::newRow("two cards of one type summed")
        << QList<double>{5, 5, 40} << QList<int>{2, 2, 0} << 0.0 << QList<QByteArray>{"F2;2;10,00;2", "F2;2;;1"};
    QTest::newRow("an unknown type") << QList<double>{47.3} << QList<int>{6} << 0.0 << QList<QByteArray>{"F2;2;;0"};
}

void TestQuorion::paymentsHighestTypeFirst()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QList<int>, types);
    QFETCH(double, change);
    QFETCH(QList<QByteArray>, texts);
    QuorionBench b;
    b.fp->commands.clear();
    FPReceipt r(nullptr);
    for (int i = 0; i < amounts.size(); ++i) {
        FPPayment payment;
        payment.received = amounts.at(i);
        payment.type = types.at(i);
        payment.change = i == 0 ? change : 0;
        r.payments << payment;
    }
    b.fp->loadReceipt(&r);
    // Skips the four commands queued ahead of the payments; the receipt has no sales that would
    // add more.
    QCOMPARE(b.queued().mid(4), texts);
    // Only the last one closes the receipt.
    QCOMPARE(b.fp->commands.last().name, QUORION::kClosing);
    // This index is the first payment. With two of them it must carry no name, since a closing
    // name there would complete the receipt before it is paid; with one, first and last are the
    // same command.
    QCOMPARE(b.fp->commands.at(b.fp->commands.size() - texts.size()).name,
             texts.size() > 1 ? QString() : QUORION::kClosing);
}

void TestQuorion::payloadGoesOutFramed()
{
    QuorionBench b;
    b.fp->commands.clear();
    // The literal is split because "\x10B" would be read as one longer hex escape. The byte 0x10
    // is the link's own escape, so the frame must carry it doubled.
    b.fp->writeKlenCommand(QString::fromLatin1("A\x10" "B"));
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 1);
    QCOMPARE(b.frames.first(), Bisync::frame(QByteArray("A\x10" "B")));
    QVERIFY(b.frames.first().contains(QByteArray("A\x10\x10" "B")));
    QVERIFY(b.fp->waitingResponse());
}

void TestQuorion::resendsUntilRetriesEnd_data()
{
    QTest::addColumn<int>("retry");
    QTest::addColumn<int>("sends");
    // The retry count covers repeats only, so there is one send more than retries.
    QTest::newRow("retry 0") << 0 << 1;
    QTest::newRow("retry 1") << 1 << 2;
    QTest::newRow("retry 3") << 3 << 4;
}

void TestQuorion::resendsUntilRetriesEnd()
{
    QFETCH(int, retry);
    QFETCH(int, sends);
    QuorionBench b;
    b.fp->commands.clear();
    // With nothing pending, roll calls add no start-up commands that would be counted among the
    // sends.
    b.fp->pendingInfo = 0;
    // The only command: once sent the list is empty, and still its deadline is watched.
    b.fp->appendCommand("F1;4", quint16(retry), 2000);
    // Twenty ticks of one second leave room for the longest row: four sends with a deadline of
    // 2000 ms each.
    for (int tick = 0; tick < 20; ++tick) {
        b.fp->rollCall();
        SystemClock::advance(1000);
    }
    QCOMPARE(b.frames.size(), sends);
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komande"));
    QVERIFY(!b.fp->waitingResponse());
    // The second attempt is logged only if there is one, so retry 0 must give no such line.
    QCOMPARE(b.log.contains(QtWarningMsg, "pokusaj  2"), retry > 0);
}

// A payload starting with 0x06 carries an error code in its second byte, and a status block also
// carries a receipt number. That number is taken even beside an error, as with error 31 and number
// 5. One too large for an int, 0x80000001, counts as 0, and so does a missing one. NAK and SYN
// leave the earlier number, 1, alone.
void TestQuorion::answersEndTheExchange_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("receiptNumber");
    QTest::newRow("bare ACK") << QByteArray("\x06") << false << QString() << 0;
    QTest::newRow("ACK with number")
        << statusAt(kNow, 'R', 0x01020304) << false << QString() << 0x01020304;
    QTest::newRow("number out of range") << statusAt(kNow, 'R', 0x80000001) << false << QString() << 0;
    QTest::newRow("error 7") << QByteArray("\x06\x07", 2) << false << QString("FP Greska: Transbuff full") << 0;
    QTest::newRow("error 31") << statusAt(kNow, 'O', 5, 31) << false << QString("FP Greska: Receipt Paper End") << 5;
    // A code without a text, here 200, still counts as a refusal; the message just ends after its
    // prefix.
    QTest::newRow("error not in the table") << QByteArray("\x06\xC8", 2) << false << QString("FP Greska: ") << 0;
    QTest::newRow("NAK") << QByteArray("\x15") << false
                         << QString(" <- [NAK] - fiskalni nije primio ispravan paket:") << 1;
    // SYN isn't an answer: the driver goes on waiting and the command behind stays queued.
    QTest::newRow("SYN") << QByteArray("\x16") << true << QString() << 1;
}

void TestQuorion::answersEndTheExchange()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, waiting);
    QFETCH(QString, error);
    QFETCH(int, receiptNumber);
    QuorionBench b;
    b.fp->commands.clear();
    // Two commands, so that after one is sent the other shows whether the queue was kept or
    // dropped.
    b.fp->paperFeed();
    b.fp->paperCut();
    b.fp->rollCall();
    b.fp->process(payload);
    QCOMPARE(b.fp->waitingResponse(), waiting);
    QCOMPARE(b.fp->lastError(), error);
    QCOMPARE(b.fp->lastReceiptId(), receiptNumber);
    // A refusal drops what was queued behind; success leaves it.
    QCOMPARE(b.fp->commands.size(), error.isEmpty() ? 1 : 0);
    // Any payload led by 0x06 clears this bit, also one with an error code, while NAK and SYN
    // leave it set.
    QCOMPARE(b.fp->pendingInfo & 0x01, payload.startsWith('\x06') ? 0 : 1);
}

void TestQuorion::dataPayloadsAreCollectedAndAcknowledged()
{
    QuorionBench b;
    b.fp->commands.clear();
    QSignalSpy journal(b.fp.get(), &FiscalPrinter::receivedKlen);
    b.fp->readKlen(kNow, kNow);
    b.fp->rollCall();
    for (const QByteArray &line : {QByteArray("a"), QByteArray("b"), QByteArray("c")})
        b.fp->process(line);
    // Each payload is one line and gets a line end added, also the last one.
    QCOMPARE(b.fp->collectedData(), QByteArray("a\nb\nc\n"));
    const QByteArray ackFrame = Bisync::frame(QByteArray("\x06"));
    // The first frame is the command itself; after it each line is answered with one ACK, no more.
    QCOMPARE(b.frames.mid(1), (QList<QByteArray>{ackFrame, ackFrame, ackFrame}));
    // Created only now, so it counts just the wake-up caused by the 0x04 that ends the data.
    QSignalSpy woken(b.fp.get(), &FiscalPrinter::fastRollCall);
    b.fp->process(QByteArray("\x04"));
    // The next command goes out at once, not on the next tick.
    QCOMPARE(woken.size(), 1);
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().first().toString(), QString("a\nb\nc\n"));
    QVERIFY(b.fp->collectedData().isEmpty());
    QVERIFY(!b.fp->waitingResponse());

    // A payload after its command ended is acknowledged but not taken.
    b.fp->process("late");
    QVERIFY(b.fp->collectedData().isEmpty());
    QCOMPARE(b.frames.last(), Bisync::frame(QByteArray("\x06")));
}

// A status may stop early, and only what is fully there is taken. The bits start at 0xA5: the ACK
// clears 0x01, a serial that ends by byte 35 clears 0x04, and the 16 bytes of time up to 51 clear
// 0x80. Bit 0x20 stays, as it waits for the tax rates.
void TestQuorion::statusBlocksOfAnyLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QVariant>("lastZ");
    QTest::newRow("code only") << 2 << QString() << 0xA4 << QVariant();
    QTest::newRow("to the serial") << 35 << QString("QF1") << 0xA0 << QVariant();
    QTest::newRow("with the time") << 51 << QString("QF1") << 0x20 << QVariant();
    // One byte beyond the time is not a counter, so the last Z number must stay unset.
    QTest::newRow("no counters") << 52 << QString("QF1") << 0x20 << QVariant();
    QTest::newRow("all counters") << -1 << QString("QF1") << 0x20 << QVariant(qint64(41));
}

void TestQuorion::statusBlocksOfAnyLength()
{
    QFETCH(int, length);
    QFETCH(QString, serial);
    QFETCH(int, bits);
    QFETCH(QVariant, lastZ);
    QuorionBench b;
    b.fp->setSerialNumber(QString());
    // Asks for the serial again, which was just emptied, so that the rows show at which length it
    // is read.
    b.fp->pendingInfo |= 0x04;
    b.fp->commands.clear();
    // The third counter, 41, is the last Z number. The last four are cents that make up the
    // reported total: 123.45 + 1 + 2 + 0.05 = 126.50.
    QByteArray status = statusAt(kNow, 'R', 7, 0, {0, 7, 41, 0, 0, 0, 12345, 100, 200, 5});
    if (length >= 0)
        status.truncate(length);
    b.fp->paperFeed();
    b.fp->rollCall();
    b.fp->process(status);
    QCOMPARE(b.fp->serialNumber(), serial);
    QCOMPARE(b.fp->pendingInfo, bits);
    QCOMPARE(b.fp->statusValues.value(52), lastZ);
    if (lastZ.isValid()) {
        QCOMPARE(b.fp->lastZNumber(), 41);
        QCOMPARE(b.fp->reportedTotal(), 123.45 + 1 + 2 + 0.05);
        QCOMPARE(b.fp->statusValues.value(2).toString(), QString("R"));
        QCOMPARE(b.fp->statusValues.value(11).toString(), QString("00000007"));
        QCOMPARE(b.fp->lastReceiptId(), 7);
    }
}

// A minute off is tolerated and five minutes are corrected. A time that can't be read leaves the
// clock alone.
void TestQuorion::clockCheck_data()
{
    QTest::addColumn<QByteArray>("when");
    QTest::addColumn<bool>("setsClock");
    QTest::newRow("right") << kNow.addSecs(-60).toString("dd.MM.yyyy HH:mm").toLatin1() << false;
    QTest::newRow("five minutes off") << kNow.addSecs(300).toString("dd.MM.yyyy HH:mm").toLatin1() << true;
    QTest::newRow("unreadable") << QByteArray("32.13.2024 99:99") << false;
}

void TestQuorion::clockCheck()
{
    QFETCH(QByteArray, when);
    QFETCH(bool, setsClock);
    QuorionBench b;
    b.fp->commands.clear();
    b.fp->paperFeed();
    b.fp->rollCall();
    b.fp->process(QuorionRegisterDevice::statusPayload(0, 'R', 1, "QF1", when, {}));
    // The check counts as done in all three rows, also when the time was unreadable, so start-up
    // doesn't hang on a bad clock value.
    QCOMPARE(b.fp->pendingInfo & 0x80, 0);
    // The clock is set to the computer's time, kNow, not to the time in the answer.
    QCOMPARE(b.queued().contains("U5;1;9;48;53;48;51;50;48;50;52;9;48;57;48;55;8"), setsClock);
    // Set at most once: a later drift only logs.
    b.fp->commands.clear();
    b.fp->paperFeed();
    b.fp->rollCall();
    // Years off and still nothing is queued, also in the rows where the clock was not set before:
    // the check itself happens once, not just the setting.
    b.fp->process(QuorionRegisterDevice::statusPayload(0, 'R', 1, "QF1", "01.01.2020 10:00", {}));
    QVERIFY(b.queued().isEmpty());
}

// Walks through start-up by the pending bits: 0xA1 at first, 0x20 once the status has answered, 0
// after the eighth tax rate. The roll call that finds the queue empty only fills it; sending
// starts with the next one, so the full lists can be compared here.
void TestQuorion::startUpHoldsReceiptsBack()
{
    QuorionBench b;
    QCOMPARE(b.fp->pendingInfo, 0xA1);
    b.fp->rollCall();
    QCOMPARE(b.queued(), QList<QByteArray>{"F0;3"});
    b.ackNext(statusAt(kNow).mid(2));
    QCOMPARE(b.fp->pendingInfo, 0x20);
    b.fp->rollCall();
    QCOMPARE(b.queued().size(), 8);
    // Refused while 0x20 is still pending. The signal is counted right after the call, without an
    // event loop, so the refusal has to come from within printReceipt.
    FPReceipt early(nullptr);
    QSignalSpy failed(&early, &FPReceipt::failed);
    b.fp->printReceipt(&early);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(early.lastError(), QString::fromUtf8("Fiskalni štampač nije inicijalizovan"));
    // Rates come low byte first in hundredths of a percent: 0x34 0x08 is 0x0834, 2100, so 21.0,
    // and 0xE8 0x03 is 1000, so 10.0. An empty answer gives 0.0, which covers the indexes past
    // this list too. The lengths are given because a literal would end at its zero byte.
    const QList<QByteArray> rates = {QByteArray("\x34\x08\x00", 3), QByteArray("\xE8\x03", 2), QByteArray()};
    for (int index = 0; index < 8; ++index) {
        b.fp->rollCall();
        b.fp->process(taxAnswer(index, rates.value(index)));
        b.fp->process(QByteArray("\x04"));
    }
    QCOMPARE(b.fp->pendingInfo, 0);
    QCOMPARE(b.fp->taxModel.rowCount(), 8);
    QCOMPARE(b.fp->taxModel.value(0), 21.0);
    QCOMPARE(b.fp->taxModel.value(1), 10.0);
    QCOMPARE(b.fp->taxModel.value(2), 0.0);
}

// The state in the first status decides what goes ahead of the receipt: 'O' needs F2;5;4, 'N'
// needs F1;2 and 'R' nothing.
void TestQuorion::leftoverIsClearedFirstAndCompletesNothing_data()
{
    QTest::addColumn<char>("state");
    QTest::addColumn<QByteArray>("clearing");
    QTest::addColumn<QByteArray>("closingAnswer");
    QTest::addColumn<int>("fiscalId");
    const QByteArray numbered = statusAt(kNow, 'R', 42);
    QTest::newRow("receipt open") << 'O' << QByteArray("F2;5;4") << numbered << 42;
    QTest::newRow("block open") << 'N' << QByteArray("F1;2") << numbered << 42;
    QTest::newRow("nothing open") << 'R' << QByteArray() << numbered << 42;
    // Printed, number unknown: never 0, which would have it printed again.
    QTest::newRow("closing ACK without a number") << 'R' << QByteArray() << QByteArray("\x06") << -2;
    QTest::newRow("closing ACK with number 0") << 'R' << QByteArray() << statusAt(kNow, 'R', 0) << -2;
}

void TestQuorion::leftoverIsClearedFirstAndCompletesNothing()
{
    QFETCH(char, state);
    QFETCH(QByteArray, clearing);
    QFETCH(QByteArray, closingAnswer);
    QFETCH(int, fiscalId);
    QuorionBench b;
    // Without this the receipt would be refused as during start-up.
    b.fp->pendingInfo = 0;
    b.fp->commands.clear();
    auto *receipt = new FPReceipt(b.fp.get());
    receipt->id = 12;
    FPSale sale;
    sale.item = 3;
    sale.quantity = 1;
    sale.price = 2;
    receipt->sales = {sale};
    receipt->payments = {FPPayment()};
    QSignalSpy completed(receipt, &FPReceipt::completed);
    b.fp->printReceipt(receipt);
    b.fp->onTimer();
    // The status query goes out before anything of the receipt, as its answer may add a clearing
    // command.
    QCOMPARE(b.fp->sentCommand.data, QByteArray("F0"));
    b.fp->process(statusAt(kNow, state));
    // The barcode is the receipt id, 12, filled up to thirteen digits. The sale is one piece of
    // item 3 at 2.00, typed as 50;48;48, and the default payment closes with an empty amount.
    QList<QByteArray> expected{"F2;8;1;;\"\"", "F1;7;0000000000012;3456", "F2;1;0", "U5;1;49;2;50;48;48;25;51;10000",
                               "F2;2;;1"};
    if (!clearing.isEmpty())
        expected.prepend(clearing);
    QCOMPARE(b.queued(), expected);
    // Its success leaves the new receipt printing; only the receipt's own payment completes it.
    for (int i = 0; i < expected.size() - 1; ++i)
        b.ackNext(statusAt(kNow, 'O', 41).mid(2));
    QCOMPARE(completed.size(), 0);
    b.fp->rollCall();
    b.fp->process(closingAnswer);
    QCOMPARE(completed.size(), 1);
    QCOMPARE(receipt->fiscalId(), fiscalId);
}

// A record has to match the requested id and have all its fields before it counts. Tax 2 in it
// stands for the item's tax 1, and the price has a decimal comma.
void TestQuorion::itemRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("verified");
    QTest::newRow("the item") << QByteArray("D10000;15;\"Hljeb\";0;2;0;0;0,85") << true;
    QTest::newRow("another id") << QByteArray("D10000;16;\"Hljeb\";0;2;0;0;0,85") << false;
    QTest::newRow("fields missing") << QByteArray("D10000;15;\"Hljeb\";0;2") << false;
    QTest::newRow("nothing sent") << QByteArray() << false;
}

void TestQuorion::itemRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, verified);
    QuorionBench b;
    b.fp->commands.clear();
    FPItem mine;
    mine.id = 15;
    mine.name = "Hljeb";
    mine.tax = 1;
    mine.price = 0.85;
    b.fp->itemsToVerify.insert(15, nullptr);
    b.fp->requestedItems.insert(15, mine);
    b.fp->getItem(15);
    // Answers the merge that getItem queued first; only the next roll call sends the read itself.
    b.ackNext();
    QVERIFY(b.fp->itemsMerged());
    b.fp->rollCall();
    if (!record.isEmpty())
        b.fp->process(record);
    // The verdict falls when the data ends, which is why a register that sends no record still
    // settles the item.
    b.fp->process(QByteArray("\x04"));
    QVERIFY(b.fp->itemsToVerify.isEmpty());
    QCOMPARE(b.fp->verifiedItems.contains(15), verified);
    // Anything but the asked item itself is programmed.
    QCOMPARE(b.fp->itemsToProgram.contains(15), !verified);
    if (verified)
        QCOMPARE(b.fp->verifiedItems.value(15).price, 0.85);
    // Only a record with a different id is worth a warning; a short or absent one is handled
    // without this one.
    QCOMPARE(b.log.contains(QtWarningMsg, "artikla stigao drugi"), record.contains(";16;"));
}

void TestQuorion::itemProgrammingMergesAfterTheBatch()
{
    QuorionBench b;
    b.fp->commands.clear();
    FPItem item;
    item.id = 4;
    item.name = "Sok";
    item.price = 1.2;
    b.fp->setItem(item);
    // With the last item of the batch accepted, the driver queues the merge by itself. Until that
    // is acknowledged too, the items don't count as merged.
    b.ackNext();
    QCOMPARE(b.queued(), QList<QByteArray>{"CPM"});
    QVERIFY(!b.fp->itemsMerged());
    b.ackNext();
    QVERIFY(b.fp->itemsMerged());

    // A refusal reports the item failed and drops the rest.
    b.fp->setItem(item);
    // Something has to wait behind the item, or the refusal would have nothing to drop.
    b.fp->paperFeed();
    b.ackNext(QByteArray(), 39);
    QCOMPARE(b.fp->lastError(), QString("FP Greska: PLU File Full"));
    QVERIFY(b.fp->commands.isEmpty());
}

void TestQuorion::systemReportTurnover_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QList<double>>("turnovers");
    // The turnover is the ninth field of a line that starts with 1, here 1234,50, read as 1234.5.
    // Lines starting otherwise are passed over, even with nine fields, as in the last row.
    QTest::newRow("turnover line") << QByteArray("0;Naslov\n1;1;1;1;1;0;0;0;1234,50;7") << QList<double>{1234.5};
    // One field short of the turnover: nothing is reported, and a critical message is logged.
    QTest::newRow("eight fields") << QByteArray("1;1;1;1;1;0;0;0") << QList<double>{};
    QTest::newRow("no turnover line") << QByteArray("2;1;1;1;1;0;0;0;5,00") << QList<double>{};
}

void TestQuorion::systemReportTurnover()
{
    QFETCH(QByteArray, lines);
    QFETCH(QList<double>, turnovers);
    QuorionBench b;
    b.fp->commands.clear();
    QSignalSpy x(b.fp.get(), &FiscalPrinter::xReportCompleted);
    // Queued directly, since xReport would put a status query in front that needed its own answer.
    b.fp->appendCommand("RSx0000001", 0, 10000);
    b.fp->rollCall();
    for (const QByteArray &line : lines.split('\n'))
        b.fp->process(line);
    b.fp->process(QByteArray("\x04"));
    QCOMPARE(x.size(), turnovers.size());
    if (!turnovers.isEmpty())
        QCOMPARE(x.first().first().toDouble(), turnovers.first());
    // Splitting the whole row gives eight parts only for the short one; the others give eleven and
    // nine.
    QCOMPARE(b.log.contains(QtCriticalMsg, "Nema dovoljno podataka za promet"), lines.split(';').size() == 8);
}

void TestQuorion::modelsStartAsTheyShould_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<int>>("sizes");
    // The sizes stand in the order of the getters below: barcode, item width, text width, display
    // width, item count. The 12 for CR21 is what cuts the display line in commandTexts.
    QTest::newRow("QUORION") << "QUORION" << QList<int>{0, 26, 30, 20, 20000};
    QTest::newRow("QPrintFM") << "QPrintFM" << QList<int>{1, 42, 42, 16, 99999};
    QTest::newRow("CR21") << "CR21" << QList<int>{1, 24, 24, 12, 99999};
}

void TestQuorion::modelsStartAsTheyShould()
{
    QFETCH(QString, model);
    QFETCH(QList<int>, sizes);
    QuorionBench b(model);
    QCOMPARE((QList<int>{b.fp->printBarCode(), b.fp->itemSize(), b.fp->textSize(), b.fp->displaySize(),
                         b.fp->itemCount()}),
             sizes);
    QCOMPARE(b.fp->protocolVersion(), 2);
    QCOMPARE(b.fp->bisyncLayer()->objectName(), QString("Bisync"));
    QCOMPARE(b.fp->bisyncLayer()->path(), QString("protocol"));
    QCOMPARE(b.fp->errorTexts.size(), 118);
    QCOMPARE(b.fp->errorTexts.value(43), QString("Network   Error"));
    QCOMPARE(b.fp->statusNames.size(), 15);
    // None of the three models can copy the last receipt, so the call must leave an error.
    b.fp->lastReceiptCopy();
    QCOMPARE(b.fp->lastError(),
             QString::fromUtf8("Funkcija za štampanje duplikata računa ne postoji za ovaj fiskalni štampač"));
}

QTEST_MAIN(TestQuorion)
#include "tst_quorion.moc"

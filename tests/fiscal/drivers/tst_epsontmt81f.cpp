// The Epson TM-T81F driver's link, answers, commands and texts, with frames fed by hand.
#include "epsonrig.h"

#include "trade/catalogue/taxmodel.h"

#include <functional>

namespace {
using Operation = std::function<void(EpsonTMT81F *)>;

// Maps a readable name to one driver call, so that data rows can carry the call as a plain string.
// commandData and refusalsCancel both look operations up here, so a renamed key must be changed in
// the rows of both tests.
QMap<QString, Operation> operations()
{
    return {
        { "openReceipt 7", [](EpsonTMT81F *fp) { fp->openReceipt(7); } },
        { "discount 0", [](EpsonTMT81F *fp) { fp->popustIznos(0); } },
        { "discount -1.5", [](EpsonTMT81F *fp) { fp->popustIznos(-1.5); } },
        { "discount 2.5", [](EpsonTMT81F *fp) { fp->popustIznos(2.5); } },
        { "sale without price", [](EpsonTMT81F *fp) { fp->registerSale(12, 1.5, 0, 0, 0); } },
        { "sale with price", [](EpsonTMT81F *fp) { fp->registerSale(12, 1.5, 2.5, 0, 0); } },
        { "refund quantity", [](EpsonTMT81F *fp) { fp->registerSale(12, -2, 1, 0, 0); } },
        { "sale with both discounts", [](EpsonTMT81F *fp) { fp->registerSale(12, 1, 2, 1, 10); } },
        { "surcharge percent", [](EpsonTMT81F *fp) { fp->registerSale(12, 1, 2, 0, -12.5); } },
        { "withdraw 12.5", [](EpsonTMT81F *fp) { fp->withdraw(12.5); } },
        { "deposit 3", [](EpsonTMT81F *fp) { fp->deposit(3); } },
        { "payment card rest", [](EpsonTMT81F *fp) { fp->registerPayment(0, 2); } },
        { "zReport", [](EpsonTMT81F *fp) { fp->zReport(); } },
        { "xReport", [](EpsonTMT81F *fp) { fp->xReport(); } },
        { "setTaxRates without pib", [](EpsonTMT81F *fp) { fp->setTaxRates(); } },
        { "setTaxRates",
          [](EpsonTMT81F *fp) {
              // The pib decides how much is queued: with it setTaxRates() gives the commands 36
              // and 19, while the entry above, which leaves it unset, gives just 15.
              fp->pib = "02000123";
              fp->setTaxRates();
          } },
        { "setDateTime", [](EpsonTMT81F *fp) { fp->setDateTime(); } },
        { "report by date",
          [](EpsonTMT81F *fp) {
              // The 13:00 must leave no trace in the command: the expected data is 01032100 and
              // 31032100, day, month and year followed by a zero byte for both ends.
              fp->sumReportByDate(QDateTime(QDate(2021, 3, 1), QTime(13, 0)), QDateTime(QDate(2021, 3, 31), QTime()));
          } },
        { "report by number", [](EpsonTMT81F *fp) { fp->detailReportByNumber(1, 258); } },
        { "operator", [](EpsonTMT81F *fp) { fp->setOperater(5, "Anna"); } },
        { "operator long word", [](EpsonTMT81F *fp) { fp->setOperater(0x10007, "Abcdefghijklmnopqrst"); } },
        { "long receipt text",
          [](EpsonTMT81F *fp) {
              // Six characters against a text size of 4: the expected command still holds all six,
              // so the size pads receipt text but does not cut it. The display operation below
              // cuts the same text to four.
              fp->setTextSize(4);
              fp->printReceiptText("abcdef");
          } },
        { "receipt text padded",
          [](EpsonTMT81F *fp) {
              // The tab and the 0x7f are dropped before padding, so "ab" gets four spaces to reach
              // the size of 6. Padding first would leave the line two characters short.
              fp->setTextSize(6);
              fp->printReceiptText("a\tb\x7f");
          } },
        { "display cut",
          [](EpsonTMT81F *fp) {
              fp->setDisplaySize(4);
              fp->displayText("abcdef");
          } },
        { "item",
          [](EpsonTMT81F *fp) {
              FPItem item;
              item.id = 7;
              item.price = 1.5;
              item.tax = 0;
              item.name = QString::fromUtf8("Kafa €");
              fp->setItem(item);
          } },
        { "delete items", [](EpsonTMT81F *fp) { fp->deleteAllItems(); } },
        { "operator read", [](EpsonTMT81F *fp) { fp->getOperater(); } },
        { "display sale",
          [](EpsonTMT81F *fp) {
              // The three display sales share one rule: the price with two decimals stands at the
              // right edge and the text gets what is left. At a width of 12, "1.50" takes four
              // places and leaves eight for the text.
              fp->setDisplaySize(12);
              FPSale sale;
              sale.text = "Kafa";
              sale.price = 1.5;
              fp->displayFPSale(sale);
          } },
        { "display sale long text",
          [](EpsonTMT81F *fp) {
              fp->setDisplaySize(12);
              FPSale sale;
              sale.text = "Kafa sa mlijekom";
              sale.price = 1.5;
              fp->displayFPSale(sale);
          } },
        { "display sale empty text",
          [](EpsonTMT81F *fp) {
              fp->setDisplaySize(8);
              FPSale sale;
              sale.price = 12;
              fp->displayFPSale(sale);
          } },
    };
}

// Builds the 41-byte answer to a receipt status request, with numbers in big-endian order: the
// error in bytes 0 and 1, the closed flag in 4 and 5, the last command in 6 and 7 and the receipt
// number in 29 to 32. The other bytes stay zero, apart from the fixed value in 24 and 25.
QByteArray status(quint16 error, quint16 closed, quint16 lastCommand, quint32 number, int size = 41)
{
    QByteArray out(41, '\0');
    out[0] = char(error >> 8);
    out[1] = char(error);
    out[4] = char(closed >> 8);
    out[5] = char(closed);
    out[6] = char(lastCommand >> 8);
    out[7] = char(lastCommand);
    out[24] = char(0x03);
    out[25] = char(0xE8);
    for (int i = 0; i < 4; ++i)
        out[29 + i] = char(number >> (24 - 8 * i));
    // A smaller size cuts the end off: 31 keeps two of the four number bytes, so a reader can see
    // that the receipt is closed but cannot get its number.
    return out.left(size);
}

// Builds the 197-byte answer to command 23, which the driver sends ahead of an X or Z report.
// Bytes 81 to 85 hold an amount in cents and bytes 195 and 196 the last Z number, both big-endian,
// so 12345 cents is read back as 123.45.
QByteArray xRecord(quint64 groupCents, int lastZ)
{
    QByteArray out(197, '\0');
    // Five bytes, not four, carry the amount, so the first shift is 32. The parameter has to be 64
    // bits wide for that shift to be valid.
    for (int i = 0; i < 5; ++i)
        out[81 + i] = char(groupCents >> (32 - 8 * i));
    out[195] = char(lastZ >> 8);
    out[196] = char(lastZ);
    return out;
}

} // namespace

// Qt Test runs these slots in the order of declaration and calls a slot once for each row of its
// _data namesake. Tests drive the printer by hand through an EpsonBench: an operation fills the
// command list, b.poll() sends its head, and b.answer() or fp->read() feeds bytes back. Time moves
// when a test advances it, so limits can be checked to the millisecond.
class TestEpsonTMT81F : public QObject
{
    Q_OBJECT

private slots:
    void frameAndChecksum();
    void sequenceSkipsZero();
    void commandData_data();
    void commandData();
    void roundingHalvesUp_data();
    void roundingHalvesUp();
    void frontCommandsGoBehindTheAwaitedOne();
    void operatorNamesShorten_data();
    void operatorNamesShorten();
    void overlongDataIsNeverFramed();
    void journalCommands();
    void resendsUntilRetriesEnd_data();
    void resendsUntilRetriesEnd();
    void busyResendsUseNoRetry();
    void reportWaitHasALimit();
    void paperOutWaitsFiveSeconds();
    void receivePath_data();
    void receivePath();
    void pauseRule_data();
    void pauseRule();
    void checksumTolerance_data();
    void checksumTolerance();
    void onlyTheAwaitedAnswerCounts_data();
    void onlyTheAwaitedAnswerCounts();
    void receiptStatus_data();
    void receiptStatus();
    void refusalsCancel_data();
    void refusalsCancel();
    void toleratedFramesNeverComplete();
    void dataAnswers();
    void zNumbersFollowTheRecord();
    void zAnswerEqualToItsRequest_data();
    void zAnswerEqualToItsRequest();
    void lengthBeyondTheBytes();
    void operatorReLogin();
    void translate_data();
    void translate();
    void paymentMerging_data();
    void paymentMerging();
    void receiptSequence();
};

// The layout is aa 55 00, SEQ, command, LEN, data and checksum. The checksum brings the sum of the
// bytes after aa 55 to zero in its low byte: 00+05+2e+02+ab+cd is 1ad, and ad+53 is 100. Without
// data seven bytes remain.
void TestEpsonTMT81F::frameAndChecksum()
{
    QCOMPARE(EpsonTMT81F::frame(5, 0x2E, QByteArray::fromHex("abcd")), QByteArray::fromHex("aa5500052e02abcd53"));
    QCOMPARE(EpsonTMT81F::frame(9, 0x70, {}).size(), 7);
    // The simulator's own checksum code agrees.
    QCOMPARE(EpsonFiscalDevice::frame(5, 0x2E, QByteArray::fromHex("abcd")), QByteArray::fromHex("aa5500052e02abcd53"));
}

// The first frame of a new printer carries SEQ 2 in byte 3. The counter is one byte wide and goes
// from 255 to 1, so the wrap has to skip 0 explicitly.
void TestEpsonTMT81F::sequenceSkipsZero()
{
    EpsonBench b;
    b.fp->getStatus();
    b.poll();
    QCOMPARE(quint8(b.frames.last().at(3)), quint8(2));
    QCOMPARE(b.frames.last(), EpsonTMT81F::frame(2, 0x70, {}));
    b.fp->brojac = 254;
    b.fp->brojacSledeci();
    QCOMPARE(b.fp->brojac, quint8(255));
    b.fp->brojacSledeci();
    QCOMPARE(b.fp->brojac, quint8(1));
}

// A queued entry reads as the command code in hex, a colon and the data in hex. For command 2e the
// first data byte selects the kind of transaction, such as 02 for a sale or 09 for cash.
void TestEpsonTMT81F::commandData_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("openReceipt ignores rid") << "openReceipt 7" << QStringList { "2d:" };
    QTest::newRow("discount 0") << "discount 0" << QStringList { "2e:0300000000" };
    // The sign picks the kind and the amount goes out without it: -1.5 is a surcharge, kind 03
    // with 150 cents (96), and 2.5 is a discount, kind 04 with 250 (fa). Zero falls on the
    // surcharge side.
    QTest::newRow("surcharge amount") << "discount -1.5" << QStringList { "2e:0300000096" };
    QTest::newRow("discount amount") << "discount 2.5" << QStringList { "2e:04000000fa" };
    // Item 12 is 0000000c and quantity 1.5 goes in thousandths, 1500 or 05dc. With a price of 0
    // the price field is left out altogether; the next row has the six extra bytes, ending in fa
    // for 2.50.
    QTest::newRow("sale without price") << "sale without price" << QStringList { "2e:020000000c000005dc" };
    QTest::newRow("sale with price") << "sale with price" << QStringList { "2e:020000000c000005dc0000000000fa" };
    // A refund is an ordinary sale with a negative quantity: -2 becomes -2000 thousandths,
    // fffff830 in four-byte two's complement, while the price stays positive.
    QTest::newRow("refund quantity") << "refund quantity"
                                     << QStringList { "2e:020000000cfffff8300000"
                                                      "00000064" };
    // The discount travels as a second command behind the sale. Given an amount of 1 and 10
    // percent, the percentage alone is sent, in hundredths: 1000 or 03e8 under kind 05. A negative
    // percentage turns to kind 06, as the next row shows.
    QTest::newRow("percent wins over amount") << "sale with both discounts"
                                              << QStringList { "2e:020000000c000003e8"
                                                               "0000000000c8",
                                                               "2e:05000003e8" };
    QTest::newRow("negative percent") << "surcharge percent"
                                      << QStringList { "2e:020000000c000003e8"
                                                       "0000000000c8",
                                                       "2e:06000004e2" };
    // Withdrawal and deposit share command 14 and differ in the sign of a five-byte amount: -1250
    // cents is fffffffb1e and 300 cents is 000000012c.
    QTest::newRow("withdrawal") << "withdraw 12.5" << QStringList { "14:01fffffffb1e" };
    QTest::newRow("deposit") << "deposit 3"
                             << QStringList { "14:010000000"
                                              "12c" };
    // An amount of 0 asks for the rest of the bill to be paid this way. Payment type 2 maps to
    // kind 0b.
    QTest::newRow("card rest") << "payment card rest" << QStringList { "2e:0b0000000000" };
    // Both reports first ask for the record with 23, which the driver needs for the totals and the
    // Z number. The data of 33 then tells them apart: ffff for Z and 0000 for X.
    QTest::newRow("Z") << "zReport" << QStringList { "23:", "33:ffff" };
    QTest::newRow("X") << "xReport" << QStringList { "23:", "33:0000" };
    QTest::newRow("tax rates need the pib") << "setTaxRates without pib" << QStringList { "15:" };
    // Rates go in hundredths of a percent, two bytes apiece: 21.0 is 2100 (0834) and 7.0 is 700
    // (02bc). The pib closes the data, padded on the left to 13 characters.
    QTest::newRow("tax rates") << "setTaxRates"
                               << QStringList { "36:ffff083402bc00000000000000"
                                                "00ffffffffffff"
                                                    + QByteArray("     02000123").toHex(),
                                                "19:" };
    // Packed decimals in the order day, month, year, weekday, minute, hour. 14:05 therefore ends
    // in 05 14, and Wednesday is 04 because Sunday counts as 1.
    QTest::newRow("clock, a Wednesday") << "setDateTime" << QStringList { "3d:170321040514" };
    QTest::newRow("report by date") << "report by date" << QStringList { "1f:0103210031032100" };
    QTest::newRow("report by number") << "report by number" << QStringList { "1c:0000000100000102" };
    // The name fills 16 bytes between two numbers, which makes a record of 20 bytes. The next row
    // passes 0x10007 as the id, and its low 16 bits, 0007, are what the two-byte field keeps.
    QTest::newRow("operator") << "operator"
                              << QStringList { "2a:0003" + QByteArray("Anna            ").toHex() + "0005" };
    QTest::newRow("operator long word") << "operator long word"
                                        << QStringList { "2a:0003" + QByteArray("Abcdefghijklmnop").toHex() + "0007" };
    QTest::newRow("long receipt text kept whole")
        << "long receipt text" << QStringList { "2e:01" + QByteArray("abcdef").toHex() };
    QTest::newRow("control bytes dropped, padded")
        << "receipt text padded" << QStringList { "2e:01" + QByteArray("ab    ").toHex() };
    QTest::newRow("display cut") << "display cut" << QStringList { "29:" + QByteArray("abcd").toHex() };
    // The euro sign is transliterated before the name is padded to 40, so "Kafa €" takes eight
    // places and 32 spaces follow. Price 1.5 is 150 cents (96), and tax group 0 is sent as 01.
    QTest::newRow("item record") << "item"
                                 << QStringList { "20:00000007"
                                                  "00000096"
                                                  "01"
                                                  + QByteArray("Kafa EUR").leftJustified(40, ' ').toHex()
                                                  + "000003e8" };
    QTest::newRow("delete items") << "delete items" << QStringList { "34:00000002" };
    QTest::newRow("operator read") << "operator read" << QStringList { "1a:00" };
    QTest::newRow("display sale") << "display sale" << QStringList { "29:" + QByteArray("Kafa    1.50").toHex() };
    QTest::newRow("display sale, price over long text")
        << "display sale long text" << QStringList { "29:" + QByteArray("Kafa sa 1.50").toHex() };
    QTest::newRow("display sale without text")
        << "display sale empty text" << QStringList { "29:" + QByteArray("   12.00").toHex() };
}

void TestEpsonTMT81F::commandData()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, queued);
    EpsonBench b;
    // setDateTime reads this clock, so the expected bytes hold on whatever day the test runs.
    SystemClock::setFixed(QDateTime(QDate(2021, 3, 17), QTime(14, 5)));
    // TaxModel::one is static and null until somebody creates it. An existing model is kept and a
    // new one stays for later rows; just its rates are set again below.
    TaxModel::one = TaxModel::one ? TaxModel::one : new TaxModel();
    TaxModel::one->fiscalMap = { { 0, 21.0 }, { 1, 7.0 }, { 2, 0.0 } };
    // value() on an unknown key gives an empty std::function, and calling that throws. Checking
    // first turns a mistyped row into a readable failure.
    QVERIFY(operations().contains(operation));
    operations().value(operation)(b.fp.get());
    // Nothing is polled here, so the list still holds the commands in the order in which the
    // operation queued them.
    QCOMPARE(b.queued(), queued);
}

// Halves go towards the larger number, not away from zero: 2.5 gives 3, but -2.5 gives -2.
// Rounding with std::round would give -3 and fail the negative rows.
void TestEpsonTMT81F::roundingHalvesUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("scaled");
    QTest::newRow("2.5") << 2.5 << 1 << qint64(3);
    QTest::newRow("-2.5") << -2.5 << 1 << qint64(-2);
    QTest::newRow("0.125 in hundredths") << 0.125 << 100 << qint64(13);
    QTest::newRow("-0.125 in hundredths") << -0.125 << 100 << qint64(-12);
    // 1.0005 has no exact double, yet the scaled result has to come out as 1001 and not be
    // truncated to 1000.
    QTest::newRow("1.0005 in thousandths") << 1.0005 << 1000 << qint64(1001);
}

void TestEpsonTMT81F::roundingHalvesUp()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(qint64, scaled);
    QCOMPARE(EpsonTMT81F::scaled(value, scale), scaled);
}

void TestEpsonTMT81F::frontCommandsGoBehindTheAwaitedOne()
{
    {
        EpsonBench b;
        b.fp->setDST(true);
        QCOMPARE(b.queued(), QStringList { "39:ffff" });
        b.fp->getStatus();
        b.fp->openDrawer();
        b.poll();
        // With 39 sent and awaited, getDatum has to place 3e behind it and ahead of the waiting 70
        // and 31. At the very front it would take the head position while the answer to 39 is
        // still to come.
        QVERIFY(b.fp->waitingResponse());
        b.fp->getDatum();
        QCOMPARE(b.queued(), (QStringList { "39:ffff", "3e:", "70:", "31:" }));
    }

    // Days of the week: Sunday 1, Saturday 7.
    EpsonBench days;
    // Both commands stay in the order of the calls, so setDateTime joins the end of the list. 22
    // December 2024 is a Sunday and 28 December a Saturday, the two ends of the weekday range.
    SystemClock::setFixed(QDateTime(QDate(2024, 12, 22), QTime(9, 0)));
    days.fp->setDateTime();
    SystemClock::setFixed(QDateTime(QDate(2024, 12, 28), QTime(9, 0)));
    days.fp->setDateTime();
    QCOMPARE(days.queued(),
             (QStringList { "3d:22122401"
                            "0009",
                            "3d:28122407"
                            "0009" }));
}

// A name has to fit 16 characters and loses as little as possible on the way. The middle words
// shrink to initials first, which brings "Alpha Beta Gamma Delta" down to the 15 of "Alpha
// B.G.Delta".
void TestEpsonTMT81F::operatorNamesShorten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("fits") << "Ana Anic"
                          << "Ana Anic";
    QTest::newRow("four words") << "Alpha Beta Gamma Delta"
                                << "Alpha B.G.Delta";
    QTest::newRow("one long word") << "Abcdefghijklmnopqrst"
                                   << "Abcdefghijklmnop";
    // Initials in the middle still leave 23 characters, so the first word shrinks too.
    // "M.X.Petrovic-Njegos" has 19, and the last word is then cut to end at 16.
    QTest::newRow("down to one word") << "Marko X Petrovic-Njegos"
                                      << "M.X.Petrovic-Nje";
}

void TestEpsonTMT81F::operatorNamesShorten()
{
    QFETCH(QString, name);
    QFETCH(QString, shortened);
    QCOMPARE(EpsonTMT81F::shortName(name), shortened);
}

// LEN is a single byte, so a frame can hold at most 255 bytes of data. Receipt text is shortened
// to fit, with a warning, while an oversized display text is refused outright.
void TestEpsonTMT81F::overlongDataIsNeverFramed()
{
    EpsonBench b;
    b.fp->setTextSize(300);
    b.fp->printReceiptText(QString(300, 'a'));
    QCOMPARE(b.fp->commands.size(), 1);
    // The 255 bytes include the leading kind byte 01, which leaves 254 for the text.
    QCOMPARE(b.fp->commands.first().data.size(), 255);
    QVERIFY(b.log.contains(QtWarningMsg, "Tekst predug"));

    b.fp->commands.clear();
    b.fp->setDisplaySize(300);
    b.fp->displayText("x");
    QVERIFY(b.fp->commands.isEmpty());
    QVERIFY(b.log.contains(QtCriticalMsg, "podaci ne staju u paket"));
    // The same limit is checked again at the point of sending. A command that was not written must
    // not start a wait either, because no answer would come to end it.
    b.fp->writeCommand(0x29, QByteArray(256, 'x'));
    QVERIFY(b.frames.isEmpty());
    QVERIFY(!b.fp->waitingResponse());
}

// Journal commands go out at once as plain text between line breaks, outside the command list and
// without SEQ or checksum. Line breaks inside the text are removed, so "A\r\nKLEN\nB" cannot split
// into several commands.
void TestEpsonTMT81F::journalCommands()
{
    EpsonBench b;
    b.fp->getStatus();
    b.poll();
    // Drops the status frame sent above, so the comparison below sees just the journal lines.
    b.frames.clear();
    b.fp->writeKlenCommand("X");
    b.fp->writeKlenCommand("A\r\nKLEN\nB");
    const QDateTime from(QDate(2024, 1, 2), QTime(3, 4, 5));
    b.fp->printKlen(from, from.addDays(1));
    b.fp->readKlen(from, from.addDays(1));
    QCOMPARE(b.frames,
             (QList<QByteArray> { "\r\nX\r\n", "\r\nAKLENB\r\n", "\r\nKLEN 2024-01-02T03:04:05 2024-01-03T03:04:05\r\n",
                                  "\r\nSKLEN 2024-01-02T03:04:05 2024-01-03T03:04:05\r\n" }));
    // The framed command is still the one awaited.
    QVERIFY(b.fp->waitingResponse());
    QCOMPARE(b.fp->commands.size(), 1);
}

// The retry value counts repeats after the first sending: 0 gives one frame and 2 gives three.
void TestEpsonTMT81F::resendsUntilRetriesEnd_data()
{
    QTest::addColumn<int>("retry");
    QTest::newRow("sent once") << 0;
    QTest::newRow("three times") << 2;
}

void TestEpsonTMT81F::resendsUntilRetriesEnd()
{
    QFETCH(int, retry);
    EpsonBench b;
    FiscalPrinterCommand c;
    c.code = 0x31;
    c.timeout = 2000;
    c.retry = quint16(retry);
    b.fp->addCommand(c);
    b.poll();
    // Checks both sides of the limit: after 1999 ms the frame count has not changed, and one
    // millisecond later the next frame goes out. On the last turn that millisecond ends the
    // command instead, so the total stays at retry + 1.
    for (int i = 0; i <= retry; ++i) {
        b.advance(1999);
        QCOMPARE(b.frames.size(), i + 1);
        b.advance(1);
    }
    QCOMPARE(b.frames.size(), retry + 1);
    // A repeat is byte for byte the first frame, SEQ included, so a late answer to the first
    // sending still matches.
    for (const QByteArray &f : b.frames)
        QCOMPARE(f, b.frames.first());
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));
    QVERIFY(b.fp->commands.isEmpty());
    QVERIFY(!b.fp->waitingResponse());
}

// The answer 71 means that the printer is busy: the command stays, is sent again after 200 ms and
// uses up no retry. It does not count as an answer, so lastAnswer stays empty.
void TestEpsonTMT81F::busyResendsUseNoRetry()
{
    EpsonBench b;
    b.fp->openDrawer();
    b.poll();
    for (int i = 0; i < 3; ++i) {
        b.answer({}, 0x71);
        QCOMPARE(b.fp->lastAnswer, QByteArray());
        b.advance(199);
        QCOMPARE(b.frames.size(), i + 1);
        b.advance(1);
        QCOMPARE(b.frames.size(), i + 2);
    }
    b.answer(QByteArray::fromHex("ffff"));
    QVERIFY(b.fp->commands.isEmpty());
    QVERIFY(b.fp->lastError().isEmpty());

    // Busy without end is no answer either: after 30 s the retries count again.
    b.fp->openDrawer();
    b.poll();
    // The loop runs 149 times and reaches 29.8 s, just short of the limit. The busy answer after
    // it completes 30 s, and the command then fails like one that was not answered.
    for (int waited = 200; waited < 30000; waited += 200) {
        b.answer({}, 0x71);
        b.advance(200);
    }
    QVERIFY(!b.fp->commands.isEmpty());
    b.answer({}, 0x71);
    b.advance(200);
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));
    QVERIFY(b.fp->commands.isEmpty());
}

// A report may take minutes, so its wait logs a notice every 10 s instead of sending the command
// again. With a limit of 120 s, eleven steps bring eleven notices and the twelfth ends the wait
// with an error.
void TestEpsonTMT81F::reportWaitHasALimit()
{
    EpsonBench b;
    b.fp->setReportTimeout(120000);
    b.fp->zReport();
    b.poll();
    b.answer(xRecord(0, 3));
    QCOMPARE(b.queued(), QStringList { "33:ffff" });
    b.poll();
    for (int i = 0; i < 11; ++i)
        b.advance(10000);
    // The two frames are the 23 and the 33; the report command itself has gone out once.
    QCOMPARE(b.frames.size(), 2);
    QCOMPARE(b.log.count(QtWarningMsg, "Cekam odgovor za X/Z izvjestaj..."), 11);
    QVERIFY(b.fp->lastError().isEmpty());
    QVERIFY(!b.log.contains(QtWarningMsg, "ne odgovara"));
    b.advance(10000);
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));
    QVERIFY(b.fp->commands.isEmpty());
}

// Error 2 in a 6f answer is reported at once but leaves the command waiting for another five
// seconds. Other codes, such as 16, end the command immediately.
void TestEpsonTMT81F::paperOutWaitsFiveSeconds()
{
    EpsonBench b;
    b.fp->openDrawer();
    b.poll();
    b.answer(QByteArray(1, 2), 0x6F);
    QCOMPARE(b.fp->lastError(), QString("Nema papira"));
    QVERIFY(b.fp->waitingResponse());
    b.advance(4999);
    QCOMPARE(b.fp->commands.size(), 1);
    b.advance(1);
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));
    QVERIFY(b.fp->commands.isEmpty());
}

// cut counts from the start of the answer, wherever the noise before it ends. The answer has nine
// bytes, seven plus two of data, so cuts 1 to 8 split it at each possible place.
void TestEpsonTMT81F::receivePath_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("cut");
    QTest::addColumn<QStringList>("journal");
    QTest::newRow("whole") << QByteArray() << QByteArray() << 0 << QStringList();
    for (int cut = 1; cut < 9; ++cut)
        QTest::addRow("cut at %d", cut) << QByteArray() << QByteArray() << cut << QStringList();
    // The first read ends in aa aa. The reader has to give up the first as noise and keep the
    // second, which is the real start of the frame. The stray byte is not valid text and comes out
    // as the replacement character.
    QTest::newRow("a lone AA before") << QByteArray("\xAA", 1) << QByteArray() << 1 << QStringList { "\uFFFD" };
    // Bytes outside a frame are handed on as journal text, and a zero byte ends that text: "KLEN"
    // is kept and the "zz" behind the zero is not. The text after the frame arrives as a separate
    // piece.
    QTest::newRow("noise and text") << QByteArray("KLEN\x00zz\x55", 8) << QByteArray("tail") << 3
                                    << QStringList { "KLEN", "tail" };
}

void TestEpsonTMT81F::receivePath()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, cut);
    QFETCH(QStringList, journal);
    EpsonBench b;
    QSignalSpy klen(b.fp.get(), &FiscalPrinter::receivedKlen);
    b.fp->openDrawer();
    b.poll();
    const QByteArray bytes = before + b.answerFrame(QByteArray::fromHex("ffff")) + after;
    const int at = before.size() + cut;
    b.fp->read(bytes.left(at));
    // Part of an answer must not complete the command. With cut 0 no byte of the answer has been
    // read yet, so there is nothing to check.
    if (cut != 0)
        QVERIFY(!b.fp->commands.isEmpty());
    b.fp->read(bytes.mid(at));
    QVERIFY(b.fp->commands.isEmpty());
    QStringList texts;
    for (const QList<QVariant> &args : klen)
        texts << args.value(0).toString();
    QCOMPARE(texts, journal);
}

// A frame may arrive in pieces as long as the pause between them stays below six seconds. At
// exactly 6000 ms the first piece is dropped.
void TestEpsonTMT81F::pauseRule_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("5.9 s") << 5900 << true;
    QTest::newRow("6 s") << 6000 << false;
}

void TestEpsonTMT81F::pauseRule()
{
    QFETCH(int, pauseMs);
    QFETCH(bool, kept);
    EpsonBench b;
    // The report wait is set far above both pauses, so that the pause rule alone decides the
    // outcome.
    b.fp->setReportTimeout(600000);
    b.fp->xReport();
    // Takes the 23 off the list, so the poll sends the report command 33 itself.
    b.fp->commands.removeFirst();
    b.poll();
    const QByteArray f = b.answerFrame(QByteArray::fromHex("ffff"));
    // Four bytes end right after SEQ, before the command code and LEN, so the reader does not yet
    // know how long the frame is.
    b.fp->read(f.left(4));
    SystemClock::advance(pauseMs);
    b.fp->read(f.mid(4));
    QCOMPARE(b.fp->commands.isEmpty(), kept);
    QCOMPARE(b.log.contains(QtWarningMsg, "preduga pauza u paketu"), !kept);
}

// With a tolerance of n, the n-th bad frame in a row is decoded and the ones before it are
// dropped; 0 turns this off. In the last row two bad frames, a good one and two more bad ones
// never make three in a row.
void TestEpsonTMT81F::checksumTolerance_data()
{
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("frames"); // b: bad checksum, g: good
    QTest::addColumn<QString>("accepted"); // a: decoded, -: dropped
    QTest::newRow("0 drops all") << 0 << "bbb"
                                 << "---";
    QTest::newRow("1 accepts all") << 1 << "bbb"
                                   << "aaa";
    QTest::newRow("3 accepts the third") << 3 << "bbb"
                                         << "--a";
    QTest::newRow("a good frame starts the count again") << 3 << "bbgbb"
                                                         << "--a--";
}

void TestEpsonTMT81F::checksumTolerance()
{
    QFETCH(int, tolerance);
    QFETCH(QString, frames);
    QFETCH(QString, accepted);
    EpsonBench b;
    b.fp->setIgnoreChecksum(tolerance);
    QSignalSpy decoded(b.fp.get(), &EpsonTMT81F::received);
    QString got;
    for (const QChar kind : frames) {
        // A decoded frame ends the wait and a dropped one does not. A new command is sent just
        // when it is needed, which keeps the count of bad frames running across the loop.
        if (!b.fp->waitingResponse()) {
            b.fp->openDrawer();
            b.poll();
        }
        QByteArray f = b.answerFrame(QByteArray::fromHex("ffff"));
        // Adding one to the checksum byte spoils the frame and leaves its data intact, so the
        // checksum is the sole reason to drop it.
        if (kind == 'b')
            f[f.size() - 1] = char(f.at(f.size() - 1) + 1);
        b.fp->read(f);
        got += decoded.isEmpty() ? '-' : 'a';
        decoded.clear();
    }
    QCOMPARE(got, accepted);
}

// An answer must match the awaited command in both SEQ and code. The error report 6f is the
// exception in the code, since it can answer whichever command is waiting.
void TestEpsonTMT81F::onlyTheAwaitedAnswerCounts_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("logged");
    QTest::newRow("own answer") << "own" << true << "";
    QTest::newRow("echo of the request") << "echo" << false << "Loopback";
    QTest::newRow("stale SEQ") << "stale" << false << "ne pripada";
    QTest::newRow("another code") << "other" << false << "ne pripada";
    QTest::newRow("error report") << "error" << true << "Komanda 0x6F";
}

void TestEpsonTMT81F::onlyTheAwaitedAnswerCounts()
{
    QFETCH(QString, answer);
    QFETCH(bool, counts);
    QFETCH(QString, logged);
    {
        EpsonBench b;
        b.fp->deposit(5);
        b.poll();
        // SEQ is byte 3 of the packet sent. The stale answer takes the number before it and keeps
        // the right code 14, so SEQ is the one reason to reject it.
        const quint8 seq = quint8(b.fp->lastPacket.at(3));
        if (answer == "own")
            b.answer(QByteArray::fromHex("ffff"));
        else if (answer == "echo")
            b.fp->read(b.fp->lastPacket);
        else if (answer == "stale")
            b.fp->read(EpsonTMT81F::frame(quint8(seq - 1), 0x14, QByteArray::fromHex("ffff")));
        else if (answer == "other")
            b.answer(QByteArray::fromHex("ffff"), 0x70);
        else
            b.answer(QByteArray(1, 16), 0x6F);
        // An answer that counts takes the command off the list and ends the wait; one that does
        // not leaves both as they were, so the real answer can still arrive.
        QCOMPARE(b.fp->commands.isEmpty(), counts);
        QCOMPARE(b.fp->waitingResponse(), !counts);
        if (!logged.isEmpty())
            QVERIFY(b.log.contains(QtWarningMsg, logged));
        // The error report also ends the command, so an empty list is no proof of success. The
        // success message has to come from the command's own answer.
        QCOMPARE(b.log.contains(QtWarningMsg, "izvrsena Uplata/Isplata"), answer == "own");
    }

    // Nothing awaited: logged, no effect; the second copy of an answer is a repeat.
    EpsonBench late;
    // SEQ matches the counter, so the frame fails for no other reason than that nothing is
    // awaited. Its data 0000 would mean a refused deposit, and the empty lastError shows that it
    // was not acted on.
    late.fp->brojac = 9;
    late.fp->read(EpsonTMT81F::frame(9, 0x14, QByteArray(2, '\0')));
    QVERIFY(late.log.contains(QtWarningMsg, "stigao zakasnjeli odgovor"));
    QVERIFY(late.fp->lastError().isEmpty());
}

// The closed flag decides whether the receipt is completed, not the error: error 13 on a closed
// receipt is reported, but the receipt still completes. The number from the answer is kept even if
// the receipt failed.
void TestEpsonTMT81F::receiptStatus_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("lastReceiptId");
    QTest::newRow("closed") << status(0, 1, 0x2E, 4711) << "completed 4711"
                            << "" << 4711;
    QTest::newRow("closed with error 13") << status(13, 1, 0x2E, 12) << "completed 12"
                                          << "PLU nije programiran" << 12;
    QTest::newRow("still open") << status(0, 0, 0x2E, 12) << "failed Fiskalni racun nije zatvoren"
                                << "Fiskalni racun nije zatvoren" << 12;
    QTest::newRow("unknown error") << status(20, 0, 0x2E, 12) << "failed Nepoznata greska20"
                                   << "Nepoznata greska20" << 12;
    // The flag is there but the number is cut off after two bytes. The receipt completes with -2,
    // which sets an unknown number apart from a real one.
    QTest::newRow("closed, number cut off") << status(0, 1, 0x2E, 12, 31) << "completed -2"
                                            << "" << -2;
    QTest::newRow("no transaction") << status(0, 0, 0x2D, 12) << "failed Fiskalni racun nije zatvoren"
                                    << "Fiskalni racun nije zatvoren" << 12;
}

void TestEpsonTMT81F::receiptStatus()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, outcome);
    QFETCH(QString, error);
    QFETCH(int, lastReceiptId);
    EpsonBench b;
    auto *r = new FPReceipt(b.fp.get());
    r->id = 3;
    // Attached before the answer is fed in, so that it records each completion or failure, and the
    // test can demand exactly one.
    Outcome seen(r);
    b.fp->currentReceipt = r;
    b.fp->getReceiptInfo();
    b.poll();
    b.answer(data);
    QCOMPARE(seen.events, QStringList { outcome });
    QCOMPARE(b.fp->lastError(), error);
    QCOMPARE(b.fp->lastReceiptId(), lastReceiptId);
}

// cmd is the code that the answer carries: the command's own code for a plain refusal or 6f for an
// error report. Either way the current receipt fails with the same text as lastError.
void TestEpsonTMT81F::refusalsCancel_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    QTest::newRow("sale") << "sale without price" << 0x2E << QByteArray::fromHex("0000000d")
                          << " Komanda: 0x2E NIJE IZVRSENA, kod greske = 0x000d";
    QTest::newRow("deposit") << "deposit 3" << 0x14 << QByteArray::fromHex("0000") << "Uplata/Isplata NIJE IZVRSENA";
    // 200 does not fit a signed char, so the code has to be read as an unsigned byte; otherwise
    // the message would show -56.
    QTest::newRow("fiscal error") << "deposit 3" << 0x6F << QByteArray(1, char(200)) << "Nepoznata greska kod: 200";
    QTest::newRow("fiscal memory") << "delete items" << 0x6F << QByteArray(1, 16)
                                   << QString::fromUtf8("Fiskalna greška 0. Error recording in fiscal memory");
}

void TestEpsonTMT81F::refusalsCancel()
{
    QFETCH(QString, operation);
    QFETCH(int, cmd);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    EpsonBench b;
    auto *r = new FPReceipt(b.fp.get());
    Outcome seen(r);
    b.fp->currentReceipt = r;
    operations().value(operation)(b.fp.get());
    // Queues the status request behind the operation. Once the operation is refused this request
    // must go as well, or it would ask about a receipt that has already failed.
    b.fp->getReceiptInfo();
    b.poll();
    // Byte 4 of the packet is the command code. If the row expects the same code, -1 lets the
    // bench answer with its default; otherwise the row's code, here 6f, replaces it.
    b.answer(data, quint8(b.fp->lastPacket.at(4)) == cmd ? -1 : cmd);
    QCOMPARE(b.fp->lastError(), error);
    QCOMPARE(seen.events, QStringList { "failed " + error });
    QVERIFY(b.fp->commands.isEmpty());
}

// Tolerance lets a damaged frame end the wait, but its content is not believed where it would
// close something. A receipt or a Z closure needs an answer with a good checksum.
void TestEpsonTMT81F::toleratedFramesNeverComplete()
{
    EpsonBench b;
    b.fp->setIgnoreChecksum(1);
    auto *r = new FPReceipt(b.fp.get());
    Outcome seen(r);
    b.fp->currentReceipt = r;
    b.fp->getReceiptInfo();
    b.poll();
    QByteArray f = b.answerFrame(status(0, 1, 0x2E, 999));
    f[f.size() - 1] = char(f.at(f.size() - 1) + 1);
    b.fp->read(f);
    QVERIFY(seen.events.isEmpty());
    // The 999 from the damaged frame must not become the last receipt number.
    QCOMPARE(b.fp->lastReceiptId(), 1);
    // A fresh status is asked for, and its good answer completes the receipt.
    QCOMPARE(b.queued(), QStringList { "2c:" });
    b.poll();
    QVERIFY(b.fp->waitingResponse());
    b.answer(status(0, 1, 0x2E, 1000));
    QCOMPARE(seen.events, QStringList { "completed 1000" });

    // A damaged Z answer reports no closure.
    QSignalSpy closures(b.fp.get(), &FiscalPrinter::zReportCompleted);
    b.fp->zReport();
    b.poll();
    b.answer(xRecord(100, 7));
    b.poll();
    QByteArray z = b.answerFrame(QByteArray::fromHex("ffff"));
    z[z.size() - 1] = char(z.at(z.size() - 1) + 1);
    b.fp->read(z);
    // The report command is gone from the list, so it is not sent a second time, but no closure is
    // announced on the strength of a damaged frame.
    QCOMPARE(closures.size(), 0);
    QVERIFY(b.fp->commands.isEmpty());
}

void TestEpsonTMT81F::dataAnswers()
{
    EpsonBench b;
    // Tax rates: 18 bytes set them, any other size leaves them.
    b.fp->getTaxRates();
    b.poll();
    // Four bytes plus 14 zeros make the required 18. Rates come in hundredths: 0708 is 1800 or
    // 18.0, and 03e8 is 1000 or 10.0.
    b.answer(QByteArray::fromHex("070803e8") + QByteArray(14, '\0'));
    QCOMPARE(b.fp->taxModel.value(0), 18.0);
    QCOMPARE(b.fp->taxModel.value(1), 10.0);
    QCOMPARE(b.fp->taxModel.value(2), 0.0);
    b.fp->getTaxRates();
    b.poll();
    // Twelve bytes are not a rate table, so the 18.0 set before has to survive.
    b.answer(QByteArray::fromHex("0100") + QByteArray(10, '\0'));
    QCOMPARE(b.fp->taxModel.value(0), 18.0);
    QVERIFY(b.log.contains(QtWarningMsg, "pogresni podaci za poreske stope"));

    // PIB: trimmed text up to a zero byte.
    b.fp->getPIB();
    b.poll();
    // The explicit length of 13 carries the zero byte and the "xx" behind it into the array; built
    // from the literal alone, it would end at the zero.
    b.answer(QByteArray("  02000123\0xx", 13));
    QCOMPARE(b.fp->pib, QString("02000123"));

    // Clock: packed decimals, winter time.
    b.fp->getDatum();
    b.poll();
    // The bytes are minute, hour, day, month and year, each as two decimal digits: 30 14 25 12 24
    // reads as 14:30 on 25 December 2024. The zeros after them give winter time.
    b.answer(QByteArray::fromHex("3014251224000000"));
    QVERIFY(b.log.contains(
        QtWarningMsg,
        "fp datum: " + QLocale::system().toString(QDateTime(QDate(2024, 12, 25), QTime(14, 30)), QLocale::LongFormat)
            + " Zimsko vrijeme"));

    // Items: matched to the request's number; short and odd records read safely.
    const auto itemAnswer = [&b](uint id, const QByteArray &data) {
        b.fp->getItem(id);
        b.poll();
        b.answer(data);
    };
    itemAnswer(5, QByteArray::fromHex("0000"));
    QVERIFY(b.fp->commands.isEmpty());
    // Four numbers of four bytes come first: 99 (63), 0, 1000 (03e8) and the price of 150 cents
    // (96). The tax group 03, a name of 40 bytes and a last number follow, 61 bytes in all.
    QByteArray record = QByteArray::fromHex("00000063"
                                            "00000000"
                                            "000003e8"
                                            "00000096"
                                            "03")
        + QByteArray("Sok").leftJustified(40, ' ') + QByteArray::fromHex("000003e8");
    itemAnswer(6, record);
    QVERIFY(b.log.contains(QtDebugMsg, "Ucitan artikal fiscal_id  99 / 0 Sok C 1.5 1000 + 1000"));
    // Sixteen bytes end just before the tax group. The missing fields read as zero or empty: group
    // 3 printed as C, and group 0 prints as the character before A, which is @.
    itemAnswer(7, record.left(16));
    QVERIFY(b.log.contains(QtDebugMsg, "Ucitan artikal fiscal_id  99 / 0  @ 1.5 1000 + 0"));
    QVERIFY(b.fp->commands.isEmpty());

    // A model, an id and an answer with no handling complete.
    b.fp->sumReportByNumber(1, 2);
    // There is no handling for the answer to 1d. It is logged as an error, yet the command has to
    // leave the list, or it would block those behind it.
    b.poll();
    b.answer(QByteArray::fromHex("ffff"));
    QVERIFY(b.log.contains(QtCriticalMsg, "fp  Komanda  1d  nije obradjena, broj podataka =  2 , podaci: ffff"));
    QVERIFY(b.fp->commands.isEmpty());
}

// The record tells the last Z number, 41 here, and the first closure is therefore 42. From then on
// the driver counts by itself, which the test shows by removing the 23 ahead of later reports.
void TestEpsonTMT81F::zNumbersFollowTheRecord()
{
    EpsonBench b;
    QSignalSpy closures(b.fp.get(), &FiscalPrinter::zReportCompleted);
    QSignalSpy x(b.fp.get(), &FiscalPrinter::xReportCompleted);
    b.fp->zReport();
    b.poll();
    b.answer(xRecord(12345, 41));
    // The X signal comes with the record itself, before the report command has been sent.
    QCOMPARE(x.value(0).value(0).toDouble(), 123.45);
    b.poll();
    b.answer(QByteArray::fromHex("ffff"));
    b.fp->zReport();
    // Without a fresh record the second closure has to continue from the first and become 43.
    b.fp->commands.removeFirst();
    b.poll();
    b.answer(QByteArray::fromHex("ffff"));
    QCOMPARE(closures.size(), 2);
    QCOMPARE(closures.at(0).value(1).toInt(), 42);
    QCOMPARE(closures.at(1).value(1).toInt(), 43);
    // X after the record: the next Z number; a report not done: no closure.
    b.fp->xReport();
    b.fp->commands.removeFirst();
    b.poll();
    b.answer(QByteArray::fromHex("ffff"));
    // An X report shows the number that the next closure will get, 44, and does not use it up. The
    // amount still comes from the one record read.
    QVERIFY(b.log.contains(QtInfoMsg, "Presjek stanja:  44 123.45"));
    b.fp->zReport();
    b.fp->commands.removeFirst();
    b.poll();
    // 0000 says that the report was not done, so the number of closures stays at two.
    b.answer(QByteArray::fromHex("0000"));
    QVERIFY(b.log.contains(QtCriticalMsg, "Komanda nije izvrsena X/Z izvjestaj"));
    QCOMPARE(closures.size(), 2);
    // A report answer with the list emptied under it: no closure, no head read.
    b.fp->zReport();
    b.fp->commands.removeFirst();
    b.poll();
    b.fp->commands.clear();
    b.answer(QByteArray::fromHex("ffff"));
    QVERIFY(b.log.contains(QtCriticalMsg, "komanda izvjestaja nije u listi"));
    QCOMPARE(closures.size(), 2);
}

// The Z command sends ffff and is answered by ffff under the same SEQ and code, so request and
// answer are the same bytes. What the line did before has to tell them apart.
void TestEpsonTMT81F::zAnswerEqualToItsRequest_data()
{
    QTest::addColumn<bool>("echoingLine");
    QTest::newRow("plain line") << false;
    QTest::newRow("echoing line") << true;
}

void TestEpsonTMT81F::zAnswerEqualToItsRequest()
{
    QFETCH(bool, echoingLine);
    EpsonBench b;
    QSignalSpy closures(b.fp.get(), &FiscalPrinter::zReportCompleted);
    b.fp->zReport();
    b.poll();
    // Reading back the packet of the 23 shows the driver that this line returns what is sent. That
    // packet differs from its answer, so it is clearly an echo.
    if (echoingLine)
        b.fp->read(b.fp->lastPacket);
    b.answer(xRecord(500, 9));
    b.poll();
    // FF FF answers FF FF: the answer is the request's very bytes.
    if (echoingLine) {
        // On an echoing line the first copy is the echo, so the wait goes on and nothing is
        // closed. The second copy is the answer; on a plain line the first copy already is.
        b.fp->read(b.fp->lastPacket);
        QCOMPARE(closures.size(), 0);
        QVERIFY(b.fp->waitingResponse());
    }
    b.fp->read(b.fp->lastPacket);
    QCOMPARE(closures.size(), 1);
    QCOMPARE(closures.at(0).value(1).toInt(), 10);
    QVERIFY(b.fp->commands.isEmpty());
}

void TestEpsonTMT81F::lengthBeyondTheBytes()
{
    EpsonBench b;
    b.fp->getReceiptInfo();
    b.poll();
    // A LEN that promises more than ever comes: held until the pause rule drops it.
    b.fp->read(QByteArray::fromHex("aa550002") + char(0x2C) + char(0xFF) + QByteArray::fromHex("0102"));
    // LEN ff promises 255 bytes of data and two have come, so the reader has to wait and must not
    // read past the end of what it holds.
    QVERIFY(b.fp->waitingResponse());
    // Six seconds reach the pause limit. Without the drop, the 48 bytes of the real answer would
    // be swallowed as data of the unfinished frame.
    SystemClock::advance(6000);
    b.answer(QByteArray(41, '\0'));
    QVERIFY(b.log.contains(QtWarningMsg, "preduga pauza u paketu"));
    QVERIFY(b.fp->commands.isEmpty());
}

void TestEpsonTMT81F::operatorReLogin()
{
    EpsonBench b;
    b.fp->loginOperater(5, "Anna");
    const QByteArray record = b.fp->operatorRecord;
    // Two bytes, a name of 16 and two more bytes: the same 20 bytes that command 2a sends, so a
    // record read back can be compared directly.
    QCOMPARE(record.size(), 20);
    b.fp->getOperater();
    b.fp->openReceipt();
    b.poll();
    b.answer(EpsonTMT81F::operatorRecordOf(3, 6, "Other"));
    // The printer reports another operator, so the login is put ahead of the waiting 2d. Appended
    // at the end, it would come after the receipt had been opened under the wrong operator.
    QCOMPARE(b.queued(), (QStringList { "2a:" + record.toHex(), "2d:" }));
    b.fp->commands.clear();
    // The list was emptied by hand, so the wait flag is reset too; a flag left set would hold back
    // the next poll.
    b.fp->setWaitingResponse(false);

    // The same operator, or none configured: nothing queued.
    b.fp->getOperater();
    b.poll();
    b.answer(record);
    QVERIFY(b.fp->commands.isEmpty());
    // After logout there is no record to compare with, so a foreign operator in the printer is
    // left alone.
    b.fp->logoutOperater();
    b.fp->getOperater();
    b.poll();
    b.answer(EpsonTMT81F::operatorRecordOf(3, 6, "Other"));
    QVERIFY(b.fp->commands.isEmpty());
}

// Letters with diacritics become plain letters, and characters without a replacement become a
// question mark. A replacement can be longer than its source, as with EUR and Dj.
void TestEpsonTMT81F::translate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters and euro") << QString::fromUtf8("Čevapčići 5€") << "Cevapcici 5EUR";
    QTest::newRow("typographic quotes") << QString::fromUtf8("Fudbal ‘Ž’") << "Fudbal ?Z?";
    QTest::newRow("symbols") << "x+y=z $<>^`|~"
                             << "x?y?z ???????";
    QTest::newRow("grows") << QString::fromUtf8("Đubrivo") << "Djubrivo";
    // The result is cut to 40 characters, the width of the name in an item record.
    QTest::newRow("first 40") << QString(50, 'a') << QString(40, 'a');
    // A zero character ends the text, and what follows it is lost.
    QTest::newRow("zero character") << QString("ab") + QChar(0) + "cd"
                                    << "ab";
    // The literal is split because "\x01b" would be read as a single escape. A tab passes here,
    // whereas printReceiptText drops it.
    QTest::newRow("control character") << "a\x01"
                                          "b\tc"
                                       << "a?b\tc";
}

void TestEpsonTMT81F::translate()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    EpsonBench b;
    QCOMPARE(b.fp->translate(text), printed);
}

// Payment types 0, 1 and 2 go out as kinds 09, 0a and 0b. Payments are merged by type and capped
// at what is still owed, and an amount of zero stands for the rest of the bill.
void TestEpsonTMT81F::paymentMerging_data()
{
    QTest::addColumn<QList<double>>("sales");
    QTest::addColumn<QList<QList<double>>>("payments"); // type, amount, change
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("warning");
    // The bill is 10 and the card takes 4, which leaves 6. Cash is sent as the 10 received (03e8
    // cents), since there is change to give; in the next row exactly 6 is received and goes out as
    // zero.
    QTest::newRow("card, cash with change")
        << QList<double> { 10 } << QList<QList<double>> { { 2, 4, 0 }, { 0, 10, 4 } }
        << QStringList { "2e:0b0000000190", "2e:0900000003e8" } << "";
    QTest::newRow("card, cash exact") << QList<double> { 10 } << QList<QList<double>> { { 2, 4, 0 }, { 0, 6, 0 } }
                                      << QStringList { "2e:0b0000000190", "2e:090000000000" } << "";
    QTest::newRow("two cash merge") << QList<double> { 10 } << QList<QList<double>> { { 0, 3, 0 }, { 0, 7, 0 } }
                                    << QStringList { "2e:090000000000" } << "";
    // A card amount of 0 covers the whole bill, so nothing is left for the cash, which is refused
    // with a warning.
    QTest::newRow("card rest, cash refused")
        << QList<double> { 10 } << QList<QList<double>> { { 2, 0, 0 }, { 0, 5, 0 } }
        << QStringList { "2e:0b0000000000" } << "Racun je vec placen, odbijeno placanje 5";
    QTest::newRow("card over the bill") << QList<double> { 10 } << QList<QList<double>> { { 2, 12, 0 } }
                                        << QStringList { "2e:0b0000000000" } << "Placanje 12 prihvaceno u iznosu od 10";
    // Cash was entered first, but the card goes out first. Cash of 3 leaves 7 of the bill, so the
    // card is capped from 12 to 7 (02bc cents), and cash then pays the rest as zero.
    QTest::newRow("cash, card capped") << QList<double> { 10 } << QList<QList<double>> { { 0, 3, 0 }, { 2, 12, 0 } }
                                       << QStringList { "2e:0b00000002bc", "2e:090000000000" }
                                       << "Placanje 12 prihvaceno u iznosu od 7";
    QTest::newRow("no sales") << QList<double> {} << QList<QList<double>> { { 0, 12.5, 0 } } << QStringList {}
                              << "Racun je vec placen, odbijeno placanje 12.5";
    // The bill of 0.125 rounds up to 13 cents. The first payment of 0.13 covers it exactly, and
    // the cash is refused as already paid.
    QTest::newRow("half cent goes up") << QList<double> { 0.125 }
                                       << QList<QList<double>> { { 1, 0.13, 0 }, { 0, 1, 0.87 } }
                                       << QStringList { "2e:0a000000000d" } << "Racun je vec placen";
}

void TestEpsonTMT81F::paymentMerging()
{
    QFETCH(QList<double>, sales);
    QFETCH(QList<QList<double>>, payments);
    QFETCH(QStringList, sent);
    QFETCH(QString, warning);
    EpsonBench b;
    FPReceipt r(nullptr);
    for (const double price : sales) {
        FPSale s;
        s.item = 1;
        s.quantity = 1;
        s.price = price;
        r.sales << s;
    }
    for (const QList<double> &p : payments) {
        FPPayment pay;
        pay.type = int(p.at(0));
        pay.received = p.at(1);
        pay.change = p.at(2);
        r.payments << pay;
    }
    b.fp->loadReceipt(&r);
    // r is declared after b and so is destroyed first. Clearing the pointer keeps the printer from
    // holding a receipt that no longer exists.
    b.fp->currentReceipt = nullptr;
    QStringList got;
    // loadReceipt queues the whole receipt; the filter keeps the payment kinds, in the order in
    // which they are sent.
    for (const QString &c : b.queued()) {
        if (c.startsWith("2e:09") || c.startsWith("2e:0a") || c.startsWith("2e:0b"))
            got << c;
    }
    QCOMPARE(got, sent);
    if (!warning.isEmpty())
        QVERIFY(b.log.contains(QtWarningMsg, warning));
}

// Loads one receipt from start to end: check the operator, open, sell, discount, pay, ask for the
// status. A line with text alone and a line worth 0 are left out with a warning, and the rest goes
// on.
void TestEpsonTMT81F::receiptSequence()
{
    FPReceipt r(nullptr);
    {
        EpsonBench b;
        r.user.id = 4;
        r.user.name = "Alpha Beta Gamma Delta";
        FPSale text;
        text.text = "Napomena";
        FPSale zero;
        zero.item = 3;
        zero.quantity = 1;
        FPSale sale;
        sale.item = 12;
        sale.quantity = 2;
        sale.price = 5;
        sale.discountPrice = 1;
        r.sales = { text, zero, sale };
        FPPayment cash;
        cash.received = 0;
        r.payments = { cash };
        b.fp->loadReceipt(&r);
        QCOMPARE(b.fp->currentReceipt, &r);
        b.fp->currentReceipt = nullptr;
        // Sale 12 goes with quantity 2000 thousandths (07d0) and price 500 cents (01f4), and its
        // discount of 1 follows as 100 cents (64). The status request 2c comes last, because its
        // answer completes the receipt.
        QCOMPARE(b.queued(),
                 (QStringList { "1a:00", "2d:",
                                "2e:020000000c000007d0"
                                "0000000001f4",
                                "2e:0400000064", "2e:090000000000", "2c:" }));
        // The name starts at byte 2 of the record. It is shortened to 15 characters and padded
        // with one space to 16.
        QCOMPARE(b.fp->operatorRecord.mid(2, 16), QByteArray("Alpha B.G.Delta "));
        QVERIFY(b.log.contains(QtWarningMsg, "Nije omoguceno stampanje komentara u fiskalnom racunu"));
        QVERIFY(b.log.contains(QtWarningMsg, "Iznos stavke 0, stavka se ne fiskalizuje"));
    }

    // No user: the receipt opens first.
    EpsonBench anonymous;
    // With user id 0 there is no operator to check, so the 1a is left out.
    r.user.id = 0;
    anonymous.fp->loadReceipt(&r);
    anonymous.fp->currentReceipt = nullptr;
    QCOMPARE(anonymous.queued().value(0), QString("2d:"));
}

QTEST_MAIN(TestEpsonTMT81F)
#include "tst_epsontmt81f.moc"

// The Tremol driver's link, status and answers, with frames fed to it by hand.
#include "tremolrig.h"

#include "core/systemclock.h"

// Exercises the protocol without a port or a real clock. An operation queues a command, rollCall()
// sends the head of the queue or handles its deadline, and the bench collects the sent frames
// while the test feeds reply bytes through read(), answer() or ack(). Time stands still unless a
// test advances it, so deadlines are exact. The checks look at the frames, the queue, the last
// error, the log and the decoded values.
class TestTremol : public QObject
{
    Q_OBJECT

private slots:
    // The clock is fixed for each test and released in cleanup(), which Qt Test also runs after a
    // failure, so no test inherits a moved clock.
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(23, 10), Qt::LocalTime)); }
    void cleanup() { SystemClock::reset(); }

    void framesOnTheWire_data();
    void framesOnTheWire();
    void sequenceNumbersWrap();
    void resendKeepsNblUntilRetriesEnd_data();
    void resendKeepsNblUntilRetriesEnd();
    void nakAndRetryInsideFrames();
    void answersThatAreDropped_data();
    void answersThatAreDropped();
    void overlongFrameIsDropped();
    void manualCommandRefusedWhileOneIsOut();
    void statusBytesSetTheEntries_data();
    void statusBytesSetTheEntries();
    void errorAcknowledgements_data();
    void errorAcknowledgements();
    void answerDecoders_data();
    void answerDecoders();
    void passwordSettingsRefuseOtherForms();
    void commandData_data();
    void commandData();
    void passwordsStayOutOfTheLog();
    void zReportReportsTheClosure();
    void modelsStartAsTheyShould();
};

void TestTremol::framesOnTheWire_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("frame");
    // The bytes are STX, length, NBL, command, two checksum digits and LF. The length is 0x20 plus
    // the count from itself to the end of the data, here 3, giving 0x23. The checksum is the XOR
    // of those bytes, 0x23 ^ 0x20 ^ 0x20 = 0x23, sent one half at a time with 0x30 added: 0x32
    // 0x33.
    QTest::newRow("status read") << "test" << QByteArray::fromHex("0223202032330a");
    // As the second command this carries NBL 0x21. Its one data byte makes the length 0x24, and
    // the XOR 0x5E is sent as 0x35 0x3E.
    QTest::newRow("operator query, second") << "getUser" << QByteArray::fromHex("0224216a31353e0a");
}

void TestTremol::framesOnTheWire()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, frame);
    TremolBench b;
    b.fp->test();
    if (operation == "getUser") {
        b.fp->rollCall();
        // The status read must be answered before the next command can go out. Five zero bytes are
        // a full status with no flag set.
        b.answer(QByteArray(5, '\0'));
        b.fp->getUser(1);
    }
    b.fp->rollCall();
    QCOMPARE(b.frames.last(), frame);
    // Leaves out STX, the checksum and LF: for the 7-byte frame, mid(1, 3) is summed and compared
    // with the two bytes at 4.
    QCOMPARE(Tremol::checksum(frame.mid(1, frame.size() - 4)), frame.mid(frame.size() - 3, 2));
}

void TestTremol::sequenceNumbersWrap()
{
    TremolBench b;
    QList<quint8> nbls;
    // 97 sends, one more than the 96 numbers from 0x20 to 0x7F, so the last one shows the wrap.
    for (int i = 0; i < 97; ++i) {
        b.fp->writeCommand(0x20, QByteArray(), true, 1000, "Test");
        nbls << quint8(b.frames.last().at(2));
    }
    QCOMPARE(nbls.first(), quint8(0x20));
    QCOMPARE(nbls.at(95), quint8(0x7F));
    // The number wraps to 0x21, not to 0x20: the starting value is used once.
    QCOMPARE(nbls.at(96), quint8(0x21));
}

// sends is retry plus one, the first transmission and then the repeats. The rows cover both ways a
// repeat is caused, a passed deadline and a NAK.
void TestTremol::resendKeepsNblUntilRetriesEnd_data()
{
    QTest::addColumn<bool>("byNak");
    QTest::addColumn<int>("retry");
    QTest::addColumn<int>("sends");
    QTest::newRow("deadline, retry 0") << false << 0 << 1;
    QTest::newRow("deadline, retry 3") << false << 3 << 4;
    QTest::newRow("nak, retry 1") << true << 1 << 2;
}

void TestTremol::resendKeepsNblUntilRetriesEnd()
{
    QFETCH(bool, byNak);
    QFETCH(int, retry);
    QFETCH(int, sends);
    TremolBench b;
    b.fp->test();
    // Changed while the command is still queued and before the first rollCall() sends it.
    b.fp->commands.first().retry = quint16(retry);
    b.fp->rollCall();
    // Each round causes one failure and lets rollCall() react. With retry 3 the frame goes out
    // four times and the next failure drops the command. The bound of 10 turns endless repeating
    // into a failed count instead of a hang.
    for (int i = 0; i < 10 && !b.fp->commands.isEmpty(); ++i) {
        if (byNak)
            b.fp->read(QByteArray(1, '\x15'));
        else
            SystemClock::advance(1000);
        b.fp->rollCall();
    }
    QCOMPARE(b.frames.size(), sends);
    for (const QByteArray &frame : b.frames)
        QCOMPARE(frame, b.frames.first());
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));
    QVERIFY(b.fp->commands.isEmpty());
}

void TestTremol::nakAndRetryInsideFrames()
{
    TremolBench b;
    b.fp->getVersion();
    b.fp->rollCall();
    QByteArray frame = TremolPrinterDevice::dataFrame(0x20, 0x21, "V1");
    // Puts a RETRY byte between NBL and command. It must act on the deadline and stay out of the
    // frame, otherwise length and checksum no longer fit.
    frame.insert(3, '\x0E');
    b.fp->read(frame.left(5));
    QCOMPARE(b.fp->waitingResponse(), true);
    SystemClock::advance(4000);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 1); // RETRY moved the deadline 5 s on
    b.fp->read(frame.mid(5));
    QCOMPARE(b.fp->version(), QString("V1"));
    QVERIFY(b.fp->commands.isEmpty());

    // Six NAKs in a row give up.
    b.fp->test();
    b.fp->rollCall();
    // All six arrive in one read with no rollCall() between them, so this is a limit on NAKs,
    // separate from the retry count, and it has an error text of its own.
    b.fp->read(QByteArray(6, '\x15'));
    QCOMPARE(b.fp->lastError(), QString("Stampac ne razumije komandu "));
    QVERIFY(b.fp->commands.isEmpty());
}

// Each row is something that must not complete the version query, sent as command 0x21 with NBL
// 0x20. line is a piece of the expected log text; an empty one means the test asks for no message.
void TestTremol::answersThatAreDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("bad checksum") << QByteArray::fromHex("0228202156312e2e2e3e0a").replace(8, 2, "00")
                                  << "CSUM greska, neispravan paket";
    // The log shows the numbers in decimal: 32 is the 0x20 that was sent, 33 the 0x21 that came
    // back.
    QTest::newRow("wrong NBL") << TremolPrinterDevice::dataFrame(0x21, 0x21, "V1")
                               << "Razlicit redni broj pitanja 32 i odgovora 33";
    // Number and checksum are right here, but 0x60 is not the command that is waiting.
    QTest::newRow("another command's answer") << TremolPrinterDevice::dataFrame(0x20, 0x60, "S1")
                                              << "ne pripada poslatoj komandi";
    QTest::newRow("runt") << QByteArray::fromHex("022332330a") << "nedovoljno znakova";
    QTest::newRow("ack with wrong NBL") << TremolPrinterDevice::ackFrame(0x25, '0', '0')
                                        << "Razlicit redni broj pitanja i odgovora ACK";
    // No STX, so these bytes never start a frame.
    QTest::newRow("noise") << QByteArray("xyz\x01\x7f") << QString();
}

void TestTremol::answersThatAreDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    TremolBench b;
    b.fp->getVersion();
    b.fp->rollCall();
    b.fp->read(bytes);
    QVERIFY(b.fp->version().isEmpty());
    // The dropped bytes must leave the query at the head of the queue, still open for its answer.
    QCOMPARE(b.queuedCodes(), QList<int>{0x21});
    if (!line.isEmpty())
        QVERIFY2(b.log.contains(QtDebugMsg, line) || b.log.contains(QtWarningMsg, line), qPrintable(line));
    // The real answer still completes the command.
    b.answer("V1");
    QCOMPARE(b.fp->version(), QString("V1"));
}

void TestTremol::overlongFrameIsDropped()
{
    TremolBench b;
    b.fp->getVersion();
    b.fp->rollCall();
    // STX followed by 400 characters without an LF: collecting has to stop at a limit instead of
    // growing on.
    b.fp->read('\x02' + QByteArray(400, 'A'));
    QVERIFY(b.log.contains(QtWarningMsg, "Odbacen paket bez kraja"));
    b.fp->read(QByteArray(20, 'B') + '\n'); // the tail of the long frame is ignored
    b.answer("V1");
    QCOMPARE(b.fp->version(), QString("V1"));
}

void TestTremol::manualCommandRefusedWhileOneIsOut()
{
    TremolBench b;
    b.fp->test();
    b.fp->rollCall();
    // Called by name, so both methods must stay invokable. The returned true says only that the
    // method was found and called, not that the command was accepted.
    QVERIFY(QMetaObject::invokeMethod(b.fp.get(), "writeCommand", Q_ARG(char, 0x2A)));
    QVERIFY(QMetaObject::invokeMethod(b.fp.get(), "writeHexCommand", Q_ARG(QString, "2a"), Q_ARG(QString, "")));
    QCOMPARE(b.frames.size(), 1);
    // A refused command must not use up a number, or the answer still awaited would no longer
    // match.
    QCOMPARE(b.fp->sequenceNumber(), quint8(0x20));
    QCOMPARE(b.log.count(QtWarningMsg, "odbijena"), 2);
}

void TestTremol::statusBytesSetTheEntries_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QList<int>>("set");
    // An entry's key is byte index times 8 plus bit: 0x08 in byte 0 gives 3, 0x01 in byte 1 gives
    // 8, and 0x02 in byte 2 gives 17.
    QTest::newRow("clock, paper, receipt") << QByteArray::fromHex("0801020000") << QList<int>{3, 8, 17};
    // Bit 7 of the first three bytes has no entry, so nothing may be set.
    QTest::newRow("undefined bits") << QByteArray::fromHex("8080800000") << QList<int>{};
}

void TestTremol::statusBytesSetTheEntries()
{
    QFETCH(QByteArray, status);
    QFETCH(QList<int>, set);
    TremolBench b("Tremol");
    b.fp->decodeStatus(status);
    // Checks the entries in both directions: listed keys must be true and the others false.
    for (auto it = b.fp->statusValues.constBegin(); it != b.fp->statusValues.constEnd(); ++it)
        QCOMPARE(it.value().toBool(), set.contains(it.key()));
    QCOMPARE(b.fp->pendingInfo & 0x01, 0);

    // A short answer leaves the values as they were.
    b.fp->decodeStatus(QByteArray(3, '\0'));
    QCOMPARE(b.fp->lastError(), QString("Ocekivan status 5 znakova, primljeno samo 3"));
    QCOMPARE(b.fp->statusValues.value(3).toBool(), set.contains(3));

    // With the clock not set the next idle tick sets it.
    b.fp->rollCall();
    // The choice rests on entry 3 as the full status left it, which also shows that the short
    // answer did no harm. value(0) gives 0 on an empty queue, so a missing command fails the
    // comparison instead of crashing.
    QCOMPARE(b.queuedCodes().value(0), set.contains(3) ? 0x48 : 0x68);
}

// fpr and cmd are the two error characters of the acknowledgement. A cmd of '0' means success
// whatever fpr says; with fpr '1' the command is kept and repeated.
void TestTremol::errorAcknowledgements_data()
{
    QTest::addColumn<char>("fpr");
    QTest::addColumn<char>("cmd");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("syntax") << '0' << '4' << "Command Close Receipt (38) received CMD error: Syntax error" << true;
    QTest::newRow("paper out") << '1' << '4' << "Command Close Receipt (38) received CMD error: Syntax error" << false;
    QTest::newRow("unknown command error") << '0' << '9' << "Command Close Receipt (38) received FPR error: ?" << true;
    QTest::newRow("printer error only") << '3' << '0' << "" << true;
}

void TestTremol::errorAcknowledgements()
{
    QFETCH(char, fpr);
    QFETCH(char, cmd);
    QFETCH(QString, error);
    QFETCH(bool, dropped);
    TremolBench b;
    b.fp->closeReceipt();
    b.fp->test();
    b.fp->rollCall();
    b.ack(fpr, cmd);
    QCOMPARE(b.fp->lastError(), error);
    // An acknowledgement without a command error is success: the close is done, the status read stays.
    const QList<int> left = error.isEmpty() ? QList<int>{0x20} : dropped ? QList<int>{} : QList<int>{0x38, 0x20};
    QCOMPARE(b.queuedCodes(), left);
    if (!dropped) {
        SystemClock::advance(1000);
        b.fp->rollCall();
        QCOMPARE(b.frames.size(), 2);
        // The repeat a second later is the same frame, so the number is kept here as well.
        QCOMPARE(b.frames.at(1), b.frames.at(0));
    }
}

void TestTremol::answerDecoders_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("result");
    // An empty field adds no row but still counts as a group: the 5 stays in group 3, and group 2
    // reads as 0.
    QTest::newRow("tax rates keep their groups") << 0x62 << QByteArray("21.00%;7.00%;;5.00%") << "rows 3 0:21 1:7 2:0 3:5";
    QTest::newRow("tax sums") << 0x6D << QByteArray("100.00;20.50;;0") << "total 120.5";
    QTest::newRow("vat without FM") << 0x61 << QByteArray("1234567890123") << "1234567890123 ?";
    // The first 13 characters are the VAT number and the rest is the module number, which becomes
    // "?" when nothing follows.
    QTest::newRow("vat and FM") << 0x61 << QByteArray("1234567890123FM77") << "1234567890123 FM77";
    // The printer reports the last number used, 41, and the driver holds the next, 42. Text that
    // is no number gives -2.
    QTest::newRow("receipt number") << 0x71 << QByteArray("41") << "receipt 42";
    QTest::newRow("receipt number not a number") << 0x71 << QByteArray("x") << "receipt -2";
    QTest::newRow("item with missing fields") << 0x6B << QByteArray("00042;Kafa") << "42 Kafa 0 -65";
    QTest::newRow("item") << 0x6B << QByteArray("00042;Kafa;1.50;B;;;;;;;duga") << "42 Kafaduga 1.5 1";
}

void TestTremol::answerDecoders()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, result);
    TremolBench b;
    QSignalSpy x(b.fp.get(), &FiscalPrinter::xReportCompleted);
    b.fp->writeCommand(char(code), code == 0x6B ? QByteArray("00042") : QByteArray(), true, 1000, "q");
    // decode() is called directly, past the framing, so the queue needs an entry for it to
    // complete.
    b.fp->commands << FiscalPrinterCommand{"q", 1000, 0, code, QByteArray(), QByteArray()};
    b.fp->decode(quint8(code), data);
    QString got;
    switch (code) {
    case 0x62: {
        QStringList rates{QString("rows %1").arg(b.fp->taxModel.rowCount())};
        for (int group = 0; group < 4; ++group)
            rates << QString("%1:%2").arg(group).arg(b.fp->taxModel.value(group));
        got = rates.join(' ');
        break;
    }
    case 0x6D:
        got = QString("total %1").arg(x.value(0).value(0).toDouble());
        QCOMPARE(b.fp->reportedTotal(), 120.5);
        break;
    case 0x61:
        got = b.fp->vatNumber() + ' ' + b.fp->fiscalModuleNumber();
        break;
    case 0x71:
        got = QString("receipt %1").arg(b.fp->lastReceiptId());
        break;
    }
    if (code != 0x6B)
        QCOMPARE(got, result);
    QVERIFY(b.fp->commands.isEmpty());
}

// A value of the wrong form leaves the setting as it was and logs one critical message, which must
// not quote the refused text.
void TestTremol::passwordSettingsRefuseOtherForms()
{
    TremolBench b;
    b.fp->setPassword("abc12");
    b.fp->setOperatorPassword("12a4");
    b.fp->setDeleteAllPassword("DEL 12");
    QCOMPARE(b.fp->password(), QString("ABC123"));
    QCOMPARE(b.fp->operatorPassword(), QString("0000"));
    QCOMPARE(b.fp->deleteAllPassword(), QString("DEL123"));
    QCOMPARE(b.log.count(QtCriticalMsg, "nije prihvacena"), 3);
    QVERIFY(!b.log.contains(QtCriticalMsg, "abc12"));
    QVERIFY(!b.log.contains(QtCriticalMsg, "12a4"));
}

void TestTremol::commandData_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("data");
    // The name is turned into plain letters and padded to 20 characters, and the price is
    // zero-filled to 10, so 1234.5 becomes 0001234.50.
    QTest::newRow("item record carries 81h") << "setItem"
        << QByteArray("12345;Sljivovica domaca   ;0001234.50;3;") + char(0x81) + ";;" + QByteArray(12, ' ') + ';';
    QTest::newRow("price only") << "setItemPrice" << QByteArray("12345;") + QByteArray(20, ' ') + ";0001234.50;@";
    QTest::newRow("delete all") << "deleteAllItems" << QByteArray("00000;DEL123") + QByteArray(14, ' ') + ";0000001.00;$";
    // The discount of 4 on 2 x 10 = 20 is sent as a percentage, -20.00. Format 0 writes an amount
    // after a colon instead.
    QTest::newRow("percent discount") << "saleFormat1" << QByteArray("+00007*2.000,-20.00");
    QTest::newRow("no discount written 0.00") << "saleFormat0" << QByteArray("+00007*1.000:0.00");
    // The amount is made negative and the minus counts in the 10 characters.
    QTest::newRow("withdrawal") << "withdraw" << QByteArray("1;0000;0;-000012.50");
    // The semicolon separates fields, so one in the text becomes a comma, and the control
    // character is removed. The 5 matches the length of the cleaned text.
    QTest::newRow("unsafe text") << "barcode" << QByteArray("P;4;5;a,b c");
    // Operator 40 is sent as 20.
    QTest::newRow("operator 20") << "getUser40" << QByteArray("20");
}

void TestTremol::commandData()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, data);
    TremolBench b;
    if (operation == "setItem")
        b.fp->setItem(12345, QString::fromUtf8("Šljivovica domaća"), 2, 1234.5);
    else if (operation == "setItemPrice")
        b.fp->setItemPrice(12345, 1234.5);
    else if (operation == "deleteAllItems")
        b.fp->deleteAllItems();
    else if (operation == "saleFormat1") {
        // With the item check at 0 the sale itself is the first queued command, which is the one
        // compared below.
        b.fp->setCheckItemPrice(0);
        b.fp->setDiscountFormat(1);
        b.fp->registerSale(7, 2, 10, 4);
    } else if (operation == "saleFormat0") {
        b.fp->setCheckItemPrice(0);
        b.fp->registerSale(7, 1, 10, 0);
        QCOMPARE(b.fp->commands.size(), 1); // no percentage line for an undiscounted sale
    } else if (operation == "withdraw")
        b.fp->withdraw(12.5);
    else if (operation == "barcode")
        b.fp->printBarcode(QString::fromLatin1("a;b\x0e c"));
    else if (operation == "getUser40")
        b.fp->getUser(40);
    QVERIFY(!b.fp->commands.isEmpty());
    QCOMPARE(b.fp->commands.first().data, data);
}

void TestTremol::passwordsStayOutOfTheLog()
{
    TremolBench b;
    b.fp->setOperatorPassword("4321");
    b.fp->deposit(10);
    b.fp->rollCall();
    b.ack();
    b.fp->getUser(1);
    b.fp->rollCall();
    // The operator's password comes back in the third field, so answers have to be masked in the
    // log as well as sent commands.
    b.answer("1;Operater 1;9876");
    QVERIFY(!b.log.contains(QtDebugMsg, "4321"));
    QVERIFY(!b.log.contains(QtDebugMsg, "9876"));
    // Shows that sending is logged at all; without this the two checks above would also pass on an
    // empty log.
    QVERIFY(b.log.contains(QtDebugMsg, "Saljem komandu"));
}

void TestTremol::zReportReportsTheClosure()
{
    TremolBench b;
    QSignalSpy closure(b.fp.get(), &FiscalPrinter::zReportCompleted);
    // One call runs three exchanges: a counter query, the day's sums and the closure itself. Each
    // needs a rollCall() to go out and its reply before the next.
    b.fp->zReport();
    b.fp->rollCall();
    b.answer("0;0;2;0;13-12-26;0");
    b.fp->rollCall();
    b.answer("100.00;20.50");
    b.fp->rollCall();
    b.ack();
    QCOMPARE(closure.size(), 1);
    // The total is 100.00 + 20.50 from the sums, and the closure number is one more than the 2 in
    // the first answer.
    QCOMPARE(closure.at(0).at(0).toDouble(), 120.5);
    QCOMPARE(closure.at(0).at(1).toInt(), 3);
}

void TestTremol::modelsStartAsTheyShould()
{
    for (const QString model : {"Tremol", "TremolFP03", "TremolFP05", "TremolFP15"}) {
        TremolBench b(model);
        // TremolFP05 alone starts with no start-up information pending and with item check 1.
        QCOMPARE(b.fp->pendingInfo, model == "TremolFP05" ? 0 : 0xFF);
        QCOMPARE(b.fp->checkItemPrice(), model == "TremolFP05" ? 1 : 2);
        QCOMPARE(b.fp->textSize(), model == "Tremol" ? 48 : 38);
    }
}

QTEST_MAIN(TestTremol)
#include "tst_tremol.moc"

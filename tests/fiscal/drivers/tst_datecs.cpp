// The Datecs driver's link, status and text encoding, and its answer decoder: frames on the
// wire, sequence numbers, NAK, SYN, deadlines and resends, the receiver's limits, status
// bytes, the printer code pages, and what each answer does to the queue.
#include "datecsrig.h"

#include "core/systemclock.h"

#include <QThread>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QStringList setIds(const Datecs &fp)
{
    QStringList ids;
    for (auto it = fp.statusValues.constBegin(); it != fp.statusValues.constEnd(); ++it)
        if (it.value().toBool())
            ids << QString::number(it.key());
    return ids;
}
} // namespace

class TestDatecs : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime)); }
    void cleanup() { SystemClock::reset(); }

    void commandFrame_data();
    void commandFrame();
    void answerFrame_data();
    void answerFrame();
    void commandByNameWithCodeAndData();
    void sequenceWrapsAfter7E();
    void nakResendsTheSameFrame_data();
    void nakResendsTheSameFrame();
    void unansweredCommandIsResentThenGivenUp();
    void givenUpCommandLeavesItsSequence_data();
    void givenUpCommandLeavesItsSequence();
    void repeatedAnswerOfAnotherCommandIsNoAnswer_data();
    void repeatedAnswerOfAnotherCommandIsNoAnswer();
    void synCountsTheDeadlineFromNow();
    void emptyReadAndSimulatedAnswers();
    void statusBytesSetTheEntries_data();
    void statusBytesSetTheEntries();
    void textToAndFromThePrinter_data();
    void textToAndFromThePrinter();
    void fp600ItemAnswer_data();
    void fp600ItemAnswer();
    void answerDecoder_data();
    void answerDecoder();
    void testGoesFirstButBehindACommandInFlight();
    void testRecoveryQueuesCorrectionsAndIsBounded();
    void passwordIsADigitSettingNeverLogged();
    void printerOverThePty();
    void exchangeFromAnotherThreadRunsInThePrinterThread();
    void twoPrintersOnTwoLinesNeverMixBytes();
};

void TestDatecs::commandFrame_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<char>("code");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("X report") << "xReport" << 'E' << QByteArray("2");
    QTest::newRow("paper cut, no data") << "paperCut" << '-' << QByteArray();
    QTest::newRow("clock, local time") << "setDateTime" << '=' << QByteArray("17-12-26 10:00:00");
    QTest::newRow("sale with percentage") << "sale" << '4' << QByteArray("7#12.50*2.000,-10.00");
    QTest::newRow("return line with amount off") << "return" << '4' << QByteArray("-7#12.50*-1.000;-1.25");
    QTest::newRow("payment, tab for ME") << "payment" << '5' << QByteArray("\tD5.00");
    QTest::newRow("text, separators kept in the last field, control bytes dropped")
        << "text" << '6' << QByteArray("\xC8" "a\x9A" "a, 1");
    QTest::newRow("barcode padded") << "barcode" << 'T' << QByteArray("3,007");
    QTest::newRow("detail report by date") << "detailByDate" << '^' << QByteArray("*011226,171226");
    QTest::newRow("journal read") << "readKlen" << 'w' << QByteArray("R,A,011226080000,171226100000");
}

void TestDatecs::commandFrame()
{
    QFETCH(QString, operation);
    QFETCH(char, code);
    QFETCH(QByteArray, data);
    DatecsBench b;
    Datecs &fp = *b.fp;
    const QDateTime from(QDate(2026, 12, 1), QTime(8, 0));
    const QDateTime to = SystemClock::now();
    const QHash<QString, std::function<void()>> ops = {
        {"xReport", [&] { fp.xReport(); }},
        {"paperCut", [&] { fp.paperCut(); }},
        {"setDateTime", [&] { fp.setDateTime(); }},
        {"sale", [&] { fp.registerSale(7, 2, 12.5, 0, 10); }},
        {"return", [&] { fp.registerSale(7, -1, 12.5, 1.25, 0); }},
        {"payment", [&] { fp.registerPayment(5, 3); }},
        {"text", [&] { fp.printReceiptText(QString::fromUtf8("Čaša, 1\x7f\x01")); }},
        {"barcode", [&] { fp.openReceipt(); fp.barCode("7", '3'); fp.commands.removeFirst(); }},
        {"detailByDate", [&] { fp.detailReportByDate(from, to); }},
        {"readKlen", [&] { fp.readKlen(from, to); }},
    };
    ops.value(operation)();
    fp.rollCall();

    QCOMPARE(b.frames.size(), 1);
    QCOMPARE(b.frames.first(), DatecsPrinterDevice::commandFrame(0x20, quint8(code), data));
    if (operation == "xReport") // LEN 25h, SEQ 20h, "E2", 05h: the sum C1h goes out as 30 30 3C 31
        QCOMPARE(b.frames.first(), hex("0125204532053030" "3c3103"));
    QVERIFY(fp.waitingResponse());
}

void TestDatecs::answerFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("warning");

    const QByteArray good = DatecsPrinterDevice::answerFrame(0x20, '-', "P", quietStatus());
    QByteArray badSum = good;
    badSum[badSum.size() - 2] = char(badSum.at(badSum.size() - 2) ^ 1);
    QByteArray longLen = good;
    longLen[1] = char(longLen.at(1) + 1);

    QTest::newRow("good answer") << good << true << QString();
    QTest::newRow("noise before the frame") << QByteArray("\x00\x7f\x03xyz", 6) + good << true << QString();
    QTest::newRow("wrong sum") << badSum << false << "CSUM greska paketa";
    QTest::newRow("LEN at odds with the length") << longLen << false << "Neispravna duzina paketa";
    QTest::newRow("frame shorter than an answer") << hex("01202d0503") << false << "Neispravna duzina paketa";
    QTest::newRow("NAK inside a frame is taken out") << good.left(6) + '\x15' + good.mid(6) << true << QString();
    QTest::newRow("SYN inside a frame is taken out") << good.left(6) + '\x16' + good.mid(6) << true << QString();
    QTest::newRow("01h inside a frame does not restart it")
        << good.left(5) + '\x01' + good.mid(5) << false << "Neispravna duzina paketa";
    QTest::newRow("256 bytes without an end, then a frame")
        << '\x01' + QByteArray(255, 'A') + good << true << "Paket bez kraja odbacen";
    QTest::newRow("overlong frame with its 03h") << '\x01' + QByteArray(240, 'A') + '\x03' << false
                                                 << "Neispravna duzina paketa";
}

// Every byte stream is read in one piece and byte by byte: neither may matter.
void TestDatecs::answerFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, completed);
    QFETCH(QString, warning);
    for (const bool piecewise : {false, true}) {
        DatecsBench b;
        b.fp->paperCut();
        b.fp->rollCall();
        if (piecewise) {
            for (const char c : bytes)
                b.fp->read(QByteArray(1, c));
        } else {
            b.fp->read(bytes);
        }
        QCOMPARE(b.fp->commands.isEmpty(), completed);
        QCOMPARE(b.fp->waitingResponse(), !completed);
        QCOMPARE(b.fp->sequence(), quint8(completed ? 0x21 : 0x20));
        if (!warning.isEmpty())
            QVERIFY2(b.log.contains(QtWarningMsg, warning), qPrintable(warning));
    }
}

// The slot is reached by name with a command code and its data only; such a command is a
// new one and takes the next sequence after one left unanswered.
void TestDatecs::commandByNameWithCodeAndData()
{
    DatecsBench b;
    QVERIFY(QMetaObject::invokeMethod(b.fp.get(), "writeCommand", Q_ARG(char, 'E'), Q_ARG(QByteArray, "2")));
    QCOMPARE(b.frames.size(), 1);
    QCOMPARE(b.frames.first(), DatecsPrinterDevice::commandFrame(0x20, 'E', "2"));
    QVERIFY(b.fp->waitingResponse());

    b.fp->writeCommand('-', QByteArray());
    QCOMPARE(b.frames.size(), 2);
    QCOMPARE(b.frames.last(), DatecsPrinterDevice::commandFrame(0x21, '-', QByteArray()));
}

void TestDatecs::sequenceWrapsAfter7E()
{
    DatecsBench b;
    // Every answered command wakes the roll call for the next one at once.
    QSignalSpy wakes(b.fp.get(), &FiscalPrinter::fastRollCall);
    for (int i = 0; i <= 0x5F; ++i) {
        b.fp->paperCut();
        b.fp->rollCall();
        b.answer('-', "P");
    }
    QCOMPARE(b.frames.size(), 0x60);
    QCOMPARE(quint8(b.frames.at(0x5E).at(2)), quint8(0x7E));
    QCOMPARE(quint8(b.frames.at(0x5F).at(2)), quint8(0x20));
    QCOMPARE(b.fp->sequence(), quint8(0x21));
    QCOMPARE(wakes.size(), 0x60);
}

void TestDatecs::nakResendsTheSameFrame_data()
{
    QTest::addColumn<int>("naks");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("five") << 5 << false;
    QTest::newRow("six") << 6 << true;
}

void TestDatecs::nakResendsTheSameFrame()
{
    QFETCH(int, naks);
    QFETCH(bool, cancelled);
    DatecsBench b;
    b.fp->paperCut();
    b.fp->rollCall();
    for (int i = 0; i < naks; ++i) {
        b.fp->read(QByteArray(1, '\x15'));
        b.fp->rollCall();
    }
    QCOMPARE(b.log.count(QtWarningMsg, "Stampac posalo NAK - nije razumio komandu"), naks);
    QCOMPARE(b.fp->commands.isEmpty(), cancelled);
    QCOMPARE(b.frames.size(), cancelled ? naks : naks + 1);
    for (const QByteArray &frame : b.frames)
        QCOMPARE(frame, b.frames.first());
    QCOMPARE(b.fp->lastError() == "Stampac ne razumije komandu ", cancelled);
}

void TestDatecs::unansweredCommandIsResentThenGivenUp()
{
    DatecsBench b;
    b.fp->setMaxResends(3);
    b.fp->paperCut();
    b.fp->rollCall();
    SystemClock::advance(4999);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 1);

    SystemClock::advance(1);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 2);
    QCOMPARE(b.frames.at(1), b.frames.at(0));
    QCOMPARE(b.fp->lastError(), QString("Fiskalni stampac ne odgovara na komandu"));

    SystemClock::advance(5000);
    b.fp->rollCall();
    SystemClock::advance(5000);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 3);
    QVERIFY(b.fp->commands.isEmpty());
    QVERIFY(!b.fp->waitingResponse());
    QVERIFY(b.log.contains(QtWarningMsg, "Stampa prekinuta obrisano  1 naredbi"));
}

// The printer may have carried out a command whose answers were lost. Given up, the command
// leaves its sequence behind: the next one, sent with the same sequence, would be answered
// with the old answer and never carried out, and a late answer would be taken for its own.
void TestDatecs::givenUpCommandLeavesItsSequence_data()
{
    QTest::addColumn<bool>("byTheRollCall");
    QTest::newRow("sent again, then given up") << true;
    QTest::newRow("cancelled in flight, as an abandoned receipt") << false;
}

void TestDatecs::givenUpCommandLeavesItsSequence()
{
    QFETCH(bool, byTheRollCall);
    DatecsBench b;
    b.fp->setMaxResends(2);
    b.fp->paperCut();
    b.fp->rollCall();
    const quint8 givenUp = quint8(b.frames.at(0).at(2));
    if (byTheRollCall) {
        SystemClock::advance(5000);
        b.fp->rollCall();
        SystemClock::advance(5000);
        b.fp->rollCall();
        QCOMPARE(b.frames.size(), 2);
        QCOMPARE(b.frames.at(1), b.frames.at(0));
    } else {
        b.fp->cancelAll();
        SystemClock::advance(5000);
    }
    QVERIFY(b.fp->commands.isEmpty());
    const int sent = b.frames.size();

    b.fp->xReport();
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), sent + 1);
    QVERIFY(quint8(b.frames.last().at(2)) != givenUp);
    b.fp->read(DatecsPrinterDevice::answerFrame(givenUp, '-', "P", quietStatus()));
    QVERIFY2(b.fp->waitingResponse(), "a late answer to the given-up command ended the next one");
    b.answer('E', "P");
    QVERIFY(!b.fp->waitingResponse());
}

// After a stop the printer still holds its last answer, and the first command of the next
// start may take that answer's sequence: the printer then repeats the old answer, which names
// the other command, and carries nothing out. That is no answer: the command goes again under
// the next sequence, queued or waited for.
void TestDatecs::repeatedAnswerOfAnotherCommandIsNoAnswer_data()
{
    QTest::addColumn<bool>("waited");
    QTest::newRow("queued") << false;
    QTest::newRow("waited for") << true;
}

void TestDatecs::repeatedAnswerOfAnotherCommandIsNoAnswer()
{
    QFETCH(bool, waited);
    DatecsBench b;
    const auto repeatOldClose = [&b] {
        b.fp->read(DatecsPrinterDevice::answerFrame(b.fp->sequence(), '8', "16,16", quietStatus()));
    };
    if (waited) {
        QTimer::singleShot(0, [&] {
            repeatOldClose();
            QTimer::singleShot(0, [&b] { b.answer('Z', "1.00BG 01Jan26 1200,A1B2,00000000,DT000007,02000007"); });
        });
        b.fp->getSerialNumber();
        QCOMPARE(b.fp->serialNumber(), QStringLiteral("DT000007"));
    } else {
        b.fp->paperCut();
        b.fp->rollCall();
        repeatOldClose();
        QCOMPARE(b.fp->commands.size(), 1);
        b.fp->rollCall();
        QCOMPARE(b.frames.size(), 2);
        b.answer('-', "P");
        QVERIFY(b.fp->commands.isEmpty());
        QVERIFY(!b.fp->waitingResponse());
    }
    QCOMPARE(b.frames.size(), 2);
    QCOMPARE(b.frames.at(1).mid(3, 1), b.frames.at(0).mid(3, 1));
    QVERIFY(b.frames.at(1).at(2) != b.frames.at(0).at(2));
    QVERIFY(b.log.contains(QtWarningMsg, "stigao odgovor za drugo pitanje"));
}

void TestDatecs::synCountsTheDeadlineFromNow()
{
    DatecsBench b;
    b.fp->paperCut();
    b.fp->rollCall();
    SystemClock::advance(4000);
    b.fp->read(QByteArray(1, '\x16'));
    QVERIFY(b.log.contains(QtDebugMsg, "Stampac poslao SYN - zahtjeva vise vremena za odgovor"));
    SystemClock::advance(2499);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 1);
    SystemClock::advance(1);
    b.fp->rollCall();
    QCOMPARE(b.frames.size(), 2);
}

void TestDatecs::emptyReadAndSimulatedAnswers()
{
    DatecsBench b;
    QSignalSpy received(b.fp.get(), &Datecs::received);
    b.fp->read(QByteArray());
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray());

    // The default simulated answer: an item answer "F" with the usual status.
    b.fp->getItem(12);
    b.fp->rollCall();
    b.fp->simulateResponse();
    QCOMPARE(setIds(*b.fp), QString("26 27 29 30 31 41 43 44 45 46").split(' '));
    FPItem empty;
    empty.id = 12;
    QVERIFY(b.log.contains(QtWarningMsg, "Izvrseno RUCNO citanje artikla  " + shown(empty)));

    // Status text shorter than six bytes sets only what it holds.
    b.fp->testStatus("01");
    QVERIFY(b.fp->statusValues.value(0).toBool());
    QVERIFY(b.fp->statusValues.value(41).toBool());
}

void TestDatecs::statusBytesSetTheEntries_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("usual printer") << "Datecs" << QByteArray("808080ecc0fa")
                                   << QString("26 27 29 30 31 41 43 44 45 46").split(' ');
    QTest::newRow("bit 6 has no entry") << "FP550" << QByteArray("c00000000000") << QStringList();
    QTest::newRow("bit 6 is the iosa on BiH") << "FP700BiH" << QByteArray("c00000000000") << QStringList{"6"};
    QTest::newRow("paper out, cover open, receipt open")
        << "Datecs" << QByteArray("a0a089000000") << QString("5 13 16 19").split(' ');
}

void TestDatecs::statusBytesSetTheEntries()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, status);
    QFETCH(QStringList, ids);
    DatecsBench b(model);
    QSignalSpy changed(b.fp.get(), &FiscalPrinter::statusChanged);
    QVERIFY(!b.fp->statusValues.value(26).isValid());
    b.fp->testStatus(status);
    QCOMPARE(setIds(*b.fp), ids);
    QCOMPARE(changed.size(), 1);
    QVERIFY(b.fp->statusValues.value(26).isValid());
    QVERIFY(b.log.contains(QtDebugMsg, "<< status"));
}

void TestDatecs::textToAndFromThePrinter_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");

    const QString casa = QString::fromUtf8("Čaša");
    QTest::newRow("Windows-1250 letters") << "FP550" << casa << hex("c8619a61") << casa;
    QTest::newRow("all eleven") << "Datecs" << QString::fromUtf8("čćČĆĐđŽžŠš€") << hex("e8e6c8c6d0f08e9e8a9a80")
                                << QString::fromUtf8("čćČĆĐđŽžŠš€");
    QTest::newRow("other letters as UTF-8") << "FP550" << QString::fromUtf8("é") << hex("c3a9")
                                            << QString::fromUtf8("é");
    QTest::newRow("FP600 Cyrillic stand-ins") << "FP600" << casa << hex("dd61fe61") << casa;
    QTest::newRow("FP600 all ten") << "FP600" << QString::fromUtf8("ĐŽĆČŠđžćčš") << hex("dadbdcdddefafbfcfdfe")
                                   << QString::fromUtf8("ĐŽĆČŠđžćčš");
    QTest::newRow("FP600 Cyrillic text") << "FP600" << QString::fromUtf8("Кафа") << hex("cae0f4e0")
                                         << QString::fromUtf8("Кафа");
    QTest::newRow("FP600 missing letter") << "FP600" << QString::fromUtf8("é") << hex("3f") << "?";
}

void TestDatecs::textToAndFromThePrinter()
{
    QFETCH(QString, model);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    DatecsBench b(model);
    QCOMPARE(b.fp->translateToPrinter(text), bytes);
    QCOMPARE(b.fp->translateFromPrinter(bytes), readBack);
    QCOMPARE(b.fp->translateFromPrinter(bytes + '\0' + "A"), readBack);
    QCOMPARE(b.fp->translateFromPrinter(hex("4e0041")), QString("N"));
}

void TestDatecs::fp600ItemAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("tax");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");

    QTest::newRow("six fields") << QString::fromUtf8("P,12,Г,3.50,x,Kafa") << 12 << 1 << 3.5 << "Kafa" << "";
    QTest::newRow("seventh field is the name") << QString::fromUtf8("P,12,E,3.50,x,y,Čaj") << 12 << 4 << 3.5
                                               << QString::fromUtf8("Čaj") << "";
    QTest::newRow("Cyrillic A is no tax label") << QString::fromUtf8("P,3,А,1.00,x,Voda") << 3 << 0 << 1.0 << "Voda"
                                                << "Nije prepoznat porez ";
    QTest::newRow("short answer") << "P,4" << 4 << 0 << 0.0 << "" << "Nije prepoznat porez ";
    QTest::newRow("not found") << "F" << 0 << 0 << 0.0 << "" << "Artikal nije pronadjen";
}

void TestDatecs::fp600ItemAnswer()
{
    QFETCH(QString, answer);
    QFETCH(int, id);
    QFETCH(int, tax);
    QFETCH(double, price);
    QFETCH(QString, name);
    QFETCH(QString, warning);
    DatecsBench b("FP600");
    const FPItem item = b.fp->decodeItem(b.fp->translateToPrinter(answer));
    QCOMPARE(int(item.id), id);
    QCOMPARE(item.tax, tax);
    QCOMPARE(item.price, price);
    QCOMPARE(item.name, name);
    if (!warning.isEmpty())
        QVERIFY(b.log.contains(QtWarningMsg, warning));
}

void TestDatecs::answerDecoder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<char>("code");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("log");

    const QByteArray ok = quietStatus();
    QTest::newRow("close, one field") << "close" << '8' << QByteArray("125") << ok << "completed -2"
                                      << "Pogresan broj fiskalnog dokumenta  56";
    QTest::newRow("close, number 0") << "close" << '8' << QByteArray("125,0") << ok << "completed -2"
                                     << "Pogresan broj fiskalnog dokumenta ";
    QTest::newRow("close, number") << "close" << '8' << QByteArray("125,4411") << ok << "completed 4411" << "";
    QTest::newRow("close, not a number") << "close" << '8' << QByteArray("125,x7") << ok << "completed -2" << "";
    QTest::newRow("daily sums, 9 fields") << "sums" << 'A' << QByteArray("9,100,200,0,0,0,0,0,50") << ok
                                          << "x 3.5" << "Tax Value  H 0.50";
    QTest::newRow("daily sums, 8 fields") << "sums" << 'A' << QByteArray("100,200,0,0,0,0,0,50") << ok
                                          << "x 3.5" << "Tax Value  A 1.00";
    QTest::newRow("daily sums, not numbers") << "sums" << 'A' << QByteArray("x,,12") << ok << "x 0.12" << "";
    QTest::newRow("receipt info, voidable") << "info" << 'g' << QByteArray("1,1000,250") << ok
                                            << "queued 9,g" << "Ponistavam iznos  12.5";
    QTest::newRow("receipt info, nothing open") << "info" << 'g' << QByteArray("0,0,0") << ok << "queued "
                                                << "Nema prethodno zapocetih racuna";
    QTest::newRow("receipt info, not voidable") << "info" << 'g' << QByteArray("0,100") << ok
                                                << "failed NE MOZE SE PONISTITI IZNOS 1.00, OBRATITE SE SERVISERU"
                                                << "";
    QTest::newRow("item not found") << "getItem" << 'k' << QByteArray("F") << ok << "item 9 0 0 " << "";
    QTest::newRow("item") << "getItem" << 'k' << QByteArray("P,5,A,12.50,0,Mleko, 1l") << ok
                          << "item 9 0 12.5 Mleko, 1l" << "";
    QTest::newRow("item name in the printer's letters")
        << "getItem" << 'k' << QByteArray("P,5,B,1.00,0,\x9a" "e\xe6" "er") << ok
        << QString::fromUtf8("item 9 1 1 šećer") << "";
    QTest::newRow("unknown tax letter") << "getItem" << 'k' << QByteArray("P,5,?,1.00,0,X") << ok << "item 9 0 1 X"
                                        << "Nije prepoznat porez ";
    QTest::newRow("item written") << "setItem" << 'k' << QByteArray("P") << ok << "written 31 1" << "";
    QTest::newRow("item refused") << "setItem" << 'k' << QByteArray("F") << ok << "written 31 0"
                                  << "Komanda neuspjesna!!!";
    QTest::newRow("delete refused") << "deleteAll" << 'k' << QByteArray("F") << ok
                                    << QString::fromUtf8("failed Artikal ne može da se obriše, provjerite status stampača")
                                    << "";
    QTest::newRow("command not allowed") << "close" << '8' << QByteArray("125,44") << hex("808280808080")
                                         << "failed Poslata komanda nije dozvoljena" << "";
    QTest::newRow("payment refused") << "payment" << '5' << QByteArray("F") << ok
                                     << "failed Placanje nije izvrseno" << "";
    QTest::newRow("payment, part paid") << "payment" << '5' << QByteArray("D1250") << ok << "queued "
                                        << "Iznos djelimicno placen, preostalo 12.5";
    QTest::newRow("payment, paid") << "payment" << '5' << QByteArray("D0") << ok << "queued "
                                   << "Iznos potpuno placen";
    QTest::newRow("payment, empty answer") << "payment" << '5' << QByteArray() << ok << "queued "
                                           << "Placanje nije obradjeno //TODO:";
    QTest::newRow("open refused") << "open" << '0' << QByteArray() << ok
                                  << "failed Ne moze se otvoriti fiskalni blok" << "";
    QTest::newRow("answer for another command") << "close" << '9' << QByteArray("P") << ok << "queued 8"
                                                 << "stigao odgovor za drugo pitanje";
    QTest::newRow("paper out") << "cut" << '-' << QByteArray() << hex("a08081808080") << "queued " << "Nema papira";
    QTest::newRow("Z report") << "z" << 'E' << QByteArray("42,123450") << ok << "z 1234.5 42"
                              << "Z izvjestaj 42 ukupno 1234.5";
    QTest::newRow("X report") << "x" << 'E' << QByteArray("42,123450") << ok << "queued "
                              << "Presjek stanja  42  Ukupno  1234.5";
    QTest::newRow("report, short answer") << "z" << 'E' << QByteArray("42") << ok << "queued "
                                          << "X/Z izvjestaj - pogresan odgovor";
    QTest::newRow("tax rates read") << "rates" << 'a' << QByteArray("21.00, 7.00,x,0.00") << ok
                                    << "rates 21 7 0 0" << "Ucitavanje poreskih stopa";
    QTest::newRow("code without a rule") << "cut" << '-' << QByteArray("?") << ok << "queued " << " NIJE OBRADJENA";
}

void TestDatecs::answerDecoder()
{
    QFETCH(QString, operation);
    QFETCH(char, code);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, status);
    QFETCH(QString, outcome);
    QFETCH(QString, log);
    DatecsBench b;
    Datecs &fp = *b.fp;
    auto *receipt = new FPReceipt(&fp);
    receipt->id = 5;
    fp.currentReceipt = receipt;
    QStringList events;
    connect(receipt, &FPReceipt::completed, [&] { events << "completed " + QString::number(receipt->fiscalId()); });
    connect(receipt, &FPReceipt::failed, [&] { events << "failed " + receipt->lastError(); });
    connect(&fp, &FiscalPrinter::xReportCompleted, [&](double total) { events << "x " + QString::number(total); });
    connect(&fp, &FiscalPrinter::zReportCompleted,
            [&](double total, int number) { events << QString("z %1 %2").arg(total).arg(number); });

    FPItem item;
    item.id = 31;
    item.name = "Hljeb";
    const QHash<QString, std::function<void()>> ops = {
        {"close", [&] { fp.closeReceipt(); }},         {"sums", [&] { fp.xReportInfo(); }},
        {"info", [&] { fp.readReceiptInfo(); }},       {"getItem", [&] { fp.getItem(9); }},
        {"setItem", [&] { fp.setItem(item); }},        {"deleteAll", [&] { fp.deleteAllItems(); }},
        {"payment", [&] { fp.registerPayment(5, 0); }}, {"open", [&] { fp.openReceipt(); }},
        {"cut", [&] { fp.paperCut(); }},               {"z", [&] { fp.zReport(); }},
        {"x", [&] { fp.xReport(); }},                  {"rates", [&] { fp.getTaxRates(); }},
        {"monthly", [&] { fp.monthReport(); }},
    };
    ops.value(operation)();
    fp.rollCall();
    b.answer(code, answer, status);

    if (outcome.startsWith("queued ")) {
        QStringList queued;
        for (const QByteArray &c : b.queued())
            queued << QString::fromLatin1(c);
        QCOMPARE("queued " + queued.join(','), outcome);
    } else if (outcome.startsWith("error ")) {
        QCOMPARE("error " + fp.lastError(), outcome);
    } else if (outcome.startsWith("rates ")) {
        QStringList rates;
        for (int group = 0; group < fp.taxModel.rowCount(); ++group)
            rates << QString::number(fp.taxModel.value(group));
        QCOMPARE("rates " + rates.join(' '), outcome);
    } else if (outcome.startsWith("item ")) {
        // Nobody waits for the item here: the base reports it as read by hand.
        const QStringList parts = outcome.split(' ');
        FPItem item;
        item.id = parts.at(1).toUInt();
        item.tax = parts.at(2).toInt();
        item.price = parts.at(3).toDouble();
        item.name = outcome.section(' ', 4);
        QVERIFY2(b.log.contains(QtWarningMsg, "Izvrseno RUCNO citanje artikla  " + shown(item)), qPrintable(shown(item)));
        QVERIFY(fp.commands.isEmpty());
    } else if (outcome.startsWith("written ")) {
        const bool ok = outcome.endsWith('1');
        QVERIFY(b.log.contains(ok ? QtWarningMsg : QtCriticalMsg,
                               ok ? "Izvrseno RUCNO programiranje artikla fp: 31" : "RUCNO programiranje artikla fp: 31 NIJE"));
        QVERIFY(fp.commands.isEmpty());
    } else {
        QCOMPARE(events.join(" | "), outcome);
    }
    if (!log.isEmpty()) {
        bool found = false;
        for (const LogCapture::Entry &e : b.log.entries())
            found = found || e.text.contains(log);
        QVERIFY2(found, qPrintable(log));
    }
    // A command the decoder is done with never stays awaited.
    if (!fp.commands.isEmpty() && outcome != "queued 8")
        QVERIFY(!fp.waitingResponse());
}

void TestDatecs::testGoesFirstButBehindACommandInFlight()
{
    DatecsBench b;
    b.fp->paperCut();
    b.fp->paperAdvance(2);
    b.fp->test();
    QCOMPARE(b.queued(), QList<QByteArray>({"P", "-", ",2"}));
    b.fp->rollCall();
    b.fp->test();
    QCOMPARE(b.queued(), QList<QByteArray>({"P", "P", "-", ",2"}));
    b.answer('P');
    QCOMPARE(b.queued(), QList<QByteArray>({"P", "-", ",2"}));
}

void TestDatecs::testRecoveryQueuesCorrectionsAndIsBounded()
{
    DatecsBench b;
    b.fp->openReceipt();
    b.fp->test();
    b.fp->rollCall();
    const QByteArray troubled = hex("848080808080") ;
    QByteArray allThree = troubled;
    allThree[2] = char(0x80 | 0x08 | 0x20);
    b.answer('P', QByteArray(), allThree);

    QCOMPARE(b.queued().value(0).left(1), QByteArray("="));
    QCOMPARE(b.queued().mid(1), QList<QByteArray>({"'", "g", "P", "01,,1"}));
    QVERIFY(!b.fp->waitingResponse());

    // A printer that keeps reporting the open receipt: three rounds of corrections, then
    // the receipt is given up rather than held for ever.
    for (int round = 2; round <= 4; ++round) {
        b.fp->commands.erase(b.fp->commands.begin(), b.fp->commands.end() - 2);
        b.fp->rollCall();
        b.answer('P', QByteArray(), hex("808088808080"));
    }
    QVERIFY(b.fp->commands.isEmpty());
    QVERIFY(b.fp->lastError().contains("otvoren fiskalni racun"));
}

void TestDatecs::passwordIsADigitSettingNeverLogged()
{
    DatecsBench datecs;
    QVERIFY(datecs.fp->password().isEmpty());
    datecs.fp->setPassword("12a4");
    datecs.fp->setPassword("123456");
    QVERIFY(datecs.fp->password().isEmpty());
    datecs.fp->setPassword("4711");
    QCOMPARE(datecs.fp->password(), QString("4711"));

    {
        DatecsBench bih("FP700BiH");
        bih.fp->setPassword("4711");
        QVERIFY(bih.fp->password().isEmpty());
        bih.fp->setPassword("471100");
        QCOMPARE(bih.fp->password(), QString("471100"));
    }

    datecs.fp->openReceipt();
    datecs.fp->writeUserInfo(2, "Ana");
    datecs.fp->rollCall();
    datecs.answer('9'); // a wrong answer puts the command into a warning
    datecs.fp->commands.removeFirst();
    datecs.fp->setWaitingResponse(false);
    datecs.fp->rollCall();
    for (const LogCapture::Entry &e : datecs.log.entries())
        QVERIFY2(!e.text.contains("4711"), qPrintable(e.text));
    QVERIFY(datecs.log.contains(QtWarningMsg, "stigao odgovor za drugo pitanje"));
    QCOMPARE(datecs.frames.size(), 2);
    QVERIFY(datecs.frames.at(1).contains("2,4711,Ana"));
}

// The whole exchange over a serial port and the printer on its pseudo terminal.
void TestDatecs::printerOverThePty()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.printer.nakNext(2);
    rig.fp->xReport();
    rig.fp->paperCut();
    QVERIFY(rig.printer.waitForExecuted("-"));
    QCOMPARE(rig.printer.commands(), QList<QByteArray>({"E2", "E2", "E2", "-"}));
    QCOMPARE(rig.printer.sequences(), QList<quint8>({0x20, 0x20, 0x20, 0x21}));

    // A stale SEQ is ignored but its status applied; the resend is answered from the
    // printer's cache, not carried out twice.
    rig.printer.staleSequenceNext();
    rig.fp->zReport();
    QVERIFY(QTest::qWaitFor([&] { return rig.log.contains(QtWarningMsg, "FP poslao odgovor br. "); }));
    QVERIFY(rig.fp->waitingResponse());
    SystemClock::advance(5000);
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed().count("E0"), 1);
    QCOMPARE(rig.printer.zCounter(), 1);

    // A spoilt sum, a cut and a garbled answer: each dropped, each brought in by a resend.
    for (const auto fault : {0, 1, 2}) {
        if (fault == 0)
            rig.printer.spoilNextSum();
        else
            rig.printer.corruptNext(fault == 1 ? DatecsPrinterDevice::Corruption::Cut
                                               : DatecsPrinterDevice::Corruption::Garble);
        rig.fp->paperAdvance(fault + 1);
        QVERIFY(rig.printer.waitForExecuted("," + QByteArray::number(fault + 1)));
        QTest::qWait(100);
        QVERIFY(rig.fp->waitingResponse());
        for (int i = 0; i < 3 && !rig.idle(300); ++i)
            SystemClock::advance(5000);
        QVERIFY(rig.idle());
    }
    QVERIFY(rig.log.contains(QtWarningMsg, "CSUM greska paketa"));
    QCOMPARE(rig.printer.badFrames(), 0);

    // An answer with another command's code is logged and the command sent again; it completes.
    rig.printer.wrongCodeNext();
    rig.fp->openDrawer();
    QVERIFY(QTest::qWaitFor([&] { return rig.log.contains(QtWarningMsg, "stigao odgovor za drugo pitanje"); }));
    SystemClock::advance(5000);
    QVERIFY(rig.idle());
}

void TestDatecs::exchangeFromAnotherThreadRunsInThePrinterThread()
{
    DatecsRig rig("Datecs", false);
    QVERIFY(rig.ready());
    rig.printer.synBeforeAnswer(3, 400);
    // The printer thread as the base's start() makes it, without the fiscal days.
    auto *printerThread = new QThread;
    rig.fp->moveToThread(printerThread);
    connect(printerThread, &QThread::started, rig.fp.get(), &FiscalPrinter::selfInit);
    printerThread->start();

    // The SYNs keep the 1-second wait alive for the 1.2-second answer.
    rig.fp->deposit(12.5);
    QCOMPARE(rig.fp->lastError(), QString());
    QVERIFY(rig.log.contains(QtInfoMsg, "Ulaz  gotovine  12.5  depozit ispravljen na  12.5"));
    QCOMPARE(rig.printer.cashCents(), qint64(1250));

    rig.fp->getPIB();
    QVERIFY(rig.log.contains(QtInfoMsg, "Dobijen pib \"12345678\""));

    rig.printer.setSilent(true);
    rig.fp->deposit(-2);
    QCOMPARE(rig.fp->lastError(), QString::fromUtf8("Depozit novca nije uspjesno izvšen"));

    QMetaObject::invokeMethod(rig.fp.get(), [&] {
        rig.fp->workTimer->stop();
        rig.fp->moveToThread(QCoreApplication::instance()->thread());
    }, Qt::BlockingQueuedConnection);
    printerThread->quit();
    QVERIFY(printerThread->wait(5000));
    delete printerThread;
}

void TestDatecs::twoPrintersOnTwoLinesNeverMixBytes()
{
    DatecsRig a;
    DatecsRig b;
    QVERIFY(a.ready() && b.ready());
    for (int i = 1; i <= 20; ++i) {
        a.fp->paperAdvance(i);
        b.fp->displayLine(QString("linija %1").arg(i), 0);
    }
    QVERIFY(a.idle(10000) && b.idle(10000));
    QCOMPARE(a.printer.executed().size(), 20);
    QCOMPARE(b.printer.executed().size(), 20);
    QCOMPARE(a.printer.executed().last(), QByteArray(",20"));
    QCOMPARE(b.printer.executed().last(), QByteArray("/linija 20"));
    QCOMPARE(a.printer.badFrames() + b.printer.badFrames(), 0);
}

QTEST_MAIN(TestDatecs)
#include "tst_datecs.moc"

// The CAMEL driver on a legacy serial port, talking to the printer simulator over a real
// pseudo terminal: frames and bare bytes on the wire, acknowledgements, retries, refusals,
// re-opening a closed printer, status flags, and the receiver's limits.
#include "fiscal/drivers/camel.h"

#include "core/systemclock.h"
#include "io/legacy/cport.h"
#include "logcapture.h"
#include "sim/camelprinterdevice.h"
#include "sim/legacyport.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {
const QByteArray kStatus2 = QByteArray(1, '\x11');
const QByteArray kEnq = QByteArray(1, '\x05');
const QByteArray kAck = QByteArray(1, '\x06');

// Driver, port and printer on one pseudo terminal; the clock is fixed and every poll pass
// moves it on by one millisecond.
struct Rig
{
    Rig()
    {
        log.setQuiet(true);
        opened = openOnPty(port, printer, QStringLiteral("camel"));
        camel.setPort(&port);
        camel.setPassword(QStringLiteral("12345"));
    }
    bool ready() const { return opened; }

    // Tests the condition before each pass, so it returns without polling the driver once more
    // after the state a test waits for is reached. The timeout counts real milliseconds, while the
    // driver's clock moves one millisecond a pass.
    bool pollUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] {
            if (done())
                return true;
            SystemClock::advance(1);
            camel.Prozivka();
            return false;
        }, timeoutMs);
    }
    bool runBatch() { return pollUntil([this] { return !camel.isBusy(); }); }

    // The driver is declared after the port it was given and the printer, so it is destroyed
    // before them; the log is declared first and outlasts them all.
    LogCapture log;
    CamelPrinterDevice printer;
    CPort port;
    Camel camel;
    bool opened = false;
};

QList<QByteArray> texts(const QSignalSpy &spy)
{
    QList<QByteArray> list;
    for (const QList<QVariant> &call : spy)
        list << call.at(0).toByteArray();
    return list;
}

// Returns the names of the raised flags in the order of this list, so the expected lists in the
// data rows must keep the same order to compare equal.
QStringList setFlags(const Camel &c)
{
    const QList<QPair<QString, bool>> flags = {
        {"otvorenFiskalni", c.otvorenFiskalni()}, {"otvorenNefiskalni", c.otvorenNefiskalni()},
        {"bufferPun", c.bufferPun()}, {"memorijaPuna", c.memorijaPuna()},
        {"memorijaPriKraju", c.memorijaPriKraju()}, {"fiskalniMod", c.fiskalniMod()},
        {"errOpstaGreska", c.errOpstaGreska()}, {"errPapir", c.errPapir()},
        {"errDisplej", c.errDisplej()}, {"errFiskalnaGreska", c.errFiskalnaGreska()},
        {"errGreskaMemorije", c.errGreskaMemorije()}, {"errMemorijaPuna", c.errMemorijaPuna()},
        {"errIznos", c.errIznos()}, {"errPorez", c.errPorez()},
        {"errKorisnik", c.errKorisnik()}, {"errKomanda", c.errKomanda()},
    };
    QStringList set;
    for (const auto &flag : flags)
        if (flag.second)
            set << flag.first;
    return set;
}
} // namespace

class TestCamel : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)); }
    void cleanup() { SystemClock::reset(); }

    void commandGoesOutOnTheWire_data();
    void commandGoesOutOnTheWire();
    void answerFramesAreAcknowledgedAndReported();
    void paymentReportsTheReceipt_data();
    void paymentReportsTheReceipt();
    void closedPrinterIsOpenedAheadOfTheWaitingCommands();
    void nakRepeatsTheCommandFiveTimesAtMost_data();
    void nakRepeatsTheCommandFiveTimesAtMost();
    void refusedCommandEndsTheBatch();
    void statusAnswerSetsTheFlags_data();
    void statusAnswerSetsTheFlags();
    void badCheckByteIsDroppedAndTheCommandSentAgain();
    void silentPrinterIsAskedForItsStatus();
    void slowPrinterIsWaitedFor();
    void badFrameAfterMidnightStillCountsAsTheAnswer();
    void receiverLimits_data();
    void receiverLimits();
    void queueHoldsAtMost127Commands();
    void noPortEndsTheBatch();
    void answerToNothingSentEndsTheBatch();
    void passwordMustBeFiveDigits();
};

void TestCamel::commandGoesOutOnTheWire_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("wire");

    // The check byte is the XOR of everything after STX, ETX included: 53h ^ 31h ^ 03h = 61h.
    // Literal frames like this one pin the format independently of the simulator's frame() helper,
    // which builds many of the other rows.
    QTest::newRow("info 1") << "askInfo1" << QByteArray::fromHex("0253310361");
    QTest::newRow("info 2") << "askInfo2" << CamelPrinterDevice::frame("S2");
    QTest::newRow("info 3") << "askInfo3" << CamelPrinterDevice::frame("S3");
    QTest::newRow("X report") << "askX" << QByteArray::fromHex("0249e05803f2");
    QTest::newRow("Z report") << "askZ" << CamelPrinterDevice::frame("I\xE0Z");
    QTest::newRow("items") << "askArtikli" << CamelPrinterDevice::frame("I\xE0P");
    QTest::newRow("close") << "ZatvoriStampac" << QByteArray::fromHex("027a7a0303");
    // The command is o, 01 and the configured password: the operator 7 and the 99999 that the test
    // passes do not reach the wire.
    QTest::newRow("open") << "OtvoriStampac" << CamelPrinterDevice::frame("o0112345");
    QTest::newRow("login") << "PrijaviKasira" << CamelPrinterDevice::frame("512345");
    QTest::newRow("logout") << "OdjaviKasira" << CamelPrinterDevice::frame("6");
    QTest::newRow("clear errors") << "PonistiGreske" << CamelPrinterDevice::frame("e");
    QTest::newRow("sale line") << "DodajArtikal" << CamelPrinterDevice::frame("*0000100000001");
    QTest::newRow("payment") << "PotvrdiPlacanje" << CamelPrinterDevice::frame("18");
    QTest::newRow("status 1 is bare") << "askStatus1" << kEnq;
    QTest::newRow("high byte is bare") << "raw" << QByteArray("\xE0X", 2);
}

void TestCamel::commandGoesOutOnTheWire()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, wire);
    Rig rig;
    QVERIFY(rig.ready());
    Camel &c = rig.camel;
    const QHash<QString, std::function<void()>> builders = {
        {"askInfo1", [&] { c.askInfo1(); }}, {"askInfo2", [&] { c.askInfo2(); }},
        {"askInfo3", [&] { c.askInfo3(); }}, {"askX", [&] { c.askX(); }},
        {"askZ", [&] { c.askZ(); }}, {"askArtikli", [&] { c.askArtikli(); }},
        {"ZatvoriStampac", [&] { c.ZatvoriStampac(); }},
        {"OtvoriStampac", [&] { c.OtvoriStampac(7, "99999"); }},
        {"PrijaviKasira", [&] { c.PrijaviKasira("99999"); }},
        {"OdjaviKasira", [&] { c.OdjaviKasira(); }}, {"PonistiGreske", [&] { c.PonistiGreske(); }},
        {"DodajArtikal", [&] { c.DodajArtikal(5, 2.5f); }},
        {"PotvrdiPlacanje", [&] { c.PotvrdiPlacanje('8'); }},
        {"askStatus1", [&] { c.askStatus1(); }}, {"raw", [&] { c.DodajKomandu("\xE0X"); }},
    };
    QSignalSpy sent(&c, &Camel::PoslatPaket);
    builders.value(operation)();

    // Only an answer frame gets an ACK: the STATUS2 answer, and the status frame after ENQ.
    const QByteArray expected = kStatus2 + kAck + wire + (wire == kEnq ? kAck : QByteArray());
    QVERIFY(rig.pollUntil([&] { return rig.printer.received().size() >= expected.size(); }));
    // The wait above ends as soon as enough bytes are there; this pause lets a surplus byte, such
    // as an unwanted ACK, arrive before the exact comparison.
    QTest::qWait(20);
    QCOMPARE(rig.printer.received(), expected);
    QCOMPARE(texts(sent), QList<QByteArray>({kStatus2, wire}));
    QVERIFY(rig.printer.unexpected().isEmpty());
    // The passwords, the configured one and the one passed here, stay out of the log.
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg}) {
        for (const char *password : {"12345", "99999"})
            QVERIFY2(!rig.log.contains(type, QLatin1String(password)), password);
    }
}

void TestCamel::answerFramesAreAcknowledgedAndReported()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.printer.setAnswer("S1", "S1 01 000000012.50");
    QSignalSpy answers(&rig.camel, &Camel::StigaoPaket);
    QSignalSpy busy(&rig.camel, &Camel::StampacZauzet);
    QSignalSpy receipts(&rig.camel, &Camel::StampaRacuna);

    rig.camel.askInfo1();
    rig.camel.ZatvoriStampac();
    QVERIFY(rig.runBatch());

    QCOMPARE(rig.printer.commands(), QList<QByteArray>({kStatus2, "S1", "zz"}));
    // A reported frame has lost its STX and check byte but keeps ETX, while a bare ACK byte is
    // reported as the text ACK.
    QCOMPARE(texts(answers), QList<QByteArray>({"S0\x01\x03", "S1 01 000000012.50\x03", "ACK"}));
    // The two frames, the STATUS2 and S1 answers, are acknowledged; the bare ACK that answers zz
    // is not.
    QCOMPARE(rig.printer.acknowledgements(), 2);
    QCOMPARE(texts(busy).size(), 1);
    QCOMPARE(busy.at(0).at(0).toBool(), false);
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(receipts.at(0).at(1).toBool(), false);
    QVERIFY(rig.camel.fpOtvoren());
}

void TestCamel::paymentReportsTheReceipt_data()
{
    QTest::addColumn<qulonglong>("receipt");
    QTest::addColumn<QString>("reported");

    // The payment reports its number with true; the report at the end of the batch then carries 0
    // and false, so the number is used up by one payment. With number 0 only the closing report
    // comes.
    QTest::newRow("numbered receipt") << qulonglong(42) << "42 true, 0 false";
    QTest::newRow("no number") << qulonglong(0) << "0 false";
}

void TestCamel::paymentReportsTheReceipt()
{
    QFETCH(qulonglong, receipt);
    QFETCH(QString, reported);
    Rig rig;
    QVERIFY(rig.ready());
    QSignalSpy receipts(&rig.camel, &Camel::StampaRacuna);

    rig.camel.setReceiptNumber(receipt);
    rig.camel.PotvrdiPlacanje('8');
    QVERIFY(rig.runBatch());

    QStringList calls;
    for (const QList<QVariant> &call : receipts)
        calls << QStringLiteral("%1 %2").arg(call.at(0).toULongLong())
                     .arg(call.at(1).toBool() ? "true" : "false");
    QCOMPARE(calls.join(", "), reported);
    QVERIFY(rig.log.contains(QtCriticalMsg, QStringLiteral("Racun %1").arg(receipt)));
}

void TestCamel::closedPrinterIsOpenedAheadOfTheWaitingCommands()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.printer.setStatus2({0x00, 0x01});
    rig.camel.ZatvoriStampac();

    // The STATUS2 query sat in slot 0: open and login go into slots 126 and 127.
    QVERIFY(rig.pollUntil([&] { return rig.camel.readIndex() == 126; }));
    QCOMPARE(rig.camel.currentCommand(), QByteArray("o0112345"));
    QVERIFY(rig.runBatch());

    // Going back two slots from 0 wraps round to 126 in the ring of 128. After open and login the
    // driver runs on into slot 0, so STATUS2 is sent again before zz in slot 1, and reading stops
    // at 2.
    QCOMPARE(rig.printer.commands(),
             QList<QByteArray>({kStatus2, "o0112345", "512345", kStatus2, "zz"}));
    QCOMPARE(rig.camel.readIndex(), 2);
}

void TestCamel::nakRepeatsTheCommandFiveTimesAtMost_data()
{
    QTest::addColumn<int>("naks");
    QTest::addColumn<bool>("delivered");

    // Five NAKs use up every repeat, but the sixth and last sending gets through and e follows.
    // With six NAKs the last sending is refused too, and the batch ends without e.
    QTest::newRow("five") << 5 << true;
    QTest::newRow("six") << 6 << false;
}

void TestCamel::nakRepeatsTheCommandFiveTimesAtMost()
{
    QFETCH(int, naks);
    QFETCH(bool, delivered);
    Rig rig;
    QVERIFY(rig.ready());
    rig.camel.ZatvoriStampac();
    rig.camel.PonistiGreske();
    // The start-up query must be answered before the NAKs are armed, or they would be spent on
    // STATUS2 instead of zz.
    QVERIFY(rig.pollUntil([&] { return rig.printer.commands().size() == 1 && !rig.camel.lastAnswer().isNull(); }));
    rig.printer.nakNext(naks);

    QVERIFY(rig.runBatch());

    QList<QByteArray> expected {kStatus2};
    for (int i = 0; i < 6; ++i)
        expected << "zz";
    if (delivered)
        expected << "e";
    QCOMPARE(rig.printer.commands(), expected);
    QCOMPARE(rig.log.contains(QtCriticalMsg, "Stampac ne prima ispravne pakete \r\n\t\t(provjeriti vezu do stampaca)"),
             !delivered);
}

void TestCamel::refusedCommandEndsTheBatch()
{
    Rig rig;
    QVERIFY(rig.ready());
    QSignalSpy answers(&rig.camel, &Camel::StigaoPaket);
    rig.printer.refuse("zz");
    rig.camel.ZatvoriStampac();
    rig.camel.PonistiGreske();

    QVERIFY(rig.runBatch());
    // The batch can end on the driver's side before the simulator has read the last byte, so the
    // third entry is waited for, and the pause would reveal a wrongly sent e.
    QVERIFY(rig.printer.waitForCommands(3));
    QTest::qWait(50);

    QCOMPARE(rig.printer.commands(), QList<QByteArray>({kStatus2, "zz", kAck}));
    QVERIFY(texts(answers).contains("?Pogresna  komanda: zz"));
    QVERIFY(rig.log.contains(QtCriticalMsg, "Greska u komandi: zz"));
    QCOMPARE(rig.camel.queuedCount(), 0);
}

// Each row sends two error bytes in turn, before and then error, because what the second one
// leaves standing depends on its value. The flags column is the state after the second.
void TestCamel::statusAnswerSetsTheFlags_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("flags");

    // 3Fh has its six low bits set and raises all six state flags; 20h in the next row raises only
    // fiskalniMod.
    QTest::newRow("status byte") << 0x3F << 0x41 << 0x40
        << QStringList{"otvorenFiskalni", "otvorenNefiskalni", "bufferPun", "memorijaPuna",
                       "memorijaPriKraju", "fiskalniMod"};
    QTest::newRow("40h clears every error") << 0x20 << 0x74 << 0x40 << QStringList{"fiskalniMod"};
    // 74h raises errGreskaMemorije and errPorez. The 41h that follows adds errPapir and takes
    // neither away, whereas 40h in the row above wipes them.
    QTest::newRow("41h keeps both groups") << 0x00 << 0x74 << 0x41
        << QStringList{"errOpstaGreska", "errPapir", "errGreskaMemorije", "errPorez"};
    QTest::newRow("74h sets one of each group") << 0x00 << 0x7B << 0x74
        << QStringList{"errOpstaGreska", "errGreskaMemorije", "errPorez"};
    QTest::newRow("60h keeps the bit-4 group") << 0x00 << 0x5C << 0x60
        << QStringList{"errOpstaGreska", "errFiskalnaGreska", "errKomanda"};
    QTest::newRow("memory full") << 0x00 << 0x41 << 0x6C
        << QStringList{"errOpstaGreska", "errMemorijaPuna"};
}

void TestCamel::statusAnswerSetsTheFlags()
{
    QFETCH(int, status);
    QFETCH(int, before);
    QFETCH(int, error);
    QFETCH(QStringList, flags);
    Rig rig;
    QVERIFY(rig.ready());
    QSignalSpy answers(&rig.camel, &Camel::StigaoPaket);

    // A general error keeps STATUS1 at the head of the queue, so the next pass asks again
    // and reads the second error byte.
    rig.printer.setStatus(quint8(status), quint8(before));
    rig.camel.askStatus1();
    // The first answer belongs to the start-up STATUS2 query, the second to STATUS1. pollUntil
    // returns without another pass, so the next query already meets the new error byte.
    QVERIFY(rig.pollUntil([&] { return answers.size() == 2; }));
    rig.printer.setStatus(quint8(status), quint8(error));
    QVERIFY(rig.pollUntil([&] { return answers.size() == 3; }));

    QCOMPARE(answers.last().at(0).toByteArray(),
             QByteArray("SS") + char(status) + char(error) + '\x03');
    QCOMPARE(setFlags(rig.camel), flags);
}

void TestCamel::badCheckByteIsDroppedAndTheCommandSentAgain()
{
    Rig rig;
    QVERIFY(rig.ready());
    // The spoiled frame is the answer to the start-up STATUS2 query, so that query goes out twice.
    // Only its second, intact answer earns an ACK, since zz is answered by a bare byte.
    rig.printer.spoilNextFrame();
    rig.camel.ZatvoriStampac();

    QVERIFY(rig.runBatch());

    QCOMPARE(rig.printer.commands(), QList<QByteArray>({kStatus2, kStatus2, "zz"}));
    QCOMPARE(rig.printer.acknowledgements(), 1);
    QCOMPARE(rig.log.count(QtCriticalMsg, "LRC greska FP paketa"), 1);
}

void TestCamel::silentPrinterIsAskedForItsStatus()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.printer.setSilent(true);
    // Calls Prozivka directly because pollUntil would move the clock on with each pass and blur
    // the exact limit.
    rig.camel.Prozivka();
    QVERIFY(rig.printer.waitForCommands(1));

    // Exactly 5000 ms of silence is still within the limit; one more millisecond makes the driver
    // send ENQ.
    SystemClock::advance(5000);
    rig.camel.Prozivka();
    QTest::qWait(50);
    QCOMPARE(rig.printer.commands().size(), 1);

    SystemClock::advance(1);
    rig.camel.Prozivka();
    QVERIFY(rig.printer.waitForCommands(2));
    QCOMPARE(rig.printer.commands(), QList<QByteArray>({kStatus2, kEnq}));
    QVERIFY(rig.log.contains(QtCriticalMsg, "Stampac ne odgovara 5 sek"));
}

void TestCamel::slowPrinterIsWaitedFor()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.printer.setAnswerDelay(300);
    rig.printer.setAnswer("S1", "S1 info");
    rig.camel.askInfo1();
    rig.camel.ZatvoriStampac();
    QVERIFY(rig.runBatch());
    // Each command waited for its late answer: nothing was sent twice.
    QCOMPARE(rig.printer.commands(), QList<QByteArray>({kStatus2, "S1", "zz"}));
    QCOMPARE(rig.printer.acknowledgements(), 2);
}

void TestCamel::badFrameAfterMidnightStillCountsAsTheAnswer()
{
    LogCapture log;
    log.setQuiet(true);
    // The command leaves at 23:59:59.999 and the bad frame comes at 00:00:00.001 the next day.
    // Comparing times of day alone would put the answer before the sending; full date-times keep
    // the order.
    SystemClock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59, 999), Qt::UTC));
    Camel camel;
    camel.PosaljiKomandu("zz");
    SystemClock::advance(2);

    QByteArray spoiled = CamelPrinterDevice::frame("S1");
    spoiled[spoiled.size() - 1] = char(spoiled.at(spoiled.size() - 1) ^ 0x01);
    camel.PrimiPaket(spoiled);

    QVERIFY(log.contains(QtCriticalMsg, "LRC greska FP paketa"));
    QCOMPARE(camel.lastAnswer(), SystemClock::now());
    QVERIFY(camel.lastAnswer() > camel.lastSent());
}

void TestCamel::receiverLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("readIndex");

    // The literal is split because a hex escape takes in following hex digits, so \x02AB would be
    // read as one character. NAK inside the frame discards A and B: the answer is empty, yet the
    // queue moves on.
    QTest::newRow("NAK ends a frame without data")
        << QByteArray("\x02" "AB\x15") << QList<QByteArray>{""} << 1;
    // STX, 252 data bytes, ETX and the check byte make exactly 255; the answer drops the first and
    // the last.
    QTest::newRow("255-byte frame fits")
        << CamelPrinterDevice::frame(QByteArray(252, 'A'))
        << QList<QByteArray>{QByteArray(252, 'A') + '\x03'} << 1;
    // STX, 253 data bytes and ETX are 255 bytes, so the would-be check byte 06h is the 256th. The
    // frame is dropped and that byte is then taken as a bare ACK.
    QTest::newRow("256th byte drops the frame and counts as a control byte")
        << QByteArray(1, '\x02') + QByteArray(253, 'A') + QByteArray("\x03\x06")
        << QList<QByteArray>{"ACK"} << 1;
    QTest::newRow("ETX outside a frame") << QByteArray("\x03\x41\x17\x03")
        << QList<QByteArray>{} << 0;
}

void TestCamel::receiverLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, readIndex);
    LogCapture log;
    log.setQuiet(true);
    Camel camel;
    // Puts a command under way first, since an answer with nothing sent would end the batch; an
    // accepted answer then moves the queue from slot 0 to slot 1.
    camel.PosaljiKomandu("zz");
    QSignalSpy spy(&camel, &Camel::StigaoPaket);

    camel.PrimiPaket(bytes);

    QCOMPARE(texts(spy), answers);
    QCOMPARE(camel.readIndex(), readIndex);
}

// The queue is a ring of 128 slots with one kept free, so that equal read and write indexes mean
// empty rather than full.
void TestCamel::queueHoldsAtMost127Commands()
{
    LogCapture log;
    log.setQuiet(true);
    Camel camel; // STATUS2 waits in slot 0
    for (int i = 1; i < 127; ++i)
        QVERIFY(camel.DodajKomandu("e"));
    QCOMPARE(camel.writeIndex(), 127);
    // STATUS2 and 126 commands fill slots 0 to 126. Writing slot 127 would move the write index on
    // to 0, where the read index stands, so the command is refused.
    QVERIFY(!camel.DodajKomandu("6"));
    QCOMPARE(camel.queuedCount(), 127);

    for (int i = 0; i < 127; ++i)
        camel.IdiNaSledecuKomandu();
    QCOMPARE(camel.readIndex(), 127);
    camel.IdiNaSledecuKomandu(); // empty: stays
    QCOMPARE(camel.readIndex(), 127);
    // With both indexes at 127 there is room again: the command lands in slot 127 and the write
    // index wraps to 0.
    QVERIFY(camel.DodajKomandu("6"));
    QCOMPARE(camel.writeIndex(), 0);
    camel.IdiNaSledecuKomandu();
    QCOMPARE(camel.readIndex(), 0);
}

void TestCamel::noPortEndsTheBatch()
{
    LogCapture log;
    log.setQuiet(true);
    Camel camel;
    QSignalSpy answers(&camel, &Camel::StigaoPaket);
    QSignalSpy busy(&camel, &Camel::StampacZauzet);

    camel.Prozivka();

    QCOMPARE(texts(answers), QList<QByteArray>{"?Stampac nema port!"});
    QVERIFY(log.contains(QtCriticalMsg, "Stampac nema port!"));
    QCOMPARE(busy.size(), 1);
    QVERIFY(!camel.isBusy());
    QCOMPARE(camel.queuedCount(), 0);
}

void TestCamel::answerToNothingSentEndsTheBatch()
{
    LogCapture log;
    log.setQuiet(true);
    Camel camel;
    QSignalSpy sent(&camel, &Camel::PoslatPaket);
    QSignalSpy busy(&camel, &Camel::StampacZauzet);

    camel.PosaljiKomandu(QByteArray());
    camel.PrimiPaket(kAck);

    QCOMPARE(texts(sent), QList<QByteArray>{QByteArray()});
    QVERIFY(log.contains(QtCriticalMsg, "Nije obradjena komanda na stampacu"));
    QCOMPARE(busy.size(), 1);
    QVERIFY(!camel.isBusy());
}

void TestCamel::passwordMustBeFiveDigits()
{
    LogCapture log;
    log.setQuiet(true);
    Camel camel;
    // Five characters long, but the last is ETX, which would end the command frame early.
    QVERIFY(!camel.setPassword("1234\x03"));
    QVERIFY(!camel.setPassword("123456"));
    QVERIFY(camel.setPassword("00042"));
    camel.OtvoriStampac(1, QString());
    // Steps over the STATUS2 query in slot 0 to reach the open command. The leading zeros must
    // survive: o, 01 and 00042.
    camel.IdiNaSledecuKomandu();
    QCOMPARE(camel.currentCommand(), QByteArray("o0100042"));
}

QTEST_MAIN(TestCamel)
#include "tst_camel.moc"

// The dispensers' line: requests for the line, acknowledgements, prices and block orders
// sent when the line is granted, the end-of-fuelling report, and what is refused. The
// multiplexer and its dispensers are played on a pseudo terminal.
#include "io/serialport.h"
#include "petrol/neksan.h"

#include "logcapture.h"
#include "sim/dispenserline.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Control codes travel doubled: one acknowledgement is two 0x06 bytes, so a comparison with kAck
// fails if a second acknowledgement follows the first.
const QByteArray kAck("\x06\x06");
const QByteArray kDc1("\x11\x11");
const QByteArray kPricesFirstTwo("31F000000000029004900000000007900007912"
                                 "0400002290010");
const QByteArray kPricesOthers("31F0000000000290049005900000079000079123400002590040290"
                               "01");

/// A message as the station sends it: a filler after STX and after every later byte but
/// the checksum, one before it all.
QByteArray withFillers(const QByteArray &message)
{
    // A message of n bytes becomes 2n: the bytes A B C turn into FF A FF B FF C. The message must
    // not be empty, because its last byte is read unconditionally below.
    QByteArray out("\xFF", 1);
    for (int i = 0; i < message.size() - 1; ++i)
        out.append(message.at(i)).append('\xFF');
    out.append(message.back());
    return out;
}

/// The link wired to a serial port on the dispensers' pseudo terminal.
struct Line
{
    Line()
    {
        // The order matters from here on: the pseudo terminal has to exist before its path can be
        // given to the port, and the port needs that path before it opens. A failed create() is
        // only remembered in `ready`, so each test checks that first.
        log.setQuiet(true);
        ready = dispensers.create();
        port.setAddress(dispensers.portPath());
        port.open();
        link.setObjectName(QStringLiteral("neksan"));
        // What the link sends goes out through the port, and what the port receives goes back into
        // the link. Nothing moves in either direction until the event loop runs, hence the waits
        // in the tests.
        QObject::connect(&link, &Neksan::sent, &port, &SerialPort::write);
        QObject::connect(&port, &Port::received, &link, &Neksan::read);
    }

    /// Sends `dispenser`'s "prices accepted" and waits for its acknowledgement: everything
    /// sent on the line before has been taken by then.
    bool settle(int dispenser)
    {
        // Drops anything received earlier, so an old acknowledgement can't satisfy the wait below.
        dispensers.takeReceivedBy(dispenser);
        dispensers.sendMessage(dispenser, "02F06");
        return dispensers.waitForReceivedBy(dispenser, kAck);
    }

    // Members are destroyed in reverse order: the link goes first, then the port, then the pseudo
    // terminal it has open. The log capture outlives all three, so messages from their teardown
    // still reach it.
    LogCapture log;
    DispenserLine dispensers;
    SerialPort port;
    Neksan link;
    bool ready = false;
};
} // namespace

// Tests that use the wire build their own Line, once per data row, so no queue, counter or hose
// flag carries over between them.
class TestNeksan : public QObject
{
    Q_OBJECT

private slots:
    void fuellingDialogue_data();
    void fuellingDialogue();
    void enquiriesAndEchoes();
    void blockOrderAndReset();
    void refusedInput_data();
    void refusedInput();
    void unknownDevicesAreIgnored();
};

void TestNeksan::fuellingDialogue_data()
{
    QTest::addColumn<int>("dispenser");
    QTest::addColumn<QByteArray>("prices");
    // The two rows differ in the price message expected, which depends on the dispenser that asks.
    QTest::newRow("TA-1") << 1 << kPricesFirstTwo;
    QTest::newRow("TA-5") << 5 << kPricesOthers;
}

void TestNeksan::fuellingDialogue()
{
    QFETCH(int, dispenser);
    QFETCH(QByteArray, prices);
    Line line;
    QVERIFY(line.ready);
    DispenserLine &dispensers = line.dispensers;
    // Points at the link's own record of the dispenser, so the waits below can poll it while the
    // event loop runs.
    const Neksan::Device *state = line.link.device(dispenser);
    const QString ta = QString::number(dispenser);

    // Hose 2 is lifted: acknowledged at once, prices go out when the line is granted.
    dispensers.sendMessage(dispenser, "02F0C2");
    QVERIFY(dispensers.waitForReceivedBy(dispenser, kAck));
    QCOMPARE(dispensers.takeReceivedBy(dispenser), kAck);
    QVERIFY(state->lifted[2]);
    // The prices are already queued before any grant; the queued length is the text plus two
    // bytes.
    QCOMPARE(state->outLength, prices.size() + 2);
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral(" Podignut Pistolj-2 na TA-%1").arg(ta)));

    const QByteArray priceLine = withFillers(DispenserLine::message(prices));
    dispensers.sendControl(dispenser, DispenserLine::DC1);
    QVERIFY(dispensers.waitForReceivedBy(dispenser, priceLine));
    // Taking also empties the buffer, so the wait after the second grant can be met only by a
    // second copy of the message.
    QCOMPARE(dispensers.takeReceivedBy(dispenser), priceLine);
    QVERIFY(state->awaitingAck);
    // The message stays queued: the next grant sends it again.
    dispensers.sendControl(dispenser, DispenserLine::DC1);
    QVERIFY(dispensers.waitForReceivedBy(dispenser, priceLine));
    // The first ACK on the line is the echo of the station's own; the second is the
    // dispenser's.
    dispensers.sendControl(dispenser, DispenserLine::ACK);
    // `ackSent` is still set from acknowledging the lifted hose, so this ACK clears that flag and
    // leaves `awaitingAck` alone. Only the next one counts as the dispenser's answer to the
    // prices.
    QVERIFY(QTest::qWaitFor([&] { return !state->ackSent; }, 5000));
    QVERIFY(state->awaitingAck);
    dispensers.sendControl(dispenser, DispenserLine::ACK);
    QVERIFY(QTest::qWaitFor([&] { return !state->awaitingAck; }, 5000));

    // Here the settling message plays its real part too: it is the dispenser's "prices accepted",
    // which marks the prices as set for the lifted hose 2.
    QVERIFY(line.settle(dispenser));
    QVERIFY(state->pricesSet[2]);
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral(" Postavljene Cijene na TA-%1").arg(ta)));
    dispensers.sendMessage(dispenser, "02F0E2");
    QVERIFY(QTest::qWaitFor([&] { return state->pumpOn[2]; }, 5000));
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral(" Ukljucena Pumpa na TA-%1 Ruka-2").arg(ta)));

    // The report: 5.21 litres, 1.23, transaction 7, hose 2, executed.
    dispensers.takeReceivedBy(dispenser);
    // The numbers are written lowest digit first, in hundredths: "12500" reads backwards as 00521,
    // or 5.21, and "321000" as 000123, or 1.23. The last digit is 0 for an executed fuelling and 1
    // for one that was not.
    const QByteArray report("03" "00" "12500" "321000" "7" "2" "0");
    dispensers.sendMessage(dispenser, report);
    QVERIFY(dispensers.waitForReceivedBy(dispenser, kAck));
    QVERIFY(QTest::qWaitFor([&] { return state->lastTransaction == 7; }, 5000));
    // A finished fuelling clears all three flags of the hose, so the next one has to start again
    // from lifting.
    QVERIFY(!state->lifted[2] && !state->pricesSet[2] && !state->pumpOn[2]);
    QCOMPARE(line.log.count(QtDebugMsg, QStringLiteral("PrikaziPodatke")), 1);
    QCOMPARE(state->eventIndex, 0);

    // The same transaction number again is logged as a repeated fuelling.
    dispensers.sendMessage(dispenser, report);
    QVERIFY(QTest::qWaitFor([&] { return line.log.contains(QtDebugMsg, QStringLiteral(" Ponovljeno Tocenje")); },
                            5000));
    dispensers.sendMessage(dispenser, QByteArray("03" "00" "12500" "321000" "8" "2" "1"));
    QVERIFY(QTest::qWaitFor([&] { return line.log.contains(QtDebugMsg, QStringLiteral("Nije izvrseno tocenje")); },
                            5000));
    // A fuelling that was not executed leaves no transaction remembered, neither its own 8 nor the
    // earlier 7.
    QCOMPARE(state->lastTransaction, Neksan::kNoTransaction);
}

void TestNeksan::enquiriesAndEchoes()
{
    Line line;
    QVERIFY(line.ready);
    DispenserLine &dispensers = line.dispensers;
    const Neksan::Device *state = line.link.device(2);

    // The line is granted on the sixteenth request.
    dispensers.sendControl(2, DispenserLine::ENQ, 15);
    // Settling proves that all fifteen requests have been handled. The buffer then holds a lone
    // acknowledgement, so none of them was granted.
    QVERIFY(line.settle(2));
    QCOMPARE(dispensers.receivedBy(2), kAck);
    QCOMPARE(state->enqCount, 15);
    dispensers.takeReceivedBy(2);
    dispensers.sendControl(2, DispenserLine::ENQ);
    QVERIFY(dispensers.waitForReceivedBy(2, kDc1));
    QCOMPARE(state->enqCount, 0);
    QVERIFY(state->dc1Sent);

    // Its own grant and acknowledgement coming back on the line are echoes.
    dispensers.sendControl(2, DispenserLine::DC1);
    dispensers.sendControl(2, DispenserLine::ACK);
    QVERIFY(QTest::qWaitFor([&] { return !state->ackSent && !state->dc1Sent; }, 5000));
    QCOMPARE(line.log.count(QtDebugMsg, QStringLiteral(" Dajem rijec ECHO")), 1);
    QCOMPARE(line.log.count(QtDebugMsg, QStringLiteral(" Dajem Potvrdu ECHO")), 1);
    QCOMPARE(dispensers.receivedBy(2), kDc1);

    // Station messages coming back are recognised by their own text. Waiting for the second echo,
    // the block order, ensures the first has been handled before it is counted.
    dispensers.sendMessage(2, kPricesFirstTwo);
    dispensers.sendMessage(2, "34F00");
    QVERIFY(QTest::qWaitFor([&] { return line.log.contains(QtDebugMsg, QStringLiteral(" Blokiram TA ECHO")); }, 5000));
    QCOMPARE(line.log.count(QtDebugMsg, QStringLiteral(" Dajem CIJENE ECHO")), 1);
}

void TestNeksan::blockOrderAndReset()
{
    Line line;
    QVERIFY(line.ready);
    DispenserLine &dispensers = line.dispensers;
    const Neksan::Device *state = line.link.device(3);

    dispensers.sendMessage(3, "02F0C1");
    dispensers.sendMessage(3, "02F0C4");
    QVERIFY(QTest::qWaitFor([&] { return state->lifted[4]; }, 5000));
    // One "blocked" message puts down every lifted hose, here both 1 and 4.
    dispensers.sendMessage(3, "02F04");
    QVERIFY(QTest::qWaitFor([&] { return line.log.contains(QtDebugMsg, QStringLiteral(" Blokiran TA-3")); }, 5000));
    QVERIFY(!state->lifted[1] && !state->lifted[4]);

    line.link.block(3);
    dispensers.takeReceivedBy(3);
    dispensers.sendControl(3, DispenserLine::DC1);
    const QByteArray order = withFillers(DispenserLine::message("34F00"));
    QVERIFY(dispensers.waitForReceivedBy(3, order));
    // Five characters of "34F00" plus two: the queue holds the block order alone, not the longer
    // price message that a lifted hose queues.
    QCOMPARE(state->outLength, 7);

    // The multiplexer's reset is an empty message; it is not acknowledged.
    dispensers.takeReceivedBy(3);
    dispensers.sendMessage(3, "");
    // The reset gets no reply to wait for, so a settling message shows that it has been handled.
    QVERIFY(line.settle(3));
    QCOMPARE(line.log.count(QtDebugMsg, QStringLiteral(" KMUX se resetovao")), 1);
}

void TestNeksan::refusedInput_data()
{
    // `bytes` goes on the line unchanged. An empty `warning` means the input is dropped without
    // the corrupt-packet warning; otherwise that warning is expected once.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");

    QByteArray wrongSum = DispenserLine::message("02F0C1");
    wrongSum[wrongSum.size() - 1] = char(wrongSum.back() + 1);
    QByteArray badNibbles = DispenserLine::message("02F0C1");
    badNibbles[3] = char(0x12);
    // Replacing 0x0F, whose nibbles add up to 15, with 0x12, whose nibbles add up to 3, raises the
    // sum by 3. The checksum is raised equally, so only the nibble rule can reject this message.
    badNibbles[badNibbles.size() - 1] = char(badNibbles.back() + 0x12 - 0x0F);
    const QString corrupt = QStringLiteral(" Paket je korumpiran, ne potvrdjujem takav prijem");

    QTest::newRow("wrong checksum") << DispenserLine::onLine(1, wrongSum) << QString();
    QTest::newRow("nibbles not adding up to 15") << DispenserLine::onLine(1, badNibbles) << corrupt;
    QTest::newRow("longer than the buffer")
        << DispenserLine::onLine(1, DispenserLine::message("02F0C1" + QByteArray(200, '5'))) << corrupt;
    QTest::newRow("ETX without STX") << DispenserLine::onLine(1, QByteArray("\x03\x03", 2)) << QString();
    QTest::newRow("hose 5") << DispenserLine::onLine(1, DispenserLine::message("02F0C5")) << QString();
    QTest::newRow("device character out of range")
        << QByteArray("9") + DispenserLine::message("02F0C1").left(1) + QByteArray("\x2F\x05") << QString();
}

void TestNeksan::refusedInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    Line line;
    QVERIFY(line.ready);
    line.dispensers.write(bytes);
    // This also shows that the reader recovers: a good message right after the bad bytes is still
    // understood.
    QVERIFY(line.settle(1));
    // Only the settling message was acknowledged; nothing was lifted or queued.
    QCOMPARE(line.dispensers.receivedBy(1), kAck);
    const Neksan::Device *state = line.link.device(1);
    for (int hose = 1; hose <= Neksan::kHoses; ++hose)
        QVERIFY(!state->lifted[hose]);
    QCOMPARE(state->outLength, 0);
    QCOMPARE(line.log.count(QtWarningMsg, QStringLiteral("Paket je korumpiran")), warning.isEmpty() ? 0 : 1);
}

void TestNeksan::unknownDevicesAreIgnored()
{
    Neksan link;
    QSignalSpy sent(&link, &Neksan::sent);
    // 0 and 7 lie outside the dispenser numbers, and 255 is the largest value that the uint8_t
    // parameters can carry. No call may send anything, and looking up such a device gives a null
    // pointer, which callers have to expect.
    for (unsigned int device : {0u, 7u, 255u}) {
        link.ack(device);
        link.giveLine(uint8_t(device));
        link.sendPrices(uint8_t(device));
        link.block(uint8_t(device));
        link.sendData(device);
        link.processData(device);
        link.nextEvent(uint8_t(device), 'x');
        QVERIFY(!link.saveCount(int(device)));
        QCOMPARE(link.device(int(device)), nullptr);
    }
    QVERIFY(sent.isEmpty());
}

QTEST_MAIN(TestNeksan)
#include "tst_neksan.moc"

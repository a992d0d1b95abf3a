// The PN532 NFC reader against a simulated controller on a pseudo terminal: command
// frames, the read cycle with its firmware query, and the answers it must refuse.
#include "cardsfixture.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/pn532device.h"
#include "trade/cards/pn532reader.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
/// The simulated controller on a serial line wired both ways to a reader, as the "pn532"
/// scenario wires them.
class NfcLine
{
public:
    // Creates the simulated port first, because the serial port needs its path, and makes the
    // connections last. If the device cannot be created the rest still runs, but `ready` stays
    // false, so a test checks it before using the line.
    NfcLine()
    {
        ready = device.create();
        serial.setAddress(device.portPath());
        serial.setBaudRate(115200);
        serial.open();
        ready = ready && serial.isOpen();
        reader.setObjectName(QStringLiteral("Nfc"));
        QObject::connect(&serial, &SerialPort::received, &reader, &PN532Reader::read);
        QObject::connect(&reader, &PN532Reader::sent, &serial, &SerialPort::write);
    }

    // Takes the first byte of each command the device recorded, as two lowercase hex digits, so a
    // command 4a 01 00 is listed as "4a".
    QStringList commandCodes() const
    {
        QStringList codes;
        for (const QByteArray &command : device.commands)
            codes << command.left(1).toHex();
        return codes;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The fixture therefore outlives the reader, and `events` can take the address of a
    // reader that already exists.
    CardsFixture fixture;
    PN532Device device;
    SerialPort serial;
    PN532Reader reader;
    ReaderEvents events { &reader };
    bool ready = false;
};

/// A reader whose line answers every command with `ack` at once, with no port between.
void answerCommandsWith(PN532Reader &reader, const QByteArray &ack)
{
    // The answer is handed over inside the emission of `sent`, so it has arrived before the
    // reader's emit returns. Bytes that do not begin with 00 00 ff get no reply. The lambda holds
    // its own copy of `ack`, since the connection outlives the call that made it.
    QObject::connect(&reader, &PN532Reader::sent, &reader, [&reader, ack](const QByteArray &bytes) {
        if (bytes.startsWith(QByteArray::fromHex("0000ff")))
            reader.read(ack);
    });
}
} // namespace

// The tests take two routes. Those with an `NfcLine` go through the serial port and the simulator,
// so bytes arrive by way of the event loop. The others feed `read` directly, which lets them place
// exact bytes, including broken ones, before the reader.
class TestPN532Reader : public QObject
{
    Q_OBJECT

private slots:
    // The simulator answers at once, but a loaded machine may not hand its bytes over
    // within the chip's 10 ms.
    void initTestCase() { PN532Reader::ackTimeoutMs = 1000; }

    // Qt Test calls this before each test function and each data row, so the message counts
    // checked below start afresh for every row.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    // A chip that chatters while nothing waits keeps at most the bound, with one warning;
    // the next command still finds its acknowledgement.
    void chatterBetweenCommandsIsBounded()
    {
        // With a limit of 16, the second chunk of ten bytes already brings the total to 20. The
        // remaining 998 chunks also meet a full buffer, yet the log must hold a single warning.
        CardsFixture fixture;
        PN532Reader reader;
        reader.setObjectName(QStringLiteral("nfc"));
        reader.setReceiveLimit(16);
        QCOMPARE(reader.receiveLimit(), 16);
        for (int i = 0; i < 1000; ++i)
            reader.read(QByteArray(10, '\x55'));
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("\"nfc\" Prijemni bafer pun")), 1);
        // This replies to whatever the reader sends, with no check for a command frame. The ACK
        // has to be found even though the buffer was filled with 0x55 before it.
        connect(&reader, &PN532Reader::sent, &reader, [&] { reader.read(PN532Device::ack); });
        const quint8 firmware = 0x02;
        QCOMPARE(int(reader.writeCommand(&firmware, 1)), 0);
        // Zero does not mean an empty or unlimited buffer: it brings back the default,
        // `kReceiveLimit`.
        reader.setReceiveLimit(0);
        QCOMPARE(reader.receiveLimit(), int(PN532Reader::kReceiveLimit));
    }

    // A frame is 00 00 ff, the length, its complement, d4, the command and a checksum, then 00.
    // For command 02 the length is 2, as d4 is counted, and 02 + fe gives 0x100. The checksum
    // covers d4 and the command: d4 + 02 + 2a is 0x100 as well.
    void commandFrames_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("GetFirmwareVersion") << QByteArray::fromHex("02") << QByteArray::fromHex("0000ff02fed4022a00");
        // `fromHex` skips the space in the text. The length is 5, four command bytes plus d4, and
        // d4 + 14 + 01 + 14 + 01 leaves fe, so the checksum is 02.
        QTest::newRow("SAMConfiguration") << QByteArray::fromHex("14011401")
                                          << QByteArray::fromHex("0000ff05fbd414011401 0200");
        QTest::newRow("InListPassiveTarget") << QByteArray::fromHex("4a0100")
                                             << QByteArray::fromHex("0000ff04fcd44a0100e100");
    }
    void commandFrames()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, frame);
        QCOMPARE(PN532Reader::commandFrame(command).toHex(), frame.toHex());
    }

    // Builds the reader through its meta-object, which works only while the class has an invokable
    // constructor without arguments; otherwise `newInstance` returns null and the first check
    // fails.
    void creation()
    {
        CardsFixture fixture;
        std::unique_ptr<QObject> made(PN532Reader::staticMetaObject.newInstance());
        auto *reader = qobject_cast<PN532Reader *>(made.get());
        QVERIFY(reader);
        QCOMPARE(reader->type(), QStringLiteral("mifare"));
        QCOMPARE(reader->interval(), 300);
        QSignalSpy changed(reader, &PN532Reader::intervalChanged);
        QVERIFY(reader->setProperty("interval", 500));
        // Setting the same value again still returns true, but must not emit the signal a second
        // time.
        QVERIFY(reader->setProperty("interval", 500));
        QCOMPARE(changed.count(), 1);
    }

    void aCardIsReadAndTheFirmwareLearnedOnce()
    {
        NfcLine nfc;
        QVERIFY(nfc.ready);
        nfc.device.uid = QByteArray::fromHex("04a1b2c3");
        nfc.reader.setInterval(50);
        nfc.reader.start();
        // Waiting for two codes means that at least two read cycles have run, which the checks on
        // repeated work below depend on.
        QVERIFY(QTest::qWaitFor([&] { return nfc.events.codes().size() >= 2; }, 5000));
        QCOMPARE(nfc.events.codes().first(), QStringLiteral("codeDetected(04A1B2C3)"));
        // The card stays in the field through both cycles: the code is reported each time, but the
        // card comes in once.
        QCOMPARE(nfc.events.events.filter(QStringLiteral("cardIn")), QStringList { "cardIn(04A1B2C3)" });
        QCOMPARE(CardModel::one->at(0)->uid(), QStringLiteral("mifare:04A1B2C3"));
        QCOMPARE(nfc.reader.chip(), QStringLiteral("PN532"));
        QCOMPARE(nfc.reader.version(), QStringLiteral("1.6"));
        QVERIFY(m_log->contains(QtInfoMsg, QStringLiteral("\"Nfc\" Found chip  \"PN532\"")));
        QVERIFY(m_log->contains(QtInfoMsg, QStringLiteral("\"Nfc\" Firmware ver.  \"1.6\"")));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Found an ISO14443A card UID Length:  4 , UID Value:  \"04A1B2C3\"")));
        // The firmware query 02 stands at the start and is absent from the second cycle, which
        // repeats just 14 and 4a.
        QCOMPARE(nfc.commandCodes().mid(0, 5), (QStringList { "02", "14", "4a", "14", "4a" }));
        QVERIFY(nfc.device.wakeups >= 2);
        QVERIFY(nfc.device.unexpected().isEmpty());
        QVERIFY(nfc.reader.lastError().isEmpty());
    }

    void firmware_data()
    {
        QTest::addColumn<QString>("configuredVersion");
        QTest::addColumn<bool>("chipAnswers");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("lastError");
        // A configured version makes the query needless, so 02 is not sent and the chip name stays
        // empty.
        QTest::newRow("version configured") << "1.6" << true << QStringList { "14", "4a" } << "" << "";
        QTest::newRow("no firmware answer") << "" << false << QStringList { "02", "14", "4a" } << ""
                                            << "Didn't find PN53x board";
    }
    void firmware()
    {
        QFETCH(QString, configuredVersion);
        QFETCH(bool, chipAnswers);
        QFETCH(QStringList, commands);
        QFETCH(QString, chip);
        QFETCH(QString, lastError);
        NfcLine nfc;
        QVERIFY(nfc.ready);
        nfc.reader.setVersion(configuredVersion);
        // Without firmware data the simulator still acknowledges the query but sends no answer to
        // it, so the reader has to give up waiting and record the error.
        if (!chipAnswers)
            nfc.device.firmware.clear();
        nfc.device.uid = QByteArray::fromHex("04a1b2c3d4e5f6");
        // Called directly, `readTag` runs one whole cycle before it returns, so the results can be
        // checked at once without waiting.
        nfc.reader.readTag();
        QCOMPARE(nfc.commandCodes(), commands);
        QCOMPARE(nfc.reader.chip(), chip);
        QCOMPARE(nfc.reader.lastError(), lastError);
        // The rest of the cycle runs either way.
        QCOMPARE(nfc.events.codes(), QStringList { "codeDetected(04A1B2C3D4E5F6)" });
    }

    // UIDs of four and seven bytes are accepted in the tests above. Here the full command sequence
    // still goes out, so the refusal comes from judging the answer to 4a.
    void noCardAndOverlongUidsGiveNoCode_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::newRow("no card") << QByteArray();
        QTest::newRow("triple-size UID") << QByteArray::fromHex("04a1b2c3d4e5f60718293a");
    }
    void noCardAndOverlongUidsGiveNoCode()
    {
        QFETCH(QByteArray, uid);
        NfcLine nfc;
        QVERIFY(nfc.ready);
        nfc.device.uid = uid;
        nfc.reader.readTag();
        QCOMPARE(nfc.commandCodes(), (QStringList { "02", "14", "4a" }));
        QVERIFY(nfc.events.codes().isEmpty());
        QCOMPARE(CardModel::one->rowCount(QModelIndex()), 0);
    }

    // Zero means acknowledged, -1 that a complete but different frame came, and -2 that too few
    // bytes arrived in time. Half an ACK therefore counts as a missing one, not as a wrong one.
    void acknowledgements_data()
    {
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<int>("result");
        QTest::newRow("ACK") << PN532Device::ack << 0;
        QTest::newRow("NACK") << QByteArray::fromHex("0000ffff0100") << -1;
        QTest::newRow("none") << QByteArray() << -2;
        QTest::newRow("half an ACK") << PN532Device::ack.left(3) << -2;
    }
    void acknowledgements()
    {
        QFETCH(QByteArray, ack);
        QFETCH(int, result);
        CardsFixture fixture;
        PN532Reader reader;
        answerCommandsWith(reader, ack);
        const quint8 header[] = { 0x02 };
        // `QCOMPARE` needs the same type on both sides, hence the cast to match the int column.
        QCOMPARE(int(reader.writeCommand(header, 1)), result);
    }

    // A positive result is the payload length, -2 means an incomplete answer, -3 a malformed one
    // and -4 a payload that does not fit. In this table only the -3 rows expect a warning.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("warning");
        // Byte 3 of this 13-byte frame is the length, 4 its checksum, 5 the frame identifier, 6
        // the answer code, 7 to 10 the payload, 11 the checksum and 12 the postamble. The rows
        // below spoil one byte at a time by these positions.
        const QByteArray good = PN532Device::answerFrame(0x03, QByteArray::fromHex("32010607"));
        QTest::newRow("good") << good << 64 << 4 << "";
        QTest::newRow("exactly the capacity") << good << 4 << 4 << "";
        QTest::newRow("longer than the capacity") << good << 3 << -4 << "";
        QByteArray bad = good;
        bad[2] = char(0xFE);
        QTest::newRow("preamble") << bad << 64 << -3 << "\"Nfc\" Preamble error";
        bad = good;
        bad[4] = char(bad.at(4) + 1);
        QTest::newRow("length checksum") << bad << 64 << -3 << "\"Nfc\" Length error";
        // The answer code is the command plus one, so command 02 expects 03. This frame is sound
        // in itself but answers another command.
        QTest::newRow("answer code of another command") << PN532Device::answerFrame(0x15, QByteArray::fromHex("32010607"))
                                                        << 64 << -3 << "\"Nfc\" Command error";
        bad = good;
        bad[5] = char(0xD4);
        QTest::newRow("frame identifier") << bad << 64 << -3 << "\"Nfc\" Command error";
        bad = good;
        bad[8] = char(bad.at(8) + 1);
        QTest::newRow("payload changed") << bad << 64 << -3 << "\"Nfc\" Checksum error";
        bad = good;
        bad[bad.size() - 1] = 0x01;
        QTest::newRow("postamble") << bad << 64 << -3 << "\"Nfc\" Checksum error";
        // Eleven of the 13 bytes arrive: the payload is complete, but the checksum and postamble
        // are missing.
        QTest::newRow("cut short") << good.left(good.size() - 2) << 64 << -2 << "";
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, capacity);
        QFETCH(int, result);
        QFETCH(QString, warning);
        CardsFixture fixture;
        PN532Reader reader;
        reader.setObjectName(QStringLiteral("Nfc"));
        answerCommandsWith(reader, PN532Device::ack);
        const quint8 header[] = { 0x02 };
        // The command has to go first: it tells the reader which answer code to expect, and it
        // uses up the ACK, so the answer is the next thing in the buffer.
        QCOMPARE(int(reader.writeCommand(header, 1)), 0);
        // Bytes that come while nothing waits stay for the next read.
        reader.read(answer);
        quint8 buffer[64] = {};
        QCOMPARE(int(reader.readResponse(buffer, quint8(capacity), 50)), result);
        if (result > 0)
            QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), result), QByteArray::fromHex("32010607"));
        if (warning.isEmpty())
            QCOMPARE(m_log->count(QtWarningMsg, QString()), 0);
        else
            QVERIFY2(m_log->contains(QtWarningMsg, warning), qPrintable(warning));
    }

    void anAnswerInPiecesOverTheLine()
    {
        NfcLine nfc;
        QVERIFY(nfc.ready);
        // Keeps the simulator from answering by itself, so the hand-made pieces below are the only
        // answer on the line.
        nfc.device.firmware.clear();
        const quint8 header[] = { 0x02 };
        QCOMPARE(int(nfc.reader.writeCommand(header, 1)), 0);
        const QByteArray answer = PN532Device::answerFrame(0x03, QByteArray::fromHex("32010607"));
        // Bytes 0 to 11 go out in threes at 0, 30, 60 and 90 ms, and the thirteenth follows at 120
        // ms. The timers can fire only if `readResponse` lets events run while it waits, and its
        // 500 ms leave room for the last piece.
        for (int piece = 0; piece < 4; ++piece)
            QTimer::singleShot(30 * piece, &nfc.device, [&nfc, answer, piece] { nfc.device.write(answer.mid(piece * 3, 3)); });
        QTimer::singleShot(120, &nfc.device, [&nfc, answer] { nfc.device.write(answer.mid(12)); });
        quint8 buffer[64] = {};
        QCOMPARE(int(nfc.reader.readResponse(buffer, sizeof buffer, 500)), 4);
        QCOMPARE(buffer[0], quint8(0x32));
    }

private:
    std::unique_ptr<LogCapture> m_log;
};

// The class is declared in this source file, so its moc output has to be included here as well.
QTEST_MAIN(TestPN532Reader)
#include "tst_pn532reader.moc"

// The UHF protocol and reader against simulated readers on a pseudo terminal: request
// frames, answer frames assembled from chunks, repeats and giving up, and the poll cycle
// that turns tag records into cards.
#include "cardsfixture.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/uhfreaderdevice.h"
#include "trade/cards/uhfprotocol.h"
#include "trade/cards/uhfreader.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Each tag gets its own fill byte, which makes records easy to tell apart in the events and in the
// card model.
QByteArray record(char fill)
{
    return QByteArray(UHFReader::kRecordLength, fill);
}

/// A simulated line of UHF readers on a serial port, the protocol on the port and one
/// reader on the protocol, wired by path as the configuration wires them.
class UhfLine
{
public:
    // The port and the protocol are registered before their paths are handed to the objects that
    // use them, so each path already leads to an object when it is set.
    UhfLine()
    {
        ready = device.create();
        serial.setAddress(device.portPath());
        serial.open();
        ready = ready && serial.isOpen();
        protocol.setObjectName(QStringLiteral("Uhf"));
        reader.setObjectName(QStringLiteral("Citac"));
        Object::registerObject(QStringLiteral("/uhf/port"), &serial);
        Object::registerObject(QStringLiteral("/uhf/protocol"), &protocol);
        protocol.setSlave(QStringLiteral("/uhf/port"));
        reader.setProcessor(QStringLiteral("/uhf/protocol"));
    }
    // The registry is static and outlives this object, while the registered port and protocol are
    // its members. This body runs before the members are destroyed, so no entry is left for the
    // next test pointing at them.
    ~UhfLine() { Object::objectMap.clear(); }

    CardsFixture fixture;
    UHFReaderDevice device;
    SerialPort serial;
    UHFProtocol protocol;
    UHFReader reader;
    ReaderEvents events { &reader };
    bool ready = false;
};
} // namespace

// Most tests set the pace themselves: they call `onTimer` on the reader to queue a command, then
// on the protocol to send it, and move `SystemClock` instead of waiting. The poll cycle test
// instead leaves the work to the objects' own timers.
class TestUHFReader : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void creation()
    {
        CardsFixture fixture;
        std::unique_ptr<QObject> protocol(UHFProtocol::staticMetaObject.newInstance());
        std::unique_ptr<QObject> made(UHFReader::staticMetaObject.newInstance());
        auto *reader = qobject_cast<UHFReader *>(made.get());
        QVERIFY(protocol && reader);
        QCOMPARE(reader->type(), QStringLiteral("uhf"));
        QCOMPARE(reader->address(), uchar(1));
        QCOMPARE(reader->state(), UHFReader::ClearBuffer);
        QSignalSpy changed(reader, &UHFReader::addressChanged);
        QVERIFY(reader->setProperty("address", 7));
        // The repeated value is accepted but brings no second signal.
        QVERIFY(reader->setProperty("address", 7));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reader->address(), uchar(7));
        // Configuration rows carry the address as text.
        QVERIFY(reader->setProperty("address", QStringLiteral("12")));
        QCOMPARE(reader->address(), uchar(12));
    }

    // A request is 0a, the address, the length, the command, its data and a checksum. The length
    // counts what follows it: command 22 with four data bytes gives 1 + 4 + 1 = 06. Where no
    // address is given, ff stands in its place.
    void manualCommands_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("raw, four data bytes") << 0 << QByteArray::fromHex("0a03062201020304c1");
        QTest::newRow("raw, no address") << 1 << QByteArray::fromHex("0aff0221d4");
        QTest::newRow("identify, no address") << 2 << QByteArray::fromHex("0aff028075");
    }
    void manualCommands()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        UHFProtocol protocol;
        protocol.setObjectName(QStringLiteral("Uhf"));
        QSignalSpy sent(&protocol, &UHFProtocol::sent);
        if (kind == 0)
            protocol.writeCommandRaw(0x22, QByteArray::fromHex("01020304"), 3);
        else if (kind == 1)
            protocol.writeCommandRaw(UHFProtocol::Reset, QByteArray());
        else
            protocol.identify();
        // Writing a command just queues it. It goes out when the protocol's roll call comes round,
        // which the test triggers by emitting the signal itself.
        QVERIFY(sent.isEmpty());
        emit protocol.fastRollCall();
        QCOMPARE(sent.count(), 1);
        const QByteArray bytes = sent.at(0).at(0).toByteArray();
        QCOMPARE(bytes.toHex(), frame.toHex());
        // The checksum is chosen so that all bytes of the frame add up to zero modulo 256. For the
        // second row, 0a + ff + 02 + 21 leaves 2c, and 2c + d4 is 0x100.
        quint8 sum = 0;
        for (const char byte : bytes)
            sum += quint8(byte);
        QCOMPARE(sum, quint8(0));

        // The answer is logged and the command, the protocol's own, goes.
        protocol.read(UHFReaderDevice::answerFrame(quint8(bytes.at(1)), 0, QByteArray::fromHex("0102")));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral(" Odgovor na rucnu komandu: address  %1 , status  0 , data  \"0102\"")
                                                .arg(quint8(bytes.at(1)))));
        // No event loop runs between the answer and this check, so the command has to be gone by
        // the time `read` returns.
        QVERIFY(protocol.findChildren<Command *>().isEmpty());
        QVERIFY(!protocol.currentCommand);
    }

    // An answer is 0b, the address, the length, the status, the data and a checksum. With four
    // data bytes the length is 1 + 4 + 1 = 6, and the whole frame takes 9 bytes.
    void answerFrames_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("dispatched");
        QTest::addColumn<int>("strays");
        QTest::addColumn<int>("crcErrors");
        const QByteArray one = UHFReaderDevice::answerFrame(1, 0, QByteArray::fromHex("00000003"));
        const QByteArray two = UHFReaderDevice::answerFrame(2, 1, QByteArray());
        // The data consists of the start byte 0b, which must not begin a new frame inside this
        // one. The length of 130 is above 127, so it must be read as unsigned: 3 + 130 gives the
        // 133 bytes checked below.
        const QByteArray big = UHFReaderDevice::answerFrame(1, 0, QByteArray(128, 0x0B));
        QCOMPARE(big.size(), 133);
        QByteArray spoilt = one;
        // Byte 4 is the first data byte. The length stays right, so the reader still knows where
        // the frame ends: it is dropped as a whole, with no strays, and the next one is found.
        spoilt[4] = char(spoilt.at(4) + 1);
        QTest::newRow("one frame") << QList<QByteArray> { one } << 1 << 0 << 0;
        // Cutting off 0b and the address leaves seven bytes without a start byte. Each is reported
        // as a stray until the 0b of the second frame.
        QTest::newRow("begun in the middle of a frame") << QList<QByteArray> { one.mid(2) + two } << 1 << 7 << 0;
        // The first chunk ends four bytes into its third frame, so the protocol must keep that
        // part until the next call completes it.
        QTest::newRow("two frames and a part, then the rest")
            << QList<QByteArray> { one + two + one.left(4), one.mid(4) } << 3 << 0 << 0;
        QTest::newRow("length 130, one byte short") << QList<QByteArray> { big.left(132) } << 0 << 0 << 0;
        QTest::newRow("length 130") << QList<QByteArray> { big.left(132), big.mid(132) } << 1 << 0 << 0;
        QTest::newRow("checksum wrong, next frame fine") << QList<QByteArray> { spoilt + two } << 1 << 0 << 1;
    }
    void answerFrames()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, dispatched);
        QFETCH(int, strays);
        QFETCH(int, crcErrors);
        UHFProtocol protocol;
        QSignalSpy up(&protocol, &UHFProtocol::received);
        for (const QByteArray &chunk : chunks)
            protocol.read(chunk);
        // No command is in flight, so every whole frame says so.
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral(" Odgovor bez komande:")), dispatched);
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("Stigao znak van okvira paketa ")), strays);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("CRC Greska paketa")), crcErrors);
        // `received` passes on every chunk as it came, whatever frames it holds. One chunk with
        // two frames therefore gives one signal, and an incomplete or spoilt one is passed on as
        // well.
        QCOMPARE(up.count(), chunks.size());
        QCOMPARE(up.at(0).at(0).toByteArray(), chunks.first());
    }

    // The two rows stand on either side of the longest pause allowed between parts of a frame,
    // which lies between 900 and 1100 ms.
    void aPauseInsideAFrame_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("dispatched");
        QTest::newRow("900 ms") << 900 << 1;
        QTest::newRow("1100 ms") << 1100 << 0;
    }
    void aPauseInsideAFrame()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, dispatched);
        CardsFixture fixture;
        UHFProtocol protocol;
        protocol.setObjectName(QStringLiteral("Uhf"));
        // The data holds a 0b on purpose. Once the first four bytes are dropped, the remainder is
        // 11 22 33 0b 44 and the checksum, so the search for a start byte stops at the 0b inside
        // the data.
        const QByteArray frame = UHFReaderDevice::answerFrame(1, 0, QByteArray::fromHex("1122330b44"));
        protocol.read(frame.left(4));
        SystemClock::advance(pauseMs);
        protocol.read(frame.mid(4));
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral(" Odgovor bez komande:")), dispatched);
        if (dispatched == 0) {
            QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"Uhf\" Prevelika pauza izmedju podataka, brisem podatke  \"0b010700\"")));
            // 11 22 33 go as strays; the frame taken from 0b stays incomplete.
            QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("Stigao znak van okvira paketa ")), 3);
        }
    }

    void aCommandGoesOutRetriesPlusOneTimes()
    {
        UhfLine uhf;
        QVERIFY(uhf.ready);
        uhf.device.silent = true;
        uhf.reader.onTimer();
        QCOMPARE(uhf.reader.command()->state(), Command::Queued);
        uhf.protocol.onTimer();
        // The command has gone out once before this loop. The first five rounds each repeat it,
        // and the sixth finds the repeats used up and gives up, so six requests reach the device.
        for (int repeat = 0; repeat < 6; ++repeat) {
            SystemClock::advance(301);
            uhf.protocol.onTimer();
        }
        QVERIFY(QTest::qWaitFor([&] { return uhf.device.requests.size() >= 6; }, 5000));
        // Gives a seventh request, had one been sent, time to arrive before the exact count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(uhf.device.requests.size(), 6);
        QCOMPARE(uhf.device.requests.first().toHex(), QByteArray("0a010244af"));
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Ponavljam komandu, pokusaj ")), 5);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("\"Uhf\" Ponavljam komandu, pokusaj  4 \"Clear buffer\" \"4401\" \"\"")));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"Uhf\" Nema odgovora")));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"Citac\" Nema odgorova na komandu  \"Clear buffer\"")));
        // After giving up, the command can be queued again, the protocol is free for another one,
        // and the reader has not moved on from its first state.
        QCOMPARE(uhf.reader.command()->state(), Command::Init);
        QVERIFY(!uhf.protocol.currentCommand);
        QCOMPARE(uhf.reader.state(), UHFReader::ClearBuffer);

        // The same command again once a poll is due.
        uhf.reader.onTimer();
        QCOMPARE(uhf.reader.command()->name(), QStringLiteral("Clear buffer"));
    }

    void thePollCycleTurnsTagRecordsIntoCards()
    {
        UhfLine uhf;
        QVERIFY(uhf.ready);
        uhf.device.tags = { record('\x01'), record('\x02'), record('\x03') };
        // No `onTimer` is called by hand from here on; both objects run at these intervals, and
        // the test watches what reaches the device.
        uhf.protocol.setInterval(50);
        uhf.reader.setInterval(100);
        QVERIFY(QTest::qWaitFor([&] { return uhf.device.commandCodes().size() >= 7; }, 10000));
        // 44 clears the buffer, 80 asks for the number of tags, and 40 fetches one record. Three
        // tags give three 40s, after which the cycle starts again at 44.
        QCOMPARE(uhf.device.commandCodes().mid(0, 7), (QStringList { "44", "80", "40", "40", "40", "44", "80" }));
        QStringList expected;
        for (const char fill : { '\x01', '\x02', '\x03' })
            expected << "codeDetected(" + record(fill).toHex() + ")";
        QCOMPARE(uhf.events.codes().mid(0, 3), expected);
        QCOMPARE(uhf.events.events.filter(QStringLiteral("cardIn")).size(), 3);
        // The record read last stands first in the model.
        QCOMPARE(CardModel::one->at(0)->uid(), "uhf:" + record('\x03').toHex());
        QCOMPARE(uhf.reader.tagCount(), quint32(3));
        // The same count again is not logged again.
        QCOMPARE(m_log->count(QtDebugMsg, QStringLiteral("Tagova u polju, identifikujem...")), 1);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("\"Citac\" 3 Tagova u polju, identifikujem...")));
        // Every command was answered in time, so none had to be repeated.
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("\"Uhf\" Ponavljam")) == false);
    }

    // The payload is the tag count, high byte first. Any count above zero should lead to fetching
    // tags, and zero leaves the reader asking again. The five-byte row keeps just its last four
    // bytes, which are zero, so it counts as no tags.
    void identifyAnswers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("warning");
        QTest::newRow("two tags") << QByteArray::fromHex("00000002") << int(UHFReader::GetTag) << "";
        QTest::newRow("none") << QByteArray::fromHex("00000000") << int(UHFReader::Identify) << "";
        QTest::newRow("longer than four bytes, low 32 bits") << QByteArray::fromHex("0100000000")
                                                             << int(UHFReader::Identify) << "";
        QTest::newRow("empty") << QByteArray() << int(UHFReader::Identify) << "\"Citac\" prazan odgovor  \"0001\"";
    }
    void identifyAnswers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, state);
        QFETCH(QString, warning);
        UhfLine uhf;
        // The simulator must stay quiet, or its own answers would mix with those given to `read`
        // below.
        uhf.device.silent = true;
        // Clear buffer, answered by hand.
        uhf.reader.onTimer();
        uhf.protocol.onTimer();
        // An answer without data is enough for this command. It has to come after the protocol's
        // `onTimer`, since an answer with no command in flight is just logged and would not move
        // the reader on.
        uhf.protocol.read(UHFReaderDevice::answerFrame(1, 0, QByteArray()));
        QCOMPARE(uhf.reader.state(), UHFReader::Identify);
        uhf.reader.onTimer();
        uhf.protocol.onTimer();
        uhf.protocol.read(UHFReaderDevice::answerFrame(1, 0, payload));
        QCOMPARE(int(uhf.reader.state()), state);
        // Even an empty answer finishes the command, so the next poll can queue it again.
        QCOMPARE(uhf.reader.command()->state(), Command::Init);
        if (!warning.isEmpty())
            QVERIFY2(m_log->contains(QtWarningMsg, warning), qPrintable(warning));
    }

private:
    std::unique_ptr<LogCapture> m_log;
};

QTEST_MAIN(TestUHFReader)
#include "tst_uhfreader.moc"

// The EM card reader against a simulated reader on a pseudo terminal: frames checked by
// CRC-8, XOR byte and address, noise and pauses, frames in pieces, and the accept and
// refuse frames going back.
#include "cardsfixture.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/cardreaderemidevice.h"
#include "trade/cards/cardreaderemi.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The reader reports the code bytes in reverse order, so this one is expected as "04030201".
const QByteArray kCode = QByteArray::fromHex("01020304");

/// The simulated reader on a serial line wired both ways to an EM reader object, as the
/// configuration wires a port to it.
class EmiLine
{
public:
    // The device must exist before its port path can be given to the serial line. A constructor
    // cannot fail a test by itself, so the outcome is kept in `ready`, which each test checks
    // first.
    EmiLine()
    {
        ready = device.create();
        serial.setAddress(device.portPath());
        serial.open();
        ready = ready && serial.isOpen();
        reader.setObjectName(QStringLiteral("Emi"));
        QObject::connect(&serial, &SerialPort::received, &reader, &CardReaderEMI::read);
        QObject::connect(&reader, &CardReaderEMI::sent, &serial, &SerialPort::write);
    }

    /// Waits until the reader has taken `count` bytes.
    bool waitForBytes(int count)
    {
        // Adds up the chunks recorded since construction, so `count` is the total so far and not
        // the size of the last write: with 9-byte frames the second whole frame is awaited as 18.
        // Waiting keeps the event loop running, which the serial line needs to deliver.
        return QTest::qWaitFor([&] {
            int taken = 0;
            for (const QList<QVariant> &chunk : qAsConst(chunks))
                taken += chunk.first().toByteArray().size();
            return taken >= count;
        }, 5000);
    }

    CardsFixture fixture;
    CardReaderEMIDevice device;
    SerialPort serial;
    // Declared before the two recorders below, whose initialisers take its address; they are also
    // destroyed before it.
    CardReaderEMI reader;
    ReaderEvents events { &reader };
    QSignalSpy chunks { &reader, &CardReaderEMI::received };
    bool ready = false;
};

// Gives a deliberately wrong frame a correct checksum, so that it passes the CRC check and reaches
// the check meant to refuse it. The CRC is computed before the append and covers only the bytes
// passed in.
QByteArray withCrc(QByteArray bytes)
{
    return bytes.append(char(CardReaderEMIDevice::crc8(bytes)));
}
} // namespace

class TestCardReaderEMI : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so messages of one row
    // cannot satisfy the log check of the next.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void checksumSettingsAndCreation()
    {
        CardsFixture fixture;
        // Creation through the meta object works only with an invokable constructor; otherwise
        // newInstance returns null and the check below fails.
        std::unique_ptr<QObject> made(CardReaderEMI::staticMetaObject.newInstance());
        auto *reader = qobject_cast<CardReaderEMI *>(made.get());
        QVERIFY(reader);
        QCOMPARE(reader->type(), QStringLiteral("mifare"));
        QCOMPARE(reader->readerAddress(), quint8(1));
        QCOMPARE(reader->CRC8("123456789", 9), 0x97);
        // With no bytes the result is the starting value of the calculation.
        QCOMPARE(reader->CRC8("", 0), 0xFF);
        const QByteArray frame = CardReaderEMIDevice::frame(kCode);
        QCOMPARE(reader->CRC8(frame.constData(), frame.size() - 1), int(quint8(frame.back())));
        // Running the CRC over a frame together with its own CRC byte gives 0, which lets a whole
        // frame be checked without splitting off the last byte.
        QCOMPARE(reader->CRC8(frame.constData(), frame.size()), 0);
        QSignalSpy changed(reader, &CardReaderEMI::unsafeChanged);
        QVERIFY(reader->setProperty("unsafe", true));
        // Setting the same value again must succeed but not signal a second change.
        QVERIFY(reader->setProperty("unsafe", true));
        QCOMPARE(changed.count(), 1);
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("logType");
        QTest::addColumn<QString>("logText");
        const QByteArray frame = CardReaderEMIDevice::frame(kCode);
        // The logType column is declared as int and a row's values must match the column types
        // exactly, so the message types are converted first.
        const int warning = QtWarningMsg;
        const int critical = QtCriticalMsg;
        const int debug = QtDebugMsg;
        QTest::newRow("card") << frame << QStringList { "04030201" } << warning << "\"Emi\"  primaknuta kartica  \"04030201\"";
        QByteArray spoilt = frame;
        // Byte 8 is the CRC at the end of the 9-byte frame; flipping its lowest bit leaves the
        // card code itself intact.
        spoilt[8] = char(spoilt.at(8) ^ 0x01);
        QTest::newRow("last byte changed") << spoilt << QStringList() << critical << "\"Emi\"  crc8 greska paketa";
        // Keeps the first eight bytes, whose last, byte 7, is the XOR byte, and drops the old CRC.
        // withCrc adds a matching one, so only the XOR check can refuse the frame.
        QByteArray badXor = frame.left(8);
        badXor[7] = 0x05;
        QTest::newRow("wrong XOR byte, right CRC") << withCrc(badXor) << QStringList() << critical
                                                   << "\"Emi\"  cxor greska koda kartice";
        // The frame is correct but addressed to reader 2, while the reader listens as 1; this is
        // logged at debug level and not as an error.
        QTest::newRow("another reader") << CardReaderEMIDevice::frame(kCode, 2) << QStringList() << debug
                                        << "\"Emi\" Adresa citaca nije prepoznata ";
        QTest::newRow("start byte among the code bytes") << CardReaderEMIDevice::frame(QByteArray::fromHex("81020304"))
                                                         << QStringList { "04030281" } << warning << " primaknuta kartica ";
        // The three stray bytes shift the first frame so that its check fails. The frame after it
        // must be read normally, so only "44332211" arrives.
        QTest::newRow("noise spoils the next frame only")
            << QByteArray::fromHex("102030") + frame + CardReaderEMIDevice::frame(QByteArray::fromHex("11223344"))
            << QStringList { "44332211" } << critical << " crc8 greska paketa";
        QTest::newRow("no room for an address") << withCrc(frame.mid(2, 6)) << QStringList() << debug
                                                << "\"Emi\" Adresa citaca nije prepoznata  ?";
        // A line that never sends a start byte keeps no more than a few bytes.
        QTest::newRow("long noise, then frames")
            << QByteArray(5000, 0x55) + frame + frame << QStringList { "04030201" } << critical << " crc8 greska paketa";
    }
    void frames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, codes);
        QFETCH(int, logType);
        QFETCH(QString, logText);
        EmiLine emi;
        QVERIFY(emi.ready);
        emi.device.write(bytes);
        // Some rows expect no code at all, which proves something only after the reader has taken
        // every byte.
        QVERIFY(emi.waitForBytes(bytes.size()));
        QStringList detected;
        for (const QString &code : codes)
            detected << "codeDetected(" + code + ")";
        QCOMPARE(emi.events.codes(), detected);
        QVERIFY2(m_log->contains(QtMsgType(logType), logText), qPrintable(logText));
        if (!codes.isEmpty())
            QCOMPARE(CardModel::one->at(0)->uid(), "mifare:" + codes.last());
        // Bad frames are not answered.
        QVERIFY(emi.device.received().isEmpty());
    }

    void aFrameInPieces()
    {
        CardsFixture fixture;
        CardReaderEMI reader;
        ReaderEvents events(&reader);
        QSignalSpy chunks(&reader, &CardReaderEMI::received);
        const QByteArray frame = CardReaderEMIDevice::frame(kCode);
        // Calls the reader directly, because a serial line could join or split the pieces
        // differently. The pieces hold 2, 0, 5 and 2 bytes, and the code may appear only with the
        // last.
        reader.read(frame.left(2));
        reader.read(QByteArray());
        reader.read(frame.mid(2, 5));
        QVERIFY(events.codes().isEmpty());
        reader.read(frame.mid(7));
        QCOMPARE(events.codes(), QStringList { "codeDetected(04030201)" });
        // The empty piece is reported as received too, hence four and not three.
        QCOMPARE(chunks.count(), 4);
    }

    void aLongPauseDropsAPartialFrame()
    {
        EmiLine emi;
        QVERIFY(emi.ready);
        const QByteArray frame = CardReaderEMIDevice::frame(QByteArray::fromHex("11223344"));
        emi.device.write(frame.left(4));
        // The first four bytes must be taken before the clock moves, or all nine would count as
        // arriving together and no pause would be seen. The clock is the test's own, so a minute
        // costs no waiting.
        QVERIFY(emi.waitForBytes(4));
        SystemClock::advance(60000);
        emi.device.write(frame.mid(4));
        QVERIFY(emi.waitForBytes(frame.size()));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"Emi\"  ponisten paket na znaku br  4  zbog pauze od  60000  ms")));
        // The four bytes before the pause were dropped, and the five after it do not make a frame.
        QVERIFY(emi.events.codes().isEmpty());

        // After a pause the leftovers go too; a pause between whole frames says nothing.
        m_log->clear();
        SystemClock::advance(60000);
        emi.device.write(frame);
        QVERIFY(emi.waitForBytes(2 * frame.size()));
        QCOMPARE(emi.events.codes(), QStringList { "codeDetected(44332211)" });
        SystemClock::advance(60000);
        emi.device.write(CardReaderEMIDevice::frame(kCode));
        QVERIFY(emi.waitForBytes(3 * frame.size()));
        QCOMPARE(emi.events.codes().size(), 2);
        // Counted since the log was cleared: the one warning is for the five leftover bytes. The
        // last pause fell between whole frames and adds none.
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("ponisten paket")), 1);
    }

    void acceptAndRefuseFrames()
    {
        EmiLine emi;
        QVERIFY(emi.ready);
        emi.reader.onSuccess();
        emi.reader.onFailure();
        QCOMPARE(emi.events.take(), (QStringList { "success", "failure" }));
        emi.reader.accept();
        emi.reader.refuse();
        QVERIFY(emi.device.waitForAnswers(2));
        const QList<QByteArray> answers = emi.device.answers();
        // The first ten bytes are compared literally, and the CRC byte after them is checked below
        // by its zero remainder. fromHex skips the spaces in the text.
        QCOMPARE(answers.at(0).left(10), QByteArray::fromHex("000180150079 97a5a32c"));
        QCOMPARE(answers.at(1).left(10), QByteArray::fromHex("000180120087878777 2b"));
        for (const QByteArray &answer : answers)
            QCOMPARE(CardReaderEMIDevice::crc8(answer), quint8(0));
        // Two answers of ten bytes and a CRC byte each make 22, so the onSuccess and onFailure
        // calls above sent nothing more to the device.
        QCOMPARE(emi.device.received().size(), 22);
    }

private:
    std::unique_ptr<LogCapture> m_log;
};

QTEST_MAIN(TestCardReaderEMI)
#include "tst_cardreaderemi.moc"

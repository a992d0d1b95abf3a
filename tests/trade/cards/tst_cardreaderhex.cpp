// The HEX card reader against a simulated reader on a pseudo terminal: card lines with a
// check byte or a Wiegand value coming up a tilde multi-drop line, the button and unknown
// commands, the feedback texts going back down, and the older framing read straight off a
// serial line.
#include "cardsfixture.h"
#include "io/protocol/tildeprotocol.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "registryscope.h"
#include "sim/cardreaderhexdevice.h"
#include "trade/cards/cardreaderhex.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
/// A HEX reader wired as installations wire it: the simulated reader on a serial line and,
/// on the tilde layer over it, the reader object as the client of bus address "05"; or,
/// for the older framing, the serial line straight to `readOld` (or to `read` when the
/// reader has an address) and the reader's output straight to the line.
class HexLine
{
public:
    enum Wiring { Tilde, Old };

    // A constructor cannot fail a test, so the outcome of each step is gathered in `ready`. Tests
    // check it first, since without an open line every later wait would just run into its timeout.
    explicit HexLine(Wiring wiring = Tilde)
        : device("05")
    {
        ready = device.create();
        // The port path is asked for after create(), because the pseudo terminal it names is made
        // there.
        serial.setAddress(device.portPath());
        serial.open();
        ready = ready && serial.isOpen();
        // The reader's log messages start with its object name, so the expected texts in this file
        // all depend on "Citac".
        reader.setObjectName(QStringLiteral("Citac"));
        if (wiring == Tilde) {
            // Both ends are registered before the protocol is told about them, because setSlave()
            // and setMaster() refer to them by path. The part after the tilde is the bus address,
            // and it has to match the "05" given to the device.
            scope.add(QStringLiteral("/line"), &serial);
            scope.add(QStringLiteral("/reader"), &reader);
            tilde.setSlave(QStringLiteral("/line"));
            tilde.setMaster(QStringLiteral("/reader~05"));
        } else {
            // In this wiring just the output is connected. The input is left to the test, which
            // chooses between read() and readOld() by the reader's address.
            QObject::connect(&reader, &CardReaderHEX::sent, &serial, &SerialPort::write);
        }
        // Sent bytes and button presses go into the same list as the reader's other events, so a
        // test can check their order as well, for example "sent(si)" before "success".
        QObject::connect(&reader, &CardReaderHEX::sent,
                         [this](const QByteArray &bytes) { events.events << "sent(" + QString::fromLatin1(bytes) + ")"; });
        QObject::connect(&reader, &CardReaderHEX::buttonPressed, [this] { events.events << "buttonPressed"; });
    }

    /// Waits until the reader has taken `count` lines.
    bool waitForLines(int count) { return QTest::qWaitFor([&] { return lines.count() >= count; }, 5000); }

    CardsFixture fixture;
    RegistryScope scope;
    CardReaderHEXDevice device;
    SerialPort serial;
    TildeProtocol tilde;
    CardReaderHEX reader;
    // Declared after `reader`, as is the spy below, because members are initialised in order of
    // declaration and both take the reader's address.
    ReaderEvents events { &reader };
    QSignalSpy lines { &reader, &CardReaderHEX::received };
    bool ready = false;
};
} // namespace

// Most tests build a HexLine, send bytes from the simulated device and compare three traces: the
// raw lines the reader took, the events it emitted and the messages it logged. The feedback tests
// go the other way and look at what arrived at the device.
class TestCardReaderHEX : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, so a message logged by one row
    // cannot satisfy the check of the next.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void settingsAndCreation()
    {
        CardsFixture fixture;
        // Creates the reader through its meta-object, as code that knows just a class name has to.
        // newInstance() returns null unless the constructor is marked Q_INVOKABLE.
        std::unique_ptr<QObject> made(CardReaderHEX::staticMetaObject.newInstance());
        auto *reader = qobject_cast<CardReaderHEX *>(made.get());
        QVERIFY(reader);
        QCOMPARE(reader->type(), QStringLiteral("mifare"));
        QCOMPARE(reader->readerAddress(), quint8(0));
        QVERIFY(reader->checksum());
        QVERIFY(!reader->wiegand());
        QCOMPARE(reader->successMessage(), QStringLiteral("si"));
        QCOMPARE(reader->failureMessage(), QStringLiteral("zr"));
        QSignalSpy changed(reader, &CardReaderHEX::checksumChanged);
        QVERIFY(reader->setProperty("checksum", false));
        QVERIFY(reader->setProperty("checksum", false));
        // The second write of the same value is accepted but announces nothing, so two calls give
        // one signal.
        QCOMPARE(changed.count(), 1);
        // 67 is the character code of 'C'. The address is a single byte on the wire, so a number
        // and a character are two ways to write the same setting.
        QVERIFY(reader->setProperty("readerAddress", 67));
        QCOMPARE(reader->readerAddress(), quint8('C'));
    }

    void cardLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("checksum");
        QTest::addColumn<bool>("wiegand");
        // An empty code means that the line must be refused: no codeDetected, just the log message
        // given in the last two columns.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("logType");
        QTest::addColumn<QString>("logText");
        const int debug = QtDebugMsg;
        const int critical = QtCriticalMsg;
        const int warning = QtWarningMsg;
        // 04 ^ A1 ^ B2 ^ C3 = D4
        QTest::newRow("check byte right") << QByteArray("k04A1B2C3D4") << true << false << "04A1B2C3D4" << debug
                                          << "\"Citac\"  primaknuta kartica  \"04A1B2C3D4\"";
        // One bit differs from the row above: the four data bytes give D4, and D4 ^ D5 is 01 where
        // a right code gives 00.
        QTest::newRow("check byte wrong") << QByteArray("k04A1B2C3D5") << true << false << "" << critical
                                          << "\"Citac\"  kod  \"04A1B2C3D5\"  nije ispravan, pogresna check-suma";
        // The length is counted without the leading k, so nine characters remain. An odd count
        // could not be split into whole bytes for the check.
        QTest::newRow("nine characters") << QByteArray("k04A1B2C3D") << true << false << "" << critical
                                         << "\"Citac\"  checksum provjera ukljucena  \"04A1B2C3D\" , mora imati 10 karaktera";
        QTest::newRow("eleven characters") << QByteArray("k04A1B2C3D44") << true << false << "" << critical
                                           << ", mora imati 10 karaktera";
        QTest::newRow("no hexadecimal digit") << QByteArray("kGHIJKLMNOP") << true << false << "" << critical
                                              << "\"Citac\"  kod  \"GHIJKLMNOP\"  nije heksadecimalan broj";
        // Without the two G the rest checks: 04 ^ A1 ^ A1 ^ 04 = 0.
        QTest::newRow("noise around a checking code") << QByteArray("kGG04A1A104") << true << false << "" << critical
                                       << " nije heksadecimalan broj";
        // A line that begins with a digit is taken as the code itself, and its check byte is still
        // verified.
        QTest::newRow("card line without its k") << QByteArray("04A1B2C3D4") << true << false << "04A1B2C3D4"
                                                 << debug << " primaknuta kartica ";
        QTest::newRow("no check byte") << QByteArray("k12345") << false << false << "12345" << debug
                                       << " primaknuta kartica ";
        // 3FFFFFF is 26 one-bits. Without the first and last bit 24 remain, FFFFFF or 16777215.
        // The checksum setting is on here, yet seven characters pass: the ten-character rule is
        // not applied to Wiegand values.
        QTest::newRow("wiegand, all bits set") << QByteArray("k3FFFFFF") << true << true << "16777215" << debug
                                               << "\"Citac\"  primaknuta kartica  \"16777215\"";
        // 200A4F shifted right by one bit is 100527, which is 1048576 + 1319 = 1049895 in decimal.
        // The leading zero of the line does not matter to the value.
        QTest::newRow("wiegand, parity bits dropped") << QByteArray("k0200A4F") << false << true << "1049895" << debug
                                                      << " primaknuta kartica ";
        QTest::newRow("wiegand, not a number") << QByteArray("kXYZ") << false << true << "" << critical
                                               << "\"Citac\"  wiegand vrijednost  \"XYZ\"  nije ispravan heksadecimalni broj";
        // FFFFFFFF is 4294967295, above the signed 32-bit maximum of 2147483647, so the conversion
        // fails. The message is the same as for text that is no number.
        QTest::newRow("wiegand, beyond 32 signed bits") << QByteArray("kFFFFFFFF") << false << true << "" << critical
                                                        << " nije ispravan heksadecimalni broj";
        // The warning quotes the whole line with its command letter, whereas the messages about
        // codes leave the k out.
        QTest::newRow("unknown command") << QByteArray("x12") << true << false << "" << warning
                                         << "\"Citac\" nepoznata komanda  \"x12\"";
    }
    void cardLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, checksum);
        QFETCH(bool, wiegand);
        QFETCH(QString, code);
        QFETCH(int, logType);
        QFETCH(QString, logText);
        HexLine hex;
        QVERIFY(hex.ready);
        // Both settings are applied before the first line is sent, because each line is judged by
        // the settings in force when it arrives.
        hex.reader.setChecksum(checksum);
        hex.reader.setWiegand(wiegand);

        hex.device.sendLine(line);
        QVERIFY(hex.waitForLines(1));
        // The signal carries the line as it came up the bus, with its k, while the event checked
        // next carries the code taken out of it.
        QCOMPARE(hex.lines.first().first().toByteArray(), line);
        QCOMPARE(hex.events.codes(), code.isEmpty() ? QStringList() : QStringList { "codeDetected(" + code + ")" });
        QVERIFY2(m_log->contains(QtMsgType(logType), logText), qPrintable(logText));
        if (!code.isEmpty()) {
            // The uid is the type and the code joined by a colon. "mifare" is the reader's default
            // type, which this test leaves as it is.
            QCOMPARE(CardModel::one->at(0)->uid(), "mifare:" + code);
            QCOMPARE(hex.events.events.filter("cardIn").size(), 1);
        }
        // Nothing goes back to the device on its own.
        QVERIFY(hex.device.answers().isEmpty());
    }

    void buttonAndIgnoredLines()
    {
        HexLine hex;
        QVERIFY(hex.ready);
        hex.device.pressButton();
        // The line "b" is taken and counted like the button line, but it leads to no event and no
        // complaint, unlike the unknown "x12" of the card lines.
        hex.device.sendLine("b");
        QVERIFY(hex.waitForLines(2));
        QCOMPARE(hex.events.take(), QStringList { "buttonPressed" });
        QCOMPARE(m_log->count(QtWarningMsg, QStringLiteral("Citac")), 0);
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("Citac")), 0);

        // An empty chunk is no line at all.
        hex.reader.read(QByteArray());
        // read() drops an empty chunk before it is announced, so the count stays at two.
        // execute(), called directly next, treats the empty command as unknown and warns.
        QCOMPARE(hex.lines.count(), 2);
        hex.reader.execute(QByteArray());
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"Citac\" nepoznata komanda  \"\"")));
    }

    void feedbackGoesDownTheLine_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QByteArray>("text");
        // An empty signal means that the slot sends its text and announces nothing further.
        QTest::addColumn<QString>("signal");
        QTest::newRow("success") << "onSuccess" << QByteArray("si") << "success";
        QTest::newRow("failure") << "onFailure" << QByteArray("zr") << "failure";
        QTest::newRow("blink") << "blink" << QByteArray("b") << "";
        QTest::newRow("identify") << "identify" << QByteArray("a") << "";
        QTest::newRow("bell") << "bell" << QByteArray("uP") << "";
        QTest::newRow("unlock") << "unlock" << QByteArray("d") << "";
    }
    void feedbackGoesDownTheLine()
    {
        QFETCH(QString, slot);
        QFETCH(QByteArray, text);
        QFETCH(QString, signal);
        HexLine hex;
        QVERIFY(hex.ready);
        // The temporary byte array made by toLatin1() lives until the end of the full expression,
        // so the pointer is valid for the whole call.
        QVERIFY(QMetaObject::invokeMethod(&hex.reader, slot.toLatin1().constData()));
        // The order is part of the check: the text leaves for the device first, and the success or
        // failure signal follows it.
        QStringList expected { "sent(" + QString::fromLatin1(text) + ")" };
        if (!signal.isEmpty())
            expected << signal;
        QCOMPARE(hex.events.take(), expected);
        QVERIFY(hex.device.waitForAnswers(1));
        QCOMPARE(hex.device.answers(), QList<QByteArray> { text });
    }

    void ownFeedbackTexts()
    {
        HexLine hex;
        QVERIFY(hex.ready);
        QSignalSpy changed(&hex.reader, &CardReaderHEX::successMessageChanged);
        hex.reader.setSuccessMessage(QStringLiteral("sž"));
        hex.reader.setFailureMessage(QStringLiteral("zzr"));
        // The spy watches the success text alone, so changing the failure text does not add to the
        // count.
        QCOMPARE(changed.count(), 1);
        hex.reader.onSuccess();
        hex.reader.onFailure();
        QVERIFY(hex.device.waitForAnswers(2));
        // The text goes out as UTF-8, so the two characters of "sž" travel as three bytes, 73 C5
        // BE. A Latin-1 conversion would lose the ž.
        QCOMPARE(hex.device.answers(), (QList<QByteArray> { QStringLiteral("sž").toUtf8(), "zzr" }));
    }

    void olderFraming_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // Address 0 travels as a null byte. It is built this way because a plain string literal
        // would end at the null when turned into a QByteArray.
        const QByteArray zero(1, '\0');
        // A frame is a tilde, one address byte, the command and a line end. The reader's address
        // is 0 here, so the null byte matches it.
        QTest::newRow("card frame") << 0 << "~" + zero + "k0123456789\r" << QStringList { "codeDetected(0123456789)" };
        QTest::newRow("other address ignored up to the next tilde")
            << 0 << "~" + QByteArray(1, 5) + "k1111111111\r~" + zero + "k22\r" << QStringList { "codeDetected(22)" };
        // The t both ends the card command and is a command itself, so one frame gives two events.
        // This row also ends in a line feed where the others use a carriage return.
        QTest::newRow("two commands in one frame")
            << 0 << "~" + zero + "k33t\n" << QStringList { "codeDetected(33)", "buttonPressed" };
        QTest::newRow("digits before a command are dropped") << 0 << "~" + zero + "12k44\r" << QStringList { "codeDetected(44)" };
        QTest::newRow("an address set: every chunk read this way")
            << int('C') << QByteArray("~Ck55\r") << QStringList { "codeDetected(55)" };
        // The sevens run ten past the limit. The good frame behind them shows that the reader
        // drops the command and picks up again at the next tilde.
        QTest::newRow("over-long command dropped")
            << 0 << "~" + zero + "k" + QByteArray(CardReaderHEX::kMaxOldCommand + 10, '7') + "\r~" + zero
                   + "k66\r"
            << QStringList { "codeDetected(66)" };
    }
    void olderFraming()
    {
        QFETCH(int, address);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        HexLine hex(HexLine::Old);
        QVERIFY(hex.ready);
        hex.reader.setChecksum(false);
        hex.reader.setReaderAddress(address);
        // With address 0 read() would treat the bytes as ordinary lines, so the old framing has to
        // be asked for through readOld(). Once an address is set, read() itself takes this path.
        if (address == 0)
            QObject::connect(&hex.serial, &SerialPort::received, &hex.reader, &CardReaderHEX::readOld);
        else
            QObject::connect(&hex.serial, &SerialPort::received, &hex.reader, &CardReaderHEX::read);

        // Byte by byte, as a slow line hands them over.
        for (const char byte : bytes)
            hex.device.write(QByteArray(1, byte));
        // The bytes come in over the event loop, so the check is repeated for up to five seconds.
        // The filter keeps codes and button presses and leaves out the other recorded events, such
        // as cardIn.
        QTRY_COMPARE_WITH_TIMEOUT(hex.events.events.filter(QRegularExpression("^(code|button)")), expected, 5000);
        // The total length tells the over-long row from the others. A new row whose frames
        // together exceed the limit would expect the warning here, even if each command were
        // short.
        QCOMPARE(m_log->contains(QtWarningMsg, QStringLiteral("\"Citac\" predugacka komanda odbacena")),
                 bytes.size() > CardReaderHEX::kMaxOldCommand);
    }

    void olderFramingAnswers()
    {
        HexLine hex(HexLine::Old);
        QVERIFY(hex.ready);
        // The first answer is sent while the address is still 0 and the second after it became
        // 'C', so the two frames show that the address is read at the time of sending.
        hex.reader.acceptOld();
        hex.reader.setReaderAddress('C');
        hex.reader.refuseOld();
        // Waiting for the second answer is enough: bytes keep their order on the line, so the
        // first has arrived by then.
        QVERIFY(hex.device.waitForReceived("~Cz\r\n"));
        QCOMPARE(hex.device.received(), QByteArray("~") + '\0' + "s\r\n~Cz\r\n");
    }

private:
    std::unique_ptr<LogCapture> m_log;
};

QTEST_MAIN(TestCardReaderHEX)
#include "tst_cardreaderhex.moc"

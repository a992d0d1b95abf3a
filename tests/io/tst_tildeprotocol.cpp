// The tilde multi-drop layer: frames written for each master's address (escaping, check
// characters, chunks), frames read from the line and delivered to the addressed master,
// every protocol fault as its warning, and the older framing.
#include "io/port.h"
#include "io/protocol/tildeprotocol.h"

#include "logcapture.h"
#include "registryscope.h"
#include "spypayloads.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Builds the frame expected on the line from text that is already escaped. The check character
// covers everything between the tilde and itself, address and delimiter included: "B2 TEXT" gives
// "~B2 TEXTM\r". It relies on the class's own checkCharacter(), whose values are pinned by
// literals in a separate test.
QByteArray withCheck(const QByteArray &afterTilde)
{
    return '~' + afterTilde + TildeProtocol::checkCharacter(afterTilde) + '\r';
}

} // namespace

/// One RS-485 line: the layer with a reader at A1 (plain) and a PLC at B2 (check characters).
class TildeLine
{
public:
    // Each port is registered under a path and then bound through that same path. The text after
    // the tilde is the address, and a closing # turns check characters on for that master. Binding
    // also connects the port's sent signal to the layer, so writing to a port is enough to send a
    // frame.
    TildeLine()
    {
        reader = registry.add(QStringLiteral("/test-tilde/reader"), new Port(&owner));
        reader->setObjectName(QStringLiteral("reader"));
        plc = registry.add(QStringLiteral("/test-tilde/plc"), new Port(&owner));
        tilde.setObjectName(QStringLiteral("tilde"));
        tilde.setMaster(QStringLiteral("/test-tilde/reader~A1"));
        tilde.setMaster(QStringLiteral("/test-tilde/plc~B2#"));
    }

    // Members are destroyed in reverse order: the layer goes first, then the owner with its ports,
    // and the registry last.
    RegistryScope registry;
    QObject owner;
    TildeProtocol tilde;
    // Plain pointers for the tests; the ports belong to owner and must not be deleted through
    // these.
    Port *reader = nullptr;
    Port *plc = nullptr;
};

// The tests share no state. Each one that needs a line builds its own, so a half-read frame cannot
// leak into the next test.
class TestTildeProtocol : public QObject
{
    Q_OBJECT

private slots:
    void checkCharacterAvoidsFramingBytes_data();
    void checkCharacterAvoidsFramingBytes();
    void writeFramesForTheCallersAddress_data();
    void writeFramesForTheCallersAddress();
    void longPayloadGoesOutInChunks();
    void writeFromCallerWithoutAddressIsDropped();
    void readDeliversToTheAddressedMaster_data();
    void readDeliversToTheAddressedMaster();
    void frameSplitOverManyReadsIsDeliveredOnce();
    void writtenFramesReadBackToTheSamePayload();
    void masterInAnotherThreadGetsItsBytesQueued();
    void overlongFrameIsDroppedAndTheLineRecovers();
    void garbagePastTheReceiveLimitWarnsOnce_data();
    void garbagePastTheReceiveLimitWarnsOnce();
    void delimiterAboveAsciiIsNeverRecognised();
    void olderFraming();
    void propertiesSignalOnlyOnChange();
};

// The check is the XOR of all bytes, moved away from values that would upset the framing: 0 and 13
// go up by 32, and 126 and 127 become the letters a and b. A carriage return as check would end
// the frame early, and a tilde would start a new one.
void TestTildeProtocol::checkCharacterAvoidsFramingBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check");
    QTest::newRow("xor 0 becomes 32") << QByteArray("AA") << 32;
    QTest::newRow("xor 13 becomes 45") << QByteArray("\x0d") << 45;
    QTest::newRow("xor 126 becomes a") << QByteArray("~") << int('a');
    QTest::newRow("xor 127 becomes b") << QByteArray("\x7f") << int('b');
    QTest::newRow("xor 65 stays") << QByteArray("A") << 65;
    // Values above 127 pass through unchanged, so the check character need not be ASCII.
    QTest::newRow("xor 240 stays") << QByteArray("\xf0") << 240;
}

void TestTildeProtocol::checkCharacterAvoidsFramingBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    // Through quint8, because char may be signed and 240 would then compare as -16.
    QCOMPARE(int(quint8(TildeProtocol::checkCharacter(bytes))), check);
}

void TestTildeProtocol::writeFramesForTheCallersAddress_data()
{
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<QByteArray>>("frames");

    QTest::newRow("plain") << false << QByteArray("TEXT") << QList<QByteArray>{"~A1 TEXT\r"};
    // B, 2, the blank and TEXT XOR to 0x4D, an M.
    QTest::newRow("check character") << true << QByteArray("TEXT") << QList<QByteArray>{"~B2 TEXTM\r"};
    // The percent sign, the tilde, both line ends and the byte above ASCII become % and two hex
    // digits; ordinary characters, the 5 and the x here, stay as they are.
    QTest::newRow("escaped") << false << QByteArray("5%~x\r\n\xf0")
                             << QList<QByteArray>{"~A1 5%25%7Ex%0D%0A%F0\r"};
    QTest::newRow("empty payload sends nothing") << false << QByteArray() << QList<QByteArray>();
}

void TestTildeProtocol::writeFramesForTheCallersAddress()
{
    QFETCH(bool, checksum);
    QFETCH(QByteArray, payload);
    QFETCH(QList<QByteArray>, frames);

    TildeLine line;
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    // This is the port's own signal, not the layer's. It is expected once in every row, even for
    // the empty payload that puts no frame on the line.
    QSignalSpy writeResult(checksum ? line.plc : line.reader, &Port::sent);
    (checksum ? line.plc : line.reader)->write(payload);
    QCOMPARE(payloads(sent), frames);
    QCOMPARE(writeResult.count(), 1);
    // Ties withCheck() to the frame spelled out in the table, so the tests that rely on the helper
    // rest on a checked example.
    if (checksum)
        QCOMPARE(frames.first(), withCheck("B2 TEXT"));
}

// The chunk size counts payload only: 600 bytes go out as 250, 250 and 100. Every chunk is a
// complete frame with its own address and check character, so the receiver gets three payloads and
// not one.
void TestTildeProtocol::longPayloadGoesOutInChunks()
{
    TildeLine line;
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    const QByteArray payload(600, 'x');
    line.plc->write(payload);
    QCOMPARE(sent.count(), 3);
    QCOMPARE(payloads(sent).at(0), withCheck("B2 " + QByteArray(250, 'x')));
    QCOMPARE(payloads(sent).at(1), withCheck("B2 " + QByteArray(250, 'x')));
    QCOMPARE(payloads(sent).at(2), withCheck("B2 " + QByteArray(100, 'x')));

    // Chunks are cut in the escaped text, but never inside an escape sequence.
    sent.clear();
    // Escaped, this is 249 y, %25, 247 z and %7E%7E. A cut at 250 would split %25, so the first
    // chunk stops at 249; the second holds 3 + 247 = 250, and the third takes the remaining 6.
    line.reader->write(QByteArray(249, 'y') + '%' + QByteArray(247, 'z') + "~~");
    QCOMPARE(payloads(sent), QList<QByteArray>({"~A1 " + QByteArray(249, 'y') + '\r',
                                                "~A1 %25" + QByteArray(247, 'z') + '\r', "~A1 %7E%7E\r"}));

    // A chunk size below 1 cannot cut a payload; it goes out whole.
    sent.clear();
    line.tilde.setBufferSize(0);
    line.reader->write(payload);
    QCOMPARE(payloads(sent), QList<QByteArray>({"~A1 " + payload + '\r'}));
}

void TestTildeProtocol::writeFromCallerWithoutAddressIsDropped()
{
    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    // A direct call has no sending port, so there is no address and the name in the warning is
    // blank. The return value is still the full length: dropped bytes count as written.
    QCOMPARE(line.tilde.write("abc"), qint64(3));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Tilda protokol:  nema prijavljenu adresu")));

    Port stranger;
    stranger.setObjectName(QStringLiteral("stranger"));
    // Being connected is not enough. The layer identifies the caller by the port that sent the
    // signal, and this one was never given an address through setMaster().
    connect(&stranger, &Port::sent, &line.tilde, &TildeProtocol::write);
    stranger.write("abc");
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Tilda protokol: stranger nema prijavljenu adresu")));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(line.tilde.write(QByteArray()), qint64(0));
}

// Each row feeds raw line bytes and lists what each master must receive, plus every warning
// expected. An empty list of warnings means silence, not indifference.
void TestTildeProtocol::readDeliversToTheAddressedMaster_data()
{
    QTest::addColumn<QByteArray>("lineBytes");
    QTest::addColumn<QList<QByteArray>>("toReader");
    QTest::addColumn<QList<QByteArray>>("toPlc");
    QTest::addColumn<QStringList>("warnings");

    using L = QList<QByteArray>;
    QTest::newRow("delimiter") << QByteArray("~A1 hello\r") << L{"hello"} << L{} << QStringList();
    // An address is ended by the delimiter or by a letter after its digits, and that letter
    // already belongs to the payload.
    QTest::newRow("letter ends the address") << QByteArray("~A1xyz\r") << L{"xyz"} << L{} << QStringList();
    QTest::newRow("percent-decoded") << QByteArray("~A1 5%25%7E\r") << L{"5%~"} << L{} << QStringList();
    QTest::newRow("line feed ends too") << QByteArray("~A1 a\n") << L{"a"} << L{} << QStringList();
    QTest::newRow("two masters") << QByteArray("~B2 on" + QByteArray(1, TildeProtocol::checkCharacter("B2 on")) + "\r~A1 card\r")
                                 << L{"card"} << L{"on"} << QStringList();
    // The carriage return ends the frame, so the line feed is left over and the next tilde reports
    // it as an interrupted packet. Two line feeds but one warning: no tilde follows the second.
    QTest::newRow("CR LF leaves a line feed for the next tilde")
        << QByteArray("~A1 one\r\n~A1 two\r\n") << L{"one", "two"} << L{}
        << QStringList{"Tilda protokol: Prekinut paket"};
    QTest::newRow("unregistered address")
        << QByteArray("~Z9 x\r~A1 y\r") << L{"y"} << L{}
        << QStringList{"Tilda protokol: Nije registrovan klijent sa adresom Z9", "Tilda protokol: Prekinut paket \"Z9\""};
    QTest::newRow("empty address") << QByteArray("~ x\r") << L{} << L{}
                                   << QStringList{"Tilda protokol: Greska protokola, nije prepoznata adresa"};
    // A tilde inside a frame abandons what was collected, so a lost line end costs one frame and
    // not the following one too.
    QTest::newRow("tilde restarts the frame") << QByteArray("~A1 ab~A1 cd\r") << L{"cd"} << L{}
                                              << QStringList{"Tilda protokol: Prekinut paket \"A1\" \"ab\""};
    QTest::newRow("bytes outside frames ignored") << QByteArray("noise\r~A1 ok\r") << L{"ok"} << L{} << QStringList();
    QTest::newRow("empty payload not delivered") << QByteArray("~A1 \r") << L{} << L{} << QStringList();
    // The last byte is taken as the check. Here it is an exclamation mark, while B2, the blank and
    // "on" XOR to 0x51, a Q.
    QTest::newRow("wrong check character") << QByteArray("~B2 on!\r") << L{} << L{}
                                           << QStringList{"Tilda Protokol: csum greska, odbacen paket \"on!\""};
    // Unlike the empty frame for the plain master, this one is delivered, as an empty payload,
    // once its check character has matched and been removed.
    QTest::newRow("only the check character") << withCheck("B2 ") << L{} << L{""} << QStringList();
    // The line carries no blank, yet the check is computed as if it did: the sender must count the
    // delimiter in even when a letter ends the address.
    QTest::newRow("check covers the delimiter after a letter")
        << QByteArray("~B2on" + QByteArray(1, TildeProtocol::checkCharacter("B2 on")) + "\r") << L{} << L{"on"} << QStringList();
}

void TestTildeProtocol::readDeliversToTheAddressedMaster()
{
    QFETCH(QByteArray, lineBytes);
    QFETCH(QList<QByteArray>, toReader);
    QFETCH(QList<QByteArray>, toPlc);
    QFETCH(QStringList, warnings);

    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    QSignalSpy reader(line.reader, &Port::received);
    QSignalSpy plc(line.plc, &Port::received);
    QSignalSpy monitor(&line.tilde, &TildeProtocol::received);
    line.tilde.read(lineBytes);

    QCOMPARE(payloads(reader), toReader);
    QCOMPARE(payloads(plc), toPlc);
    // The layer's own received signal reports each delivery to either master once and stays silent
    // for dropped frames.
    QCOMPARE(monitor.count(), toReader.size() + toPlc.size());
    // The number is compared as well as the texts, so an extra warning fails the row.
    QCOMPARE(log.texts(QtWarningMsg).size(), warnings.size());
    for (const QString &warning : warnings)
        QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.texts(QtWarningMsg).join('\n')));
}

// Fed one byte per read, so all state between reads, a half-received %7E included, has to live in
// the layer. The count is checked before each byte, which proves that nothing is delivered ahead
// of the carriage return.
void TestTildeProtocol::frameSplitOverManyReadsIsDeliveredOnce()
{
    TildeLine line;
    QSignalSpy plc(line.plc, &Port::received);
    const QByteArray frame = withCheck("B2 status %7E ok");
    for (const char byte : frame) {
        QCOMPARE(plc.count(), 0);
        line.tilde.read(QByteArray(1, byte));
    }
    QCOMPARE(payloads(plc), QList<QByteArray>({"status ~ ok"}));
}

// Sends all 256 byte values, framing bytes included. That is more than the 250 of one frame, so
// the payload is cut and has to be joined again after reading.
void TestTildeProtocol::writtenFramesReadBackToTheSamePayload()
{
    TildeLine line;
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    QSignalSpy plc(line.plc, &Port::received);
    QByteArray payload;
    for (int i = 0; i < 256; ++i)
        payload.append(char(i));
    line.plc->write(payload);
    // Each frame decodes on its own: no escape sequence straddles a cut.
    QCOMPARE(sent.count(), 2);
    QByteArray lineBytes;
    for (const QList<QVariant> &frame : sent)
        lineBytes += frame.at(0).toByteArray();
    line.tilde.read(lineBytes);
    QByteArray joined;
    for (const QByteArray &p : payloads(plc))
        joined += p;
    QCOMPARE(joined, payload);
}

void TestTildeProtocol::masterInAnotherThreadGetsItsBytesQueued()
{
    TildeLine line;
    QThread worker;
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto *remote = new Port;
    remote->moveToThread(&worker);
    // The port belongs to the worker thread, so its deletion is left to that thread as it
    // finishes.
    connect(&worker, &QThread::finished, remote, &QObject::deleteLater);
    line.registry.add(QStringLiteral("/test-tilde/remote"), remote);
    line.tilde.setMaster(QStringLiteral("/test-tilde/remote~C3"));
    QThread *deliveredIn = nullptr;
    // A direct connection runs the lambda in whichever thread emits received, so it records where
    // the delivery really happened. A queued one would always show the port's own thread and prove
    // nothing.
    connect(remote, &Port::received, remote, [&] { deliveredIn = QThread::currentThread(); }, Qt::DirectConnection);
    worker.start();

    line.tilde.read("~C3 far\r");
    // Delivery is asynchronous, so the test polls for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(deliveredIn, &worker, 5000);
    worker.quit();
    // A QThread must not be destroyed while it runs, so the test waits for it to stop before the
    // locals go.
    worker.wait();
}

// Three ways past the bounds: a payload, an address, and a long run of line feeds with no tilde at
// all. Each costs exactly one warning, and the next good frame must still arrive.
void TestTildeProtocol::overlongFrameIsDroppedAndTheLineRecovers()
{
    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    QSignalSpy reader(line.reader, &Port::received);
    line.tilde.read("~A1 " + QByteArray(TildeProtocol::kMaxPayload + 10, 'x') + '\r');
    line.tilde.read('~' + QByteArray(TildeProtocol::kMaxAddress + 10, 'A') + " x\r");
    line.tilde.read(QByteArray(2 * TildeProtocol::kMaxPayload, '\n'));
    QCOMPARE(reader.count(), 0);
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Tilda protokol: Predugacak paket, odbacen")), 3);

    line.tilde.read("~A1 fine\r");
    QCOMPARE(payloads(reader), QList<QByteArray>({"fine"}));
}

void TestTildeProtocol::garbagePastTheReceiveLimitWarnsOnce_data()
{
    QTest::addColumn<bool>("older");
    QTest::newRow("current framing") << false;
    QTest::newRow("older framing") << true;
}

// A line that sends noise and never a frame end, far past the bound, costs one warning and
// no growth; a payload at the bound still passes and the next good frame comes through.
void TestTildeProtocol::garbagePastTheReceiveLimitWarnsOnce()
{
    QFETCH(bool, older);
    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    QSignalSpy reader(line.reader, &Port::received);
    QSignalSpy limitChanged(&line.tilde, &TildeProtocol::receiveLimitChanged);
    line.tilde.setReceiveLimit(16);
    QCOMPARE(line.tilde.receiveLimit(), 16);
    QCOMPARE(limitChanged.count(), 1);
    const auto read = [&](const QByteArray &bytes) {
        if (older)
            line.tilde.readV1(bytes);
        else
            line.tilde.read(bytes);
    };
    // The older framing puts the payload straight after the address, so its head has no blank.
    const QByteArray head = older ? "~A1" : "~A1 ";
    // Sixteen bytes is exactly the limit and passes; the seventeenth in the next frame gets it
    // dropped with the first warning.
    read(head + QByteArray(16, 'a') + '\r');
    read(head + QByteArray(17, 'b') + '\r');
    read(head);
    // 64,000 bytes in a frame that never ends, spread over 1000 reads, raise only the second
    // warning.
    for (int i = 0; i < 1000; ++i)
        read(QByteArray(64, 'x'));
    // The leading carriage return ends the endless frame, so the good one starts on a clean line.
    read(QByteArray("\r") + head + "good\r");
    QCOMPARE(payloads(reader), QList<QByteArray>({QByteArray(16, 'a'), "good"}));
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Tilda protokol: Predugacak paket, odbacen")), 2);

    // Zero does not mean no limit; it brings back the built-in maximum.
    line.tilde.setReceiveLimit(0);
    QCOMPARE(line.tilde.receiveLimit(), TildeProtocol::kMaxPayload);
}

// The writer puts the byte 0xB0 after the address as configured, but the reader does not accept it
// as the end of an address, so such a frame does not read back. A letter still ends the address,
// and that way in keeps working.
void TestTildeProtocol::delimiterAboveAsciiIsNeverRecognised()
{
    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    line.tilde.setAddressDelimiter(0xB0);
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    line.reader->write("x");
    QCOMPARE(payloads(sent), QList<QByteArray>({"~A1\xb0x\r"}));

    QSignalSpy reader(line.reader, &Port::received);
    line.tilde.read("~A1\xb0x\r");
    QCOMPARE(reader.count(), 0);
    line.tilde.read("~A1yes\r");
    QCOMPARE(payloads(reader), QList<QByteArray>({"yes"}));
}

void TestTildeProtocol::olderFraming()
{
    TildeLine line;
    LogCapture log;
    log.setQuiet(true);
    // Comes on top of the connection made by setMaster(), so one write to the port runs through
    // both framings.
    connect(line.reader, &Port::sent, &line.tilde, &TildeProtocol::writeV1);
    QSignalSpy sent(&line.tilde, &TildeProtocol::sent);
    line.reader->write("RAW~%\r");
    // Written twice: once through the current framing, once through the older one.
    QCOMPARE(payloads(sent).last(), QByteArray("~A1RAW~%\r\r\n"));
    line.tilde.writeV1("x");
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("nema prijavljenu adresu 2")));

    QSignalSpy reader(line.reader, &Port::received);
    // Bytes before the first tilde are skipped. Within a frame only the carriage return ends it,
    // so the second tilde and the line feed stay in the payload. The empty frame delivers nothing,
    // and the last two raise the warnings for a missing and an unknown address.
    line.tilde.readV1("junk~A1:a~b\n\r~A1\r~ x\r~Q7 y\r");
    QCOMPARE(payloads(reader), QList<QByteArray>({":a~b\n"}));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Greska protokola, nije prepoznata adresa")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije registrovan klijent sa adresom")));
}

void TestTildeProtocol::propertiesSignalOnlyOnChange()
{
    TildeProtocol tilde;
    QCOMPARE(tilde.addressDelimiter(), 32);
    QCOMPARE(tilde.bufferSize(), 250);
    QSignalSpy delimiter(&tilde, &TildeProtocol::addressDelimiterChanged);
    QSignalSpy size(&tilde, &TildeProtocol::bufferSizeChanged);
    // setProperty() returns true when the property exists and takes the value, even an unchanged
    // one. Writing the defaults 32 and 250 again must therefore succeed without a signal, and only
    // 58 and 64 are counted.
    QVERIFY(tilde.setProperty("addressDelimiter", 32));
    QVERIFY(tilde.setProperty("addressDelimiter", 58));
    QVERIFY(tilde.setProperty("bufferSize", 250));
    QVERIFY(tilde.setProperty("bufferSize", 64));
    QCOMPARE(delimiter.count(), 1);
    QCOMPARE(size.count(), 1);
}

QTEST_GUILESS_MAIN(TestTildeProtocol)
#include "tst_tildeprotocol.moc"

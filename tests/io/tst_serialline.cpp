// The framing layers on a real serial line: a serial port with a "COM" name, a layer
// above it, and the simulator playing the devices on the slave side of the pseudo
// terminal the port logged.
#include "io/crccalc.h"
#include "io/protocol/bisync.h"
#include "io/protocol/tildeprotocol.h"
#include "io/serialport.h"

#include "logcapture.h"
#include "registryscope.h"
#include "spypayloads.h"
#include "sim/ptydevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
constexpr int kSeriallineRetryWaitMs = 15000;

QByteArray tildeFrame(const QByteArray &afterTilde, bool check)
{
    return '~' + afterTilde + (check ? QByteArray(1, TildeProtocol::checkCharacter(afterTilde)) : QByteArray()) + '\r';
}

QByteArray dleAnswer(const QByteArray &compressed, const QByteArray &expanded)
{
    QByteArray body = compressed;
    body.replace("\x10", QByteArray("\x10\x10"));
    const quint16 crc = CRCCalc::CRC16ModBus(expanded);
    return "\x10\x02" + body + "\x10\x03" + char(crc >> 8) + char(crc & 0xFF);
}

} // namespace

class TestSerialLine : public QObject
{
    Q_OBJECT

private slots:
    void tildeLineWithSeveralMasters();
    void dleFramesWithTheirAnswers();
};

void TestSerialLine::tildeLineWithSeveralMasters()
{
    LogCapture log;
    log.setQuiet(true);
    RegistryScope registry;
    QObject owner;
    auto *line = registry.add(QStringLiteral("/test-line/rs485"), new SerialPort(&owner));
    line->setObjectName(QStringLiteral("rs485"));
    line->setAddress(QStringLiteral("COM5"));
    line->setBaudRate(115200);
    auto *reader = registry.add(QStringLiteral("/test-line/reader"), new Port(&owner));
    auto *plc = registry.add(QStringLiteral("/test-line/plc"), new Port(&owner));
    auto *display = registry.add(QStringLiteral("/test-line/display"), new Port(&owner));
    TildeProtocol tilde;
    tilde.setSlave(QStringLiteral("/test-line/rs485"));
    tilde.setMaster(QStringLiteral("/test-line/reader~A1"));
    tilde.setMaster(QStringLiteral("/test-line/plc~A2#"));
    tilde.setMaster(QStringLiteral("/test-line/display~A3"));
    QSignalSpy toReader(reader, &Port::received);
    QSignalSpy toPlc(plc, &Port::received);
    QSignalSpy toDisplay(display, &Port::received);

    line->open();
    PtyDevice devices;
    QVERIFY(devices.attachFromLog(log, QStringLiteral("rs485")));

    // Several devices answer in one burst, the last frame in pieces.
    devices.write(tildeFrame("A1 card=0012%7E34", false) + "junk" + tildeFrame("A2 in1=1", true) + "~A3 re");
    devices.write("ady\r");
    QTRY_COMPARE_WITH_TIMEOUT(toDisplay.count(), 1, 5000);
    QCOMPARE(payloads(toReader), QList<QByteArray>({"card=0012~34"}));
    QCOMPARE(payloads(toPlc), QList<QByteArray>({"in1=1"}));
    QCOMPARE(payloads(toDisplay), QList<QByteArray>({"ready"}));

    // Each master writes for its own address; long payloads go out in 250-byte chunks.
    devices.expect(tildeFrame("A2 out1=1", true), tildeFrame("A2 ok", true));
    plc->write("out1=1");
    QVERIFY(devices.waitForScript());
    QTRY_COMPARE_WITH_TIMEOUT(toPlc.count(), 2, 5000);
    QCOMPARE(payloads(toPlc).last(), QByteArray("ok"));

    reader->write("beep%~\r");
    display->write(QByteArray(300, 'D'));
    const QByteArray expected = tildeFrame("A1 beep%25%7E%0D", false) + tildeFrame("A3 " + QByteArray(250, 'D'), false)
                                + tildeFrame("A3 " + QByteArray(50, 'D'), false);
    QVERIFY(devices.waitForReceived(expected));
    QCOMPARE(devices.takeReceived(), expected);
    QVERIFY(devices.unexpected().isEmpty());

    // A corrupted check character is dropped; the device then vanishes in mid-frame.
    devices.write(tildeFrame("A2 in2=1", false) + "X\r");
    devices.write("~A1 half a fr");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtWarningMsg, QStringLiteral("Tilda Protokol: csum greska, odbacen paket")), 5000);
    devices.close();
    QTRY_VERIFY_WITH_TIMEOUT(!line->isOpen(), 5000);
    QCOMPARE(line->lastError(), QStringLiteral("Greska: ResourceError COM5 115200"));

    // Back on a new pseudo terminal: the cut frame is reported, never delivered.
    QVERIFY(devices.attachFromLog(log, QStringLiteral("rs485"), kSeriallineRetryWaitMs));
    devices.write(tildeFrame("A1 card=77", false));
    QTRY_COMPARE_WITH_TIMEOUT(toReader.count(), 2, 5000);
    QCOMPARE(payloads(toReader).last(), QByteArray("card=77"));
    QCOMPARE(toPlc.count(), 2);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Tilda protokol: Prekinut paket \"A1\" \"half a fr\"")));
}

void TestSerialLine::dleFramesWithTheirAnswers()
{
    LogCapture log;
    log.setQuiet(true);
    SerialPort line;
    line.setObjectName(QStringLiteral("fp-port"));
    line.setAddress(QStringLiteral("COM6"));
    Bisync bisync;
    connect(&bisync, &Bisync::sent, &line, &SerialPort::write);
    connect(&line, &Port::received, &bisync, &Bisync::read);
    QSignalSpy answers(&bisync, &Bisync::received);

    line.open();
    PtyDevice printer;
    QVERIFY(printer.attachFromLog(log, QStringLiteral("fp-port")));

    // Doubled DLE out, CRC high byte first; a run-length answer comes back expanded.
    const QByteArray command("\x41\x10\x42");
    const quint16 crc = CRCCalc::CRC16ModBus(command);
    printer.expect(QByteArray("\x10\x02\x41\x10\x10\x42\x10\x03") + char(crc >> 8) + char(crc & 0xFF),
                   dleAnswer(QByteArray("S\x00\x05" "E", 4), QByteArray("S\x00\x00\x00\x00\x00" "E", 7)));
    bisync.write(command);
    QVERIFY(printer.waitForScript());
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 5000);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("S\x00\x00\x00\x00\x00" "E", 7));

    // A bad CRC and a refusal are reported; a printer that never answers delivers nothing.
    QByteArray corrupt = dleAnswer("TOTAL 100", "TOTAL 100");
    corrupt[8] = '9';
    printer.expect(Bisync::frame("sum"), corrupt + "\x10\x15");
    printer.expect(Bisync::frame("silent"));
    bisync.write("sum");
    bisync.write("silent");
    QVERIFY(printer.waitForScript());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, QStringLiteral("BisyncProtokol: nije razumio komandu (CRC)")), 5000);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("BisyncProtokol: CRC error")));
    QCOMPARE(answers.count(), 1);

    // The printer vanishes in mid-frame; after the retry the next frame arrives whole.
    printer.write(QByteArray("\x10\x02partial"));
    printer.close();
    QTRY_VERIFY_WITH_TIMEOUT(!line.isOpen(), 5000);
    QVERIFY(printer.attachFromLog(log, QStringLiteral("fp-port"), kSeriallineRetryWaitMs));
    printer.write(dleAnswer("READY", "READY"));
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 2, 5000);
    QCOMPARE(answers.at(1).at(0).toByteArray(), QByteArray("READY"));
    QVERIFY(printer.unexpected().isEmpty());
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serialline.moc"

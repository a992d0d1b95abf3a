// The serial port over Qt's serial module, driven over real pseudo terminals: a "COM"
// name opens a new one and logs its slave, where the simulator plays the device.
#include "io/serialport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"
#include "tempworkdir.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// Waits for the fixed 5 s retry and then some.
constexpr int kRetryWaitMs = 15000;

QSerialPort *deviceOf(SerialPort &port)
{
    return qobject_cast<QSerialPort *>(port.as(QStringLiteral("QSerialPort")));
}

/// A serial port on a device path: the simulator creates the pseudo terminal and the port
/// opens its slave side, as it would open "/dev/ttyUSB0".
struct DeviceLine
{
    DeviceLine() { log.setQuiet(true); }
    bool open()
    {
        if (!device.create())
            return false;
        port.setAddress(device.portPath());
        port.open();
        return port.isOpen();
    }

    LogCapture log;
    PtyDevice device;
    SerialPort port;
};
} // namespace

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void comNamesSelectPseudoTerminal_data();
    void comNamesSelectPseudoTerminal();
    void bytesTravelBothWaysOverThePseudoTerminal();
    void twoPseudoTerminalsOpenAtOnce();
    void devicePathNeverTakesThePseudoTerminalSteps();
    void internalParity_data();
    void internalParity();
    void trafficLogInHexadecimal();
    void misuseIsReported();
    void bytesArrivingDuringDeliveryComeInTheSameNotification();
    void receiverClosingThePortMidDelivery();
    void deviceGoneIsReopenedAfterFiveSeconds();
    void missingDeviceIsRetriedUntilItAppears();
    void threadStartOpensInThePortsThread();
};

void TestSerialPort::comNamesSelectPseudoTerminal_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    QTest::newRow("COM3") << "COM3" << "/dev/ptmx";
    QTest::newRow("device namespace") << "//./COM17" << "/dev/ptmx";
    QTest::newRow("ptmx itself") << "/dev/ptmx" << "/dev/ptmx";
    QTest::newRow("lower case is a path") << "com1" << "com1";
    QTest::newRow("tty") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
}

void TestSerialPort::comNamesSelectPseudoTerminal()
{
    QFETCH(QString, address);
    QFETCH(QString, stored);
    SerialPort port;
    QSignalSpy changed(&port, &Port::addressChanged);
    QVERIFY(port.setProperty("address", address));
    QCOMPARE(port.address(), stored);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), stored);
}

void TestSerialPort::bytesTravelBothWaysOverThePseudoTerminal()
{
    TempWorkDir work;
    LogCapture log;
    SerialPort port;
    port.setObjectName(QStringLiteral("fp-port"));
    port.setAddress(QStringLiteral("COM1"));
    port.setBaudRate(19200);
    QSignalSpy connected(&port, &Port::connected);
    QSignalSpy received(&port, &Port::received);

    QVERIFY(QMetaObject::invokeMethod(&port, "start"));
    QVERIFY(port.isOpen());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(deviceOf(port)->baudRate(), 19200);
    QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Otvoren port \"/dev/ptmx\" 19200")));
    QCOMPARE(port.address(), QStringLiteral("/dev/ptmx"));

    PtyDevice device;
    QVERIFY(device.attachFromLog(log, QStringLiteral("fp-port")));
    QVERIFY(PtyDevice::slavesFromLog(log, QStringLiteral("fp-port")).first().startsWith(QStringLiteral("/dev/pts/")));
    // The slave's name is also in "COM1.pty" of the working folder, for a simulator to take.
    QFile named(QStringLiteral("COM1.pty"));
    QVERIFY(named.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(named.readAll()).trimmed(), PtyDevice::slavesFromLog(log, QStringLiteral("fp-port")).first());

    device.write("\x02STATUS\x03");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("\x02STATUS\x03"));

    QCOMPARE(port.write("\x06"), qint64(1));
    QVERIFY(device.waitForReceived("\x06"));
}

void TestSerialPort::twoPseudoTerminalsOpenAtOnce()
{
    LogCapture log;
    log.setQuiet(true);
    SerialPort first, second;
    first.setObjectName(QStringLiteral("first"));
    second.setObjectName(QStringLiteral("second"));
    first.setAddress(QStringLiteral("COM1"));
    second.setAddress(QStringLiteral("COM2"));
    first.open();
    second.open();
    QVERIFY(first.isOpen());
    QVERIFY(second.isOpen());

    PtyDevice one, two;
    QVERIFY(one.attachFromLog(log, QStringLiteral("first")));
    QVERIFY(two.attachFromLog(log, QStringLiteral("second")));
    first.write("to one");
    second.write("to two");
    QVERIFY(one.waitForReceived("to one"));
    QVERIFY(two.waitForReceived("to two"));
    QCOMPARE(one.received(), QByteArray("to one"));
}

void TestSerialPort::devicePathNeverTakesThePseudoTerminalSteps()
{
    DeviceLine line;
    line.port.setObjectName(QStringLiteral("bc-port"));
    QVERIFY(line.open());
    QVERIFY(PtyDevice::slavesFromLog(line.log, QStringLiteral("bc-port")).isEmpty());

    QSignalSpy received(&line.port, &Port::received);
    line.device.write("4006381333931\r");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    line.port.write("ok");
    QVERIFY(line.device.waitForReceived("ok"));
}

void TestSerialPort::internalParity_data()
{
    QTest::addColumn<int>("parity");
    QTest::addColumn<QByteArray>("wire");
    // 0x41 has two one-bits, 0x43 three.
    QTest::newRow("none") << 0 << QByteArray("\x41\x43");
    QTest::newRow("even") << 2 << QByteArray("\x41\xc3");
    QTest::newRow("odd") << 3 << QByteArray("\xc1\x43");
    QTest::newRow("space") << 4 << QByteArray("\x41\x43");
    QTest::newRow("mark") << 5 << QByteArray("\xc1\xc3");
    QTest::newRow("unknown value") << 7 << QByteArray("\x41\x43");
}

void TestSerialPort::internalParity()
{
    QFETCH(int, parity);
    QFETCH(QByteArray, wire);

    DeviceLine line;
    QVERIFY(line.port.setProperty("internalParity", parity));
    QSignalSpy sent(&line.port, &Port::sent);
    QSignalSpy received(&line.port, &Port::received);
    QVERIFY(line.open());

    // Space parity clears a bit 7 the caller set.
    const QByteArray bytes = parity == 4 ? QByteArray("\xc1\xc3") : QByteArray("\x41\x43");
    line.port.write(bytes);
    QVERIFY(line.device.waitForReceived(wire));
    QCOMPARE(line.device.received(), wire);
    QCOMPARE(sent.at(0).at(0).toByteArray(), bytes);

    line.device.write("\xc1\x41");
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 5000);
    QCOMPARE(received.at(0).at(0).toByteArray(), parity == 0 ? QByteArray("\xc1\x41") : QByteArray("\x41\x41"));
}

void TestSerialPort::trafficLogInHexadecimal()
{
    DeviceLine line;
    line.port.setObjectName(QStringLiteral("display-port"));
    QVERIFY(line.open());
    QSignalSpy received(&line.port, &Port::received);

    line.port.write("\x1b@");
    line.device.write("\x06\xff");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    QVERIFY(!line.log.contains(QtDebugMsg, QStringLiteral("\"1b 40\"")));

    line.port.setLog(true);
    line.port.write("\x1b@");
    line.device.write("\x06\xff");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral("\"display-port\" -> \"1b 40\"")));
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral("\"display-port\" <- \"06 ff\"")));
}

void TestSerialPort::misuseIsReported()
{
    LogCapture log;
    log.setQuiet(true);
    SerialPort port;
    port.setObjectName(QStringLiteral("p"));
    QSignalSpy sent(&port, &Port::sent);
    QSignalSpy disconnected(&port, &Port::disconnected);

    // Without a device: sent still reports the bytes, nothing is written.
    QCOMPARE(port.write("abc"), qint64(0));
    QCOMPARE(sent.count(), 1);
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Port jos nije otvoren")));
    port.close();
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Pozvana funkcija SerialPort::close na nullptr objektu")));
    QCOMPARE(disconnected.count(), 0);
    port.onReadyRead();
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Received ready from nullptr")));

    PtyDevice device;
    QVERIFY(device.create());
    port.setAddress(device.portPath());
    port.open();
    QVERIFY(port.isOpen());
    QSerialPort *before = deviceOf(port);
    port.open();
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Port vec otvoren, prvo zatvori")));
    QCOMPARE(deviceOf(port), before);

    port.onError(QSerialPort::NoError);
    QVERIFY(port.isOpen());
    QVERIFY(port.lastError().isEmpty());

    port.close();
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("closing port (user)")));
    QVERIFY(!port.isOpen());
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(deviceOf(port), nullptr);
}

void TestSerialPort::bytesArrivingDuringDeliveryComeInTheSameNotification()
{
    DeviceLine line;
    QVERIFY(line.open());
    QList<QByteArray> chunks;
    connect(&line.port, &Port::received, this, [&](const QByteArray &chunk) {
        chunks << chunk;
        if (chunks.size() == 1) {
            line.device.write("more");
            QVERIFY(deviceOf(line.port)->waitForReadyRead(5000));
        }
    });
    line.device.write("first");
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 2, 5000);
    QCOMPARE(chunks, QList<QByteArray>({"first", "more"}));
    QVERIFY(line.log.contains(QtDebugMsg, QStringLiteral("ready read Additional data 4")));
}

void TestSerialPort::receiverClosingThePortMidDelivery()
{
    DeviceLine line;
    QVERIFY(line.open());
    connect(&line.port, &Port::received, &line.port, &SerialPort::close);
    QSignalSpy disconnected(&line.port, &Port::disconnected);
    line.device.write("bye");
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
    QVERIFY(!line.port.isOpen());
}

void TestSerialPort::deviceGoneIsReopenedAfterFiveSeconds()
{
    LogCapture log;
    log.setQuiet(true);
    SerialPort port;
    port.setObjectName(QStringLiteral("nfc"));
    port.setAddress(QStringLiteral("COM4"));
    port.open();
    PtyDevice device;
    QVERIFY(device.attachFromLog(log, QStringLiteral("nfc")));
    QSignalSpy disconnected(&port, &Port::disconnected);
    QSignalSpy connected(&port, &Port::connected);

    device.close();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
    // Named as configured: the multiplexer every COM name opens through is no line of the shop's.
    QCOMPARE(port.lastError(), QStringLiteral("Greska: ResourceError COM4 9600"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska: ResourceError COM4 9600")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("closing port (user)")));
    QElapsedTimer sinceLoss;
    sinceLoss.start();

    // A new pseudo terminal after the fixed pause; the device comes back on it.
    QVERIFY(device.attachFromLog(log, QStringLiteral("nfc"), kRetryWaitMs));
    QVERIFY(sinceLoss.elapsed() >= 4000);
    QCOMPARE(connected.count(), 1);
    QVERIFY(port.isOpen());
    QSignalSpy received(&port, &Port::received);
    device.write("back");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
}

void TestSerialPort::missingDeviceIsRetriedUntilItAppears()
{
    LogCapture log;
    log.setQuiet(true);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ttyPLC"));
    SerialPort port;
    port.setObjectName(QStringLiteral("plc-port"));
    port.setAddress(path);
    QSignalSpy connected(&port, &Port::connected);

    port.open();
    QVERIFY(!port.isOpen());
    const QString error = QStringLiteral("Greska: DeviceNotFoundError ") + path + QStringLiteral(" 9600");
    QCOMPARE(port.lastError(), error);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Port allready closed")));
    QCOMPARE(deviceOf(port), nullptr);

    // Every failing attempt reports again (a repeat within a minute as a warning).
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QtWarningMsg, error) >= 1, kRetryWaitMs);
    PtyDevice device;
    QVERIFY(device.create());
    QVERIFY(QFile::link(device.portPath(), path));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, kRetryWaitMs);
    port.write("poll");
    QVERIFY(device.waitForReceived("poll"));
}

void TestSerialPort::threadStartOpensInThePortsThread()
{
    PtyDevice device;
    QVERIFY(device.create());
    SerialPort port;
    port.setAddress(device.portPath());
    auto *thread = qobject_cast<QThread *>(port.as(QStringLiteral("QThread")));
    QVERIFY(thread);
    QVERIFY(!thread->isRunning());
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(port.isOpen(), 5000);
    QCOMPARE(deviceOf(port)->thread(), QThread::currentThread());
    thread->quit();
    thread->wait();
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"

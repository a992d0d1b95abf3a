// The termios serial thread over real pseudo terminals: the simulator plays the device, the
// port's worker reads it byte by byte, holds bytes back when asked and reopens after losses.
#include "io/portserial.h"

#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 10000;

/// A port whose worker waits a little around each open and after each close, instead of
/// the 1 s and 10 s of a configured one.
struct QuickPort : PortSerial
{
    explicit QuickPort(const QString &name, int afterCloseMs = 200)
    {
        setObjectName(name);
        setPauses(10, afterCloseMs);
    }
};

bool waitOpen(const LogCapture &log, const QString &name, int times = 1)
{
    const QString line = QStringLiteral("\"%1\" port otvoren, citanje podataka u toku ...").arg(name);
    return QTest::qWaitFor([&] { return log.count(QtInfoMsg, line) >= times; }, kWaitMs);
}

/// A port on the slave side of a simulated device, its worker started and the line open.
struct PortserialDeviceLine
{
    explicit PortserialDeviceLine(const QString &name)
        : port(name)
        , name(name)
    {
        log.setQuiet(true);
    }
    bool start()
    {
        if (!device.isOpen() && !device.create())
            return false;
        port.setAddress(device.portPath());
        port.start();
        return waitOpen(log, name);
    }

    LogCapture log;
    PtyDevice device;
    QuickPort port;
    QString name;
};

/// Collects what the port receives in the test's thread: the worker emits from its own
/// thread, and the chunks arrive here queued, as they would at a protocol layer.
struct Chunks : QObject
{
    explicit Chunks(PortSerial *port)
    {
        connect(port, &PortSerial::received, this, [this](const QByteArray &bytes) { list << bytes; });
    }
    int count() const { return list.size(); }
    QByteArray joined() const { return list.join(); }
    QList<QByteArray> list;
};
} // namespace

class TestPortSerial : public QObject
{
    Q_OBJECT

private slots:
    void bytesTravelBothWaysOneReceivedPerByte()
    {
        PortserialDeviceLine line(QStringLiteral("fp"));
        PortSerial &port = line.port;
        Chunks received(&port);
        QSignalSpy sent(&port, &PortSerial::sent);
        QVERIFY(line.start());
        QCOMPARE(port.state(), int(PortSerial::Open));

        line.device.write("ACK");
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, kWaitMs);
        QCOMPARE(received.list.first(), QByteArray("A"));
        QCOMPARE(received.joined(), QByteArray("ACK"));

        QCOMPARE(port.write("\x02query\x03"), qint64(7));
        QCOMPARE(sent.count(), 1);
        QVERIFY(line.device.waitForReceived("\x02query\x03"));
    }

    void lineSettings_data()
    {
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("parityFlags");
        QTest::addColumn<bool>("twoStopBits");
        QTest::addColumn<uint>("size");
        // The line was at 4800, 8O2 with flow control and line editing; an unknown rate keeps the speed.
        QTest::newRow("19200 8N1") << 19200 << 0 << 0 << 8 << uint(B19200) << 0u << false << uint(CS8);
        QTest::newRow("9600 7E2") << 9600 << 2 << 2 << 7 << uint(B9600) << uint(PARENB) << true << uint(CS7);
        QTest::newRow("parity 1 is odd") << 115200 << 1 << 1 << 6 << uint(B115200) << uint(PARENB | PARODD) << false
                                         << uint(CS6);
        QTest::newRow("parity 3 is odd") << 576000 << 3 << 0 << 5 << uint(B576000) << uint(PARENB | PARODD) << false
                                         << uint(CS5);
        QTest::newRow("14400 keeps the speed, size 9 is 8") << 14400 << 0 << 3 << 9 << uint(B4800) << 0u << false
                                                            << uint(CS8);
    }

    void lineSettings()
    {
        QFETCH(int, baudRate);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(int, byteSize);
        termios tio {};
        tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
        ::cfsetispeed(&tio, B4800);
        ::cfsetospeed(&tio, B4800);
        tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        tio.c_iflag = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNBRK | ISTRIP;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_cc[VTIME] = 5;
        tio.c_cc[VEOF] = 4;
        PortSerial::lineSettings(tio, baudRate, parity, stopBits, byteSize);

        QTEST(uint(::cfgetospeed(&tio)), "speed");
        QTEST(uint(::cfgetispeed(&tio)), "speed");
        QTEST(uint(tio.c_cflag & (PARENB | PARODD)), "parityFlags");
        QTEST(bool(tio.c_cflag & CSTOPB), "twoStopBits");
        QTEST(uint(tio.c_cflag & CSIZE), "size");
        QCOMPARE(uint(tio.c_cflag & (CREAD | CLOCAL | CRTSCTS | HUPCL)), uint(CREAD | CLOCAL | HUPCL));
        // Fully raw whatever the line held before: no input or local processing is left.
        QCOMPARE(uint(tio.c_oflag), uint(ONLCR));
        QCOMPARE(uint(tio.c_lflag), 0u);
        QCOMPARE(uint(tio.c_iflag), 0u);
        QCOMPARE(int(tio.c_cc[VEOF]), 0);
        QCOMPARE(int(tio.c_cc[VMIN]), 1);
        QCOMPARE(int(tio.c_cc[VTIME]), 0);
    }

    // A pseudo terminal keeps 8 data bits without parity whatever it is told, so only the
    // speed and the raw mode are seen on one.
    void settingsReachTheTerminal()
    {
        PortserialDeviceLine line(QStringLiteral("line"));
        QVERIFY(line.device.create());
        const int probe = ::open(line.device.portPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(probe >= 0);
        termios before {};
        QCOMPARE(::tcgetattr(probe, &before), 0);
        before.c_lflag |= ICANON | ECHO;
        QCOMPARE(::tcsetattr(probe, TCSANOW, &before), 0);

        line.port.setBaudRate(38400);
        QVERIFY(line.start());
        termios after {};
        QCOMPARE(::tcgetattr(probe, &after), 0);
        ::close(probe);
        QCOMPARE(uint(::cfgetospeed(&after)), uint(B38400));
        QVERIFY(!(after.c_lflag & (ICANON | ECHO)));
        QCOMPARE(int(after.c_cc[VMIN]), 1);
    }

    // The device's program may close its side and come back: the port keeps the slave.
    void comNameOpensPseudoTerminalThatOutlivesTheDevice()
    {
        LogCapture log;
        log.setQuiet(true);
        QuickPort port(QStringLiteral("kasa"));
        port.setAddress(QStringLiteral("COM1"));
        QStringList addresses;
        connect(&port, &PortSerial::addressChanged, this, [&](const QString &address) { addresses << address; });
        Chunks received(&port);
        port.start();
        PtyDevice device;
        QVERIFY(device.attachFromLog(log, QStringLiteral("kasa")));
        const QString slave = PtyDevice::slavesFromLog(log, QStringLiteral("kasa")).last();
        QVERIFY(slave.startsWith(QLatin1String("/dev/pts/")));
        QCOMPARE(port.address(), slave);
        QTRY_COMPARE_WITH_TIMEOUT(addresses, QStringList {slave}, kWaitMs);
        QVERIFY(waitOpen(log, QStringLiteral("kasa")));

        device.write("1");
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
        device.close();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtWarningMsg, "\"kasa\" greska citanja, cekam uredjaj:"), kWaitMs);
        QCOMPARE(port.state(), int(PortSerial::Open));

        QVERIFY(device.attach(slave));
        device.write("2");
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWaitMs);
        QCOMPARE(port.write("ok"), qint64(2));
        QVERIFY(device.waitForReceived("ok"));
        QCOMPARE(log.count(QtWarningMsg, "greska citanja"), 1);
    }

    // A link in front of the device lets the test put another device behind the same address.
    void lostDeviceIsReopenedAfterThePause()
    {
        LogCapture log;
        log.setQuiet(true);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyS9"));
        PtyDevice first, second;
        QVERIFY(first.create());
        QVERIFY(second.create());
        QVERIFY(QFile::link(first.portPath(), link));

        QuickPort port(QStringLiteral("mdb"));
        port.setAddress(link);
        Chunks received(&port);
        port.start();
        QVERIFY(waitOpen(log, QStringLiteral("mdb")));

        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second.portPath(), link));
        first.close();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, "mdb returned 0 bytes Read -> port closed!"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtWarningMsg, "\"mdb\" port zatvoren"), kWaitMs);
        QVERIFY(log.contains(QtInfoMsg, "\"mdb\" Work complete"));

        QVERIFY(waitOpen(log, QStringLiteral("mdb"), 2));
        QCOMPARE(port.address(), link);
        second.write("back");
        QTRY_COMPARE_WITH_TIMEOUT(received.joined(), QByteArray("back"), kWaitMs);
    }

    void missingDeviceIsTriedAgainAndWritesAreRefused()
    {
        LogCapture log;
        log.setQuiet(true);
        QuickPort port(QStringLiteral("ebds"), 50);
        port.setAddress(QStringLiteral("/nonexistent/ttyUSB7"));
        QSignalSpy sent(&port, &PortSerial::sent);
        QCOMPARE(port.write("early"), qint64(0));
        QVERIFY(log.contains(QtWarningMsg, "\"ebds\" Port nije jos otvoren, slanje \"early\" otkazano za"));

        port.start();
        const QString failed = QStringLiteral("ebds: could not open port address /nonexistent/ttyUSB7");
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QtCriticalMsg, failed) >= 3, kWaitMs);
        QCOMPARE(port.write("later"), qint64(0));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(port.state(), int(PortSerial::Closed));
    }

    void heldBackBytesWaitForTheBufferToFill()
    {
        LogCapture log;
        log.setQuiet(true);
        PortSerial port;
        port.setObjectName(QStringLiteral("cc"));
        port.setRxBufferSize(4);
        QSignalSpy received(&port, &PortSerial::received);
        for (const char byte : QByteArray("abc"))
            port.read(QByteArray(1, byte));
        QCOMPARE(log.count(QtCriticalMsg, "\"cc\" Data trapped until new data, set rxBufferTimeout"), 3);
        QCOMPARE(received.count(), 0);
        port.read("d");
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("abcd"));
        port.rxBufferSend();
        QCOMPARE(received.count(), 1);
    }

    void heldBackBytesGoOutAfterTheBufferTimeout()
    {
        PortserialDeviceLine line(QStringLiteral("rfid"));
        PortSerial &port = line.port;
        port.setRxBufferSize(4);
        QSignalSpy timeoutChanged(&port, &PortSerial::rxBufferTimeoutChanged);
        port.setRxBufferTimeout(100);
        port.setRxBufferTimeout(100);
        QCOMPARE(timeoutChanged.count(), 1);
        Chunks received(&port);
        QVERIFY(line.start());

        QElapsedTimer clock;
        line.device.write("xyz");
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
        QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(received.list.first(), QByteArray("xyz"));

        line.device.write("1234");
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWaitMs);
        QCOMPARE(received.list.at(1), QByteArray("1234"));
        QTest::qWait(250); // a timer restarted by the last bytes finds nothing left to send
        QCOMPARE(received.count(), 2);
        QVERIFY(!line.log.contains(QtCriticalMsg, "Data trapped"));
    }

    void closeFromOutsideEndsTheWorker()
    {
        PortserialDeviceLine line(QStringLiteral("gate"));
        PortSerial &port = line.port;
        QVERIFY(line.start());

        port.close();
        QTRY_VERIFY_WITH_TIMEOUT(port.isFinished(), kWaitMs);
        QVERIFY(line.log.contains(QtCriticalMsg, "\"gate\" Čitanje sa serijskog porta završeno"));
        QCOMPARE(port.state(), int(PortSerial::Closed));
        QCOMPARE(port.write("x"), qint64(0));

        // Started again, it opens the line again.
        port.start();
        QVERIFY(waitOpen(line.log, QStringLiteral("gate"), 2));
        QCOMPARE(port.write("x"), qint64(1));
    }

    void workerStepsBelongToTheWorker()
    {
        LogCapture log;
        log.setQuiet(true);
        PortSerial port;
        port.setAddress(QStringLiteral("/dev/null"));
        port.open();
        port.work();
        QCOMPARE(port.state(), int(PortSerial::Closed));
        QCOMPARE(log.count(QtWarningMsg, "samo"), 2);
    }
};

QTEST_GUILESS_MAIN(TestPortSerial)
#include "tst_portserial.moc"

// The legacy port of every kind against real channels: pseudo terminals played by the
// device simulator, a loopback TCP server, loopback UDP peers and external programs.
#include "io/legacy/cport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"
#include "tempworkdir.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Joins the first argument of every recorded signal, so a test can compare the bytes without
// caring how they were split. "xyz" and "!" give "xyz!".
QByteArray joined(const QSignalSpy &spy)
{
    QByteArray bytes;
    for (const QList<QVariant> &call : spy)
        bytes += call.at(0).toByteArray();
    return bytes;
}

// The description "kasa" matters to the tests: it is the prefix of the traffic lines they look for
// in the log, as in "kasa < ab".
void setUpSerial(CPort &port, const QString &path)
{
    port.setVrsta(CPort::KindRs232);
    port.setAdresa(path);
    port.setOpis(QStringLiteral("kasa"));
}

// A serial port on the slave side of a simulated device, with the log captured.
struct SerialRig
{
    SerialRig() { log.setQuiet(true); }
    bool create()
    {
        // The device has to exist first, as its path is what the port gets for an address.
        if (!device.create())
            return false;
        setUpSerial(port, device.portPath());
        return true;
    }

    // Members are destroyed in reverse order, so the log outlives the port and the device and
    // still captures what they write while closing. The tests unpack this struct by position as
    // log, device, port; a new order here changes what those names refer to.
    LogCapture log;
    PtyDevice device;
    CPort port; // goes first, before its device
};

// A free UDP port number on this machine (taken and released again).
quint16 freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system pick a free number, which is released when `probe` goes out of scope.
    // If the bind fails the result is 0, which the caller checks for.
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
} // namespace

class TestCPort : public QObject
{
    Q_OBJECT

private slots:
    void portsWithoutModemLinesReadAsSet_data();
    void portsWithoutModemLinesReadAsSet();
    void nullPortDeliversWhatWasPlacedInItsBuffer();
    void lptPortNeverOpensButReportsSends();
    void receiversAreCounted();

    void serialPortDeliversEveryByteAndLogsInHex();
    void serialEchoSendsReceivedBytesBack();
    void serialLineSettings_data();
    void serialLineSettings();
    void openingThePtmxCreatesAPseudoTerminal();
    void vanishedDeviceIsReopenedByTheThread();
    void unopenableDeviceStaysClosed();
    void modemLinesOfAPseudoTerminalFailWithALoggedError();

    void tcpPortExchangesBytesWithAServer();
    void udpPortTalksOnlyToItsPeer();

    void terminalRunsAnArgumentListWithoutAShell();
    void terminalProgramThatRunsTooLongIsKilled();
    void terminalProgramThatCannotStartIsReported();
};

// The serial kind is left out, since it does have modem lines; its failing case is tested on a
// pseudo terminal further down.
void TestCPort::portsWithoutModemLinesReadAsSet_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("NULL") << int(CPort::KindNull);
    QTest::newRow("LPT") << int(CPort::KindLpt);
    QTest::newRow("TCP-IP") << int(CPort::KindTcp);
    QTest::newRow("UDP") << int(CPort::KindUdp);
    QTest::newRow("Terminal") << int(CPort::KindTerminal);
}

void TestCPort::portsWithoutModemLinesReadAsSet()
{
    QFETCH(int, kind);
    CPort port;
    port.setVrsta(kind);
    // -1 has every bit set, which agrees with CTS and DSR both reading as true below.
    QCOMPARE(port.GetStatus(), -1);
    QVERIFY(port.GetCTS());
    QVERIFY(port.GetDSR());
    port.SetDTR(true); // nothing to set, nothing to fail
    // The request is ignored, not remembered: the flag stays false after SetDTR(true).
    QVERIFY(!port.dtr());
}

void TestCPort::nullPortDeliversWhatWasPlacedInItsBuffer()
{
    CPort port;
    QSignalSpy received(&port, &CPort::StigaoPaket);
    // No kind and no address were set: a fresh port must open without any device behind it.
    port.Otvori();
    QVERIFY(port.isOtvoren());
    port.appendToReceiveBuffer('A');
    port.appendToReceiveBuffer('~');
    // The two bytes placed in the buffer leave as one packet, and the buffer is empty afterwards,
    // so a second call could not deliver them again.
    port.ObradiPaket();
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("A~"));
    QVERIFY(port.receiveBuffer().isEmpty());
    QVERIFY(port.lastReceived().isValid());
    port.Zatvori();
    QVERIFY(!port.isOtvoren());
}

void TestCPort::lptPortNeverOpensButReportsSends()
{
    CPort port;
    port.setVrsta(CPort::KindLpt);
    QSignalSpy sent(&port, &CPort::PoslatPaket);
    port.Otvori();
    QVERIFY(!port.isOtvoren());
    // The port is closed, yet both ways of sending must emit PoslatPaket and stamp the time of the
    // last send. The signal therefore does not prove that bytes reached a device.
    port.PosaljiPaket(QByteArray("xyz"));
    port.PosaljiZnak('!');
    QCOMPARE(joined(sent), QByteArray("xyz!"));
    QVERIFY(port.lastSent().isValid());
}

void TestCPort::receiversAreCounted()
{
    CPort port;
    QCOMPARE(port.brojPrijemnika(), 0);
    // A spy is an ordinary connection to the signal, so each one raises the receiver count by one,
    // from 0 to 2.
    QSignalSpy one(&port, &CPort::StigaoPaket);
    QSignalSpy two(&port, &CPort::StigaoPaket);
    QCOMPARE(port.brojPrijemnika(), 2);
}

void TestCPort::serialPortDeliversEveryByteAndLogsInHex()
{
    SerialRig rig;
    QVERIFY(rig.create());
    auto &[log, device, port] = rig;
    port.setLogRX(true);
    port.setLogTX(true);
    QSignalSpy received(&port, &CPort::StigaoPaket);
    QSignalSpy sent(&port, &CPort::PoslatPaket);

    port.Otvori();
    QVERIFY(port.isOtvoren());
    QVERIFY(port.isRunning());
    // The message can appear after Otvori has returned, so it is waited for and not checked at
    // once.
    QTRY_VERIFY(log.contains(QtWarningMsg, QStringLiteral("started thread port:")));

    device.write(QByteArray("\xab\x01", 2));
    // Two bytes written together still arrive as two signals of one byte each, and each gets its
    // own log line.
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("\xab"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArray("\x01"));
    // Received bytes are logged in lower case hex and sent ones in upper case: "kasa < ab" here,
    // "kasa > 0AFF" below. A sent packet stays together on one line.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("kasa < ab")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("kasa < 01")));

    // 0x0a is a newline, which a terminal with output processing turns into CR LF. The device must
    // see exactly 0a ff, so this also shows that the bytes go out raw.
    port.PosaljiPaket(QByteArray("\x0a\xff", 2));
    QVERIFY(device.waitForReceived(QByteArray("\x0a\xff", 2)));
    QCOMPARE(joined(sent), QByteArray("\x0a\xff", 2));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("kasa > 0AFF")));
}

void TestCPort::serialEchoSendsReceivedBytesBack()
{
    SerialRig rig;
    QVERIFY(rig.create());
    auto &[log, device, port] = rig;
    // The echo is switched on before the port opens, so that the first byte is already sent back.
    port.SetEhoRX(true);
    QSignalSpy sent(&port, &CPort::PoslatPaket);
    port.Otvori();

    device.write("PING");
    QVERIFY(device.waitForReceived("PING"));
    QTRY_COMPARE(joined(sent), QByteArray("PING"));
    QCOMPARE(sent.count(), 4); // one echo per byte, as the bytes arrive one by one
}

void TestCPort::serialLineSettings_data()
{
    // `baud` and `parity` are what the port is asked for; `speed` and `odd` are what must be read
    // back from the terminal.
    QTest::addColumn<qint64>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("odd");
    // The device starts at 4800 baud; an unlisted speed leaves it there.
    QTest::newRow("9600 none") << qint64(9600) << 0 << int(B9600) << false;
    QTest::newRow("115200 even") << qint64(115200) << 1 << int(B115200) << false;
    QTest::newRow("19200 odd") << qint64(19200) << 2 << int(B19200) << true;
    // Two odd cases in one row: 57600 is not a speed the port sets, so the 4800 from before
    // remains, and parity 7 ends with the odd flag set just as 2 does.
    QTest::newRow("57600 keeps") << qint64(57600) << 7 << int(B4800) << true;
}

void TestCPort::serialLineSettings()
{
    QFETCH(qint64, baud);
    QFETCH(int, parity);
    QFETCH(int, speed);
    QFETCH(bool, odd);
    PtyDevice device;
    QVERIFY(device.create());
    // Line settings belong to the terminal and not to a descriptor, so this second descriptor can
    // prepare them before the port opens and read them back afterwards. O_NOCTTY keeps the
    // terminal from becoming the controlling one of the test process.
    const int probe = ::open(device.portPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(probe >= 0);
    termios before {};
    QCOMPARE(::tcgetattr(probe, &before), 0);
    ::cfsetispeed(&before, B4800);
    ::cfsetospeed(&before, B4800);
    // The line starts with the opposite of what is expected later: two stop bits, flow control,
    // line editing and echo. Without this the checks at the end could pass on a terminal that the
    // port never touched.
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_lflag |= ICANON | ECHO;
    QCOMPARE(::tcsetattr(probe, TCSANOW, &before), 0);

    CPort port;
    setUpSerial(port, device.portPath());
    port.setBaud(baud);
    port.setParity(parity);
    // Asked for on purpose and expected to have no effect: the line must still come out with 8
    // data bits and one stop bit.
    port.setDataBits(7);
    port.setStopBits(2);
    port.Otvori();
    QVERIFY(port.isOtvoren());

    termios after {};
    QCOMPARE(::tcgetattr(probe, &after), 0);
    ::close(probe);
    QCOMPARE(int(::cfgetospeed(&after)), speed);
    // A pseudo terminal clears PARENB itself; the odd flag shows which parity was asked for.
    QCOMPARE(bool(after.c_cflag & PARODD), odd);
    // Always 8 data bits, one stop bit, no flow control, raw input, whatever the settings say.
    QCOMPARE(int(after.c_cflag & CSIZE), int(CS8));
    QCOMPARE(int(after.c_cflag & (CSTOPB | CRTSCTS)), 0);
    QCOMPARE(int(after.c_lflag & (ICANON | ECHO)), 0);
    // With VMIN 1 and VTIME 0 a blocking read returns as soon as one byte is there and has no
    // timeout.
    QCOMPARE(int(after.c_cc[VMIN]), 1);
    QCOMPARE(int(after.c_cc[VTIME]), 0);
}

void TestCPort::openingThePtmxCreatesAPseudoTerminal()
{
    LogCapture log;
    log.setQuiet(true);
    CPort port;
    setUpSerial(port, QStringLiteral("/dev/ptmx"));
    QSignalSpy received(&port, &CPort::StigaoPaket);
    port.Otvori();
    QVERIFY(port.isOtvoren());
    // Opening replaces the description "kasa" with the path of the new slave terminal. This is how
    // the other side learns where to connect, and the test uses it for the same purpose.
    QVERIFY2(port.opis().startsWith(QLatin1String("/dev/pts/")), qPrintable(port.opis()));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral(" = pseudo terminal: ")));
    QVERIFY(log.contains(QtCriticalMsg, port.opis()));

    PtyDevice device;
    // The roles are swapped compared with SerialRig: here the port created the terminal pair and
    // the simulated device joins it by path.
    QVERIFY(device.attach(port.opis()));
    device.write("Q");
    QTRY_COMPARE(joined(received), QByteArray("Q"));
    port.PosaljiPaket(QByteArray("Z"));
    QVERIFY(device.waitForReceived("Z"));
}

// The address is a link, so the "same device" can come back on a new pseudo terminal.
void TestCPort::vanishedDeviceIsReopenedByTheThread()
{
    LogCapture log;
    log.setQuiet(true);
    TempWorkDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKasa"));
    // Held by pointer so that the device can be destroyed in the middle of the test, while the
    // port is still open on it.
    auto first = std::make_unique<PtyDevice>();
    QVERIFY(first->create());
    QVERIFY(QFile::link(first->portPath(), link));

    CPort port;
    setUpSerial(port, link);
    QSignalSpy received(&port, &CPort::StigaoPaket);
    port.Otvori();
    QVERIFY(port.isOtvoren());

    first.reset();
    // The order of the two waits follows the port: a read that returns 0 bytes closes it, then an
    // attempt to open it again fails because the link leads to a terminal that is gone. Only after
    // that failure is the port known to be closed and retrying.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, QStringLiteral("vratio 0 podataka, zatvaram port")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, QStringLiteral("Ne mogu da otvorim port ")), 10000);
    QVERIFY(!port.isOtvoren());

    PtyDevice second;
    QVERIFY(second.create());
    // QFile::link does not overwrite an existing name, so the old link has to be removed before
    // the new one is made.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(second.portPath(), link));
    // Otvori is not called again; the port has to open by itself once the link leads to a live
    // terminal.
    QTRY_VERIFY_WITH_TIMEOUT(port.isOtvoren(), 10000);
    second.write("R");
    QTRY_COMPARE_WITH_TIMEOUT(joined(received), QByteArray("R"), 10000);
}

void TestCPort::unopenableDeviceStaysClosed()
{
    LogCapture log;
    log.setQuiet(true);
    CPort port;
    setUpSerial(port, QStringLiteral("/nonexistent/ttyS9"));
    port.Otvori();
    QVERIFY(!port.isOtvoren());
    // A first open that fails does not start the thread, so nothing retries in the background.
    // This differs from a device that vanishes after a successful open.
    QVERIFY(!port.isRunning());
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Ne mogu da otvorim port ")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("/nonexistent/ttyS9")));

    QSignalSpy sent(&port, &CPort::PoslatPaket);
    // Sending on a closed port logs a warning and still emits PoslatPaket with the whole packet,
    // so users of the signal cannot take it as proof of delivery.
    port.PosaljiPaket(QByteArray("ab"));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("predato:")));
    QCOMPARE(joined(sent), QByteArray("ab"));
}

void TestCPort::modemLinesOfAPseudoTerminalFailWithALoggedError()
{
    SerialRig rig;
    QVERIFY(rig.create());
    auto &[log, device, port] = rig;
    port.Otvori();
    QVERIFY(port.isOtvoren());

    QCOMPARE(port.GetStatus(), -1);
    QVERIFY(port.GetCTS()); // as a port without lines: a driver waiting for CTS goes on
    QVERIFY(port.GetDSR());
    // Three queries were made above but the read error is logged once. Failed attempts to set a
    // line are logged each time, which gives 2 for the two calls below.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ne mogu da procitam stanje linija")), 1);

    port.SetDTR(true);
    port.SetRTS(false);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ne mogu da postavim stanje linija")), 2);
    // The flag follows the result and not the request: SetDTR(true) failed, so it stays false.
    QVERIFY(!port.dtr());

    // The port still works after the failed calls.
    QSignalSpy received(&port, &CPort::StigaoPaket);
    device.write("K");
    QTRY_COMPARE(joined(received), QByteArray("K"));
}

void TestCPort::tcpPortExchangesBytesWithAServer()
{
    LogCapture log;
    log.setQuiet(true);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    CPort port;
    port.setVrsta(CPort::KindTcp);
    port.setOpis(QStringLiteral("TCP-201"));
    port.setAdresa(QStringLiteral("127.0.0.1"));
    // Adding 65536 leaves the low 16 bits alone: with a server on 40000 the port is given 105536,
    // which is 40000 again after the cut.
    port.setPort(server.serverPort() + 0x10000); // only the low 16 bits count
    port.setLogRX(true);
    port.setLogTX(true);
    QSignalSpy received(&port, &CPort::StigaoPaket);
    QSignalSpy sent(&port, &CPort::PoslatPaket);

    // Otvori only starts the connection. No event loop runs before the next line, so the port
    // cannot be open yet.
    port.Otvori();
    port.PosaljiPaket(QByteArray("abc")); // still connecting
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" nije otvoren")));
    // "abc" is reported as sent but is not queued for later: the peer's first bytes below are
    // "\x01ok".
    QCOMPARE(joined(sent), QByteArray("abc"));

    QTRY_VERIFY(port.isOtvoren());
    // The client can be connected before the server has announced the connection, so each side is
    // waited for separately.
    QTRY_VERIFY(server.hasPendingConnections());
    // The socket is a child of the server and is deleted with it.
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);

    peer->write("hello");
    QTRY_COMPARE(joined(received), QByteArray("hello"));
    // TCP data is logged as one line for the whole chunk, unlike the serial port with its line per
    // byte.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("TCP-201 < 68656c6c6f")));

    port.PosaljiPaket(QByteArray("\x01ok", 3));
    QByteArray atPeer;
    // The expression runs again on every try, so bytes that come in pieces add up. An extra
    // evaluation after success does no harm, as readAll then returns nothing.
    QTRY_COMPARE(atPeer += peer->readAll(), QByteArray("\x01ok", 3));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("TCP-201 > 016F6B")));

    // When the peer closes, the port stops being open by itself; Zatvori is still needed to let go
    // of the socket object.
    peer->close();
    QTRY_VERIFY(!port.isOtvoren());
    port.Zatvori();
    QVERIFY(!port.tcpSocket());
}

// The peer sits on 127.0.0.2 and a stranger on 127.0.0.3; both write to the port. The
// sends are then checked by pointing the port at itself (127.0.0.1, its own number).
void TestCPort::udpPortTalksOnlyToItsPeer()
{
    LogCapture log;
    log.setQuiet(true);
    QUdpSocket peer;
    if (!peer.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0))
        QSKIP("no second loopback address on this machine");
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    const quint16 number = freeUdpPort();
    QVERIFY(number);

    CPort port;
    port.setVrsta(CPort::KindUdp);
    port.setOpis(QStringLiteral("UDP-201"));
    // For UDP the address names the one accepted sender. The peer's own port number is picked by
    // the system and never given to the port, so the sender is judged by address alone.
    port.setAdresa(QStringLiteral("127.0.0.2"));
    port.setPort(number);
    port.setLogRX(true);
    QSignalSpy received(&port, &CPort::StigaoPaket);
    port.Otvori();
    QVERIFY(port.isOtvoren());
    port.Otvori(); // opening again keeps the binding
    QVERIFY(port.isOtvoren());

    // The stranger writes first, so "good" being the only packet received shows that the earlier
    // one was dropped and not merely late.
    stranger.writeDatagram("evil", QHostAddress::LocalHost, number);
    peer.writeDatagram("good", QHostAddress::LocalHost, number);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("good"));
    QTRY_VERIFY(log.contains(QtWarningMsg, QStringLiteral("127.0.0.3")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("odbacen datagram nepoznatog posiljaoca")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("UDP-201 < 676f6f64")));
    // 6576696c is "evil" in hex: a dropped datagram must not show up in the log as received
    // traffic.
    QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("UDP-201 < 6576696c")));

    // A host name is not looked up: that send goes nowhere, the next one arrives first.
    received.clear();
    port.setAdresa(QStringLiteral("localhost"));
    port.PosaljiPaket(QByteArray("A"));
    // The port now names itself as its peer, so "B" comes back to its own socket and passes the
    // sender check.
    port.setAdresa(QStringLiteral("127.0.0.1"));
    port.PosaljiPaket(QByteArray("B"));
    QTRY_VERIFY(received.count() >= 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("B"));

    port.Zatvori();
    QVERIFY(!port.isOtvoren());
    // Closing also drops the socket object, not just the open flag.
    QVERIFY(!port.udpSocket());
}

void TestCPort::terminalRunsAnArgumentListWithoutAShell()
{
    LogCapture log;
    log.setQuiet(true);
    TempWorkDir dir;
    const QString printf = QStandardPaths::findExecutable(QStringLiteral("printf"));
    if (printf.isEmpty())
        QSKIP("no printf program");
    CPort port;
    port.setVrsta(CPort::KindTerminal);
    port.setObjectName(QStringLiteral("zvuk"));
    // For this kind the description is the program to run and the address is its argument list.
    port.setOpis(printf);
    // Split at the blanks this is three arguments: the format %s\000|, then $(touch and pwned);x.
    // printf repeats its format for each remaining argument and so writes both texts, each
    // followed by a zero byte and a bar. A shell would instead have run touch and left a file
    // named pwned.
    port.setAdresa(QStringLiteral("%s\\000| $(touch pwned);x"));
    QSignalSpy received(&port, &CPort::StigaoPaket);

    port.Otvori();
    QVERIFY(port.process()); // returns while the program runs
    // The process pointer turns null once the program has ended, which is the tests' sign that
    // everything has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(!port.process(), 10000);
    QCOMPARE(joined(received), QByteArray("$(touch|pwned);x|")); // one argument per blank, zero bytes dropped
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Proces zavrsen, exitCode = ")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("NormalExit")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Promjena stanja procesa u:  Running")));
    QVERIFY(!port.isOtvoren()); // a Terminal port's open flag is not its business
}

void TestCPort::terminalProgramThatRunsTooLongIsKilled()
{
    LogCapture log;
    log.setQuiet(true);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep program");
    CPort port;
    port.setVrsta(CPort::KindTerminal);
    port.setOpis(sleep);
    port.setAdresa(QStringLiteral("60"));
    // The limit runs out long before the 60 seconds that sleep was asked for, so within the wait
    // below the program can only end by being killed.
    port.setFinishTimeout(300);
    QElapsedTimer clock;
    clock.start();
    port.Otvori();
    QVERIFY(port.process());
    QTRY_VERIFY_WITH_TIMEOUT(!port.process(), 10000);
    QVERIFY(clock.elapsed() < 30000);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Proces prekoracio vrijeme")));
    // QProcess reports a killed program as CrashExit, in contrast to the NormalExit of the printf
    // test.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("CrashExit")));
}

void TestCPort::terminalProgramThatCannotStartIsReported()
{
    LogCapture log;
    log.setQuiet(true);
    CPort port;
    port.setVrsta(CPort::KindTerminal);
    port.setOpis(QStringLiteral("/nonexistent/aplay"));
    port.setAdresa(QStringLiteral("./audio/laser.wav"));
    port.Otvori();
    // QProcess does not emit finished for a program that never started, so the process has to be
    // let go on the error path too.
    QTRY_VERIFY(!port.process());
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska procesa = ")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("FailedToStart")));
}

QTEST_GUILESS_MAIN(TestCPort)
#include "tst_cport.moc"

// The printer simulator a person starts with scripts/printer-simulator.sh on a port the
// program already opened: like a printer plugged in late, it never hears what the program
// wrote to the line before it was there, and carries out only what comes after.
#include "sim/datecsprinterdevice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Reads from the program's side of the line until `frame` has come, at most `timeoutMs`.
QByteArray readUntil(int fd, const QByteArray &frame, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (!bytes.contains(frame) && clock.elapsed() < timeoutMs) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, int(n));
    }
    return bytes;
}
} // namespace

class TestPrinterSimulator : public QObject
{
    Q_OBJECT

private slots:
    void whatCameBeforeItIsNeverCarriedOut()
    {
        // The program's side of a raw line, as a "COM" port opens it.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        termios raw {};
        QVERIFY(::tcgetattr(master, &raw) == 0);
        ::cfmakeraw(&raw);
        QVERIFY(::tcsetattr(master, TCSANOW, &raw) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));

        // A deposit sent while nothing was on the line.
        const QByteArray deposit = DatecsPrinterDevice::commandFrame(0x20, 'F', "100.00");
        QCOMPARE(::write(master, deposit.constData(), size_t(deposit.size())), ssize_t(deposit.size()));

        QProcess simulator;
        simulator.start(QStringLiteral(KELVORA_PRINTER_SIMULATOR), { QStringLiteral("datecs"), slave });
        QVERIFY(simulator.waitForStarted());
        QVERIFY(
            QTest::qWaitFor([&] { return simulator.canReadLine() || simulator.state() != QProcess::Running; }, 10000));
        QVERIFY2(simulator.readLine().startsWith("Datecs printer simulator on"),
                 qPrintable(simulator.readAllStandardError()));

        // The cash sums: nothing was booked.
        const QByteArray ask = DatecsPrinterDevice::commandFrame(0x21, 'F', QByteArray());
        QCOMPARE(::write(master, ask.constData(), size_t(ask.size())), ssize_t(ask.size()));
        const QByteArray answered = readUntil(master, "P,", 5000);
        simulator.kill();
        simulator.waitForFinished();
        ::close(master);
        QVERIFY2(!answered.contains(char(0x20) + QByteArray("F")), qPrintable(QString::fromLatin1(answered.toHex())));
        QVERIFY2(answered.contains("P,0,0,0"), qPrintable(QString::fromLatin1(answered)));
    }
};

QTEST_GUILESS_MAIN(TestPrinterSimulator)
#include "tst_printersimulator.moc"

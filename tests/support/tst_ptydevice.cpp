// The simulators' line model: unpaced bytes pass at once; a paced line takes one byte time
// (ten bits) a byte in both directions and keeps the order of the bytes.
#include "sim/ptydevice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Reads `count` bytes from the program's side of the line, waiting at most `timeoutMs`.
QByteArray readFrom(int fd, int count, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.size() < count && clock.elapsed() < timeoutMs) {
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

class TestPtyDevice : public QObject
{
    Q_OBJECT

private slots:
    void pacedLineTakesTheWireTime_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("unpaced") << 0;
        QTest::newRow("115200 baud") << 115200;
        QTest::newRow("9600 baud") << 9600;
    }
    void pacedLineTakesTheWireTime()
    {
        QFETCH(int, baud);
        PtyDevice device;
        QVERIFY(device.create());
        device.setBaudRate(baud);
        const int fd = ::open(device.portPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QByteArray sent;
        for (int i = 0; i < (baud == 9600 ? 96 : 1152); ++i)
            sent += char('a' + i % 26);
        const double wire = PtyDevice::wireSeconds(sent.size(), baud);

        QElapsedTimer clock;
        clock.start();
        device.write(sent);
        const QByteArray got = readFrom(fd, sent.size(), 5000);
        const double out = clock.nsecsElapsed() / 1e9;
        QCOMPARE(got, sent);

        QSignalSpy heard(&device, &PtyDevice::bytesReceived);
        clock.restart();
        QCOMPARE(::write(fd, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
        QVERIFY(QTest::qWaitFor([&] { return device.received().size() == sent.size(); }, 5000));
        const double in = clock.nsecsElapsed() / 1e9;
        QCOMPARE(device.received(), sent);
        ::close(fd);
        if (baud == 0) {
            QVERIFY(out < 0.5 && in < 0.5);
            return;
        }
        // Never faster than the line; a loaded machine may be slower, within reason.
        QVERIFY2(out >= wire * 0.98 && out < wire + 0.5, qPrintable(QString::number(out)));
        QVERIFY2(in >= wire * 0.98 && in < wire + 0.5, qPrintable(QString::number(in)));
    }
};

QTEST_GUILESS_MAIN(TestPtyDevice)
#include "tst_ptydevice.moc"

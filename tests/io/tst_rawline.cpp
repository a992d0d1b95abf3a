// Every serial port class over a line an earlier program left cooked: whatever input and
// local flags it set, every byte value crosses the line unchanged both ways.
#include "io/legacy/cport.h"
#include "io/portserial.h"
#include "io/serialport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {
constexpr int kWaitMs = 10000;

QByteArray everyByteValue()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

/// What a program that used the line before leaves on it: bit 7 stripped, CR ignored,
/// bytes with errors marked, new lines echoed, extended input processing.
bool cookLine(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios tio {};
    bool done = ::tcgetattr(fd, &tio) == 0;
    tio.c_iflag |= ISTRIP | IGNCR | PARMRK;
    tio.c_lflag |= ECHONL | IEXTEN;
    done = done && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    ::close(fd);
    return done;
}

/// One port class behind the same three operations.
struct LinePort : QObject
{
    void take(const QByteArray &bytes) { received += bytes; }

    std::function<bool(const QString &)> open;
    std::function<void(const QByteArray &)> write;
    QByteArray received;
};

struct QuickPortSerial : PortSerial
{
    QuickPortSerial() { setPauses(10, 200); }
};

std::unique_ptr<QObject> makePort(const QString &kind, LinePort &line, LogCapture &log)
{
    if (kind == QLatin1String("PortSerial")) {
        auto *port = new QuickPortSerial;
        port->setObjectName(QStringLiteral("raw"));
        QObject::connect(port, &PortSerial::received, &line, &LinePort::take);
        line.open = [port, &log](const QString &path) {
            port->setAddress(path);
            port->start();
            return QTest::qWaitFor(
                [&] {
                    return log.count(QtInfoMsg, QStringLiteral("\"raw\" port otvoren, citanje podataka u toku ..."))
                        > 0;
                },
                kWaitMs);
        };
        line.write = [port](const QByteArray &b) { port->write(b); };
        return std::unique_ptr<QObject>(port);
    }
    if (kind == QLatin1String("CPort")) {
        auto *port = new CPort;
        port->setVrsta(CPort::KindRs232);
        port->setOpis(QStringLiteral("raw"));
        QObject::connect(port, &CPort::StigaoPaket, &line, &LinePort::take);
        line.open = [port](const QString &path) {
            port->setAdresa(path);
            port->Otvori();
            return port->isOtvoren();
        };
        line.write = [port](const QByteArray &b) { port->PosaljiPaket(b); };
        return std::unique_ptr<QObject>(port);
    }
    auto *port = new SerialPort;
    QObject::connect(port, &Port::received, &line, &LinePort::take);
    line.open = [port](const QString &path) {
        port->setAddress(path);
        port->open();
        return port->isOpen();
    };
    line.write = [port](const QByteArray &b) { port->write(b); };
    return std::unique_ptr<QObject>(port);
}
} // namespace

class TestRawLine : public QObject
{
    Q_OBJECT

private slots:
    void everyByteValueCrossesACookedLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("termios thread") << QStringLiteral("PortSerial");
        QTest::newRow("legacy port") << QStringLiteral("CPort");
        QTest::newRow("Qt serial port") << QStringLiteral("SerialPort");
    }

    void everyByteValueCrossesACookedLine()
    {
        QFETCH(QString, kind);
        LogCapture log;
        log.setQuiet(true);
        PtyDevice device;
        QVERIFY(device.create());
        QVERIFY(cookLine(device.portPath()));
        LinePort line;
        const std::unique_ptr<QObject> port = makePort(kind, line, log);
        QVERIFY(line.open(device.portPath()));

        const QByteArray all = everyByteValue();
        device.write(all);
        static_cast<void>(QTest::qWaitFor([&] { return line.received.size() >= all.size(); }, kWaitMs));
        // Nothing further arrives once the line is quiet (no doubled 0xFF, no echo).
        QTest::qWait(100);
        QCOMPARE(line.received.toHex(' '), all.toHex(' '));

        line.write(all);
        QVERIFY(device.waitForReceived(all, kWaitMs));
        QCOMPARE(device.received().toHex(' '), all.toHex(' '));
    }
};

QTEST_MAIN(TestRawLine)
#include "tst_rawline.moc"

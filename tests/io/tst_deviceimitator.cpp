// The device imitator: a recorded transcript replayed through a port, so a driver can be
// tested without its device.
#include "io/deviceimitator.h"

#include "io/port.h"
#include "logcapture.h"
#include "registryscope.h"
#include "tempworkdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A coin changer's poll, answered twice, then a status request answered 250 ms later.
const QByteArray kTranscript = "12:00:01.200 -> 05 31\r\n"
                               "\r\n"
                               "12:00:01.250 <- 06 1A\r\n"
                               "12:00:01.260 <- 02 41 42 03\r\n"
                               "12:00:02.000 -> 0b\r\n"
                               "12:00:02.250 <- 00 7f\r\n";

QString writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return name;
}

QList<QByteArray> imitatorPayloads(const QSignalSpy &spy)
{
    QList<QByteArray> list;
    for (const QList<QVariant> &args : spy)
        list << args.first().toByteArray();
    return list;
}
} // namespace

class TestDeviceImitator : public QObject
{
    Q_OBJECT

private slots:
    void answersPlayBackThroughThePort()
    {
        TempWorkDir dir;
        RegistryScope registry;
        Port port;
        registry.add(QStringLiteral("/serial-cc"), &port);
        DeviceImitator mock;
        mock.setObjectName(QStringLiteral("/serial-cc-mock"));
        mock.setPort(QStringLiteral("/serial-cc"));
        mock.setLogFile(writeFile(QStringLiteral("serial-cc.log"), kTranscript));
        QCOMPARE(mock.nextLine(), QStringLiteral("12:00:01.200 -> 05 31\r\n"));
        QSignalSpy fromDevice(&port, &Port::received), lastLine(&mock, &DeviceImitator::lastLineChanged),
            nextLine(&mock, &DeviceImitator::nextLineChanged);

        port.write("\x0b"); // not the next request: ignored
        port.write("\x05\x31");
        QTRY_COMPARE(fromDevice.count(), 2);
        QCOMPARE(imitatorPayloads(fromDevice), QList<QByteArray>({"\x06\x1a", "\x02\x41\x42\x03"}));
        QCOMPARE(mock.lastLine(), QStringLiteral("12:00:01.260 <- 02 41 42 03\r\n"));
        QCOMPARE(lastLine.count(), 2);
        QCOMPARE(nextLine.last().first().toString(), QStringLiteral("12:00:02.000 -> 0b\r\n"));

        mock.repeatLastResponse();
        QCOMPARE(fromDevice.last().first().toByteArray(), QByteArray("\x02\x41\x42\x03"));
    }

    void recordedDelaysAreKeptWhenAsked()
    {
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        DeviceImitator mock;
        mock.setObjectName(QStringLiteral("mock"));
        mock.setDelayResponse(true);
        mock.setLogFile(writeFile(QStringLiteral("t.log"), kTranscript));
        QSignalSpy answers(&mock, &DeviceImitator::received);
        mock.write("\x05\x31");
        QVERIFY(answers.wait(5000));
        mock.write("\x0b");
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 3, 5000);
        QVERIFY2(clock.elapsed() >= 240, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(answers.last().first().toByteArray(), QByteArray("\x00\x7f", 2));
        QVERIFY(log.contains(QtDebugMsg, "\"mock\" \"Mock delayed for "));
        QCOMPARE(mock.nextLine(), QString());
    }

    void oddTimesAnswerAtOnce_data()
    {
        QTest::addColumn<QByteArray>("transcript");
        QTest::newRow("across midnight") << QByteArray("23:59:59.900 -> 01\n00:00:00.400 <- 02\n");
        QTest::newRow("unreadable request time") << QByteArray("xx:59:59.900 -> 01\n12:00:09.000 <- 02\n");
    }

    void oddTimesAnswerAtOnce()
    {
        QFETCH(QByteArray, transcript);
        TempWorkDir dir;
        DeviceImitator mock;
        mock.setDelayResponse(true);
        mock.setLogFile(writeFile(QStringLiteral("t.log"), transcript));
        QSignalSpy answers(&mock, &DeviceImitator::received);
        QElapsedTimer clock;
        clock.start();
        mock.write("\x01");
        QVERIFY(answers.wait(5000));
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(answers.first().first().toByteArray(), QByteArray("\x02"));
    }

    void aSecondTranscriptIsAppended()
    {
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        DeviceImitator mock;
        mock.setObjectName(QStringLiteral("mock"));
        mock.setLogFile(writeFile(QStringLiteral("one.log"), "10:00:00.000 -> 01 02\n10:00:00.010 <- AA\n"));
        QVERIFY(log.contains(QtDebugMsg, "\"mock\" Loaded until  \"10:00:00.010 <- AA\\n\""));
        mock.setLogFile(writeFile(QStringLiteral("two.log"), "11:00:00.000 --> 03\n11:00:00.010 <-- bb cc\n"));
        QSignalSpy answers(&mock, &DeviceImitator::received);
        mock.write("\x03"); // not next yet
        mock.write("\x01\x02");
        mock.write("\x03");
        QTRY_COMPARE(answers.count(), 2);
        QCOMPARE(imitatorPayloads(answers), QList<QByteArray>({"\xaa", "\xbb\xcc"}));
    }

    void repeatBeforeAnyAnswerIsEmpty()
    {
        DeviceImitator mock;
        mock.setLogFile(QStringLiteral("/nonexistent/transcript.log"));
        QSignalSpy answers(&mock, &DeviceImitator::received);
        mock.repeatLastResponse();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.first().first().toByteArray(), QByteArray());
        mock.write("anything");
        QCOMPARE(mock.nextLine(), QString());
    }

    void everyPortSetStaysConnected()
    {
        RegistryScope registry;
        Port first, second;
        registry.add(QStringLiteral("/a"), &first);
        registry.add(QStringLiteral("/b"), &second);
        TempWorkDir dir;
        DeviceImitator mock;
        mock.setPort(QStringLiteral("/a"));
        mock.setPort(QStringLiteral("/b"));
        mock.setLogFile(writeFile(QStringLiteral("t.log"), "10:00:00.000 -> 01 02\n10:00:00.010 <- AA\n"));
        QSignalSpy atFirst(&first, &Port::received), atSecond(&second, &Port::received);
        first.write("\x01\x02");
        QTRY_COMPARE(atSecond.count(), 1);
        QCOMPARE(atFirst.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDeviceImitator)
#include "tst_deviceimitator.moc"

// The port traffic logger: its own thread, its own file under "log", time-stamped blocks
// per direction in text, hexadecimal or decimal form.
#include "io/portlogger.h"

#include "core/systemclock.h"
#include "io/port.h"
#include "logcapture.h"
#include "registryscope.h"
#include "tempworkdir.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QDateTime kEvening(QDate(2024, 3, 9), QTime(23, 59, 59, 900));

/// A port and its logger attached at `kEvening`; each chunk waits until the logger has
/// written it, so the fixed clock can move on between chunks.
struct WatchedPort
{
    WatchedPort()
    {
        SystemClock::setFixed(kEvening);
        port.setObjectName(QStringLiteral("fp-port"));
        registry.add(QStringLiteral("/fp-port"), &port);
        logger = new PortLogger;
        logger->setObjectName(QStringLiteral("/fp-port-log"));
    }
    ~WatchedPort()
    {
        QSignalSpy gone(logger, &QObject::destroyed);
        QMetaObject::invokeMethod(logger, &QObject::deleteLater);
        // The logger may go on its own thread before a spy's wait would start listening.
        if (!QTest::qWaitFor([&] { return !gone.isEmpty(); }, 5000))
            qWarning("the port logger was not deleted within 5 s");
        SystemClock::reset();
    }
    QString content() const
    {
        QFile file(logger->logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    /// Every chunk of these tests adds text to the file.
    bool chunk(bool received, const QByteArray &data, qint64 afterMs)
    {
        SystemClock::advance(afterMs);
        const int before = content().size();
        if (received)
            port.read(data);
        else
            port.write(data);
        return QTest::qWaitFor([&] { return content().size() > before; }, 5000);
    }

    TempWorkDir workDir;
    RegistryScope registry;
    Port port;
    PortLogger *logger = nullptr;
};
} // namespace

class TestPortLogger : public QObject
{
    Q_OBJECT

private slots:
    void dataText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QString>("text");
        QTest::newRow("hex") << QByteArray("\x1b\x40") << 1 << true << " 1B 40";
        QTest::newRow("decimal") << QByteArray("\x1b\x40\xff") << 2 << false << "027 064 255 ";
        QTest::newRow("text received drops NULs") << QByteArray("A\0B", 3) << 0 << true << "AB";
        QTest::newRow("text sent ends at NUL") << QByteArray("A\0B", 3) << 0 << false << "A";
        QTest::newRow("text is UTF-8") << QByteArray("\xc4\x8c") << 0 << true << QStringLiteral("Č");
        QTest::newRow("unknown format") << QByteArray("x") << 7 << true << "";
    }

    void dataText()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, format);
        QFETCH(bool, received);
        QTEST(PortLogger::dataText(data, format, received), "text");
    }

    void attachingStartsAThreadAndNamesTheFile()
    {
        WatchedPort watched;
        QSignalSpy portChanged(watched.logger, &PortLogger::portChanged);
        watched.logger->setPort(QStringLiteral("/fp-port"));
        QCOMPARE(portChanged.count(), 1);
        QCOMPARE(watched.logger->port(), QStringLiteral("/fp-port"));
        QVERIFY(watched.logger->thread() != QThread::currentThread());
        QCOMPARE(watched.logger->logFile(),
                 QDir::currentPath() + QStringLiteral("/log/2024-03-09 23-59-59(fp-port).log"));
        QVERIFY(QDir(QStringLiteral("log")).exists());

        // Attached once: another port later leaves the first one watched.
        LogCapture log;
        log.setQuiet(true);
        Port other;
        watched.registry.add(QStringLiteral("/other"), &other);
        QMetaObject::invokeMethod(watched.logger, "setPort", Qt::BlockingQueuedConnection,
                                  Q_ARG(QString, QStringLiteral("/other")));
        QCOMPARE(watched.logger->port(), QStringLiteral("/fp-port"));
        QVERIFY(log.contains(QtWarningMsg, "\"/fp-port-log\" vec prati port \"/fp-port\""));
    }

    void blocksFollowDirectionAndGaps()
    {
        WatchedPort watched;
        watched.logger->setPort(QStringLiteral("/fp-port"));
        QVERIFY(watched.chunk(true, "\x06", 0));
        QVERIFY(watched.chunk(true, "\x15", 30));   // same block
        QVERIFY(watched.chunk(false, "\x05", 1));   // other direction: new block
        QVERIFY(watched.chunk(true, "\x06", 1));    // back again: new block even 1 ms later
        QVERIFY(watched.chunk(true, "\x16", 50));   // exactly the timeout: same block
        QVERIFY(watched.chunk(true, "\x17", 60));   // past midnight and past the timeout: new block
        QVERIFY(watched.chunk(true, "", 100));      // an empty chunk due a header writes it alone

        QCOMPARE(watched.content(), QStringLiteral("\r\n2024-03-09 23:59:59.900 <-  06 15"
                                                   "\r\n2024-03-09 23:59:59.931 ->  05"
                                                   "\r\n2024-03-09 23:59:59.932 <-  06 16"
                                                   "\r\n2024-03-10 00:00:00.042 <-  17"
                                                   "\r\n2024-03-10 00:00:00.142 <- "));
    }

    // An earlier time of day on a later date is still later.
    void chunkOnTheNextMorningStartsABlock()
    {
        WatchedPort watched;
        watched.logger->setTimeout(1000);
        watched.logger->setFormat(0);
        watched.logger->setPort(QStringLiteral("/fp-port"));
        QVERIFY(watched.chunk(false, "OK", 0));
        QVERIFY(watched.chunk(false, "!", 999));
        QVERIFY(watched.chunk(false, "jutro", 8 * 3600 * 1000));
        QCOMPARE(watched.content(), QStringLiteral("\r\n2024-03-09 23:59:59.900 -> OK!"
                                                   "\r\n2024-03-10 08:00:00.899 -> jutro"));
    }

    void unknownPortLeavesTheLoggerIdle()
    {
        LogCapture log;
        log.setQuiet(true);
        PortLogger logger;
        logger.setObjectName(QStringLiteral("log"));
        QSignalSpy portChanged(&logger, &PortLogger::portChanged);
        logger.setPort(QStringLiteral("/nowhere"));
        QVERIFY(log.contains(QtCriticalMsg, "\"log\" Nije pronadjen objekat \"/nowhere\""));
        QCOMPARE(logger.port(), QString());
        QCOMPARE(portChanged.count(), 0);
        QCOMPARE(logger.thread(), QThread::currentThread());
        QCOMPARE(logger.logFile(), QString());
    }
};

QTEST_GUILESS_MAIN(TestPortLogger)
#include "tst_portlogger.moc"

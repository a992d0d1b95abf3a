// The trusted-time clock: its sources, its JSON form and the commands that set the clock.
#include "core/clock.h"
#include "core/systemclock.h"
#include "logcapture.h"
#include "tempworkdir.h"

namespace {
// A stand-in for "sudo": records its arguments and exits with $FAKE_EXIT.
QString writeFakeSudo(const TempWorkDir &dir)
{
    const QString path = dir.filePath("fake-sudo");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/args\"\necho done\nexit ${FAKE_EXIT:-0}\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

QString recordedArgs(const TempWorkDir &dir)
{
    QFile f(dir.filePath("args"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll()).trimmed();
}
} // namespace

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        SystemClock::reset();
        qunsetenv("FAKE_EXIT");
    }

    void theFirstClockIsTheInstance()
    {
        Clock *first = Clock::instance();
        Clock later;
        QCOMPARE(Clock::instance(), first);
        QVERIFY(&later != first);
    }

    void aFreshClockTrustsTheFactoryTime()
    {
        SystemClock::setFixed(QDateTime::fromSecsSinceEpoch(1700000000));
        Clock c;
        QCOMPARE(c.clockSource(), Clock::Factory);
        QCOMPARE(c.bootTime(), 1700000000);
        const QJsonObject o = c.toJsonObject();
        QCOMPARE(o.keys(), QStringList({ "bootTime", "clockSource", "clockType", "cpuTime", "utc", "utc-offset" }));
        QCOMPARE(o.value("utc").toInt(), 1700000000);
        QCOMPARE(o.value("cpuTime").toInt(), 0);
        QCOMPARE(o.value("clockSource").toInt(), 1);
        QCOMPARE(o.value("clockType").toInt(), 1);
        QCOMPARE(o.value("bootTime").toInt(), 1700000000);
    }

    void aStoredTimeDecidesBetweenFileAndRtc()
    {
        SystemClock::setFixed(QDateTime::fromSecsSinceEpoch(1700000000));
        Clock c;
        QSignalSpy boot(&c, &Clock::bootTimeChanged);
        c.setFileTime(1700000000);
        QCOMPARE(c.clockSource(), Clock::File);
        QCOMPARE(boot.count(), 1);
        c.setFileTime(1699999999);
        QCOMPARE(c.clockSource(), Clock::RTC);
        QCOMPARE(c.bootTime(), 1700000000);
        c.setBootTime(Clock::RTC, 1700000000);
        QCOMPARE(boot.count(), 2);
    }

    void aSystemClockMovedAwayIsNoticed()
    {
        Clock c;
        LogCapture log;
        c.internalTime();
        QVERIFY(!log.contains(QtCriticalMsg, "Sistemski sat"));
        SystemClock::advance(61000);
        c.internalTime();
        QVERIFY(log.contains(QtCriticalMsg, "Sistemski sat popravljen na nepoznat nacin"));
    }

    void ntpSettingFollowsTheExitCode_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<int>("source");
        QTest::newRow("success") << QByteArray("0") << int(Clock::NTP);
        QTest::newRow("unreachable server") << QByteArray("1") << int(Clock::RTC);
    }
    void ntpSettingFollowsTheExitCode()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(int, source);
        TempWorkDir dir;
        qputenv("FAKE_EXIT", exitCode);
        Clock c;
        c.setObjectName(QStringLiteral("clock"));
        c.setCommandProgram(writeFakeSudo(dir));
        c.setNtpServer(QStringLiteral("ntp.example"));
        c.setClockSource(Clock::RTC);
        QSignalSpy sources(&c, &Clock::clockSourceChanged);
        LogCapture log;
        c.setNtpTime();
        QCOMPARE(recordedArgs(dir), QStringLiteral("ntpdate ntp.example"));
        QCOMPARE(int(c.clockSource()), source);
        QCOMPARE(c.toJsonObject().value("clockSource").toInt(), source);
        QCOMPARE(sources.first().first().value<Clock::ClockSource>(), Clock::Unknown);
        QCOMPARE(sources.count(), 2);
        QVERIFY(log.contains(QtDebugMsg, "\"clock\" Pokusavam da podesim sat sa  \"ntp.example\""));
        QVERIFY(log.contains(QtDebugMsg, "\"clock\" Proces exitCode - "));
        QVERIFY(log.contains(QtDebugMsg, ", timeout:  false"));
        QCOMPARE(log.contains(QtWarningMsg, "Neuspjesno podesavanje sata, vracam datum"), source != Clock::NTP);
    }

    void aMissingCommandProgramIsAFailureNotAHang()
    {
        Clock c;
        c.setCommandProgram(QStringLiteral("/nonexistent/sudo"));
        c.setClockSource(Clock::File);
        LogCapture log;
        c.setNtpTime();
        QCOMPARE(c.clockSource(), Clock::File);
        QVERIFY(log.contains(QtCriticalMsg, "/nonexistent/sudo"));
        QVERIFY(log.contains(QtDebugMsg, ", timeout:  true"));
    }

    void serverTimeSetsSyncAndRunsDate()
    {
        TempWorkDir dir;
        Clock c;
        c.setCommandProgram(writeFakeSudo(dir));
        c.updateLocalTime(1700000123);
        QCOMPARE(recordedArgs(dir), QStringLiteral("date -s @1700000123"));
        QCOMPARE(c.toJsonObject().value("clockSource").toInt(), 5);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"

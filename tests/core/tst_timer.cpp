// Configurable timers: properties, blocking wait, and the daily timer with its catch-up window.
#include "core/systemclock.h"
#include "core/timer.h"
#include "logcapture.h"

namespace {
QDateTime today(int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 3, 5), QTime(h, m, s));
}
constexpr int kHour = 3600000;
} // namespace

class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void propertiesDriveTheTimer()
    {
        Timer t;
        t.setProperty("interval", 2000);
        t.setProperty("singleShot", false);
        t.setProperty("active", true);
        QVERIFY(t.isActive());
        QCOMPARE(t.interval(), 2000);
        QCOMPARE(t.property("singleShot").toBool(), false);
        t.setProperty("active", false);
        QVERIFY(!t.isActive());
    }

    void waitReturnsOnTimeoutOrStopWaiting()
    {
        Timer t;
        t.setInterval(0);
        t.wait();
        QVERIFY(!t.isActive());

        t.setInterval(60000);
        QTimer::singleShot(0, &t, &Timer::stopWaiting);
        QElapsedTimer clock;
        clock.start();
        t.wait();
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY(t.isActive()); // still fires once later
    }

    void stopWaitingWithoutAWaitWarns()
    {
        Timer t;
        t.setObjectName(QStringLiteral("t"));
        LogCapture log;
        t.stopWaiting();
        QVERIFY(log.contains(QtWarningMsg, "\"t\" funkcija stopWaiting nije izvrsena jer cekanje nije pokrenuto"));
    }

    void dailyTimerSchedules_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QTime>("delay");
        QTest::addColumn<int>("interval");
        QTest::newRow("inside the window: catch up") << today(10, 0) << QTime(6, 0) << QTime(23, 59) << 10000;
        QTest::newRow("outside the window") << today(10, 0) << QTime(23, 59) << QTime(6, 0) << 13 * kHour + 59 * 60000;
        QTest::newRow("window over midnight") << today(2, 0) << QTime(23, 59) << QTime(6, 0) << 10000;
        QTest::newRow("delay set exactly at time") << today(6, 0) << QTime(6, 0) << QTime(23, 59) << 10000;
        QTest::newRow("delay equal to time") << today(6, 0) << QTime(6, 0) << QTime(6, 0) << 0;
    }
    void dailyTimerSchedules()
    {
        QFETCH(QDateTime, now);
        QFETCH(QTime, time);
        QFETCH(QTime, delay);
        QFETCH(int, interval);
        SystemClock::setFixed(now);
        TimerAt t;
        t.setTime(time);
        t.setDelay(delay);
        QVERIFY(t.isActive());
        QCOMPARE(t.interval(), interval);
    }

    void afterACatchUpTheNextFiringIsAtTime()
    {
        SystemClock::setFixed(today(10, 0));
        TimerAt t;
        t.setTime(QTime(6, 0));
        t.setDelay(QTime(23, 59));
        QCOMPARE(t.interval(), 10000);
        SystemClock::advance(10000);
        t.scheduleNext(); // what the catch-up firing runs
        QCOMPARE(t.interval(), 20 * kHour - 10000);
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(6, 0)));
        t.scheduleNext();
        QCOMPARE(t.interval(), 0); // firing at 06:00 itself
        SystemClock::advance(1);
        t.scheduleNext();
        QCOMPARE(t.interval(), 24 * kHour - 1);
    }

    void setTimeLogsEveryCallSignalsOnChange()
    {
        SystemClock::setFixed(today(10, 0));
        TimerAt t;
        t.setObjectName(QStringLiteral("vrata"));
        QSignalSpy spy(&t, &TimerAt::timeChanged);
        LogCapture log;
        t.setTime(QTime(6, 0));
        t.setTime(QTime(6, 0));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(log.count(QtDebugMsg, "\"vrata\" podesava se vrijeme na "), 2);
        QVERIFY(log.contains(QtDebugMsg, "\"vrata\" zakazujem tajmer za  QTime(\"20:00:00.000\")"));
    }

    void delayBeforeTimeIsRefusedThenTimeSchedules()
    {
        SystemClock::setFixed(today(10, 0));
        TimerAt t;
        t.setObjectName(QStringLiteral("vrata"));
        QSignalSpy delaySpy(&t, &TimerAt::delayChanged);
        LogCapture log;
        t.setProperty("delay", QTime(23, 59));
        QVERIFY(log.contains(QtCriticalMsg, "\"vrata\"  Prvo treba podesiti time, pa zatim delay"));
        QCOMPARE(delaySpy.count(), 1);
        QVERIFY(!t.isActive());
        t.setProperty("time", QTime(6, 0));
        QCOMPARE(t.interval(), 20 * kHour);
    }

    void scheduleNextWithoutTimeLeavesTheTimer()
    {
        TimerAt t;
        t.scheduleNext();
        QVERIFY(!t.isActive());
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"

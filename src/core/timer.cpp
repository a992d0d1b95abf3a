#include "timer.h"

#include "systemclock.h"

#include <QDebug>
#include <QEventLoop>

namespace {
constexpr int kDayMs = 86400000;
constexpr int kCatchUpMs = 10000;

// Milliseconds from `from` to `to` as times of day, wrapped into one day.
int msecsForward(const QTime &from, const QTime &to)
{
    int ms = from.msecsTo(to);
    if (ms < 0)
        ms += kDayMs;
    return ms;
}
} // namespace

Timer::Timer(QObject *parent)
    : QTimer(parent)
{
}

void Timer::setActive(bool active)
{
    if (active)
        start();
    else
        stop();
}

void Timer::wait()
{
    if (!m_loop) {
        m_loop = new QEventLoop(this);
        connect(this, &QTimer::timeout, m_loop, &QEventLoop::quit);
    }
    setSingleShot(true);
    start();
    m_loop->exec();
}

void Timer::stopWaiting()
{
    if (m_loop)
        m_loop->quit();
    else
        qWarning() << objectName() << "funkcija stopWaiting nije izvrsena jer cekanje nije pokrenuto";
}

TimerAt::TimerAt(QObject *parent)
    : Timer(parent)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &TimerAt::scheduleNext);
}

void TimerAt::scheduleNext()
{
    if (!m_time.isValid())
        return;
    const int ms = msecsForward(SystemClock::now().time(), m_time);
    start(ms);
    qDebug() << objectName() << "zakazujem tajmer za " << QTime(0, 0).addMSecs(ms);
}

void TimerAt::setTime(QTime time)
{
    qDebug() << objectName() << "podesava se vrijeme na " << time;
    if (time == m_time)
        return;
    m_time = time;
    if (m_time.isValid())
        scheduleNext();
    emit timeChanged(time);
}

void TimerAt::setDelay(QTime delay)
{
    if (delay == m_delay)
        return;
    m_delay = delay;
    if (!m_time.isValid()) {
        qCritical() << objectName() << " Prvo treba podesiti time, pa zatim delay";
    } else {
        const int sinceTime = msecsForward(m_time, SystemClock::now().time());
        const int window = msecsForward(m_time, m_delay);
        if (sinceTime < window)
            start(kCatchUpMs);
        else
            scheduleNext();
    }
    emit delayChanged(delay);
}

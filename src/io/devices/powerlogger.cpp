/*
 * Drives the value logger from a timer that setInterval creates on first use; until then the
 * interval reads 0.
 */
#include "io/devices/powerlogger.h"

#include <QTimer>

PowerLogger::PowerLogger()
    : ValueLogger(QString(), QVariant(), true)
{
}

int PowerLogger::interval() const
{
    return m_timer ? m_timer->interval() : 0;
}

void PowerLogger::setInterval(int ms)
{
    if (!m_timer) {
        // A child, so the heartbeat follows the logger into a worker thread.
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &PowerLogger::setValueOn);
    }
    // A new QTimer has interval 0, so a first call with 0 ends here.
    if (ms == m_timer->interval())
        return;
    if (ms != 0) {
        m_timer->setInterval(ms);
        m_timer->start();
    } else {
        m_timer->stop();
        // A stopped QTimer keeps its interval, so it is cleared for interval() to report 0.
        m_timer->setInterval(0);
    }
    emit intervalChanged(ms);
}

void PowerLogger::setValueOn()
{
    setValue(kPowerOn);
}

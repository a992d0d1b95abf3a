#pragma once

#include <QTime>
#include <QTimer>

class QEventLoop;

/// A QTimer whose settings are properties, so configuration rows can set it and
/// connections can start and stop it. `wait()` blocks its caller (running the thread's
/// events) until the timer fires or `stopWaiting()` is called.
class Timer : public QTimer
{
    Q_OBJECT
    Q_PROPERTY(bool singleShot READ getSingleShot WRITE setSingleShot)
    Q_PROPERTY(int interval READ getInterval WRITE setInterval)
    Q_PROPERTY(bool active READ getActive WRITE setActive)

public:
    Q_INVOKABLE explicit Timer(QObject *parent = nullptr);

    bool getSingleShot() const { return isSingleShot(); }
    int getInterval() const { return interval(); }
    bool getActive() const { return isActive(); }
    void setActive(bool active);

    void wait();

public slots:
    void stopWaiting();

private:
    QEventLoop *m_loop = nullptr;
};

/// Fires once a day at `time`. With a `delay` set, a program running inside the window
/// from `time` to `delay` fires within 10 s instead of waiting for the next day.
class TimerAt : public Timer
{
    Q_OBJECT
    Q_PROPERTY(QTime time READ getTime WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(QTime delay READ getDelay WRITE setDelay NOTIFY delayChanged)

public:
    Q_INVOKABLE explicit TimerAt(QObject *parent = nullptr);

signals:
    void delayChanged(QTime delay);
    void timeChanged(QTime time);

public slots:
    void scheduleNext();
    void setTime(QTime time);
    void setDelay(QTime delay);
    QTime getTime() const { return m_time; }
    QTime getDelay() const { return m_delay; }

private:
    QTime m_time;
    QTime m_delay;
};

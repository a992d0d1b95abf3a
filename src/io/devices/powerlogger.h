#pragma once

#include "io/devices/valuelogger.h"

class QTimer;

/// A value logger with a heartbeat: every `interval` it sets the value 220, so the last
/// record of a run carries the time of the last heartbeat. Configured with a name, the
/// values 0 and then 220 and an interval, it leaves per run of the application a 0 at the
/// start and a 220 that says until when the application was running. Same thread rules as
/// the value logger.
class PowerLogger : public ValueLogger
{
    Q_OBJECT
    /// Heartbeat period in ms; 0 stops it.
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

public:
    Q_INVOKABLE PowerLogger();

    int interval() const;

    static constexpr int kPowerOn = 220;

signals:
    void intervalChanged(int interval);

public slots:
    void setInterval(int ms);
    /// The heartbeat: sets the value 220.
    void setValueOn();

private:
    QTimer *m_timer = nullptr;
};

#pragma once

#include "object.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>

/// The process-wide judge of how far the current time can be trusted: where the time came
/// from, a reference time kept against a monotonic timer, and the commands that set the
/// system clock from NTP or from the server's UTC time. One per process (`instance()`);
/// its JSON form travels in synchronisation requests and port documents.
class Clock : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString ntpServer READ ntpServer WRITE setNtpServer NOTIFY ntpServerChanged)
    Q_PROPERTY(qlonglong bootTime READ bootTime NOTIFY bootTimeChanged)
    Q_PROPERTY(ClockSource clockSource READ clockSource WRITE setClockSource NOTIFY clockSourceChanged)

public:
    enum ClockSource { Unknown, Factory, File, RTC, NTP, Sync };
    Q_ENUM(ClockSource)

    Q_INVOKABLE explicit Clock(QObject *parent = nullptr);

    static Clock *instance();

    QString ntpServer() const { return m_ntpServer; }
    qlonglong bootTime() const { return m_bootTime; }
    ClockSource clockSource() const { return m_clockSource; }

    /// The program the clock commands run through; "sudo" unless a test points it elsewhere.
    QString commandProgram() const { return m_commandProgram; }
    void setCommandProgram(const QString &program) { m_commandProgram = program; }

signals:
    void ntpServerChanged(QString ntpServer);
    void bootTimeChanged(qlonglong bootTime);
    void clockSourceChanged(Clock::ClockSource clockSource);

public slots:
    void setClockSource(Clock::ClockSource clockSource);
    void setNtpServer(QString ntpServer);
    void setBootTime(Clock::ClockSource source, qlonglong bootTime);
    void updateLocalTime(qlonglong time);
    void setFileTime(qlonglong time);
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    QJsonObject toJsonObject();
    qlonglong internalTime();
    void setNtpTime();

private:
    /// Runs the command program with `arguments`; false when it did not end in time.
    bool runCommand(const QStringList &arguments);

    QString m_ntpServer;
    QString m_commandProgram;
    QProcess *m_process = nullptr;
    qlonglong m_bootTime = 0;
    QElapsedTimer m_timer;
    ClockSource m_clockSource = Factory;
};

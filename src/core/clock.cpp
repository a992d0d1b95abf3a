#include "clock.h"

#include "systemclock.h"

#include <QDebug>
#include <QMutex>

#include <atomic>

namespace {
std::atomic<Clock *> s_clock { nullptr };
QMutex s_createLock;
constexpr int kCommandWaitMs = 30000;
constexpr qlonglong kTrustedDriftSecs = 60;
} // namespace

Clock::Clock(QObject *parent)
    : Object(parent)
    , m_ntpServer(QStringLiteral("pool.ntp.org"))
    , m_commandProgram(QStringLiteral("sudo"))
{
    setBootTime(Factory, SystemClock::currentSecsSinceEpoch());
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &Clock::processFinished);
    Clock *none = nullptr;
    s_clock.compare_exchange_strong(none, this);
}

Clock *Clock::instance()
{
    if (Clock *c = s_clock.load())
        return c;
    QMutexLocker lock(&s_createLock);
    if (!s_clock.load())
        new Clock(nullptr);
    return s_clock.load();
}

void Clock::setClockSource(Clock::ClockSource clockSource)
{
    if (m_clockSource == clockSource)
        return;
    m_clockSource = clockSource;
    emit clockSourceChanged(clockSource);
}

void Clock::setNtpServer(QString ntpServer)
{
    if (m_ntpServer == ntpServer)
        return;
    m_ntpServer = ntpServer;
    emit ntpServerChanged(ntpServer);
}

void Clock::setBootTime(Clock::ClockSource source, qlonglong bootTime)
{
    setClockSource(source);
    m_timer.restart();
    m_bootTime = bootTime;
    emit bootTimeChanged(bootTime);
}

void Clock::setFileTime(qlonglong time)
{
    if (m_bootTime > time) {
        qDebug() << objectName() << "Sat je noviji od poslednjeg zapisa u bazi, zakljucak postoji RTC";
        setClockSource(RTC);
    } else {
        setBootTime(File, time);
    }
}

qlonglong Clock::internalTime()
{
    const qlonglong internal = m_bootTime + m_timer.elapsed() / 1000;
    if (qAbs(internal - SystemClock::currentSecsSinceEpoch()) > kTrustedDriftSecs)
        qCritical() << objectName() << "Sistemski sat popravljen na nepoznat nacin";
    return internal;
}

QJsonObject Clock::toJsonObject()
{
    const QDateTime now = SystemClock::now();
    QJsonObject o;
    o.insert(QStringLiteral("utc"), qint32(now.toSecsSinceEpoch()));
    o.insert(QStringLiteral("utc-offset"), now.offsetFromUtc());
    o.insert(QStringLiteral("bootTime"), qint64(m_bootTime));
    o.insert(QStringLiteral("cpuTime"), qint64(m_timer.elapsed() / 1000));
    o.insert(QStringLiteral("clockSource"), int(m_clockSource));
    o.insert(QStringLiteral("clockType"), int(QElapsedTimer::clockType()));
    return o;
}

bool Clock::runCommand(const QStringList &arguments)
{
    m_process->start(m_commandProgram, arguments, QIODevice::ReadWrite);
    const bool ended = m_process->waitForFinished(kCommandWaitMs);
    if (!ended && m_process->error() == QProcess::FailedToStart)
        qCritical() << objectName() << m_commandProgram << m_process->errorString();
    const int code = m_process->exitCode();
    qDebug() << objectName() << "Process zavrsen" << (code == 0 ? " uspjesno - " : "GRESKA - ") << "exitcode: " << code
             << ", exitstatus: " << m_process->exitStatus() << ", timeout: " << (ended ? "false" : "true");
    return ended;
}

void Clock::setNtpTime()
{
    if (m_process->state() != QProcess::NotRunning) {
        qWarning() << objectName() << "Proces radi, pokusajte kasnije";
        return;
    }
    const ClockSource before = m_clockSource;
    setClockSource(Unknown);
    qDebug() << objectName() << "Pokusavam da podesim sat sa " << m_ntpServer;
    const bool ended = runCommand({ QStringLiteral("ntpdate"), m_ntpServer });
    // A command that never started or has not ended reports the exit code 0 of a fresh
    // process: it is no proof the clock was set, so it counts as a failure.
    const bool ok = ended && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    if (!ok) {
        qWarning() << objectName() << "Neuspjesno podesavanje sata, vracam datum";
        setClockSource(before);
        return;
    }
    setBootTime(NTP, SystemClock::currentSecsSinceEpoch());
}

void Clock::updateLocalTime(qlonglong time)
{
    setBootTime(Sync, SystemClock::currentSecsSinceEpoch());
    if (m_process->state() != QProcess::NotRunning) {
        qWarning() << objectName() << "Proces radi, pokusajte kasnije";
        return;
    }
    qDebug() << objectName() << "Pokusavam da podesim sat na UTC " << time;
    runCommand({ QStringLiteral("date"), QStringLiteral("-s"), QStringLiteral("@%1").arg(time) });
}

void Clock::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug() << objectName() << "Proces exitCode - " << exitCode << ", exitStatus - " << exitStatus
             << " out: " << m_process->readAll();
}

#include "job.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QThread>

namespace {
JobCenter *s_center = nullptr;
JobCenter::FormFactory s_formFactory = nullptr;
} // namespace

Job::Job(QString name, QObject *parent)
    : Object(parent)
{
    // Jobs made on pool threads would never see their deleteLater run (those threads have
    // no event loop): they belong to the main thread, wherever their work runs.
    QCoreApplication *app = QCoreApplication::instance();
    if (!parent && app && thread() != app->thread())
        moveToThread(app->thread());
    setName(name);
    if (JobCenter *center = JobCenter::instance())
        center->registerJob(this);
    qDebug() << this->name() << " ~ JOB Started/created";
    emit started();
}

Job::~Job()
{
    qDebug() << name() << " ~ JOB Finished/deleted ";
}

QString Job::name() const
{
    QMutexLocker lock(&m_textLock);
    return m_name;
}

QString Job::current() const
{
    QMutexLocker lock(&m_textLock);
    return m_current;
}

void Job::setCurrent(const QString &newCurrent)
{
    {
        QMutexLocker lock(&m_textLock);
        if (m_current == newCurrent)
            return;
        m_current = newCurrent;
    }
    emit curentChanged(newCurrent);
}

void Job::setName(QString name)
{
    {
        QMutexLocker lock(&m_textLock);
        if (m_name == name)
            return;
        m_name = name;
    }
    emit nameChanged(name);
}

void Job::setTotal(int total)
{
    setCompleted(0);
    if (m_total.exchange(total) != total)
        emit totalChanged(total);
}

void Job::setCompleted(int completed)
{
    if (m_completed.exchange(completed) != completed)
        emit completedChanged(completed);
}

void Job::setErrorCount(int errorCount)
{
    if (m_errorCount.exchange(errorCount) != errorCount)
        emit errorCountChanged(errorCount);
}

void Job::setTerminate(bool cancelRequest)
{
    if (m_terminate.exchange(cancelRequest) != cancelRequest)
        emit terminateChanged(cancelRequest);
}

void Job::startJob(bool notify)
{
    Q_UNUSED(notify)
}

void Job::endJob(bool notify)
{
    Q_UNUSED(notify)
}

void Job::nextTask()
{
    setCompleted(completed() + 1);
}

void Job::finish()
{
    if (total() == 0)
        setTotal(1);
    setCompleted(total());
    emit finished(errorCount() == 0);
}

bool Job::isFinished() const
{
    const int t = m_total;
    return t != 0 && m_completed == t && m_errorCount == 0;
}

void Job::retain()
{
    ++m_holders;
}

void Job::release()
{
    if (--m_holders == 0)
        deleteLater();
}

JobCenter::JobCenter(QObject *parent)
    : QObject(parent)
{
}

void JobCenter::createInstance()
{
    if (s_center)
        return;
    qRegisterMetaType<Job *>("Job*");
    s_center = new JobCenter();
    connect(s_center, &JobCenter::jobCreated, s_center, &JobCenter::onJobStarted);
    qDebug() << "JobCenter - kreirana instanca";
}

JobCenter *JobCenter::instance()
{
    return s_center;
}

void JobCenter::setFormFactory(FormFactory factory)
{
    s_formFactory = factory;
}

void JobCenter::registerJob(Job *job)
{
    // Held until the centre has seen it, so work that gives the job up at once on another
    // thread cannot delete it while its announcement is still queued.
    job->retain();
    emit jobCreated(job);
}

void JobCenter::onJobStarted(Job *job)
{
    if (job->isFinished()) {
        qWarning() << job->name() << "Finished, no need for gui";
        job->release();
        return;
    }
    qDebug() << "JobCenter - Job started " << job->name();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && s_formFactory)
        s_formFactory(job);
    job->release();
}

void JobCenter::onJobFinished(Job *job)
{
    QObject *from = sender();
    if (!from)
        qWarning() << "JobCenter - obrisan JOB bez sendera";
    else if (auto *senderJob = qobject_cast<Job *>(from))
        qDebug() << "JobCenter - orbisan job " << senderJob->name();
    else
        qDebug() << "JobCenter - Sender is not a job" << from->metaObject()->className();
    qDebug() << job;
}

#pragma once

#include "object.h"

#include <QMutex>

#include <atomic>

/// Progress record of one long operation. The work creates it without a parent, sets the
/// total, advances it with `nextTask`, counts failures and calls `finish`; every change is
/// signalled, so a progress window on the GUI thread can follow a job updated elsewhere.
///
/// Lifetime: the job counts its holders. The work holds it from construction and gives it
/// up with `release()`; the progress window takes a hold with `retain()` and gives it up
/// when it closes. The job is deleted (later, on the main thread) when the last hold goes,
/// so a window closed early never pulls the job from under its work, nor the reverse.
/// Getters and setters may be called from any thread.
class Job : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY curentChanged)
    Q_PROPERTY(int total READ total WRITE setTotal NOTIFY totalChanged)
    Q_PROPERTY(int completed READ completed WRITE setCompleted NOTIFY completedChanged)
    Q_PROPERTY(int errorCount READ errorCount WRITE setErrorCount NOTIFY errorCountChanged)
    Q_PROPERTY(bool terminate READ terminate WRITE setTerminate NOTIFY terminateChanged)

public:
    explicit Job(QString name, QObject *parent = nullptr);
    ~Job() override;

    QString name() const;
    QString current() const;
    int total() const { return m_total; }
    int completed() const { return m_completed; }
    int errorCount() const { return m_errorCount; }
    bool terminate() const { return m_terminate; }

    void nextTask();
    bool isFinished() const;

    void retain();
    void release();

signals:
    void nameChanged(QString name);
    void totalChanged(int total);
    void completedChanged(int completed);
    void terminateChanged(bool cancelRequest);
    void errorCountChanged(int errorCount);
    void curentChanged(QString current);
    void started();
    void finished(bool success);

public slots:
    void setCurrent(const QString &newCurrent);
    void setName(QString name);
    void setTotal(int total);
    void startJob(bool notify = false);
    void endJob(bool notify = false);
    void setCompleted(int completed);
    void setTerminate(bool cancelRequest = true);
    void setErrorCount(int errorCount);
    void finish();

private:
    mutable QMutex m_textLock;
    QString m_name;
    QString m_current;
    std::atomic<int> m_total { 0 };
    std::atomic<int> m_completed { 0 };
    std::atomic<int> m_errorCount { 0 };
    std::atomic<bool> m_terminate { false };
    std::atomic<int> m_holders { 1 };
};

Q_DECLARE_METATYPE(Job *)

/// Receives every new job and, when the program has widgets, opens a progress window for
/// each that arrives unfinished. Created once by start-up on the main thread; lives there.
class JobCenter : public QObject
{
    Q_OBJECT

public:
    /// Opens the progress window of a job; the GUI module installs it.
    using FormFactory = void (*)(Job *job);

    static void createInstance();
    static JobCenter *instance();
    static void setFormFactory(FormFactory factory);

    void registerJob(Job *job);

signals:
    void jobCreated(Job *job);

public slots:
    void onJobFinished(Job *job);
    void onJobStarted(Job *job);

private:
    explicit JobCenter(QObject *parent = nullptr);
};

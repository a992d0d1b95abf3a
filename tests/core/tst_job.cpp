// Jobs: the order of their signals, what counts as finished, and the job centre.
#include "core/job.h"
#include "logcapture.h"

#include <QThread>

namespace {

// Puts the signals of one job into a single list, so their order across different signals can be
// compared; separate spies would show only the counts. The connected lambdas keep a bare pointer
// to this struct, so it must live as long as the job may still signal.
struct SignalLog
{
    QStringList events;
    void attach(Job *job)
    {
        QObject::connect(job, &Job::totalChanged, [this](int v) { events << QStringLiteral("total %1").arg(v); });
        QObject::connect(job, &Job::completedChanged,
                         [this](int v) { events << QStringLiteral("completed %1").arg(v); });
        QObject::connect(job, &Job::finished, [this](bool ok) { events << QStringLiteral("finished %1").arg(ok); });
        QObject::connect(job, &Job::terminateChanged,
                         [this](bool v) { events << QStringLiteral("terminate %1").arg(v); });
    }
};
} // namespace

class TestJob : public QObject
{
    Q_OBJECT

private slots:
    // finish() brings the counters to a finished state before it signals. A job without a total
    // gets total 1 and completed 1. With three steps and no total, completed first drops from 3 to
    // 0, then both go to 1. At 2 of 2 nothing needs changing, so only the finished signal comes.
    void finishSignalsInOrder_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fresh job") << 0 << 0 << QStringList { "total 1", "completed 1", "finished 1" };
        QTest::newRow("steps without a total")
            << 0 << 3 << QStringList { "completed 0", "total 1", "completed 1", "finished 1" };
        QTest::newRow("all steps done") << 2 << 2 << QStringList { "finished 1" };
    }
    void finishSignalsInOrder()
    {
        QFETCH(int, total);
        QFETCH(int, steps);
        QFETCH(QStringList, expected);
        Job *job = new Job(QStringLiteral("j"));
        job->setTotal(total);
        for (int i = 0; i < steps; ++i)
            job->nextTask();
        SignalLog log;
        // Attached after the steps, so the list holds only what finish() sends.
        log.attach(job);
        job->finish();
        QCOMPARE(log.events, expected);
        QVERIFY(job->isFinished());
        job->release();
    }

    void countersAndTheFinishedTest()
    {
        Job *job = new Job(QStringLiteral("j"));
        SignalLog log;
        job->setTotal(5);
        job->nextTask();
        job->nextTask();
        job->nextTask();
        log.attach(job);
        // The total is unchanged and sends no signal, but setting it starts the count again:
        // completed goes from 3 to 0.
        job->setTotal(5);
        QCOMPARE(log.events, QStringList { "completed 0" });

        // Steps past the total are counted and not capped. Finished means completed equals total,
        // so 6 of 5 does not qualify.
        for (int i = 0; i < 6; ++i)
            job->nextTask();
        QCOMPARE(job->completed(), 6);
        QVERIFY(!job->isFinished());

        log.events.clear();
        // With errors recorded, finish() reports false and the job does not count as finished. A
        // repeated finish() signals again, in contrast to setTerminate() below, which signals only
        // on the change.
        job->setErrorCount(2);
        job->finish();
        job->finish();
        QCOMPARE(log.events.filter("finished"), QStringList({ "finished 0", "finished 0" }));
        QVERIFY(!job->isFinished());

        log.events.clear();
        job->setTerminate();
        job->setTerminate();
        QCOMPARE(log.events, QStringList { "terminate 1" });
        job->release();
    }

    void nameSignalsOnlyOnChange()
    {
        Job *job = new Job(QString());
        QSignalSpy spy(job, &Job::nameChanged);
        job->setName(QString());
        job->setName(QStringLiteral("a"));
        job->setName(QStringLiteral("a"));
        QCOMPARE(spy.count(), 1);
        job->release();
    }

    void creationAndDeletionAreLogged()
    {
        LogCapture log;
        // The QPointer turns null when the job is deleted. QTRY_VERIFY keeps the event loop
        // running, so the deletion may come after release() has returned.
        QPointer<Job> job = new Job(QStringLiteral("Izvršavanje upita"));
        job->release();
        QTRY_VERIFY(job.isNull());
        QVERIFY(log.contains(QtDebugMsg, QString::fromUtf8("\"Izvršavanje upita\"  ~ JOB Started/created")));
        QVERIFY(log.contains(QtDebugMsg, QString::fromUtf8("\"Izvršavanje upita\"  ~ JOB Finished/deleted ")));
    }

    // The centre is process-wide; from here on it exists.
    void theCentreSeesEveryJob()
    {
        LogCapture log;
        Job *before = new Job(QStringLiteral("before"));
        JobCenter::createInstance();
        QVERIFY(log.contains(QtDebugMsg, "JobCenter - kreirana instanca"));
        QSignalSpy created(JobCenter::instance(), &JobCenter::jobCreated);
        // The count is checked without running the event loop, so for a job made on this thread
        // the centre signals before the constructor's line is done.
        Job *after = new Job(QStringLiteral("after"));
        QCOMPARE(created.count(), 1);
        QVERIFY(log.contains(QtDebugMsg, "JobCenter - Job started  \"after\""));
        before->release();
        after->release();
    }

    void aCentreWithoutGuiOpensNoWindow()
    {
        // Static so that the lambda can use it without a capture.
        static int opened = 0;
        JobCenter::setFormFactory([](Job *) { ++opened; });
        Job *job = new Job(QStringLiteral("headless"));
        QCOMPARE(opened, 0); // QCoreApplication only
        job->release();
        // The factory is set for the whole process and would otherwise stay in place for the tests
        // that follow.
        JobCenter::setFormFactory(nullptr);
    }

    void aJobFinishedOnAWorkerBeforeTheCentreSawItIsDropped()
    {
        LogCapture log;
        QPointer<Job> job;
        QThread *worker = QThread::create([&job] {
            job = new Job(QStringLiteral("worker"));
            job->finish();
            job->release();
        });
        worker->start();
        // Blocking here keeps the main thread's event loop from running while the job is made,
        // finished and released. The centre therefore handles the news of it only in the wait
        // below, when the job is already finished and a window would be pointless. It also makes
        // reading the pointer afterwards free of a race with the worker.
        worker->wait();
        delete worker;
        QTRY_VERIFY(job.isNull());
        QVERIFY(log.contains(QtWarningMsg, "\"worker\" Finished, no need for gui"));
    }

    void onJobFinishedOnlyLogs()
    {
        LogCapture log;
        // A null job has to be accepted: the method logs a warning and does not touch the job.
        JobCenter::instance()->onJobFinished(nullptr);
        QVERIFY(log.contains(QtWarningMsg, "JobCenter - obrisan JOB bez sendera"));
    }
};

QTEST_GUILESS_MAIN(TestJob)
#include "tst_job.moc"

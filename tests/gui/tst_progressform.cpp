// The older progress pair: a monitor that any thread may call and the window it drives.
#include "gui/jobmonitor.h"
#include "gui/progressform.h"
#include "logcapture.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>
#include <QtTest>

namespace {
// Finds a child widget by type and object name; null if either does not match, which the callers
// do not check.
template <class T>
T *part(QWidget *form, const char *name)
{
    return form->findChild<T *>(QLatin1String(name));
}
} // namespace

class TestProgressForm : public QObject
{
    Q_OBJECT

private slots:
    void monitorDrivesItsForm()
    {
        LogCapture log;
        log.setQuiet(true);
        JobMonitor monitor;
        ProgressForm *form = monitor.form();
        // The monitor also hands out its form by class name, and it is the same object as form().
        QCOMPARE(monitor.as(QStringLiteral("ProgressForm")), form);
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);

        monitor.startMonitor(QStringLiteral("Uvoz cjenovnika"), 3);
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Uvoz cjenovnika"));
        QCOMPARE(part<QLabel>(form, "name")->text(), QStringLiteral("Uvoz cjenovnika"));
        QCOMPARE(part<QProgressBar>(form, "total")->maximum(), 3);
        // The summary belongs to the end of an operation and stays hidden while one is running.
        QVERIFY(!part<QWidget>(form, "summary")->isVisible());
        QVERIFY(log.contains(QtDebugMsg, "\"Uvoz cjenovnika\" Starting  \"Uvoz cjenovnika\"  ( 3  jobs)"));

        monitor.startJob(QStringLiteral("Artikli"), 4);
        QCOMPARE(part<QLabel>(form, "totalLabel")->text(), QStringLiteral("Artikli"));
        // The bar counts jobs started, not finished: it shows 1 as soon as the first of three
        // begins.
        QCOMPARE(part<QProgressBar>(form, "total")->value(), 1);
        QCOMPARE(part<QProgressBar>(form, "current")->maximum(), 4);
        QCOMPARE(monitor.taskCount(), 4);

        monitor.nextTask(QStringLiteral("A0001"));
        // A task without a name still advances the bar to 2, and it clears the previous name from
        // the label.
        monitor.nextTask();
        QCOMPARE(part<QLabel>(form, "currentLabel")->text(), QString());
        QCOMPARE(part<QProgressBar>(form, "current")->value(), 2);
        QVERIFY(log.contains(QtDebugMsg, "Starting task  \"A0001\""));
    }

    void oneTaskIsABusyBarAndAJobCountOfOneToo()
    {
        ProgressForm form;
        form.startMonitor(QStringLiteral("x"), 1);
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so a count
        // of 1 is turned into a maximum of 0.
        QCOMPARE(part<QProgressBar>(&form, "total")->maximum(), 0);
        QSignalSpy changed(&form, &ProgressForm::taskCountChanged);
        form.setTaskCount(1);
        QCOMPARE(part<QProgressBar>(&form, "current")->maximum(), 0);
        // Setting the same count again emits no second change.
        form.setTaskCount(1);
        QCOMPARE(changed.count(), 1);
    }

    void successHidesTheFormASecondLater()
    {
        LogCapture log;
        log.setQuiet(true);
        JobMonitor monitor;
        monitor.startMonitor(QStringLiteral("Izvoz"), 2);
        monitor.endMonitor(QStringLiteral("Gotovo"));
        QVERIFY(log.contains(QtInfoMsg, "\"Izvoz\" kraj operacije, poruka: \"Gotovo\""));
        QCOMPARE(part<QLabel>(monitor.form(), "message")->text(), QStringLiteral("Gotovo"));
        QVERIFY(!part<QProgressBar>(monitor.form(), "total")->isVisible());
        // The form does not vanish with the call: the message stays up until a timer hides it. The
        // generous 5000 ms below lets a slow machine still pass.
        QVERIFY(monitor.form()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.form()->isVisible(), 5000);
    }

    void failureWaitsForZatvori()
    {
        LogCapture log;
        log.setQuiet(true);
        JobMonitor monitor;
        monitor.startMonitor(QStringLiteral("Izvoz"), 2);
        // The non-zero second argument marks the operation as failed, which logs at critical level
        // and enables the close button.
        monitor.endMonitor(QString(), 5);
        QVERIFY(log.contains(QtCriticalMsg, "\"Izvoz\" kraj operacije:"));
        auto *close = part<QToolButton>(monitor.form(), "close");
        QVERIFY(close->isEnabled());
        QVERIFY(part<QWidget>(monitor.form(), "summary")->isVisible());
        // Longer than the one second after which a successful operation hides its form, so a timer
        // started here by mistake would be noticed.
        QTest::qWait(1200);
        QVERIFY(monitor.form()->isVisible());
        close->click();
        QVERIFY(!monitor.form()->isVisible());

        // The next operation starts the window afresh.
        monitor.startMonitor(QStringLiteral("Izvoz"), 2);
        QVERIFY(!close->isEnabled());
        QVERIFY(part<QProgressBar>(monitor.form(), "total")->isVisible());
    }

    void showFormShowsOrHidesAtEveryCall()
    {
        JobMonitor monitor;
        QSignalSpy changed(&monitor, &JobMonitor::showFormChanged);
        // The value is true from the start, so no change is signalled, but the form is shown
        // nevertheless.
        monitor.setShowForm(true);
        QVERIFY(monitor.form()->isVisible());
        QCOMPARE(changed.count(), 0);
        monitor.setShowForm(false);
        QVERIFY(!monitor.form()->isVisible());
        // While showForm is false, starting an operation leaves the form hidden.
        monitor.startMonitor(QStringLiteral("tiho"), 1);
        QVERIFY(!monitor.form()->isVisible());
        monitor.setShowForm(false);
        QCOMPARE(changed.count(), 1);
    }

    // A worker reports through the monitor; the form changes on the GUI thread.
    void callsFromAWorkerThreadReachTheForm()
    {
        LogCapture log;
        log.setQuiet(true);
        JobMonitor monitor;
        monitor.startMonitor(QStringLiteral("Sinhronizacija"), 2);
        QThread *worker = QThread::create([&monitor] {
            monitor.startJob(QStringLiteral("Kupci"), 3);
            for (int i = 0; i < 3; ++i)
                monitor.nextTask(QStringLiteral("red %1").arg(i));
        });
        worker->start();
        // Blocks the GUI thread, so nothing reaches the form in the meantime. A monitor that
        // waited for the form's answer would hang the worker and fail here after 5 seconds.
        QVERIFY(worker->wait(5000));
        delete worker;
        ProgressForm *form = monitor.form();
        // The retry runs the event loop, which delivers the worker's calls. Three tasks numbered
        // from 0 bring the bar to 3 and leave "red 2" as the last name.
        QTRY_COMPARE(part<QProgressBar>(form, "current")->value(), 3);
        QCOMPARE(part<QLabel>(form, "totalLabel")->text(), QStringLiteral("Kupci"));
        QCOMPARE(part<QLabel>(form, "currentLabel")->text(), QStringLiteral("red 2"));
    }
};

QTEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"

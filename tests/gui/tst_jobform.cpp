// The progress window follows its job and closes by the job's outcome.
#include "core/job.h"
#include "gui/jobform.h"

#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

namespace {
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

JobForm *openForm(Job *job)
{
    auto *form = new JobForm();
    form->setJob(job);
    form->show();
    return form;
}
} // namespace

class TestJobForm : public QObject
{
    Q_OBJECT

private slots:
    void followsTheJob()
    {
        Job *job = new Job(QStringLiteral("Izvoz"));
        QPointer<JobForm> form = openForm(job);
        QCOMPARE(form->windowTitle(), QStringLiteral("Izvoz"));
        job->setTotal(4);
        job->nextTask();
        QCOMPARE(form->findChild<QLabel *>("textProgress")->text(), QStringLiteral("1/4"));
        job->setErrorCount(1);
        job->setLastError(QStringLiteral("red 3 nije upisan"));
        QCOMPARE(form->findChild<QLabel *>("lastError")->text(), QStringLiteral("red 3 nije upisan"));
        QVERIFY(form->findChild<QPlainTextEdit *>("errors")->toPlainText().contains("red 3 nije upisan"));
        job->setName(QStringLiteral("Izvoz 2"));
        QCOMPARE(form->findChild<QLabel *>("name")->text(), QStringLiteral("Izvoz 2"));
        delete form;
        job->release();
    }

    // A window opens for every receipt's fiscalisation. Pictures read from their files anew
    // for each window were scaled and cached anew each time it was drawn: the till's memory
    // grew with every sale.
    void windowsShareTheirPictures()
    {
        const auto pictures = [](const JobForm &form) {
            QList<qint64> keys;
            for (const char *button : { "terminate", "details" })
                keys << form.findChild<QToolButton *>(button)->icon().pixmap(16, 16).cacheKey();
            keys << form.findChild<QLabel *>("errorIcon")->pixmap(Qt::ReturnByValue).cacheKey();
            return keys;
        };
        JobForm first;
        JobForm second;
        QVERIFY(!first.findChild<QLabel *>("errorIcon")->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(pictures(second), pictures(first));
    }

    void errorCountStates_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("details");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << false << false << "";
        QTest::newRow("one") << 1 << false << true << "1";
        QTest::newRow("two") << 2 << true << true << "2";
        // A server job counts -1 when no answer came.
        QTest::newRow("no answer") << -1 << false << true << "server nije dostupan (nema odgovora)";
    }
    void errorCountStates()
    {
        QFETCH(int, count);
        QFETCH(bool, details);
        QFETCH(bool, icon);
        QFETCH(QString, text);
        JobForm form;
        form.show();
        form.setErrorCount(count);
        QCOMPARE(form.findChild<QToolButton *>("details")->isVisible(), details);
        QCOMPARE(form.findChild<QLabel *>("errorIcon")->isVisible(), icon);
        QCOMPARE(form.findChild<QLabel *>("errorCount")->text(), text);
    }

    void aSuccessfulJobClosesItsWindowAndIsDeletedAfterIt()
    {
        QPointer<Job> job = new Job(QStringLiteral("ok"));
        QPointer<JobForm> form = openForm(job);
        job->finish();
        job->release(); // the work lets go; the window still held it until it closed
        QTRY_VERIFY(form.isNull());
        QTRY_VERIFY(job.isNull());
    }

    void aFailedJobKeepsItsWindowUntilTerminateIsPressed()
    {
        Job *job = new Job(QStringLiteral("fails"));
        QPointer<JobForm> form = openForm(job);
        job->setErrorCount(1);
        job->finish();
        QCoreApplication::processEvents();
        QVERIFY(!form.isNull());
        QTest::mouseClick(form->findChild<QToolButton *>("terminate"), Qt::LeftButton);
        QTRY_VERIFY(form.isNull());
        QVERIFY(job->terminate());
        job->release();
    }

    // A receipt's fiscalisation that failed, numbered later (the printer's late answer, the
    // journal, the document browser): its window said "not printed" for a printed sale.
    void aFailedDocumentJobClosesWhenItsDocumentIsNumberedLater()
    {
        Job *job = new Job(QStringLiteral("Fiskalizacija dokumenta 7"));
        job->setProperty(JobForm::kDocumentProperty, 7);
        Job *other = new Job(QStringLiteral("Izvoz"));
        QPointer<JobForm> form = openForm(job);
        QPointer<JobForm> otherForm = openForm(other);
        for (Job *failed : { job, other }) {
            failed->setErrorCount(1);
            failed->setLastError(QStringLiteral("Račun nije odštampan"));
            failed->finish();
            failed->release();
        }
        JobForm::documentNumbered(8);
        QCoreApplication::processEvents();
        QVERIFY(form && otherForm);
        JobForm::documentNumbered(7);
        QTRY_VERIFY(form.isNull());
        QVERIFY(!otherForm.isNull());
        delete otherForm;
    }

    void aStopRequestGreysTheButtonAndAnyEndCloses()
    {
        Job *job = new Job(QStringLiteral("stopped"));
        QPointer<JobForm> form = openForm(job);
        auto *terminate = form->findChild<QToolButton *>("terminate");
        QTest::mouseClick(terminate, Qt::LeftButton);
        QVERIFY(!terminate->isEnabled());
        QVERIFY(!form.isNull());
        job->setErrorCount(1);
        job->finish();
        QTRY_VERIFY(form.isNull());
        job->release();
    }

    void aJobFinishedAtAttachClosesAfterASecond()
    {
        Job *job = new Job(QStringLiteral("done"));
        job->finish();
        QPointer<JobForm> form = openForm(job);
        QTest::qWait(300);
        QVERIFY(!form.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
        job->release();
    }

    void escapeClosesEnterDoesNot()
    {
        QPointer<JobForm> form = new JobForm();
        form->show();
        QTest::keyClick(form, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!form.isNull());
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
    }

    // The windows are made without a parent and opened at the screen's corner: they covered
    // the power, shift and printer buttons of the till's tool bars, which the cashier needs
    // while a receipt's job is still open. Its stop button is used with a finger.
    void opensClearOfTheToolBarsWithATouchSizedStop_data()
    {
        QTest::addColumn<Qt::ToolBarArea>("area");
        QTest::newRow("top") << Qt::TopToolBarArea;
        QTest::newRow("left") << Qt::LeftToolBarArea;
        QTest::newRow("bottom") << Qt::BottomToolBarArea;
    }
    void opensClearOfTheToolBarsWithATouchSizedStop()
    {
        QFETCH(Qt::ToolBarArea, area);
        QMainWindow till;
        auto *bar = new QToolBar(&till);
        for (const char *text : { "Iskljuci", "Smjena", "Stampac" })
            bar->addAction(QString::fromLatin1(text));
        till.addToolBar(area, bar);
        // The sales screen keeps a tool bar of its own inside the window.
        auto *screen = new QWidget;
        auto *own = new QToolBar(screen);
        own->addAction(QStringLiteral("Naplata"));
        own->setGeometry(0, 0, 200, 40);
        till.setCentralWidget(screen);
        till.setGeometry(0, 0, 1000, 700);
        till.show();
        QVERIFY(QTest::qWaitForWindowExposed(&till));

        Job *job = new Job(QStringLiteral("Fiskalizacija"));
        JobForm::openFor(job);
        JobForm *form = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<JobForm *>(window))
                form = found;
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        for (QToolBar *toolBar : { bar, own }) {
            const QRect barRect(toolBar->mapToGlobal(QPoint()), toolBar->size());
            QVERIFY2(
                !form->frameGeometry().intersects(barRect),
                qPrintable(QStringLiteral("%1 covers %2").arg(rectText(form->frameGeometry()), rectText(barRect))));
        }
        auto *terminate = form->findChild<QToolButton *>("terminate");
        QVERIFY(terminate->width() >= 48 && terminate->height() >= 48);
        QVERIFY(form->rect().contains(QRect(terminate->mapTo(form, QPoint()), terminate->size())));
        form->close();
        job->release();
    }

    void closingEarlyNeverPullsTheJobFromItsWork()
    {
        QPointer<Job> job = new Job(QStringLiteral("long"));
        QPointer<JobForm> form = openForm(job);
        form->close();
        QTRY_VERIFY(form.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!job.isNull());
        job->nextTask();
        job->release();
        QTRY_VERIFY(job.isNull());
    }
};

QTEST_MAIN(TestJobForm)
#include "tst_jobform.moc"

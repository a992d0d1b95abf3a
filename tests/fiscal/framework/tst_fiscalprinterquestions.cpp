// The operator's questions of a fiscal printer: confirming a receipt (answered, timed out in a
// real run, refused off the GUI thread) and the X and Z report questions.
#include "db/baza.h"
#include "logcapture.h"
#include "recordingprinter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Builds a receipt with one sale of 1 x 12.5, which the confirmation question shows as 12.50. With
// a null parent the caller owns it.
FPReceipt *paidReceipt(QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = 3;
    FPSale sale;
    sale.item = 1;
    sale.quantity = 1;
    sale.price = 12.5;
    r->sales << sale;
    r->payments << FPPayment(); // pays the rest
    return r;
}

// Answers the next dialog by clicking the visible button whose text starts with `text`.
void answerWith(const QString &text, QString *seen = nullptr)
{
    // The text is copied into the runner but `seen` is kept as a pointer, so the caller's string
    // must outlive every dialog the runner answers. The runner stays installed until cleanup()
    // removes it.
    Baza::setDialogRunner([text, seen](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (seen)
            *seen = box->windowTitle() + "|" + box->text();
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
            // The prefix "NE štampaj" fits both the refuse button and the skip button, and the
            // hidden test rules out the latter. isHidden() is used since it is true only for a
            // button hidden on purpose, whereas isVisible() is false for all buttons of a box not
            // yet shown.
            if (button->text().startsWith(text) && !button->isHidden()) {
                button->click();
                return box->result();
            }
        }
        // With no matching button the dialog counts as rejected. The "skip" row ends here, as its
        // longer text fits only the hidden button.
        return int(QDialog::Rejected);
    });
}
} // namespace

// Each test makes its own RecordingPrinter and compares what reached its queue or its list of
// calls with the answer given. Dialogs are answered by answerWith(), except where the box must run
// by itself.
class TestFiscalPrinterQuestions : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        m_log.reset();
    }

    void confirmationAnswered_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("queued");
        QTest::newRow("print") << QString::fromUtf8("Štampaj") << true;
        QTest::newRow("refuse") << QString::fromUtf8("NE štampaj") << false;
        // The skip button is there but hidden: it cannot be chosen.
        QTest::newRow("skip") << QString::fromUtf8("NE štampaj \r\n") << false;
    }
    void confirmationAnswered()
    {
        QFETCH(QString, button);
        QFETCH(bool, queued);
        RecordingPrinter fp;
        fp.setConfirm(true);
        // 1500 ms is not a whole number of seconds, and the question below must show it as 2.
        fp.setConfirmTimeout(1500);
        QScopedPointer<FPReceipt> r(paidReceipt(nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        QString seen;
        answerWith(button, &seen);
        // The runner is called before printReceipt() returns, so `seen` and the queue can be
        // checked straight away.
        fp.printReceipt(r.data());
        QCOMPARE(seen, QString::fromUtf8("Potvrda štampe racuna|\r\nDa li želite da odštampate fiskalni račun u iznosu od "
                                         "<b>12.50</b>? <br></br><br></br>(Forma ce se zatvoriti za 2 sekundi)"));
        // An accepted receipt is only queued, a refused one fails exactly once and never enters
        // the queue. The fiscal id stays 0 in both cases because nothing has been printed yet.
        QCOMPARE(r->isQueued(), queued);
        QCOMPARE(fp.receiptQueue.size(), queued ? 1 : 0);
        QCOMPARE(failed.count(), queued ? 0 : 1);
        QCOMPARE(r->fiscalId(), 0);
    }

    // Nobody answers: the box closes by itself and the receipt fails.
    void unansweredConfirmationClosesInARealRun()
    {
        // No runner is installed here, as cleanup() clears it after each test, so the real box
        // runs and its own timeout of 300 ms has to end it.
        RecordingPrinter fp;
        fp.setConfirm(true);
        fp.setConfirmTimeout(300);
        QScopedPointer<FPReceipt> r(paidReceipt(nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        QElapsedTimer clock;
        clock.start();
        fp.printReceipt(r.data());
        // The limit lies 50 ms under the timeout to allow for timer inaccuracy, yet still shows
        // that the box was open and not refused at once.
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(r->lastError(), QString::fromUtf8("Korisnik nije potvrdio stampanje računa"));
        QCOMPARE(fp.lastError(), QString::fromUtf8("Simulacija greške računa"));
    }

    // No box is shown on another thread: the receipt is refused with a critical line.
    void confirmationOffTheGuiThreadRefuses()
    {
        RecordingPrinter fp;
        fp.setConfirm(true);
        QScopedPointer<FPReceipt> r(paidReceipt(nullptr));
        QSignalSpy failed(r.data(), &FPReceipt::failed);
        // This runner would accept the receipt if a box did appear, so the empty queue below shows
        // that the question was never put.
        answerWith(QString::fromUtf8("Štampaj"));
        QScopedPointer<QThread> other(QThread::create([&fp, &r] {
            fp.printReceipt(r.data());
            fp.xReportUser();
            fp.zReportUser();
        }));
        other->start();
        // The thread uses the printer and the receipt by reference, so it must end before these
        // locals go. QSignalSpy records in the emitting thread, so the failure is already counted
        // after the wait.
        QVERIFY(other->wait(10000));
        QCOMPARE(failed.count(), 1);
        QVERIFY(fp.receiptQueue.isEmpty());
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Potvrda stampe racuna nije moguca van glavne niti")));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("X izvjestaj se potvrdjuje samo u glavnoj niti")));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Z izvjestaj se potvrdjuje samo u glavnoj niti")));
        QVERIFY(fp.calls.isEmpty());
    }

    void reportQuestions_data()
    {
        // `closing` chooses the Z report over the X report, and `calls` is the full list expected,
        // so a cancelled row also proves that nothing else ran.
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("X printed") << false << QString::fromUtf8("Štampaj") << QStringList({ "xReport" });
        QTest::newRow("X only read") << false << QString::fromUtf8("Samo pročitaj") << QStringList({ "xReportInfo" });
        QTest::newRow("X cancelled") << false << "Odustani" << QStringList();
        QTest::newRow("Z made") << true << "Z Izvjestaj" << QStringList({ "zReport" });
        QTest::newRow("Z cancelled") << true << "Odustani" << QStringList();
    }
    void reportQuestions()
    {
        QFETCH(bool, closing);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        RecordingPrinter fp;
        // The object name is used as the title of the box, which is why the expected texts begin
        // with "fp|".
        fp.setObjectName("fp");
        QString seen;
        answerWith(button, &seen);
        if (closing)
            fp.zReportUser();
        else
            fp.xReportUser();
        QCOMPARE(seen, closing ? QStringLiteral("fp|Da li zelite da zakljucite fiskalni dan?")
                               : QString::fromUtf8("fp|Da li zelite da štampate fiskalni presjek dana?"));
        // The printer lives in the test's own thread here, so its calls are recorded by the time
        // the question returns.
        QCOMPARE(fp.calls, calls);
    }

    // The operator answers on the GUI thread, the report runs where the printer lives.
    void reportsRunInThePrinterThread_data() { reportQuestions_data(); }
    // Uses the same rows as reportQuestions(), but with the printer moved to a second thread.
    void reportsRunInThePrinterThread()
    {
        QFETCH(bool, closing);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        // A cancelled row has no report to wait for. The skip returns before any thread is
        // started, so there is none to stop.
        if (calls.isEmpty())
            QSKIP("nothing runs when the question is cancelled");
        RecordingPrinter fp;
        QThread printerThread;
        // The printer has no parent, which moveToThread() requires, and is pushed from the thread
        // it currently lives in.
        fp.moveToThread(&printerThread);
        printerThread.start();
        answerWith(button);
        if (closing)
            fp.zReportUser();
        else
            fp.xReportUser();
        // Waits until the report has noted the thread it ran in. That value is read with load(),
        // as the other thread may be writing it.
        QTRY_COMPARE_WITH_TIMEOUT(fp.reportThread.load(), &printerThread, 10000);
        printerThread.quit();
        // The thread is ended before `calls` is read, so no one is still writing the list. A
        // QThread must also not be destroyed while it runs.
        QVERIFY(printerThread.wait(10000));
        QCOMPARE(fp.calls, calls);
    }

private:
    QScopedPointer<LogCapture> m_log;
};

QTEST_MAIN(TestFiscalPrinterQuestions)
#include "tst_fiscalprinterquestions.moc"

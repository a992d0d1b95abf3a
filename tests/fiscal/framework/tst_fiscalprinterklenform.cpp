// The electronic journal form against the fake fiscal printer: the period, reading the
// journal in pieces, and saving it.
#include "fiscaldaysdatabase.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinterklenform.h"
#include "logcapture.h"
#include "sim/fakefiscalprinterrig.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

class TestFiscalPrinterKlenForm : public QObject
{
    Q_OBJECT

private slots:
    // The database comes first because the printer started by a rig reads the fiscal days.
    void initTestCase()
    {
        m_db.reset(new FiscalDaysDatabase);
        QVERIFY(m_db->isReady());
    }
    void cleanup()
    {
        // The runner of the saving test refers to that test's locals and must be gone before
        // another dialog opens.
        Baza::setDialogRunner(nullptr);
        SystemClock::reset();
    }

    void periodDefaultsAndFollowsTheStart()
    {
        // Set before the form is built, since the default period is taken from the clock: 17
        // December 10:00 gives midnight of the 17th to midnight of the 18th.
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        FiscalPrinterKlenForm form;
        auto *start = form.findChild<QDateTimeEdit *>("dtStart");
        auto *end = form.findChild<QDateTimeEdit *>("deEnd");
        QCOMPARE(start->dateTime(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QCOMPARE(end->dateTime(), QDateTime(QDate(2026, 12, 18), QTime(0, 0)));
        // Moving the start drags the end to exactly one day later, keeping the time: 10 March
        // 15:30 gives 11 March 15:30. The link goes one way, so changing the end leaves the start
        // alone.
        start->setDateTime(QDateTime(QDate(2024, 3, 10), QTime(15, 30)));
        QCOMPARE(end->dateTime(), QDateTime(QDate(2024, 3, 11), QTime(15, 30)));
        end->setDateTime(QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
        QCOMPARE(start->dateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 30)));
    }

    void readTwiceAppendsTwice()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.journal = QStringList({ "RACUN 1", QString::fromUtf8("PLAĆENO 10") });
        FiscalPrinterKlenForm form;
        auto *read = form.findChild<QAbstractButton *>("readKlen");
        // Unbound, the button reaches nothing.
        QTest::mouseClick(read, Qt::LeftButton);
        form.setPrinter("/fp");
        QTest::mouseClick(read, Qt::LeftButton);
        // Pressed again without waiting for the first reading. Both must be carried out and
        // appended, so the two journal lines appear twice, each ended by a newline.
        QTest::mouseClick(read, Qt::LeftButton);
        const QString once = QString::fromUtf8("RACUN 1\nPLAĆENO 10\n");
        auto *klen = form.findChild<QTextEdit *>("klen");
        QTRY_COMPARE_WITH_TIMEOUT(klen->toPlainText(), once + once, 10000);
        QCOMPARE(rig.printer->callNames().count("readKlen"), 2);
        QTest::mouseClick(form.findChild<QAbstractButton *>("clearKlen"), Qt::LeftButton);
        QVERIFY(klen->toPlainText().isEmpty());
    }

    void saveReplacesTheFileAsUtf8()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("zurnal.txt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is much longer than the new text, so a save that failed to truncate the
        // file would leave a tail of x behind.
        old.write(QByteArray(500, 'x'));
        old.close();
        FiscalPrinterKlenForm form;
        form.findChild<QTextEdit *>("klen")->setPlainText(QString::fromUtf8("PLAĆENO 10\nĐak"));
        QString title;
        // Captured by reference, so each later assignment steers the next dialog; an empty path
        // means the user cancels.
        QString chosen = path;
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            title = files->windowTitle();
            if (chosen.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        });
        auto *save = form.findChild<QAbstractButton *>("saveKlen");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Sacuvaj elektronski zurnal"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Raw bytes are compared, which catches a save in a local 8-bit encoding that would spoil
        // Ć and Đ.
        QCOMPARE(old.readAll(), QString::fromUtf8("PLAĆENO 10\nĐak").toUtf8());
        old.close();

        LogCapture log;
        log.setQuiet(true);
        // The folder "nema" does not exist, so the file cannot be opened and the warning must name
        // the path.
        chosen = dir.filePath("nema/zurnal.txt");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(log.contains(QtWarningMsg, chosen));
        chosen.clear();
        QTest::mouseClick(save, Qt::LeftButton);
        // Still one warning, from the failed save: cancelling the dialog must not be reported as
        // an error.
        QCOMPARE(log.count(QtWarningMsg, "Ne mogu sacuvati"), 1);
    }

private:
    std::unique_ptr<FiscalDaysDatabase> m_db;
};

QTEST_MAIN(TestFiscalPrinterKlenForm)
#include "tst_fiscalprinterklenform.moc"

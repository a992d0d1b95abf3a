// The dated ticket tool bar against the fake fiscal printer: the five calls of a ticket,
// the check letter computed here on its own, and a comment that cannot change the calls.
#include "fiscaldaysdatabase.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/datetickettoolbar.h"
#include "logcapture.h"
#include "sim/fakefiscalprinterrig.h"

#include <QAction>
#include <QInputDialog>
#include <QtTest>

#include <algorithm>

namespace {
// Recomputes the check letter without the tool bar's code: the low four bits of each character are
// XORed together. For "2103011405" the running value goes 2, 3, 3, 0, 0, 1, 0, 4, 4, 1, and 1
// gives B.
QString expectedCode(const QString &item, const QString &digits)
{
    int x = 0;
    for (const QChar c : item + digits)
        if (c.unicode() < 256)
            x ^= c.unicode() % 16;
    // XOR of four-bit values stays within 0 to 15, so the letter is one of A to P.
    return item + digits + QChar('A' + x);
}
} // namespace

class TestDateTicketToolBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One database serves the whole run. If it is not ready, the failure here keeps Qt Test
        // from running the tests that need it.
        m_db.reset(new FiscalDaysDatabase);
        QVERIFY(m_db->isReady());
    }
    void cleanup()
    {
        // Runs after each data row, also a failed one. The dialog runner may hold references to
        // locals of the finished test, so it must not outlive it.
        Baza::setDialogRunner(nullptr);
        SystemClock::reset();
    }

    void checkLetter_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("code");
        // A literal rather than expectedCode, so an error shared by the helper and the tool bar
        // would still show.
        QTest::newRow("no item") << "" << "2103011405B";
        QTest::newRow("item") << "K7" << expectedCode("K7", "2103011405");
        // Characters beyond Latin-1 stay in the code but not in the letter.
        QTest::newRow("wide characters") << QString::fromUtf8("Ђ€") << QString::fromUtf8("Ђ€2103011405B");
    }
    void checkLetter()
    {
        QFETCH(QString, item);
        QFETCH(QString, code);
        // The digits are year, month, day, hour and minute, two each; the 59 seconds are dropped,
        // not rounded up.
        QCOMPARE(DateTicketToolBar::ticketCode(item, QDateTime(QDate(2021, 3, 1), QTime(14, 5, 59))), code);
    }

    void ticketReachesThePrinter_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::newRow("plain") << "Parking 2";
        // Comma, brackets, colons and a percent escape must arrive as typed, as one argument: %41
        // must not turn into A.
        QTest::newRow("call syntax") << "a,b) ::x(%41";
        QTest::newRow("empty") << "";
    }
    void ticketReachesThePrinter()
    {
        QFETCH(QString, comment);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        // Set before the ticket is triggered, because the bar code carries this minute:
        // 2612170907.
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 7, 30)));
        DateTicketToolBar bar;
        bar.setItem("P1");
        bar.setPrinter("/fp");
        QCOMPARE(bar.printer(), QStringLiteral("/fp"));
        // Answers the comment question in place of a user: fills in the row's text and accepts.
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            input->setTextValue(comment);
            return int(QDialog::Accepted);
        });
        bar.actions().constFirst()->trigger();
        // Only the ticket's own calls, in order, each once: on a busy machine the printer's
        // status polls fall between them and a command whose answer came late is sent again.
        const QStringList ticket { "test", "openTicket", "printTicketText", "barCode", "closeTicket" };
        // unique() drops only neighbouring repeats, so the other calls are filtered out first:
        // test, poll, test becomes test. A call repeated later, out of its place, stays in the
        // list and fails the comparison.
        const auto ticketCalls = [&] {
            QStringList names = rig.printer->callNames();
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&](const QString &name) { return !ticket.contains(name); }),
                        names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ticketCalls(), ticket, 30000);
        for (const FakeFiscalPrinter::Call &call : rig.printer->calls()) {
            if (call.slot == "printTicketText")
                QCOMPARE(call.arguments, QVariantList({ comment }));
            // Here the code is TP12612170907O. value(0) yields an empty variant if the argument is
            // missing, so the comparison fails instead of asserting.
            if (call.slot == "barCode")
                QCOMPARE(call.arguments.value(0).toString(), "T" + expectedCode("P1", "2612170907"));
        }
    }

    void cancelledOrUnknownSendsNothing()
    {
        FakeFiscalPrinterRig rig;
        LogCapture log;
        log.setQuiet(true);
        DateTicketToolBar bar;
        bar.setPrinter("/nothing");
        // An unknown path is reported and leaves the bar without a printer.
        QVERIFY(log.contains(QtCriticalMsg, "nije pronadjen stampac"));
        QCOMPARE(bar.printer(), QString());
        bar.setPrinter("/fp");
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        bar.printTicket();
        // Without this wait the check below could pass merely because a call had not arrived yet.
        QVERIFY(rig.waitUntilIdle());
        QVERIFY(!rig.printer->callNames().contains("openTicket"));
    }

private:
    std::unique_ptr<FiscalDaysDatabase> m_db;
};

// The tool bar and the input dialog are widgets, so this test needs the full application object.
QTEST_MAIN(TestDateTicketToolBar)
#include "tst_datetickettoolbar.moc"

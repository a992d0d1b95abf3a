// The car-park ticket printer: a ticket leaves only after the printer reports itself ready,
// and only the paper-status answer behind it counts as printed.
#include "fiscal/tickets/epson.h"
#include "io/serialport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// Goes out alone ahead of each printout, which is held back until the answer to it arrives.
const QByteArray statusRequest = QByteArray::fromHex("100401");
// Appended to the printout itself and sent in one piece with it, so its answer can be tied to that
// printout.
const QByteArray paperRequest = QByteArray::fromHex("1d7201");

/// An `Epson` named "ulaz" with every outcome and every sent printout recorded in order.
struct Recorder
{
    // All outcomes go into one list, so a test can check the order of different signals and not
    // only that each was emitted. The bool is formatted as a number, which is why the lists read
    // "busy(1)" and "busy(0)".
    Recorder()
    {
        printer.setObjectName(QStringLiteral("ulaz"));
        QObject::connect(&printer, &TicketPrinter::busyChanged,
                         [this](bool busy) { events << QStringLiteral("busy(%1)").arg(busy); });
        QObject::connect(&printer, &TicketPrinter::ticketCompleted, [this] { events << "completed"; });
        QObject::connect(&printer, &TicketPrinter::ticketFailed, [this] { events << "failed"; });
        QObject::connect(&printer, &TicketPrinter::sent, [this](const QByteArray &bytes) { sent << bytes; });
    }

    // Reaches the printer's time-out timer as a child object; the result is null if the printer
    // has no QTimer child.
    QTimer *timer() const { return printer.findChild<QTimer *>(); }

    Epson printer;
    QStringList events;
    QList<QByteArray> sent;
};

/// A serial port on a pseudo-terminal whose far end plays the printer, wired to `r`.
struct OverTheLine
{
    // Joins both directions: what the printer sends is written to the port, and what the port
    // receives is read by the printer. False means the pseudo-terminal or the port did not open,
    // and the test must stop there.
    bool wire(Recorder &r)
    {
        if (!device.create())
            return false;
        serial.setAddress(device.portPath());
        serial.open();
        QObject::connect(&r.printer, &TicketPrinter::sent, &serial, &SerialPort::write);
        QObject::connect(&serial, &SerialPort::received, &r.printer, &Epson::read);
        return serial.isOpen();
    }

    PtyDevice device;
    SerialPort serial;
};
} // namespace

class TestEpson : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new capture for each test and each data row, because the tests compare the complete
        // list of critical messages and one left from an earlier row would break them.
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup() { m_log.reset(); }

    void madeByClassNameWithTheParkingTicket()
    {
        // Creation through the meta-object works only while the class has an invokable constructor
        // without arguments; otherwise the pointer is null. The object has no parent, so the
        // scoped pointer is its sole owner.
        QScopedPointer<QObject> made(Epson::staticMetaObject.newInstance());
        auto *printer = qobject_cast<Epson *>(made.data());
        QVERIFY(printer);
        QVERIFY(!printer->parent());
        const QByteArray wide(24, ' ');
        const QByteArray narrow(12, ' ');
        // The template is stored percent-encoded and is decoded before the comparison. [id] and
        // [issue_date] are still literal here, since only printTicket() fills them in. The zero
        // byte is added as an array of length one because a plain string literal would end at it.
        const QByteArray expected = QByteArray::fromHex("1b2128" "1b6131") + "PARKING" + wide
            + QByteArray::fromHex("1b2102") + "Adresa" + wide + "Ulaznica [id]" + narrow + "[issue_date]" + narrow
            + "CUVATI DO IZLAZA" + narrow + "NEPOSJEDOVANJE POVLACI KAZNU" + narrow
            + QByteArray::fromHex("1d7c04" "1d7703" "1d68c0" "1d4800") + narrow
            + QByteArray::fromHex("1d6b04") + "[id]" + QByteArray(1, '\0')
            + QByteArray::fromHex("1b2101") + narrow + "Ne odgovaramo za stete na vozilima" + wide
            + QByteArray::fromHex("1d564202");
        QCOMPARE(QByteArray::fromPercentEncoding(printer->ticketData()), expected);
    }

    // The whole exchange as a printer on a serial line plays it.
    void ticketOverTheLineEndsInCompletion()
    {
        Recorder r;
        OverTheLine line;
        QVERIFY(line.wire(r));
        PtyDevice &device = line.device;

        r.printer.printTicket(QJsonObject{{"id", "77"}, {"issue_date", "17.12.2026 12:30"}});
        // value(0) gives an empty array when nothing was sent, so the next comparison fails
        // cleanly instead of reading past the list.
        const QByteArray ticket = r.sent.value(0);
        QCOMPARE(ticket, statusRequest);
        QCOMPARE(r.events, QStringList({"busy(1)"}));
        device.expect(statusRequest, QByteArray(1, '\x16'));
        QVERIFY(device.waitForScript());
        QTRY_COMPARE(r.sent.size(), 2);
        QVERIFY(r.sent.at(1).contains("Ulaznica 77" + QByteArray(12, ' ') + "17.12.2026 12:30"));
        // The paper request comes after the ticket's last bytes, so the ticket and the request
        // leave as a single send.
        QVERIFY(r.sent.at(1).endsWith(QByteArray::fromHex("1d564202") + paperRequest));
        device.expect(r.sent.at(1), QByteArray(1, '\0'));
        QVERIFY(device.waitForScript());
        // On an answer the outcome is reported before busy drops; a time-out reports them the
        // other way round.
        QTRY_COMPARE(r.events, QStringList({"busy(1)", "completed", "busy(0)"}));
        QVERIFY(!r.timer()->isActive());
        QCOMPARE(device.unexpected(), QByteArray());
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("ulaz Stampac online")));
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("nastavljam stampu ulaznice")));
    }

    void answersDecideTheOutcome_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("critical");
        const QStringList started{"busy(1)"};
        const QStringList completed{"busy(1)", "completed", "busy(0)"};
        const QStringList failed{"busy(1)", "failed", "busy(0)"};
        // The length is given explicitly because the zero byte would otherwise end the literal and
        // the paper answer would be lost.
        QTest::newRow("ready, then paper status") << QByteArray("\x16\x00", 2) << completed << 2 << QString();
        QTest::newRow("ready, paper near its end") << QByteArray("\x16\x03", 2) << completed << 2 << QString();
        QTest::newRow("ready, paper roll end") << QByteArray("\x16\x0c", 2) << failed << 2 << "ulaz nema papira";
        // Refused at the status step, so the ticket itself never leaves: one send, against two
        // when the paper answer is what fails it.
        QTest::newRow("drawer sensor low") << QByteArray("\x12") << failed << 1 << "ulaz nije spreman za rad";
        QTest::newRow("offline") << QByteArray("\x1e") << failed << 1 << "ulaz nije spreman za rad";
        // After the ready byte, 0x10 opens a block of four bytes. Its three zeros must be taken as
        // part of the block: a lone zero would complete the ticket, as in the first row.
        QTest::newRow("status block alone") << QByteArray("\x16\x10\x00\x00\x00", 5) << started << 2 << QString();
        // The same kind of block, 14 00 00 0f, is skipped whole, and only the sixth byte, 00, is
        // the paper answer that completes the ticket.
        QTest::newRow("status block, then paper") << QByteArray("\x16\x14\x00\x00\x0f\x00", 6) << completed << 2
                                                  << QString();
        QTest::newRow("bytes of no kind") << QByteArray("\x80\x91\xff") << started << 1 << QString();
        // A stale paper answer while only the status request went out proves nothing.
        QTest::newRow("paper answer before ready") << QByteArray("\x00", 1) << started << 1 << QString();
        // The zero comes before the ticket has been sent and is ignored. The ready byte then
        // releases the ticket, which makes two sends, but no paper answer follows, so the printer
        // stays busy.
        QTest::newRow("stale paper answer, then ready") << QByteArray("\x00\x16", 2) << started << 2 << QString();
    }

    // All answers arrive in one read and are taken one after the other.
    void answersDecideTheOutcome()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, events);
        QFETCH(int, sends);
        QFETCH(QString, critical);
        Recorder r;
        QSignalSpy received(&r.printer, &TicketPrinter::received);
        // The result is the length of the caller's data, 6, not of the 3-byte status request that
        // actually goes out at this point.
        QCOMPARE(r.printer.write("TICKET"), qint64(6));
        r.printer.read(answers);
        QCOMPARE(r.events, events);
        QCOMPARE(received.count(), 1);
        QCOMPARE(r.sent.size(), sends);
        QCOMPARE(r.sent.at(0), statusRequest);
        if (sends > 1)
            QCOMPARE(r.sent.at(1), "TICKET" + paperRequest);
        // A single event means only "busy(1)" was recorded, so the printer must still be busy; the
        // three-event lists end with "busy(0)".
        QCOMPARE(r.printer.getBusy(), events.size() == 1);
        QCOMPARE(m_log->texts(QtCriticalMsg), critical.isEmpty() ? QStringList() : QStringList{critical});
    }

    // Time-outs are driven by calling the timer's slot; the timer itself is checked armed.
    void noAnswerDropsTheTicket()
    {
        Recorder r;
        r.printer.write("TICKET");
        QVERIFY(r.timer()->isActive());
        QCOMPARE(r.timer()->interval(), 5000);
        QVERIFY(r.timer()->isSingleShot());
        r.printer.read(QByteArray("\x16"));
        // Being ready does not end the wait: the timer must also cover the time until the paper
        // answer.
        QVERIFY(r.timer()->isActive());
        r.printer.timeout();
        QCOMPARE(r.events, QStringList({"busy(1)", "busy(0)", "failed"}));
        QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz timeout", "ulaz ponistena ulaznica"}));

        // A late paper answer, or a second expiry, ends nothing more.
        m_log->clear();
        // With no ticket left to drop, the second expiry logs only the time-out line, without the
        // cancellation message, and emits no outcome.
        r.printer.timeout();
        r.printer.read(QByteArray(1, '\0'));
        QCOMPARE(r.events.size(), 3);
        QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz timeout"}));
    }

    void readyWithoutATicketSendsNothing()
    {
        Recorder r;
        // The ready byte is still recognised and logged, but with nothing waiting there is no
        // printout to release and no busy change.
        r.printer.read(QByteArray("\x16"));
        QVERIFY(r.sent.isEmpty());
        QVERIFY(r.events.isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("ulaz Stampac online")));
    }

    // A printout that arrives while one is under way waits its turn: each goes through the
    // whole cycle and gets its own outcome, and the gate stays busy until the last.
    void aSecondPrintoutWaitsItsTurn()
    {
        Recorder r;
        OverTheLine line;
        QVERIFY(line.wire(r));
        PtyDevice &device = line.device;

        r.printer.write("FIRST");
        // The drawer command uses the same queue as tickets, so the list still holds just the
        // first status request.
        r.printer.openDrawer();
        QCOMPARE(r.sent, QList<QByteArray>({statusRequest}));
        // A paper answer left over from before arrives first: it completes nothing.
        device.write(QByteArray(1, '\0'));
        device.expect(statusRequest, QByteArray(1, '\x16'));
        device.expect("FIRST" + paperRequest, QByteArray(1, '\0'));
        // The second cycle starts with its own status request, sent only after the first printout
        // has had its paper answer.
        device.expect(statusRequest, QByteArray(1, '\x16'));
        device.expect(QByteArray::fromHex("1b703032c8") + paperRequest, QByteArray(1, '\x0c'));
        QVERIFY(device.waitForScript(10000));
        // No "busy(0)" appears between the two outcomes, and the second printout's failure does
        // not touch the first one's completion.
        QTRY_COMPARE(r.events, QStringList({"busy(1)", "completed", "failed", "busy(0)"}));
        QCOMPARE(device.unexpected(), QByteArray());
        QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz nema papira"}));
    }

private:
    QScopedPointer<LogCapture> m_log;
};

QTEST_MAIN(TestEpson)
#include "tst_epson.moc"

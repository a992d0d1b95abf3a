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
const QByteArray statusRequest = QByteArray::fromHex("100401");
const QByteArray paperRequest = QByteArray::fromHex("1d7201");

/// An `Epson` named "ulaz" with every outcome and every sent printout recorded in order.
struct Recorder
{
    Recorder()
    {
        printer.setObjectName(QStringLiteral("ulaz"));
        QObject::connect(&printer, &TicketPrinter::busyChanged,
                         [this](bool busy) { events << QStringLiteral("busy(%1)").arg(busy); });
        QObject::connect(&printer, &TicketPrinter::ticketCompleted, [this] { events << "completed"; });
        QObject::connect(&printer, &TicketPrinter::ticketFailed, [this] { events << "failed"; });
        QObject::connect(&printer, &TicketPrinter::sent, [this](const QByteArray &bytes) { sent << bytes; });
    }

    QTimer *timer() const { return printer.findChild<QTimer *>(); }

    Epson printer;
    QStringList events;
    QList<QByteArray> sent;
};
} // namespace

class TestEpson : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup() { m_log.reset(); }

    void madeByClassNameWithTheParkingTicket()
    {
        QScopedPointer<QObject> made(Epson::staticMetaObject.newInstance());
        auto *printer = qobject_cast<Epson *>(made.data());
        QVERIFY(printer);
        QVERIFY(!printer->parent());
        const QByteArray wide(24, ' ');
        const QByteArray narrow(12, ' ');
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
        PtyDevice device;
        QVERIFY(device.create());
        SerialPort serial;
        serial.setAddress(device.portPath());
        serial.open();
        QVERIFY(serial.isOpen());
        Recorder r;
        connect(&r.printer, &TicketPrinter::sent, &serial, &SerialPort::write);
        connect(&serial, &SerialPort::received, &r.printer, &Epson::read);

        r.printer.printTicket(QJsonObject{{"id", "77"}, {"issue_date", "17.12.2026 12:30"}});
        const QByteArray ticket = r.sent.value(0);
        QCOMPARE(ticket, statusRequest);
        QCOMPARE(r.events, QStringList({"busy(1)"}));
        device.expect(statusRequest, QByteArray(1, '\x16'));
        QVERIFY(device.waitForScript());
        QTRY_COMPARE(r.sent.size(), 2);
        QVERIFY(r.sent.at(1).contains("Ulaznica 77" + QByteArray(12, ' ') + "17.12.2026 12:30"));
        QVERIFY(r.sent.at(1).endsWith(QByteArray::fromHex("1d564202") + paperRequest));
        device.expect(r.sent.at(1), QByteArray(1, '\0'));
        QVERIFY(device.waitForScript());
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
        const QStringList started{"busy(1)"};
        const QStringList completed{"busy(1)", "completed", "busy(0)"};
        const QStringList failed{"busy(1)", "failed", "busy(0)"};
        QTest::newRow("ready, then paper status") << QByteArray("\x16\x00", 2) << completed << 2;
        QTest::newRow("ready, paper status near end") << QByteArray("\x16\x0c", 2) << completed << 2;
        QTest::newRow("drawer sensor low") << QByteArray("\x12") << failed << 1;
        QTest::newRow("offline") << QByteArray("\x1e") << failed << 1;
        QTest::newRow("status block alone") << QByteArray("\x16\x10\x00\x00\x00", 5) << started << 2;
        QTest::newRow("status block, then paper") << QByteArray("\x16\x14\x00\x00\x0f\x00", 6) << completed << 2;
        QTest::newRow("bytes of no kind") << QByteArray("\x80\x91\xff") << started << 1;
    }

    // All answers arrive in one read and are taken one after the other.
    void answersDecideTheOutcome()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, events);
        QFETCH(int, sends);
        Recorder r;
        QSignalSpy received(&r.printer, &TicketPrinter::received);
        QCOMPARE(r.printer.write("TICKET"), qint64(6));
        r.printer.read(answers);
        QCOMPARE(r.events, events);
        QCOMPARE(received.count(), 1);
        QCOMPARE(r.sent.size(), sends);
        QCOMPARE(r.sent.at(0), statusRequest);
        if (sends > 1)
            QCOMPARE(r.sent.at(1), "TICKET" + paperRequest);
        QCOMPARE(r.printer.getBusy(), events.size() == 1);
        if (events.contains(QStringLiteral("failed")))
            QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz nije spreman za rad"}));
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
        QVERIFY(r.timer()->isActive());
        r.printer.timeout();
        QCOMPARE(r.events, QStringList({"busy(1)", "busy(0)", "failed"}));
        QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz timeout", "ulaz ponistena ulaznica"}));

        // A late paper answer, or a second expiry, ends nothing more.
        m_log->clear();
        r.printer.timeout();
        r.printer.read(QByteArray(1, '\0'));
        QCOMPARE(r.events.size(), 3);
        QCOMPARE(m_log->texts(QtCriticalMsg), QStringList({"ulaz timeout"}));
    }

    void readyWithoutATicketSendsNothing()
    {
        Recorder r;
        r.printer.read(QByteArray("\x16"));
        QVERIFY(r.sent.isEmpty());
        QVERIFY(r.events.isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("ulaz Stampac online")));
    }

    // The drawer pulse is a printout like any other; a printout that replaces a held one
    // is the only one sent.
    void drawerAndReplacedPrintoutsTakeTheSameCycle()
    {
        Recorder r;
        r.printer.write("FIRST");
        r.printer.openDrawer();
        QCOMPARE(r.sent, QList<QByteArray>({statusRequest, statusRequest}));
        r.printer.read(QByteArray("\x16\x00", 2));
        QCOMPARE(r.sent.value(2), QByteArray::fromHex("1b703032c8") + paperRequest);
        QCOMPARE(r.sent.size(), 3);
        QCOMPARE(r.events, QStringList({"busy(1)", "completed", "busy(0)"}));
    }

private:
    QScopedPointer<LogCapture> m_log;
};

QTEST_MAIN(TestEpson)
#include "tst_epson.moc"

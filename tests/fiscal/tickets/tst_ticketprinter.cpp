// The ticket printer object: settings, the way its bytes leave, the cash drawer and the
// text codec. Printouts are checked as the bytes a printer on a pseudo terminal receives.
#include "fiscal/tickets/ticketprinter.h"
#include "io/cp852textcodec.h"
#include "io/port.h"

#include "logcapture.h"
#include "sim/ptydevice.h"
#include "tempworkdir.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

class TestTicketPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        new CP852TextCodec; // registered with Qt, which owns it
        m_first = new TicketPrinter(this);
    }

    void startsWithItsDefaultsAndTheFirstStaysTheInstance()
    {
        TicketPrinter second;
        QCOMPARE(TicketPrinter::instance(), m_first);
        QCOMPARE(second.isEnabled(), true);
        QCOMPARE(second.getBusy(), false);
        QCOMPARE(second.localPrinter(), QString());
        QCOMPARE(second.textEncoding(), QStringLiteral("UTF-8"));
        QCOMPARE(second.fontB(), true);
        QCOMPARE(second.paperWidth(), 80);
        QCOMPARE(second.textWidth(), 48);
        QCOMPARE(second.pixelWidth(), 576);
        QCOMPARE(second.qrSize(), 4);
        QCOMPARE(second.qrMode(), 0);
        QCOMPARE(second.qrCorrection(), 49);
        QCOMPARE(second.drawerPin(), 2);
        QCOMPARE(second.codePage(), 18);
        QCOMPARE(second.imageMode(), 27);
        QVERIFY(second.ticketData().contains("Ulaznica [id]"));
        QVERIFY(qobject_cast<PortInterface *>(&second));
        QVERIFY(second.qt_metacast("holmvard.PortInterface"));

        // The configuration creates it by class name, without a parent.
        QScopedPointer<QObject> made(TicketPrinter::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<TicketPrinter *>(made.data()));
        QCOMPARE(TicketPrinter::instance(), m_first);
    }

    void disablingAnnouncesTheChangeOnce()
    {
        TicketPrinter printer;
        QStringList heard;
        connect(&printer, &TicketPrinter::enabledChanged, this,
                [&](bool on) { heard << QStringLiteral("enabledChanged(%1)").arg(on); });
        connect(&printer, &TicketPrinter::disabled, this, [&] { heard << QStringLiteral("disabled"); });
        connect(&printer, &TicketPrinter::enabled, this, [&] { heard << QStringLiteral("enabled"); });
        printer.setEnabled(false);
        printer.disable();
        QCOMPARE(heard, QStringList({"enabledChanged(0)", "disabled"}));
        printer.setDisabled(false);
        QCOMPARE(heard.mid(2), QStringList({"enabledChanged(1)", "enabled"}));
    }

    void busyChangesAreLogged()
    {
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.setObjectName(QStringLiteral("tp"));
        QSignalSpy busy(&printer, &TicketPrinter::busyChanged);
        printer.setBusy(true);
        printer.setBusy(true);
        printer.setBusy(false);
        QCOMPARE(busy.count(), 2);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("tp ")),
                 QStringList({"tp pocinje stampa", "tp zavrsena stampa"}));
    }

    void writeEmitsSentEvenWhenEmpty()
    {
        TicketPrinter printer;
        QSignalSpy sent(&printer, &TicketPrinter::sent);
        QCOMPARE(printer.write(QByteArray()), qint64(0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray());
    }

    // The configuration wires `sent` to a port first and sets properties afterwards.
    void localPrinterTakesOverFromThePortWiring()
    {
        PtyDevice device;
        QVERIFY(device.create());
        Port port;
        TicketPrinter printer;
        connect(&printer, &TicketPrinter::sent, &port, &Port::write);
        QSignalSpy toPort(&port, &Port::sent);
        QSignalSpy completed(&printer, &TicketPrinter::ticketCompleted);
        QSignalSpy changed(&printer, &TicketPrinter::localPrinterChanged);

        printer.setLocalPrinter(device.portPath());
        QCOMPARE(printer.write("\x1b@TICKET\n"), qint64(9));

        QVERIFY(device.waitForReceived("\x1b@TICKET\n"));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(toPort.count(), 0);
        QCOMPARE(changed.count(), 1);

        // Clearing the path keeps the device-file wiring; a printout then has nowhere to go.
        LogCapture log;
        log.setQuiet(true);
        QSignalSpy failed(&printer, &TicketPrinter::ticketFailed);
        printer.setLocalPrinter(QString());
        printer.write("x");
        QCOMPARE(failed.count(), 1);
        QCOMPARE(toPort.count(), 0);
    }

    void aPrinterThatIsNotThereFailsEveryPrintout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("node missing") << QStringLiteral("lp0");
        QTest::newRow("folder missing") << QStringLiteral("usb/lp0");
    }

    // A missing device node must not turn into a plain file that swallows tickets as printed.
    void aPrinterThatIsNotThereFailsEveryPrintout()
    {
        QFETCH(QString, name);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.setObjectName(QStringLiteral("tp"));
        const QString path = dir.filePath(name);
        printer.setLocalPrinter(path);
        QSignalSpy completed(&printer, &TicketPrinter::ticketCompleted);
        QSignalSpy failed(&printer, &TicketPrinter::ticketFailed);
        printer.printTicket(QJsonObject{{"id", 1}});
        printer.openDrawer();
        QCOMPARE(failed.count(), 2);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Greska otvaranja")), 2);
        QVERIFY(log.contains(QtCriticalMsg, path));
        QVERIFY(!QFile::exists(path));
    }

    void drawerPulseGoesToTheConfiguredPin_data()
    {
        QTest::addColumn<int>("pin");
        QTest::addColumn<QByteArray>("pulse");
        QTest::newRow("pin 2") << 2 << QByteArray::fromHex("1b703032c8");
        QTest::newRow("pin 5") << 5 << QByteArray::fromHex("1b703132c8");
    }

    void drawerPulseGoesToTheConfiguredPin()
    {
        QFETCH(int, pin);
        QFETCH(QByteArray, pulse);
        PtyDevice device;
        QVERIFY(device.create());
        TicketPrinter printer;
        printer.setLocalPrinter(device.portPath());
        printer.setDrawerPin(pin);
        printer.openDrawer();
        QVERIFY(device.waitForReceived(pulse));
        QCOMPARE(device.received(), pulse);
    }

    void drawerWithoutAKnownPinSendsNothing()
    {
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.setObjectName(QStringLiteral("tp"));
        printer.setDrawerPin(3);
        QSignalSpy sent(&printer, &TicketPrinter::sent);
        QSignalSpy failed(&printer, &TicketPrinter::ticketFailed);
        printer.openDrawer();
        QCOMPARE(sent.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije podešen drawerPin (2 ili 5) za otvaranje fioke")));
    }

    // The codec follows the name only when it is loaded; an unknown name falls back to
    // UTF-8 even after a codec had been in use.
    void textCodecChangesOnlyWhenLoaded()
    {
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.setObjectName(QStringLiteral("tp"));
        const QString letter = QStringLiteral("Š");
        printer.setTextEncoding(QStringLiteral("IBM852"));
        QCOMPARE(printer.cmdText(letter), QByteArray("\xc5\xa0"));
        printer.loadTextCodec();
        QCOMPARE(printer.cmdText(letter), QByteArray("\xe6"));

        printer.setTextEncoding(QStringLiteral("no-such-codec"));
        printer.loadTextCodec();
        QCOMPARE(printer.cmdText(letter), QByteArray("\xc5\xa0"));
        const QStringList lines = log.texts(QtCriticalMsg);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(
            QStringLiteral("tp Nije prepoznat textEncoding no-such-codec, Odabrati jedan od: (")));
        QVERIFY(lines.first().contains(QStringLiteral("IBM852")));
        QVERIFY(lines.first().endsWith(QLatin1Char(')')));
    }

    // Until a textEncoding is set, the text goes in the code page of the character table the
    // printer is told to use; one that is set decides alone.
    void theCodecFollowsTheCodePageUntilAnEncodingIsSet_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<bool>("warned");
        QTest::newRow("table 18: PC852") << 18 << "" << QByteArray("\xe6") << false;
        QTest::newRow("no table: UTF-8") << 0 << "" << QByteArray("\xc5\xa0") << false;
        QTest::newRow("another table: UTF-8, said once") << 17 << "" << QByteArray("\xc5\xa0") << true;
        QTest::newRow("set to UTF-8 beside table 18") << 18 << "UTF-8" << QByteArray("\xc5\xa0") << false;
        QTest::newRow("set to IBM852 beside no table") << 0 << "IBM852" << QByteArray("\xe6") << false;
    }
    void theCodecFollowsTheCodePageUntilAnEncodingIsSet()
    {
        QFETCH(int, codePage);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, printed);
        QFETCH(bool, warned);
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        printer.setCodePage(codePage);
        if (!encoding.isEmpty())
            printer.setTextEncoding(encoding);
        printer.loadTextCodec();
        printer.loadTextCodec();
        QCOMPARE(printer.cmdText(QStringLiteral("Š")), printed);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("nije podesen textEncoding")), warned ? 1 : 0);
    }

    // The test page: reset with the character table, centred, the pattern over the full
    // paper width as bit-image bands, then the QR code as a picture. A narrow paper keeps
    // the page within what the pseudo terminal holds until the device reads it.
    void testPageReachesThePrinter()
    {
        PtyDevice device;
        QVERIFY(device.create());
        TicketPrinter printer;
        printer.setPixelWidth(48);
        printer.setLocalPrinter(device.portPath());
        QSignalSpy completed(&printer, &TicketPrinter::ticketCompleted);
        printer.testTicket();
        QTRY_COMPARE(completed.count(), 1);
        const QByteArray start = QByteArray::fromHex("1b401b7412" "1b6101" "1b3310" "1b2a213000");
        QVERIFY(device.waitForReceived(start));
        const QByteArray bytes = device.received();
        QVERIFY(bytes.startsWith(start));
        // After reset and alignment, 48 × 36 dots in 2 bands, then the QR code's own bands.
        const int pattern = 5 + 3 + 3 + 2 * (5 + 48 * 3 + 1) + 2;
        QCOMPARE(bytes.mid(pattern, 6), QByteArray::fromHex("1b33101b2a21"));
        QVERIFY(bytes.endsWith(QByteArray::fromHex("0a1b32")));
        QCOMPARE(printer.printedText, printer.testQrText() + QLatin1Char('\n'));
    }

    // A configuration torn down and built again: the gone printer is not handed out, and
    // the next one made becomes the instance.
    void aDeletedPrinterIsNoLongerTheInstance()
    {
        delete m_first;
        m_first = nullptr;
        QVERIFY(!TicketPrinter::instance());
        TicketPrinter next;
        QCOMPARE(TicketPrinter::instance(), &next);
    }

private:
    TicketPrinter *m_first = nullptr;
};

QTEST_MAIN(TestTicketPrinter)
#include "tst_ticketprinter.moc"

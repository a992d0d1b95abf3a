// The device-file printer port: one open-write-close per write, only on a file that exists,
// and the count the device really took.
#include "io/printerport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"
#include "tempworkdir.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestPrinterPort : public QObject
{
    Q_OBJECT

private slots:
    void writesReachTheDeviceInOrder()
    {
        PtyDevice printer;
        QVERIFY(printer.create());
        PrinterPort port;
        port.setAddress(printer.portPath());
        QSignalSpy sent(&port, &Port::sent);
        QCOMPARE(port.write("\x1b@"), qint64(2));
        QCOMPARE(port.write("RACUN\n"), qint64(6));
        QVERIFY(printer.waitForReceived("\x1b@RACUN\n"));
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(1).first().toByteArray(), QByteArray("RACUN\n"));
    }

    // Neither truncated nor appended to, each write starts at the beginning again.
    void eachWriteIsAnOpenWriteCloseOfItsOwn()
    {
        TempWorkDir dir;
        QFile file(dir.filePath(QStringLiteral("lp0")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        PrinterPort port;
        port.setAddress(file.fileName());
        QCOMPARE(port.write("hello"), qint64(5));
        QCOMPARE(port.write("HE"), qint64(2));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("HEllo"));
    }

    void missingDeviceIsReportedNotCreated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("node missing") << QStringLiteral("lp0");
        QTest::newRow("folder missing") << QStringLiteral("usb/lp0");
    }

    void missingDeviceIsReportedNotCreated()
    {
        QFETCH(QString, name);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        PrinterPort port;
        port.setObjectName(QStringLiteral("usb"));
        port.setAddress(dir.filePath(name));
        QSignalSpy sent(&port, &Port::sent);
        QCOMPARE(port.write("receipt"), qint64(0));
        QCOMPARE(sent.count(), 0);
        QVERIFY(log.contains(QtCriticalMsg, "\"usb\" Greska otvaranja \"" + dir.filePath(name) + "\""));
        QVERIFY(!QFile::exists(dir.filePath(name)));
    }

    void deviceThatTakesNothingIsReported()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        LogCapture log;
        log.setQuiet(true);
        PrinterPort port;
        port.setObjectName(QStringLiteral("usb"));
        port.setAddress(QStringLiteral("/dev/full"));
        QSignalSpy sent(&port, &Port::sent);
        QCOMPARE(port.write("receipt"), qint64(0));
        QCOMPARE(sent.count(), 0);
        QVERIFY(log.contains(QtCriticalMsg, "\"usb\" Greska upisa \"/dev/full\" predato: 7 poslato: -1"));
    }

    void openStateDoesNotGateWrites()
    {
        PtyDevice printer;
        QVERIFY(printer.create());
        PrinterPort port;
        port.setAddress(printer.portPath());
        QSignalSpy opened(&port, &Port::isOpenChanged);
        port.open();
        QVERIFY(port.isOpen());
        port.close();
        QVERIFY(!port.isOpen());
        QCOMPARE(opened.count(), 2);
        QCOMPARE(port.write("x"), qint64(1));
        QVERIFY(printer.waitForReceived("x"));
    }
};

QTEST_GUILESS_MAIN(TestPrinterPort)
#include "tst_printerport.moc"

// The Bluetooth endpoints on a machine without an adapter: nothing crashes, the server says
// why it does not listen, and the parts that need no radio (the service record, the
// client port's line splitting and its socket handling) behave as published.
#include "io/bluetooth/bluetoothserver.h"
#include "io/bluetooth/bluetoothsocket.h"

#include "logcapture.h"

#include <QBluetoothLocalDevice>
#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

namespace {
/// The client port with its line reader open to a test's byte source.
struct LinePort : BluetoothSocket
{
    using BluetoothSocket::readLines;
};

// Takes the first argument of each recorded emission, in the order of emission, so a whole run of
// signals can be compared with one expected list.
QList<QByteArray> payloadsInBluetooth(const QSignalSpy &spy)
{
    QList<QByteArray> list;
    for (const QList<QVariant> &args : spy)
        list << args.first().toByteArray();
    return list;
}

// An index past the end gives a null uuid instead of an assertion, because value() returns an
// invalid QVariant there; a sequence that is too short therefore shows up as a failed comparison.
QBluetoothUuid uuidAt(const QBluetoothServiceInfo::Sequence &sequence, int i)
{
    return sequence.value(i).value<QBluetoothUuid>();
}
} // namespace

// Each test builds its own server or port, so no state passes from one to the next and they can
// run in any order.
class TestBluetooth : public QObject
{
    Q_OBJECT

private slots:
    void serviceRecord_data()
    {
        QTest::addColumn<bool>("printing");
        QTest::addColumn<int>("serviceClass");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // The flag matches the two ways of starting the server: start() publishes the print
        // record, while startPrinter() publishes the serial port record with the chat name.
        QTest::newRow("start: printing") << true << int(QBluetoothUuid::DirectPrinting) << "Bt Print Server"
                                         << "Example bluetooth print server";
        QTest::newRow("startPrinter: serial port") << false << int(QBluetoothUuid::SerialPort) << "Bt Chat Server"
                                                   << "Example bluetooth chat server";
    }

    void serviceRecord()
    {
        QFETCH(bool, printing);
        QFETCH(int, serviceClass);
        const QBluetoothServiceInfo info = BluetoothServer::serviceRecord(printing, 7);
        const QBluetoothUuid service(QStringLiteral("e8e10f95-1a70-4b27-9ccf-02010264e9c8"));
        // The quint16 cast picks the 16-bit constructor, which expands the short class number to
        // the full Bluetooth uuid.
        const QBluetoothUuid expectedClass{quint16(serviceClass)};

        const auto classes = info.attribute(QBluetoothServiceInfo::ServiceClassIds).value<QBluetoothServiceInfo::Sequence>();
        QCOMPARE(classes.size(), 2);
        QCOMPARE(uuidAt(classes, 0), service);
        QCOMPARE(uuidAt(classes, 1), expectedClass);
        const auto profiles =
            info.attribute(QBluetoothServiceInfo::BluetoothProfileDescriptorList).value<QBluetoothServiceInfo::Sequence>();
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(uuidAt(profiles, 1), expectedClass);
        QCOMPARE(info.serviceUuid(), service);
        // QTEST looks the expected value up in the data row by column name, which is why name and
        // description are not fetched above.
        QTEST(info.attribute(QBluetoothServiceInfo::ServiceName).toString(), "name");
        QTEST(info.attribute(QBluetoothServiceInfo::ServiceDescription).toString(), "description");
        QVERIFY(!info.attribute(QBluetoothServiceInfo::ServiceProvider).toString().isEmpty());
        const auto browse = info.attribute(QBluetoothServiceInfo::BrowseGroupList).value<QBluetoothServiceInfo::Sequence>();
        QCOMPARE(uuidAt(browse, 0), QBluetoothUuid(QBluetoothUuid::PublicBrowseGroup));

        // The protocol list is nested: each entry is itself a sequence, the protocol's uuid first
        // and its parameters after it. Channel 7 thus sits at index 1 of the RFCOMM entry, and
        // serverChannel() must find the same number.
        const auto protocols =
            info.attribute(QBluetoothServiceInfo::ProtocolDescriptorList).value<QBluetoothServiceInfo::Sequence>();
        QCOMPARE(protocols.size(), 2);
        const auto l2cap = protocols.at(0).value<QBluetoothServiceInfo::Sequence>();
        const auto rfcomm = protocols.at(1).value<QBluetoothServiceInfo::Sequence>();
        QCOMPARE(uuidAt(l2cap, 0), QBluetoothUuid(QBluetoothUuid::L2cap));
        QCOMPARE(uuidAt(rfcomm, 0), QBluetoothUuid(QBluetoothUuid::Rfcomm));
        QCOMPARE(rfcomm.value(1).value<quint8>(), quint8(7));
        QCOMPARE(info.serverChannel(), 7);
    }

    void serverWithoutAdapterSaysWhyAndStaysIdle()
    {
        if (!QBluetoothLocalDevice::allDevices().isEmpty())
            QSKIP("this machine has a Bluetooth adapter");
        LogCapture log;
        log.setQuiet(true);
        BluetoothServer server;
        server.setObjectName(QStringLiteral("bt"));
        server.startPrinter();
        QVERIFY(log.contains(QtWarningMsg, "\"bt\" ERROR Listening on  no local Bluetooth adapter"));
        QVERIFY(!server.isListening());
        // The record is filled in even though listening failed, but it stays unregistered; the
        // later start() must replace the chat name with the print one.
        QCOMPARE(server.serviceInfo().attribute(QBluetoothServiceInfo::ServiceName).toString(),
                 QStringLiteral("Bt Chat Server"));
        QVERIFY(!server.serviceInfo().isRegistered());
        server.start();
        QCOMPARE(server.serviceInfo().attribute(QBluetoothServiceInfo::ServiceName).toString(),
                 QStringLiteral("Bt Print Server"));
        server.write("nobody");
        QCOMPARE(server.clientCount(), 0);
    }

    void wholeLinesComeUpUntrimmed()
    {
        LinePort port;
        QSignalSpy received(&port, &Port::received);
        QBuffer device;
        device.open(QIODevice::ReadWrite);
        device.write(" first \nsecond\r\nthi");
        // A QBuffer has one position for reading and writing, so after the write it stands at the
        // end and has to go back before anything can be read.
        device.seek(0);
        port.readLines(&device);
        QCOMPARE(payloadsInBluetooth(received), QList<QByteArray>({" first \n", "second\r\n"}));
        // Where the reader stopped: the two whole lines take 8 bytes each, so this is 16 of 19 if
        // the unfinished "thi" is left in the device. The rest is appended at the end, then
        // reading resumes from here.
        const qint64 rest = device.pos();
        device.seek(device.size());
        device.write("rd\n");
        device.seek(rest);
        port.readLines(&device);
        QCOMPARE(payloadsInBluetooth(received).last(), QByteArray("third\n"));
    }

    void socketWithoutAdapterFailsQuietly()
    {
        LogCapture log;
        log.setQuiet(true);
        BluetoothSocket port;
        port.setObjectName(QStringLiteral("printer"));
        QSignalSpy sent(&port, &Port::sent);
        port.close();
        // Before any open() a write returns 0 and emits nothing, unlike the write on an
        // unconnected socket below, which returns -1 and emits once.
        QCOMPARE(port.write("before open"), qint64(0));
        QCOMPARE(sent.count(), 0);

        port.setAddress(QStringLiteral("66:11:22:33:44:55"));
        port.open();
        QVERIFY(port.socket());
        QVERIFY(log.contains(QtDebugMsg, "Connect to QBluetoothUuid::SerialPort  \"66:11:22:33:44:55\""));
        // The QPointer turns null when the socket object is destroyed, which lets the test see
        // that the second open() really frees the first one.
        QPointer<QBluetoothSocket> first = port.socket();
        port.open(); // the earlier socket is let go first
        QVERIFY(log.contains(QtDebugMsg, "\"printer\" socket allready open, close first"));
        // Polled with the event loop running, since the deletion and the connection error may both
        // arrive only after open() has returned.
        QTRY_VERIFY(!first);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtWarningMsg, "\"printer\"  Bluetooth Socket error "), 10000);

        // Refused by a socket that is not connected: nothing accepted, empty bytes reported.
        QCOMPARE(port.write("x"), qint64(-1));
        // The spy has been recording since before the first write, so a single empty entry also
        // proves that the earlier write and both open() calls reported nothing.
        QCOMPARE(payloadsInBluetooth(sent), QList<QByteArray>({QByteArray()}));
        QVERIFY(!port.isOpen());
        port.close();
        // Checked without waiting: close() must clear the pointer before it returns, even if the
        // object itself goes later.
        QVERIFY(!port.socket());
    }
};

// Runs on a QCoreApplication, which supplies the event loop the waits above need without requiring
// a display.
QTEST_GUILESS_MAIN(TestBluetooth)
#include "tst_bluetooth.moc"

// Configuration creates these ports and servers by class name, through their invokable
// constructors, without a parent.
#include "io/bluetooth/bluetoothserver.h"
#include "io/bluetooth/bluetoothsocket.h"
#include "io/deviceimitator.h"
#include "io/net/httpmessageserver.h"
#include "io/net/httpserver.h"
#include "io/portinterface.h"
#include "io/portlogger.h"
#include "io/portmux.h"
#include "io/portserial.h"
#include "io/printerport.h"
#include "net/webchannelserver.h"
#include "net/websocket.h"
#include "net/websocketserver.h"

#include <QtTest>

Q_DECLARE_METATYPE(const QMetaObject *)

class TestCreatablePorts : public QObject
{
    Q_OBJECT

private slots:
    void createdByClassName_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<bool>("portInterface");
        QTest::newRow("PortSerial") << &PortSerial::staticMetaObject << true;
        QTest::newRow("PortMUX") << &PortMUX::staticMetaObject << true;
        QTest::newRow("PortLogger") << &PortLogger::staticMetaObject << false;
        QTest::newRow("DeviceImitator") << &DeviceImitator::staticMetaObject << false;
        QTest::newRow("PrinterPort") << &PrinterPort::staticMetaObject << false;
        QTest::newRow("HttpServer") << &HttpServer::staticMetaObject << false;
        QTest::newRow("HttpMessageServer") << &HttpMessageServer::staticMetaObject << false;
        QTest::newRow("BluetoothSocket") << &BluetoothSocket::staticMetaObject << false;
        QTest::newRow("BluetoothServer") << &BluetoothServer::staticMetaObject << false;
        QTest::newRow("WebSocket") << &WebSocket::staticMetaObject << false;
        QTest::newRow("WebSocketServer") << &WebSocketServer::staticMetaObject << false;
        QTest::newRow("WebChannelServer") << &WebChannelServer::staticMetaObject << false;
    }

    void createdByClassName()
    {
        QFETCH(const QMetaObject *, meta);
        QScopedPointer<QObject> object(meta->newInstance());
        QVERIFY(object);
        QCOMPARE(object->metaObject(), meta);
        QVERIFY(!object->parent());
        QTEST(object->qt_metacast("PortInterface") != nullptr, "portInterface");
        QTEST(object->qt_metacast(PortInterface_iid) != nullptr, "portInterface");
    }
};

QTEST_GUILESS_MAIN(TestCreatablePorts)
#include "tst_creatableports.moc"

// The fan-out of the plain communication device, and the abstract threaded port's slots
// reaching a subclass's operations.
#include "io/legacy/communicationdevice.h"
#include "io/legacy/qport.h"

#include <QtTest>

#include <functional>

namespace {
// Each packet is stored before the callback runs, so the record is complete even when the callback
// detaches this device. An empty onReceive is skipped, because calling an empty std::function
// throws.
struct Recorder : CommunicationDevice
{
    void receive(QByteArray bytes) override
    {
        packets << bytes;
        if (onReceive)
            onReceive();
    }
    QList<QByteArray> packets;
    std::function<void()> onReceive;
};

// A port without any channel: the operations only flip `open` and emit the matching signal. It has
// no Q_OBJECT of its own, so a call by name has to find the slot in the base class.
struct LoopPort : QPort
{
    bool isPortOpen() const override { return open; }
    void sendBytes(QByteArray bytes) override { emit bytesSent(bytes); }
    void openPort() override { open = true; emit portOpened(true); }
    void closePort() override { open = false; emit portClosed(true); }
    bool open = false;
};
} // namespace

class TestCommunicationDevice : public QObject
{
    Q_OBJECT

private slots:
    void everyAttachedDeviceReceivesOneCopy();
    void detachedDeviceHearsNothing();
    void receiverMayChangeTheSetWhileSending();
    void portSlotsReachTheSubclass();
};

void TestCommunicationDevice::everyAttachedDeviceReceivesOneCopy()
{
    Recorder sender, a, b, c;
    sender.attach(&a);
    // The second attach of the same device must not add a second link; `a` is expected to hold one
    // "ping", not two.
    sender.attach(&a);
    sender.attach(&b);
    sender.attach(&c);
    sender.send("ping");
    for (Recorder *device : {&a, &b, &c})
        QCOMPARE(device->packets, QList<QByteArray>{"ping"});
    QVERIFY(sender.packets.isEmpty()); // the link is one-way
}

void TestCommunicationDevice::detachedDeviceHearsNothing()
{
    Recorder sender, a;
    sender.attach(&a);
    sender.detach(&a);
    // Detaching a device that is no longer attached must do no harm.
    sender.detach(&a);
    sender.send("x");
    QVERIFY(a.packets.isEmpty());
}

void TestCommunicationDevice::receiverMayChangeTheSetWhileSending()
{
    Recorder sender, a, b;
    sender.attach(&a);
    sender.attach(&b);
    int calls = 0;
    // Both receivers share this callback, so the result does not depend on which is served first:
    // whichever it is detaches both.
    auto detachAll = [&] {
        ++calls;
        sender.detach(&a);
        sender.detach(&b);
    };
    a.onReceive = detachAll;
    b.onReceive = detachAll;
    sender.send("once");
    QCOMPARE(calls, 1); // the set shrank under the loop: the second device is not reached
}

void TestCommunicationDevice::portSlotsReachTheSubclass()
{
    LoopPort port;
    QSignalSpy sent(&port, &QPort::bytesSent);
    // invokeMethod returns false when no slot of that name and signature exists, so the check
    // covers the declaration as well as the effect.
    QVERIFY(QMetaObject::invokeMethod(&port, "openPort"));
    QVERIFY(port.isPortOpen());
    QVERIFY(QMetaObject::invokeMethod(&port, "sendBytes", Q_ARG(QByteArray, QByteArray("ab"))));
    QCOMPARE(sent.count(), 1);
    QVERIFY(QMetaObject::invokeMethod(&port, "closePort"));
    QVERIFY(!port.isPortOpen());
}

QTEST_GUILESS_MAIN(TestCommunicationDevice)
#include "tst_communicationdevice.moc"

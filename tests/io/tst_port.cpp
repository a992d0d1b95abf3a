// The port contract: open-state transitions and their signals, the reopen timer, agent
// delegation by pointer and by registry code, and PortInterface::connectPort.
#include "io/port.h"
#include "io/portinterface.h"

#include "logcapture.h"
#include "registryscope.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

/// A port whose open fails: it counts the attempts and stays closed.
class FailingPort : public Port
{
public:
    using Port::Port;
    void open() override
    {
        ++attempts;
        setIsOpen(false);
    }
    int attempts = 0;
};

/// The smallest PortInterface implementer: a QObject with the two signals and two slots.
class InterfacePeer : public QObject, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
public:
    using QObject::QObject;
signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;
public slots:
    void read(const QByteArray &data) override { emit received(data); }
    qint64 write(const QByteArray &data) override
    {
        written += data;
        return data.size();
    }

public:
    QByteArray written;
};

QStringList signalNames(const QList<QPair<QString, QVariant>> &events)
{
    QStringList names;
    for (const auto &e : events)
        names << e.first;
    return names;
}

/// Records the open-state signals of a port in the order they come.
class OpenStateRecorder
{
public:
    explicit OpenStateRecorder(Port *port)
    {
        QObject::connect(port, &Port::connected, [this] { events << qMakePair(QStringLiteral("connected"), QVariant()); });
        QObject::connect(port, &Port::disconnected, [this] { events << qMakePair(QStringLiteral("disconnected"), QVariant()); });
        QObject::connect(port, &Port::isOpenChanged,
                         [this](bool open) { events << qMakePair(QStringLiteral("isOpenChanged"), QVariant(open)); });
    }
    QList<QPair<QString, QVariant>> events;
};

} // namespace

class TestPort : public QObject
{
    Q_OBJECT

private slots:
    void openAndCloseSignalOnlyOnChange();
    void reopenTimerCallsOpenUntilItSucceeds();
    void reopenTimerArmedWhileOpenWaitsForClose();
    void baseWriteAndReadPassBytesThrough();
    void settersSignalOnlyOnChange();
    void agentCarriesBytesAndOpenState();
    void agentAlreadyOpenOpensProxy();
    void agentCodeFindsPortOrAliasedPort();
    void agentCodeOfUnsuitableObjectIsReported();
    void connectPortWiresBothWays();
    void connectPortReportsMissingAndUnsuitablePeers();
    void castsFindTheInterfacePart();
};

void TestPort::openAndCloseSignalOnlyOnChange()
{
    Port port;
    OpenStateRecorder recorder(&port);

    port.open();
    QCOMPARE(signalNames(recorder.events), QStringList({"connected", "isOpenChanged"}));
    QCOMPARE(recorder.events.at(1).second.toBool(), true);
    QVERIFY(port.isOpen());

    recorder.events.clear();
    port.open();
    port.setIsOpen(true);
    QVERIFY(recorder.events.isEmpty());

    port.close();
    QCOMPARE(signalNames(recorder.events), QStringList({"disconnected", "isOpenChanged"}));
    QCOMPARE(recorder.events.at(1).second.toBool(), false);

    recorder.events.clear();
    port.close();
    QVERIFY(recorder.events.isEmpty());
}

void TestPort::reopenTimerCallsOpenUntilItSucceeds()
{
    FailingPort port;
    port.setReopenTimeout(50);
    QTRY_VERIFY_WITH_TIMEOUT(port.attempts >= 3, 5000);

    // A successful open stops the retries; closing again restarts them.
    auto *timer = port.findChild<QTimer *>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 50);
    port.Port::open();
    QVERIFY(!timer->isActive());
    port.Port::close();
    QVERIFY(timer->isActive());
}

void TestPort::reopenTimerArmedWhileOpenWaitsForClose()
{
    Port port;
    port.open();
    port.setReopenTimeout(5000);
    auto *timer = port.findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QVERIFY(!timer->isSingleShot());

    port.close();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);
    // Closing a closed port restarts the timer.
    port.setIsOpen(false);
    QVERIFY(timer->isActive());
}

void TestPort::baseWriteAndReadPassBytesThrough()
{
    Port port;
    QSignalSpy sent(&port, &Port::sent);
    QSignalSpy received(&port, &Port::received);

    QCOMPARE(port.write(QByteArray()), qint64(0));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray());
    QCOMPARE(port.write("abc"), qint64(3));
    QCOMPARE(sent.at(1).at(0).toByteArray(), QByteArray("abc"));

    port.read("xyz");
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("xyz"));
}

void TestPort::settersSignalOnlyOnChange()
{
    Port port;
    QSignalSpy address(&port, &Port::addressChanged);
    QSignalSpy active(&port, &Port::activeChanged);
    QSignalSpy log(&port, &Port::logChanged);

    QVERIFY(port.setProperty("address", "/dev/ttyS0"));
    QVERIFY(port.setProperty("address", "/dev/ttyS0"));
    port.setActive(3);
    port.setActive(3);
    port.setLog(true);
    port.setLog(true);
    QCOMPARE(address.count(), 1);
    QCOMPARE(active.count(), 1);
    QCOMPARE(log.count(), 1);
    QCOMPARE(port.address(), QStringLiteral("/dev/ttyS0"));
}

void TestPort::agentCarriesBytesAndOpenState()
{
    Port agent;
    Port child;
    child.setAgent(&agent);
    child.setAgent(nullptr);
    child.setAgent(&child);
    QVERIFY(!child.isOpen());

    QSignalSpy agentSent(&agent, &Port::sent);
    QCOMPARE(child.write("to device"), qint64(9));
    QCOMPARE(agentSent.count(), 1);
    QCOMPARE(agentSent.at(0).at(0).toByteArray(), QByteArray("to device"));

    QSignalSpy childReceived(&child, &Port::received);
    agent.read("from device");
    QCOMPARE(childReceived.count(), 1);
    QCOMPARE(childReceived.at(0).at(0).toByteArray(), QByteArray("from device"));

    // Forwarded once, and once more from the proxy's own transition.
    OpenStateRecorder recorder(&child);
    agent.open();
    QCOMPARE(signalNames(recorder.events), QStringList({"connected", "connected", "isOpenChanged"}));
    QVERIFY(child.isOpen());
    recorder.events.clear();
    agent.close();
    QCOMPARE(signalNames(recorder.events), QStringList({"disconnected", "disconnected", "isOpenChanged"}));
    QVERIFY(!child.isOpen());
}

void TestPort::agentAlreadyOpenOpensProxy()
{
    Port agent;
    agent.open();
    Port child;
    OpenStateRecorder recorder(&child);
    child.setAgent(&agent);
    QCOMPARE(signalNames(recorder.events), QStringList({"connected", "isOpenChanged"}));
    QVERIFY(child.isOpen());
}

void TestPort::agentCodeFindsPortOrAliasedPort()
{
    RegistryScope registry;
    Port serial;
    serial.setId(4711);
    registry.add(QStringLiteral("/test-port/serial"), &serial);
    Object display;
    Port displayPort(&display);
    display.is(QStringLiteral("Port"), &displayPort);
    registry.add(QStringLiteral("/test-port/display"), &display);

    Port byPath;
    byPath.setAgentCode(QStringLiteral("/test-port/serial"));
    QSignalSpy serialSent(&serial, &Port::sent);
    byPath.write("A");
    QCOMPARE(serialSent.count(), 1);

    Port byId;
    byId.setAgentCode(QStringLiteral("4711"));
    byId.write("B");
    QCOMPARE(serialSent.count(), 2);

    Port byAlias;
    byAlias.setAgentCode(QStringLiteral("/test-port/display"));
    QSignalSpy displaySent(&displayPort, &Port::sent);
    byAlias.write("C");
    QCOMPARE(displaySent.count(), 1);
}

void TestPort::agentCodeOfUnsuitableObjectIsReported()
{
    RegistryScope registry;
    Object plain;
    registry.add(QStringLiteral("/test-port/plain"), &plain);
    LogCapture log;
    log.setQuiet(true);

    Port port;
    port.setAgentCode(QStringLiteral("/test-port/plain"));
    port.setAgentCode(QStringLiteral("/test-port/missing"));

    const QStringList warnings = log.texts(QtWarningMsg);
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.at(0).contains(QStringLiteral("Search object error, object with path /test-port/plain and class Port not found")));
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Nije pronadjen port (agent) sa sifrom /test-port/plain")), 1);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Nije pronadjen port (agent) sa sifrom /test-port/missing")), 1);
    QSignalSpy sent(&port, &Port::sent);
    port.write("x");
    QCOMPARE(sent.count(), 1);
}

void TestPort::connectPortWiresBothWays()
{
    RegistryScope registry;
    InterfacePeer device;
    registry.add(QStringLiteral("/test-port/device"), &device);
    InterfacePeer driver;
    driver.connectPort(QStringLiteral("/test-port/device"));

    emit driver.sent("request");
    QCOMPARE(device.written, QByteArray("request"));
    QSignalSpy driverReceived(&driver, &InterfacePeer::received);
    device.read("answer");
    QCOMPARE(driverReceived.count(), 1);
    QCOMPARE(driverReceived.at(0).at(0).toByteArray(), QByteArray("answer"));
}

void TestPort::connectPortReportsMissingAndUnsuitablePeers()
{
    RegistryScope registry;
    Port notAnInterface;
    notAnInterface.setObjectName(QStringLiteral("lamp"));
    registry.add(QStringLiteral("/test-port/lamp"), &notAnInterface);
    LogCapture log;
    log.setQuiet(true);

    InterfacePeer driver;
    driver.setObjectName(QStringLiteral("fp"));
    driver.connectPort(QStringLiteral("/test-port/nothing"));
    driver.connectPort(QStringLiteral("/test-port/lamp"));

    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("fp: /test-port/nothing nije pronadjen")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("fp: lamp nije klase PortInterface,")));
    QSignalSpy lampWrites(&notAnInterface, &Port::sent);
    emit driver.sent("x");
    QCOMPARE(lampWrites.count(), 0);
}

void TestPort::castsFindTheInterfacePart()
{
    InterfacePeer peer;
    QObject *object = &peer;
    PortInterface *part = qobject_cast<PortInterface *>(object);
    QCOMPARE(part, static_cast<PortInterface *>(&peer));
    QCOMPARE(object->qt_metacast("PortInterface"), static_cast<void *>(part));
    QCOMPARE(object->qt_metacast("holmvard.PortInterface"), static_cast<void *>(part));
    QVERIFY(!qobject_cast<PortInterface *>(static_cast<QObject *>(new Port(&peer))));
}

QTEST_GUILESS_MAIN(TestPort)
#include "tst_port.moc"

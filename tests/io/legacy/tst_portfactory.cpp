// The port table on a fresh SQLite file and on the test MariaDB server: the tables and
// their seed rows, and the ports made from the rows.
#include "io/legacy/portfactory.h"

#include "legacyfixture.h"

#include <QtTest>

class TestPortFactory : public QObject
{
    Q_OBJECT

private slots:
    void seedRowsBecomeRegisteredPorts_data() { TestDatabase::addDriverRows(); }
    void seedRowsBecomeRegisteredPorts();
    void secondCreateOnlyLogs_data() { TestDatabase::addDriverRows(); }
    void secondCreateOnlyLogs();
    void loadingAgainReplacesThePorts();
};

void TestPortFactory::seedRowsBecomeRegisteredPorts()
{
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    LegacyFixture fixture(db);
    LogCapture &log = fixture.log;

    PortFactory factory;
    // The address has to be set before createTable, which writes it into the network seed rows 2
    // and 3. The Terminal row keeps 127.0.0.1.
    factory.setSeedAddress(QStringLiteral("192.168.1.201"));
    factory.createTable();
    factory.loadTable();

    QCOMPARE(CPort::mapa.keys(), QList<int>({0, 1, 2, 3}));
    struct Expected
    {
        int kind;
        const char *opis;
        const char *adresa;
        int port;
    };
    // The index is the port ID, so the order of the rows matters.
    const Expected expected[] = {
        {CPort::KindTerminal, "Terminal", "127.0.0.1", 22},
        {CPort::KindRs232, "ttyS0-9600", "/dev/ttyS0", 4001}, // the column default
        {CPort::KindTcp, "TCP-201", "192.168.1.201", 4201},
        {CPort::KindUdp, "UDP-201", "192.168.1.201", 4201},
    };
    for (int id = 0; id < 4; ++id) {
        CPort *port = CPort::mapa.value(id);
        QVERIFY(port);
        QCOMPARE(port->id(), id);
        QCOMPARE(port->vrsta(), expected[id].kind);
        QCOMPARE(port->opis(), QLatin1String(expected[id].opis));
        QCOMPARE(port->objectName(), port->opis());
        QCOMPARE(port->adresa(), QLatin1String(expected[id].adresa));
        QCOMPARE(port->port(), expected[id].port);
        QCOMPARE(port->baud(), qint64(9600));
        QCOMPARE(port->dataBits(), 8);
        QCOMPARE(port->parity(), 0);
        QCOMPARE(port->stopBits(), 0);
        QVERIFY(!port->isOtvoren()); // users open their ports themselves
        // Each port can be found in two ways, by ID in the map and by path in the object registry,
        // and both must lead to the same object.
        QCOMPARE(Object::findObject(QStringLiteral("/Portovi/%1").arg(id)), port);
    }

    QCOMPARE(LegacyFixture::scalar(QStringLiteral("SELECT Vrsta FROM PortoviVrste WHERE ID = 3")).toString(),
             QStringLiteral("TCP-IP"));
    QCOMPARE(LegacyFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM PortoviVrste")).toInt(), 6);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" - - Portovi - - ")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ID\\tVrstaID\\tOpis\\tAdresa\\tPort\\tBaud")));
    // The columns follow the header checked above: ID 1, VrstaID 2, then description, address,
    // port, baud, 8 data bits, parity 0 and stop bits 0.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("1\\t2\\tttyS0-9600\\t/dev/ttyS0\\t4001\\t9600\\t8\\t0\\t0")));
}

void TestPortFactory::secondCreateOnlyLogs()
{
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    LegacyFixture fixture(db);
    LogCapture &log = fixture.log;

    PortFactory factory;
    factory.createTable();
    // A changed seed row makes the difference visible: if the second createTable wrote the seeds
    // again, 115200 would be lost or the row counts would grow.
    QVERIFY(LegacyFixture::exec(QStringLiteral("UPDATE Portovi SET Baud = 115200 WHERE ID = 1")));
    // Counted after the first createTable, so only the messages of the second call are measured.
    const int before = log.texts(QtWarningMsg).size();
    factory.createTable();
    QCOMPARE(log.texts(QtWarningMsg).size(), before + 2);
    QCOMPARE(LegacyFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM Portovi")).toInt(), 4);
    QCOMPARE(LegacyFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM PortoviVrste")).toInt(), 6);
    QCOMPARE(LegacyFixture::scalar(QStringLiteral("SELECT Baud FROM Portovi WHERE ID = 1")).toInt(), 115200);
    // Without an installation address the network seed rows carry none.
    QVERIFY(LegacyFixture::scalar(QStringLiteral("SELECT Adresa FROM Portovi WHERE ID = 2")).isNull());
}

void TestPortFactory::loadingAgainReplacesThePorts()
{
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
    LegacyFixture fixture(db);

    PortFactory factory;
    factory.createTable();
    factory.loadTable();
    // loadTable puts new ports into the map without deleting the old ones, so this list is the
    // only way left to reach them. The loop below reads their IDs and needs them alive.
    const QList<CPort *> first = CPort::mapa.values();
    factory.loadTable();
    for (CPort *old : first) {
        QVERIFY(CPort::mapa.value(old->id()) != old);
        // The registry entry must move to the new port together with the map entry, or a lookup by
        // path would still give the old one.
        QCOMPARE(Object::findObject(QStringLiteral("/Portovi/%1").arg(old->id())), CPort::mapa.value(old->id()));
    }
    // The fixture deletes just what it finds in the map and the registry. The old ports are in
    // neither any more, so they are deleted here.
    qDeleteAll(first); // the earlier set stays alive for whoever still holds it
}

QTEST_MAIN(TestPortFactory)
#include "tst_portfactory.moc"

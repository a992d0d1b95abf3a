// The concentrator's stream on its master port, byte for byte in both directions, its
// complaints about bad input, its frame, and concentrators built from table PortoviMux.
#include "io/legacy/koncentrator.h"
#include "io/legacy/koncentratorfr.h"
#include "io/legacy/portfactory.h"
#include "io/legacy/portfr.h"

#include "legacyfixture.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {
// A concentrator over NULL ports, with a slave on every channel but 6.
struct Rig
{
    // Channel 6 is left empty for the tests of a missing slave, but slaves[6] exists and can be
    // attached later.
    Rig()
    {
        master.setOpis(QStringLiteral("master"));
        koncentrator.setOpis(QStringLiteral("K1"));
        koncentrator.setMasterPort(&master);
        for (int kanal = 0; kanal < Koncentrator::kKanala; ++kanal) {
            slaves[kanal].setOpis(QStringLiteral("kanal%1").arg(kanal));
            if (kanal != 6)
                koncentrator.setSlavePort(&slaves[kanal], kanal);
        }
    }

    // The concentrator is declared last and so destroyed first, while the ports it points to are
    // still there.
    CPort master;
    CPort slaves[Koncentrator::kKanala];
    Koncentrator koncentrator;
};

// What the slaves reported, in order, as "channel:bytes".
QStringList deliveries(Rig &rig, const QList<QByteArray> &packets)
{
    // Direct connections on one thread: by the time ReEmitujPaket returns, the deliveries are
    // already in the list.
    QStringList seen;
    QList<QMetaObject::Connection> connections;
    for (int kanal = 0; kanal < Koncentrator::kKanala; ++kanal) {
        connections << QObject::connect(&rig.slaves[kanal], &CPort::StigaoPaket,
                                        [&seen, kanal](const QByteArray &bytes) {
                                            seen << QStringLiteral("%1:%2").arg(kanal).arg(QString::fromLatin1(bytes));
                                        });
    }
    for (const QByteArray &packet : packets)
        rig.master.ReEmitujPaket(const_cast<QByteArray *>(&packet));
    // The lambdas hold a reference to the local list and the rig outlives this function, so they
    // must be disconnected before returning.
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    return seen;
}
} // namespace

class TestKoncentrator : public QObject
{
    Q_OBJECT

private slots:
    void slaveSendsAreFramedOnTheMaster_data();
    void slaveSendsAreFramedOnTheMaster();
    void masterStreamIsSplitOntoTheSlaves_data();
    void masterStreamIsSplitOntoTheSlaves();
    void badAssignmentsAreLoggedAndIgnored();
    void frameShowsMasterAndChannels();

    void concentratorsAreBuiltFromTheTable_data() { TestDatabase::addDriverRows(); }
    void concentratorsAreBuiltFromTheTable();
    void buildingAgainReplacesTheConcentrator();
};

void TestKoncentrator::slaveSendsAreFramedOnTheMaster_data()
{
    QTest::addColumn<int>("kanal");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("onMaster");
    // A frame is a tilde, the channel digit and the payload with every tilde doubled: "A~" on
    // channel 3 becomes "~3A~~".
    QTest::newRow("tilde doubled") << 3 << QByteArray("\x41\x7e") << QByteArray("\x7e\x33\x41\x7e\x7e");
    // An empty payload is not skipped; the channel selection is still sent.
    QTest::newRow("channel 0 empty") << 0 << QByteArray() << QByteArray("~0");
    QTest::newRow("channel 7 tildes") << 7 << QByteArray("~~") << QByteArray("~7~~~~");
    // The explicit lengths are needed because of the zero byte, at which a plain C string would
    // end.
    QTest::newRow("binary") << 6 << QByteArray("\x00\xff\x0d", 3) << QByteArray("~6\x00\xff\x0d", 5);
}

void TestKoncentrator::slaveSendsAreFramedOnTheMaster()
{
    QFETCH(int, kanal);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, onMaster);
    Rig rig;
    // The rig leaves channel 6 empty, but the binary row sends on it.
    rig.koncentrator.setSlavePort(&rig.slaves[6], 6);
    QSignalSpy master(&rig.master, &CPort::PoslatPaket);
    rig.slaves[kanal].PosaljiPaket(payload);
    // Selection and payload leave as one packet, so no other slave's bytes can come between them.
    QCOMPARE(master.count(), 1);
    QCOMPARE(master.at(0).at(0).toByteArray(), onMaster);
}

void TestKoncentrator::masterStreamIsSplitOntoTheSlaves_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QStringList>("seen");
    // An empty text means that no warning at all may be logged, not just that none is checked.
    QTest::addColumn<QString>("warning");
    // The selected channel is kept between packets: the first only selects 2, the second carries
    // the data.
    QTest::newRow("selection carries over") << QList<QByteArray>{"\x7e\x32", "\x41"} << QStringList{"2:A"} << QString();
    QTest::newRow("tilde pair") << QList<QByteArray>{"~5~~"} << QStringList{"5:~"} << QString();
    // The first packet ends in half a pair. The tilde that opens the second completes it, so
    // channel 5 gets "~B"; without that memory "~B" would be read as a selection of channel B.
    QTest::newRow("tilde at packet end") << QList<QByteArray>{"~5~", "~B"} << QStringList{"5:~B"} << QString();
    // Bytes are collected per channel over the whole master packet: "ab" and "e" are joined and
    // delivered before "cd". The order between channels within one packet is not kept.
    QTest::newRow("one packet per channel") << QList<QByteArray>{"~1ab~2cd~1e"} << QStringList{"1:abe", "2:cd"} << QString();
    // 39 is the character 9 in hex.
    QTest::newRow("unknown channel") << QList<QByteArray>{"~9"} << QStringList() << QStringLiteral("\"K1\"  nepoznat kanal  39");
    // An unknown channel cancels the selection, so X (hex 58) is dropped and does not go to
    // channel 1, which was selected before it.
    QTest::newRow("deselected after unknown") << QList<QByteArray>{"~1a~9X", "~1b"} << QStringList{"1:a", "1:b"}
                                              << QStringLiteral("\"K1\"  nije odabran kanal za znak  58");
    QTest::newRow("nothing selected") << QList<QByteArray>{"~"} << QStringList()
                                      << QString(); // a lone tilde waits for its partner
    // The byte 0xfe is logged as a signed value: 254 - 256 = -2.
    QTest::newRow("before any selection") << QList<QByteArray>{"\xfe"} << QStringList()
                                          << QStringLiteral("\"K1\"  nije odabran kanal za znak  -2");
    // This message gives the character code in decimal: 54 is the digit 6, whereas the 39 and 58
    // above are hex.
    QTest::newRow("channel without slave") << QList<QByteArray>{"~6Q"} << QStringList()
                                           << QStringLiteral("\"K1\"  neije definisan slave port  54");
}

void TestKoncentrator::masterStreamIsSplitOntoTheSlaves()
{
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QStringList, seen);
    QFETCH(QString, warning);
    LogCapture log;
    log.setQuiet(true);
    Rig rig;
    QCOMPARE(deliveries(rig, packets), seen);
    if (!warning.isEmpty())
        QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.texts(QtWarningMsg).join(QLatin1Char('|'))));
    else
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
}

void TestKoncentrator::badAssignmentsAreLoggedAndIgnored()
{
    LogCapture log;
    log.setQuiet(true);
    Koncentrator koncentrator;
    koncentrator.setOpis(QStringLiteral("K2"));
    CPort slave;
    slave.setOpis(QStringLiteral("vaga"));

    koncentrator.setMasterPort(nullptr);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("dodijeljen nepostojeci port")));
    koncentrator.setSlavePort(nullptr, 1);
    // The count includes the warning from setMasterPort above; both setters use the same text.
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("dodijeljen nepostojeci port")), 2);
    // Channels run from 0 to 7, so 8 is the first number out of range. It must be refused on
    // assignment and read back as null.
    koncentrator.setSlavePort(&slave, 8);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" nepostojeci kanal za port  \"vaga\"")));
    QVERIFY(!koncentrator.slave(8));

    // A slave without a master: what the driver sends is dropped with a warning.
    koncentrator.setSlavePort(&slave, 4);
    slave.PosaljiPaket(QByteArray("x"));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("nema master port")));

    // A slave moved to another channel leaves its old one.
    CPort master;
    koncentrator.setMasterPort(&master);
    CPort other;
    // Channel 4 is taken over by `other`, which must also cut the link from `slave`. Only "y"
    // reaches the master, framed as "~4y"; "z" does not.
    koncentrator.setSlavePort(&other, 4);
    QSignalSpy onMaster(&master, &CPort::PoslatPaket);
    other.PosaljiPaket(QByteArray("y"));
    slave.PosaljiPaket(QByteArray("z"));
    QCOMPARE(onMaster.count(), 1);
    QCOMPARE(onMaster.at(0).at(0).toByteArray(), QByteArray("~4y"));
}

void TestKoncentrator::frameShowsMasterAndChannels()
{
    Rig rig;
    KoncentratorFr frame;
    // Without a concentrator the label shows its placeholder text.
    QCOMPARE(frame.findChild<QLabel *>(QStringLiteral("opis"))->text(), QStringLiteral("Opis"));
    frame.setKoncentrator(&rig.koncentrator);
    QCOMPARE(frame.findChild<QLabel *>(QStringLiteral("opis"))->text(), QStringLiteral("K1"));
    QCOMPARE(frame.masterFrame()->port(), &rig.master);
    QCOMPARE(frame.channelFrame(2)->port(), &rig.slaves[2]);
    QVERIFY(!frame.channelFrame(6)->port());
    frame.Prikazi();
    QCOMPARE(frame.channelFrame(6)->findChild<QLabel *>(QStringLiteral("opis"))->text(),
             QStringLiteral("<font color='black'> --- </font>"));
}

void TestKoncentrator::concentratorsAreBuiltFromTheTable()
{
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(db, driver);
    LegacyFixture fixture(db);
    LogCapture &log = fixture.log;

    // The table is made by hand and not by PortFactory, so it holds no seed rows and the port IDs
    // are just the 10 to 13 inserted below.
    QVERIFY(LegacyFixture::exec(QStringLiteral(
        "CREATE TABLE Portovi (ID INTEGER PRIMARY KEY, VrstaID INTEGER, Opis VARCHAR(30), "
        "Adresa VARCHAR(30), Port INTEGER, Baud INTEGER, DataBits INTEGER, Parity INTEGER, "
        "StopBits INTEGER)")));
    for (int id = 10; id <= 13; ++id)
        QVERIFY(LegacyFixture::exec(QStringLiteral("INSERT INTO Portovi VALUES (%1, 0, 'P%1', '', 0, 9600, 8, 0, 0)").arg(id)));
    // The ports must be loaded before the concentrators are defined, because the master and slave
    // columns are resolved to ports through CPort::mapa.
    PortFactory().loadTable();
    Koncentrator::NapraviTabele();
    // Slave1ID names a port that does not exist, and the slave columns not listed stay empty. The
    // two cases must end differently: both give no slave, but only 99 is reported as an error.
    QVERIFY(LegacyFixture::exec(QStringLiteral(
        "INSERT INTO PortoviMux (ID, Opis, MasterID, Slave0ID, Slave1ID, Slave3ID) "
        "VALUES (5, 'Rampe', 10, 11, 99, 12)")));

    Koncentrator::DefinisiKoncentratore();
    Koncentrator *koncentrator = Koncentrator::mapa.value(5);
    QVERIFY(koncentrator);
    QCOMPARE(koncentrator->id(), 5);
    QCOMPARE(koncentrator->opis(), QStringLiteral("Rampe"));
    QCOMPARE(koncentrator->master(), CPort::mapa.value(10));
    QCOMPARE(koncentrator->slave(0), CPort::mapa.value(11));
    QVERIFY(!koncentrator->slave(1));
    QCOMPARE(koncentrator->slave(3), CPort::mapa.value(12));
    for (int kanal : {2, 4, 5, 6, 7})
        QVERIFY(!koncentrator->slave(kanal)); // empty columns name no port
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral(" Ne postoji port ID = ")), 1);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral(" Ne postoji port ID =  99")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" - - Koncentratori - - ")));
    // The log prints the text as a quoted string with its tabs escaped, so the expected text holds
    // a backslash and a t.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ID\\tVrstaID\\tOpis\\tMasterID\\tSlave0ID")));
    // VrstaID was not inserted; the 1 in the second place comes from the table itself.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"5\\t1\\tRampe\\t10\\t11\\t99\\t")));

    QSignalSpy onMaster(CPort::mapa.value(10), &CPort::PoslatPaket);
    // Port 12 was assigned to channel 3, so its tilde comes out doubled behind "~3".
    CPort::mapa.value(12)->PosaljiPaket(QByteArray("~"));
    QCOMPARE(onMaster.count(), 1);
    QCOMPARE(onMaster.at(0).at(0).toByteArray(), QByteArray("~3~~"));

    log.clear();
    // With the table in place the call logs one warning and nothing more at that level.
    Koncentrator::NapraviTabele(); // already there
    QCOMPARE(log.texts(QtWarningMsg).size(), 1);
}

void TestKoncentrator::buildingAgainReplacesTheConcentrator()
{
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
    LegacyFixture fixture(db);
    PortFactory factory;
    factory.createTable();
    QVERIFY(LegacyFixture::exec(QStringLiteral("UPDATE Portovi SET VrstaID = 0 WHERE ID = 2")));
    factory.loadTable();
    Koncentrator::NapraviTabele();
    QVERIFY(LegacyFixture::exec(QStringLiteral("INSERT INTO PortoviMux (ID, Opis, MasterID, Slave2ID) VALUES (1, 'K', 1, 2)")));

    Koncentrator::DefinisiKoncentratore();
    // A QPointer turns null when its object is deleted, so the old concentrator can be watched
    // without being owned.
    QPointer<Koncentrator> first = Koncentrator::mapa.value(1);
    Koncentrator::DefinisiKoncentratore();
    QVERIFY(Koncentrator::mapa.value(1) != first);

    QSignalSpy slave(CPort::mapa.value(2), &CPort::StigaoPaket);
    QByteArray packet("~2A");
    // The old concentrator may still be alive here, as its deletion is only waited for at the end.
    // It must already be cut off from the ports, or "A" would arrive twice.
    CPort::mapa.value(1)->ReEmitujPaket(&packet);
    QCOMPARE(slave.count(), 1); // not once per concentrator ever built
    QTRY_VERIFY(!first);
}

// The frame test creates widgets, which need a full application object, so the guiless main would
// not do.
QTEST_MAIN(TestKoncentrator)
#include "tst_koncentrator.moc"

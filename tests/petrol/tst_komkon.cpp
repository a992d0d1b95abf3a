// The pump controllers' line: the station file builds loggers, displays and nozzles, the
// loggers are polled one after another with CRC-8 framed requests, and answers are
// checked and handed to their logger. The controllers are played on a pseudo terminal.
#include "core/systemclock.h"
#include "io/devices/valuelogger.h"
#include "io/serialport.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"

#include "bazatestdatabase.h"
#include "logcapture.h"
#include "sim/pumpcontrollersim.h"
#include "tempworkdir.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The frozen clock's starting instant. Tests that never advance the clock compare request and
// answer times with it for exact equality.
const QDateTime kMorning(QDate(2026, 3, 1), QTime(8, 0, 0));

// One logger entry of the station file. The id is derived from the address, so address 5 gets id
// 1005, and the address goes in unmasked so that tests can pass negative values or ones above 255.
QJsonObject loggerAt(int address, const QString &name, const QJsonArray &displays = QJsonArray())
{
    return QJsonObject{{"id", address + 1000}, {"address", address}, {"name", name}, {"display", displays}};
}

QJsonObject stationOf(const QJsonArray &loggers)
{
    return QJsonObject{{"logger", loggers}};
}

// The path is relative, so the current folder must already be the test's temporary one. Truncating
// lets a second call replace the earlier content completely, which the tests of unusable files
// depend on.
void writeStationFile(const QByteArray &content)
{
    QDir().mkpath(QStringLiteral("data/petrol"));
    QFile file(QStringLiteral("data/petrol/config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Spaces in the text are only for reading: fromHex skips characters that are not hex digits.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

/// A station in a fresh working folder on a fresh SQLite database: its station file, the
/// link built from it with polling left to the test, and the controllers on a pseudo
/// terminal behind a serial port. The clock stands still until the test moves it.
struct Station
{
    // Setup order matters: the station file and whatever `beforeLink` stores must exist before the
    // link is created, because the loggers are there as soon as the link has been constructed. The
    // hook runs with the folder and database ready, so it may also replace or delete the file just
    // written.
    explicit Station(const QJsonObject &config = QJsonObject(), const std::function<void()> &beforeLink = {})
        : db(TestDatabase::SQLite)
        , on(db)
    {
        log.setQuiet(true);
        SystemClock::setFixed(kMorning);
        writeStationFile(QJsonDocument(config).toJson());
        if (beforeLink)
            beforeLink();
        ready = sim.create();
        port.setAddress(sim.portPath());
        port.open();
        link.reset(new KomKon);
        link->setObjectName(QStringLiteral("kontroler"));
        // An interval of 0 keeps the timer from polling, so requests go out only when a test calls
        // tick() or a logger's own Prozivka().
        link->setPollInterval(0);
        // Both directions are wired by hand: what the link sends goes to the port, and received
        // bytes go back into its frame reader.
        QObject::connect(link.get(), &KomKon::sent, &port, &SerialPort::write);
        QObject::connect(&port, &Port::received, link.get(), &KomKon::read);
    }
    ~Station()
    {
        // The link goes first, while the port, the database and the fixed clock are all still in
        // place for its loggers.
        link.reset();
        SystemClock::reset();
    }

    // An index outside the list gives a null pointer, because value() returns a default for it.
    T_Loger *logger(int i) const { return link->loggers().value(i); }
    /// One poll tick; true when it sent a request.
    bool tick()
    {
        // The spy lives for this one call, so earlier requests are not counted. A false result has
        // several causes: the logger is still waiting, it has just timed out, the cycle moved on,
        // or the mode asks for nothing.
        QSignalSpy sent(link.get(), &KomKon::sent);
        link->Prozivka();
        return sent.size() == 1;
    }

    // Members are built in this order and destroyed in reverse. The log comes first to catch
    // messages from the others, the folder exists before the database is opened, and `on` needs
    // `db` to be constructed already.
    LogCapture log;
    TempWorkDir dir;
    TestDatabase db;
    BazaTestDatabase on;
    PumpControllerSim sim;
    SerialPort port;
    std::unique_ptr<KomKon> link;
    bool ready = false;
};
} // namespace

// Apart from initTestCase, each test builds its own Station. The logger list is static and so
// outlives a single link; it starts empty for the next test only because a link removes its
// loggers when it is destroyed.
class TestKomKon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stationFileBuildsTheLoggers();
    void reloadReplacesTheLoggers();
    void loggerOutsideTheStationFileIsNotPolled();
    void badEntriesAreReportedAndLoaded();
    void unusableStationFileLeavesTheLineQuiet_data();
    void unusableStationFileLeavesTheLineQuiet();
    void requestFrames_data();
    void requestFrames();
    void pollCycleAndGroupMasks();
    void silentLoggerTimesOut();
    void receivedFrames_data();
    void receivedFrames();
    void timerPollsTheLine();
    void bridgeFrames();
    void bridgeForwardsAFrameToItsChannel();
};

void TestKomKon::initTestCase()
{
    // QtTest runs this once before the first test, so the instance is requested before a Station
    // sets up its own database.
    Baza::instance();
}

void TestKomKon::stationFileBuildsTheLoggers()
{
    // The four nozzles cover different cases: a complete entry, one without a factor, one whose
    // address has no slot, and one whose tank is not in the table. Address 257 keeps only its low
    // 8 bits, 257 - 256 = 1, so that nozzle lands in slot 1.
    const QJsonObject nozzle0{{"id", 11}, {"address", 0}, {"factor", 100}, {"tank", 1}};
    const QJsonObject nozzle3{{"id", 12}, {"address", 3}, {"tank", 2}};
    const QJsonObject nozzle12{{"id", 13}, {"address", 12}, {"tank", 1}};
    const QJsonObject noTank{{"id", 14}, {"address", 257}, {"tank", 9}};
    QJsonObject first = loggerAt(5, QStringLiteral("L1"),
                                 {QJsonObject{{"noozle", QJsonArray{nozzle0, nozzle3}}},
                                  QJsonObject{{"noozle", QJsonArray{nozzle12, noTank}}}});
    first.insert(QStringLiteral("bufferSize"), 20);
    first.insert(QStringLiteral("top"), 3);
    first.insert(QStringLiteral("left"), 4);
    // 0x113 is cut to its low byte, 0x13. This logger also leaves out bufferSize, which then loads
    // as 0, and its single empty display must still be created.
    QJsonObject config = stationOf({first, loggerAt(0x113, QStringLiteral("L2"), {QJsonObject()})});
    config.insert(QStringLiteral("tank"), QJsonArray{QJsonObject{{"id", 1}, {"item", 101}},
                                                     QJsonObject{{"id", 2}, {"item", 102}},
                                                     QJsonObject{{"id", 1}, {"item", 111}}});
    // The controller's read position survives a restart.
    Station station(config, [] { ValueLogger stored(QStringLiteral("L1 - rx index"), 7); });

    // Tank id 1 appears twice in the file and the later row wins, so item 101 is replaced by 111.
    QCOMPARE(station.link->tanks(), (QMap<int, int>{{1, 111}, {2, 102}}));
    // The poll cycle uses the static list, so it must hold the same logger objects in the same
    // order as the link's own list.
    QCOMPARE(T_Loger::list, station.link->loggers());
    QCOMPARE(T_Loger::list.size(), 2);
    T_Loger *l1 = station.logger(0);
    T_Loger *l2 = station.logger(1);
    QCOMPARE(l1->id(), 1005);
    QCOMPARE(l1->address(), quint8(5));
    QCOMPARE(l1->name(), QStringLiteral("L1"));
    QCOMPARE(l1->top(), 3);
    QCOMPARE(l1->left(), 4);
    QCOMPARE(l1->bufferSize(), 20);
    QCOMPARE(l1->state(), int(T_Loger::Ready));
    QCOMPARE(l1->owner(), station.link.get());
    QCOMPARE(l1->rxIndex()->name(), QStringLiteral("L1 - rx index"));
    QCOMPARE(l1->totalLogger()->name(), QStringLiteral("L1 - total"));
    QCOMPARE(l1->rxIndex()->value().toInt(), 7);
    // The read position starts from the stored index, here the 7 written before the link was
    // built. Without a stored value it starts at 0, as the second logger shows.
    QCOMPARE(l1->head(), quint8(7));
    QCOMPARE(l2->address(), quint8(0x13));
    QCOMPARE(l2->bufferSize(), 0);
    QCOMPARE(l2->head(), quint8(0));

    // A change of the read position overwrites its one stored row.
    l1->rxIndex()->setValue(8);
    l1->rxIndex()->setValue(9);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT r.value FROM variable_record r JOIN variable v ON "
                                                   "v.id = r.variable_id WHERE v.name = 'L1 - rx index'")),
             (QList<QVariantList>{{9}}));

    QCOMPARE(l1->displays().size(), 2);
    QCOMPARE(l2->displays().size(), 1);
    // This is the logger's position in the station file counted from 0, not its address or id.
    QCOMPARE(l2->displays().at(0)->loggerIndex, 1);
    const T_Aparat *d1 = l1->displays().at(0);
    const T_Aparat *d2 = l1->displays().at(1);
    QCOMPARE(d1->name, QStringLiteral("L1"));
    QCOMPARE(d2->loggerIndex, 0);
    QCOMPARE(d1->nozzles.size(), 2);
    const T_Pistolj *p0 = d1->nozzles.at(0);
    QCOMPARE(p0->name, QStringLiteral("L1 P0"));
    QCOMPARE(p0->id, 11);
    QCOMPARE(p0->factor, 100.0);
    // The item is found through the tank table: nozzle 0 names tank 1, which ended up with item
    // 111, and nozzle 3 names tank 2 with item 102.
    QCOMPARE(p0->itemId, 111);
    QCOMPARE(p0->display, d1);
    QCOMPARE(l1->nozzle(0), p0);
    QCOMPARE(l1->nozzle(3)->itemId, 102);
    QCOMPARE(l1->nozzle(3)->factor, 0.0);
    // Its 'b' records cannot be scaled: said at load.
    QCOMPARE(station.log.count(QtCriticalMsg, QStringLiteral("L1 P3 faktor nije pozitivan: 0")), 1);
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral("L1 P1 rezervoar 9 nije definisan")), 1);
    // Address 12 has no slot in the controller: that nozzle is refused; a tank missing from
    // the table leaves the nozzle without an item; only the low 8 bits of an address count.
    QCOMPARE(d2->nozzles.size(), 1);
    QCOMPARE(d2->nozzles.at(0)->name, QStringLiteral("L1 P1"));
    QCOMPARE(d2->nozzles.at(0)->itemId, 0);
    QCOMPARE(l1->nozzle(1), d2->nozzles.at(0));
    QCOMPARE(l1->nozzle(12), nullptr);
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral("Neispravna adresa pistolja 12 na Logeru \"L1\"")), 1);
}

// The tick leaves the first logger with a request outstanding, so the reload happens in the middle
// of an exchange. The guarded pointer turns null only when the old object is really destroyed, not
// merely dropped from the list.
void TestKomKon::reloadReplacesTheLoggers()
{
    Station station(stationOf({loggerAt(5, QStringLiteral("L1")), loggerAt(6, QStringLiteral("L2"))}));
    QVERIFY(station.tick());
    QPointer<T_Loger> before = station.logger(0);

    station.link->loadConfig();
    QVERIFY(before.isNull());
    // Two and not four: the old loggers must leave the static list before the new ones join it.
    QCOMPARE(T_Loger::list.size(), 2);
    QCOMPARE(T_Loger::list, station.link->loggers());

    // A link that goes takes its loggers out of the shared poll cycle.
    station.link.reset();
    QVERIFY(T_Loger::list.isEmpty());
}

// A logger made by hand has an owner but no station file entry. It stays NotInitialised, has a
// default buffer size of 16 instead of the 0 of a file entry without that key, and does not join
// the shared list.
void TestKomKon::loggerOutsideTheStationFileIsNotPolled()
{
    Station station(stationOf({loggerAt(5, QStringLiteral("L5"))}));
    QSignalSpy sent(station.link.get(), &KomKon::sent);
    T_Loger configured(station.link.get());
    configured.setObjectName(QStringLiteral("loger"));
    configured.setOwner(station.link.get());
    QCOMPARE(configured.state(), int(T_Loger::NotInitialised));
    QCOMPARE(configured.bufferSize(), 16);
    QCOMPARE(T_Loger::list.size(), 1);

    // Polled directly, since the link's cycle would never reach a logger that is not in the list.
    configured.Prozivka();
    QVERIFY(sent.isEmpty());
    QCOMPARE(station.log.count(QtDebugMsg, QStringLiteral("\"loger\" Nije inicijalizovan, preskočena prozivka ")), 1);
}

// Entries of the wrong type or with bad addresses still load, each with a line of its own.
void TestKomKon::badEntriesAreReportedAndLoaded()
{
    // An address given as text is read as 0. For the next two entries, -3 keeps its low 8 bits,
    // 256 - 3 = 253 or 0xFD, so the third logger collides with the second although the numbers in
    // the file differ.
    QJsonObject text = loggerAt(0, QStringLiteral("L1"));
    text.insert(QStringLiteral("address"), QStringLiteral("5"));
    const QJsonObject negative = loggerAt(-3, QStringLiteral("L2"));
    const QJsonObject twice = loggerAt(0xFD, QStringLiteral("L3"));
    QJsonObject config = stationOf({text, negative, twice});
    config.insert(QStringLiteral("tank"), QJsonArray{QJsonObject{{"id", "1"}, {"item", 2}}});
    Station station(config);
    QCOMPARE(station.link->loggers().size(), 3);
    QCOMPARE(station.logger(0)->address(), quint8(0));
    // The text id "1" is not converted: the tank is stored under 0 and keeps its item.
    QCOMPARE(station.link->tanks(), (QMap<int, int>{{0, 2}}));
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral(" loger 0: kljuc \"address\" nije broj")), 1);
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral(" rezervoar: kljuc \"id\" nije broj")), 1);
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral(" loger 1: neispravna adresa -3")), 1);
    QCOMPARE(station.log.count(QtWarningMsg, QStringLiteral(" loger 2: adresa 253 je vec zauzeta")), 1);
}

void TestKomKon::unusableStationFileLeavesTheLineQuiet_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("not JSON") << true << QByteArray("{\"logger\": [");
    // Valid JSON, but its root is an array and not an object, so no loggers may be taken from it.
    QTest::newRow("an array") << true << QByteArray("[{\"address\": 5}]");
}

void TestKomKon::unusableStationFileLeavesTheLineQuiet()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    // The Station has already written an empty object by the time this hook runs, so the "missing"
    // row has to delete the file, not just skip writing it.
    Station station(QJsonObject(), [&] {
        if (present)
            writeStationFile(content);
        else
            QFile::remove(QStringLiteral("data/petrol/config.json"));
    });
    QVERIFY(station.link->loggers().isEmpty());
    QVERIFY(T_Loger::list.isEmpty());
    // Repeated ticks on an empty list must each return without sending and without looking for a
    // next logger.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!station.tick());
}

void TestKomKon::requestFrames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QByteArray>("request");
    // Bytes in order: sync D5, 00, destination 05, source 00, counter 07, length 04, then the
    // sub-command 03 62 04 and the CRC 76. The counter starts at 0, so the eighth request carries
    // 7. The length covers the three sub-command bytes plus the CRC, and the sub-command's own
    // length 03 includes itself. The final 04 is the stored read position.
    QTest::newRow("record 4, eighth request") << 1 << 8 << hex("D5 00 05 00 07 04 03 62 04 76");
    QTest::newRow("status") << 2 << 1 << PumpControllerSim::frame(5, 0, 0, "\x02s");
    // The payload ends in a zero byte, so its size is given explicitly; as a plain C string it
    // would stop after 'u'.
    QTest::newRow("live values") << 3 << 1 << PumpControllerSim::frame(5, 0, 0, QByteArray("\x03u\x00", 3));
    // The counter is one byte: request 257 would carry 256, which wraps to 0 and gives the same
    // frame as the first request.
    QTest::newRow("counter wraps") << 2 << 257 << PumpControllerSim::frame(5, 0, 0, "\x02s");
}

void TestKomKon::requestFrames()
{
    QFETCH(int, mode);
    QFETCH(int, polls);
    QFETCH(QByteArray, request);
    Station station(stationOf({loggerAt(5, QStringLiteral("L5"))}),
                    [] { ValueLogger stored(QStringLiteral("L5 - rx index"), 4); });
    QVERIFY(station.ready);
    // With no answer coming, the logger is certain to be still Waiting when its state is checked
    // after the loop.
    station.sim.setSilent(5, true);
    T_Loger *logger = station.logger(0);
    logger->setMode(mode);
    for (int i = 0; i < polls; ++i) {
        // A waiting logger does not send again until its timeout, and the clock stands still, so
        // the state is put back by hand before each poll.
        logger->setState(T_Loger::Ready);
        logger->Prozivka();
    }
    QCOMPARE(logger->state(), int(T_Loger::Waiting));
    QVERIFY(!logger->answered());
    QCOMPARE(logger->lastRequest(), kMorning);
    QVERIFY(station.sim.waitForRequests(polls));
    QCOMPARE(station.sim.requests().last(), request);
    QVERIFY(station.sim.garbage().isEmpty());
}

// The group bit comes from the address's high four bits: 5 gives group 0 and mask 0x01, 0x23 gives
// group 2 and mask 0x04, while 130 is 0x82 and group 8 does not fit into the 8-bit mask. The used
// mask grows when a request is sent, the answered mask only when the answer arrives.
void TestKomKon::pollCycleAndGroupMasks()
{
    Station station(stationOf({loggerAt(5, QStringLiteral("L5")), loggerAt(0x23, QStringLiteral("L35")),
                               loggerAt(130, QStringLiteral("L130"))}));
    QVERIFY(station.ready);
    for (quint8 address : {quint8(5), quint8(0x23), quint8(130)})
        station.sim.addController(address, QByteArray("\x02s", 2));
    KomKon &link = *station.link;
    // A logger whose mode asks for nothing is done at once and sends nothing.
    station.logger(2)->setMode(7);

    // qWaitFor keeps the event loop running, which the serial port needs to deliver the answer.
    // Waiting for Done before the next tick makes the sequence of ticks predictable.
    auto answeredBy = [&](int i) {
        return QTest::qWaitFor([&] { return station.logger(i)->state() == T_Loger::Done; }, 5000);
    };
    QVERIFY(station.tick());
    QCOMPARE(link.groupsUsed(), quint8(0x01));
    QCOMPARE(link.groupsAnswered(), quint8(0x00));
    QVERIFY(answeredBy(0));
    QVERIFY(station.logger(0)->answered());
    QCOMPARE(station.logger(0)->lastAnswer(), kMorning);
    QCOMPARE(link.groupsAnswered(), quint8(0x01));

    // A finished logger costs a tick of its own: it is set back to Ready and the cycle moves on,
    // but the next request waits for the following tick.
    QVERIFY(!station.tick()); // advances
    QCOMPARE(station.logger(0)->state(), int(T_Loger::Ready));
    QVERIFY(station.tick());
    QCOMPARE(link.groupsUsed(), quint8(0x05));
    QCOMPARE(link.lastGroup(), quint8(0x04));
    QCOMPARE(link.groupsAnswered(), quint8(0x01));
    QVERIFY(answeredBy(1));
    QCOMPARE(link.groupsAnswered(), quint8(0x05));

    QVERIFY(!station.tick());
    QVERIFY(!station.tick()); // the logger asking for nothing is done
    QCOMPARE(station.logger(2)->state(), int(T_Loger::Done));
    QVERIFY(!station.tick()); // advances past it
    // Passing the end of the list also takes a tick without a request, so the first logger is
    // polled again only on the next one.
    QVERIFY(!station.tick()); // wraps
    QVERIFY(station.tick());
    QVERIFY(station.sim.waitForRequests(3));

    // Address 130 has no group bit: with an ordinary mode it is polled and answered, and
    // the masks stay as they were.
    QVERIFY(answeredBy(0));
    station.logger(2)->setMode(T_Loger::StatusRequest);
    QVERIFY(!station.tick());
    QVERIFY(station.tick());
    QVERIFY(answeredBy(1));
    QVERIFY(!station.tick());
    QVERIFY(station.tick());
    QCOMPARE(link.lastGroup(), quint8(0));
    QVERIFY(answeredBy(2));
    QCOMPARE(link.groupsUsed(), quint8(0x05));
    QCOMPARE(link.groupsAnswered(), quint8(0x05));

    QList<int> destinations;
    // The destination is the third byte of a frame. The cast to quint8 matters for 130, which
    // would be negative as a signed char. The list also proves that the third logger sent nothing
    // during the first round.
    for (const QByteArray &request : station.sim.requests())
        destinations << quint8(request.at(2));
    QCOMPARE(destinations, (QList<int>{5, 0x23, 5, 0x23, 130}));
}

// The timeout is 2000 ms by the system clock: at 1999 the logger still waits, one millisecond
// later the tick ends it as Done but unanswered. One more tick advances and the next sends to
// address 6, so a dead controller delays the line without blocking it.
void TestKomKon::silentLoggerTimesOut()
{
    Station station(stationOf({loggerAt(5, QStringLiteral("L5")), loggerAt(6, QStringLiteral("L6"))}));
    QVERIFY(station.ready);
    station.sim.setSilent(5, true);
    T_Loger *silent = station.logger(0);

    QVERIFY(station.tick());
    SystemClock::advance(1999);
    QVERIFY(!station.tick());
    QCOMPARE(silent->state(), int(T_Loger::Waiting));
    SystemClock::advance(1);
    QVERIFY(!station.tick());
    QCOMPARE(silent->state(), int(T_Loger::Done));
    QVERIFY(!silent->answered());
    QVERIFY(!station.tick());
    QVERIFY(station.tick());
    QVERIFY(station.sim.waitForRequests(2));
    QCOMPARE(quint8(station.sim.requests().at(1).at(2)), quint8(6));
    // Addresses 5 and 6 share group bit 0x01, so a zero mask means that neither has been counted
    // as answered.
    QCOMPARE(station.link->groupsAnswered(), quint8(0));
}

void TestKomKon::receivedFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("logLine");

    // To the computer at 0, from logger 5, counter 1, no sub-commands. The length byte is 1
    // because it counts the CRC.
    const QByteArray good = PumpControllerSim::frame(0, 5, 1, QByteArray());
    QByteArray badCrc = good;
    // Flipping the lowest bit of the last byte spoils only the CRC; the header still reads as a
    // frame from logger 5.
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // Built by hand because frame() gives at least length 1. The CRC is correct for the header, so
    // the row tests the length alone.
    QByteArray lengthZero = hex("D5 00 00 05 01 00");
    lengthZero.append(char(PumpControllerSim::crc8(lengthZero)));
    // Length 0x3B is 59. The longest accepted frame below has 57 payload bytes and a CRC, so its
    // length is 58 and this one is just one beyond the limit.
    QByteArray overlong = hex("D5 00 00 05 01 3B") + QByteArray(60, '\x11');
    overlong.append(char(PumpControllerSim::crc8(overlong)));

    QTest::newRow("noise and repeated sync") << hex("00 D5") + good << true << QString();
    QTest::newRow("bad CRC, then a good frame")
        << badCrc + good << true << QStringLiteral("CRC: %1").arg(QString::fromLatin1(badCrc.toHex(' ')));
    QTest::newRow("bad CRC alone") << badCrc << false << QStringLiteral("CRC: d5 00 00 05 01 01");
    QTest::newRow("to 255") << PumpControllerSim::frame(255, 5, 1, QByteArray()) << true << QString();
    QTest::newRow("to 7") << PumpControllerSim::frame(7, 5, 1, QByteArray()) << false
                          << QStringLiteral("Nije meni poslato");
    QTest::newRow("unknown source") << PumpControllerSim::frame(0, 9, 1, QByteArray()) << false
                                    << QStringLiteral("Nije definisan loger sa adresom 9");
    QTest::newRow("length 0") << lengthZero << true << QString();
    QTest::newRow("longest frame") << PumpControllerSim::frame(0, 5, 1, "\x39t" + QByteArray(55, '\0')) << true
                                   << QString();
    QTest::newRow("length beyond the buffer") << overlong << false << QStringLiteral("Predugacak paket, duzina 59");
    // A bad sub-command does not undo the frame: the CRC was right, so the logger still counts as
    // answered and only the sub-command is reported. The next row is the same, with a length of 9
    // where two bytes are left.
    QTest::newRow("sub-command of length 0") << PumpControllerSim::frame(0, 5, 1, QByteArray("\x00s", 2)) << true
                                             << QStringLiteral("Neispravna duzina komande 0 na Logeru 5");
    QTest::newRow("sub-command past the frame") << PumpControllerSim::frame(0, 5, 1, QByteArray("\x02s\x09t", 4))
                                                << true << QStringLiteral("Neispravna duzina komande 9 na Logeru 5");
}

void TestKomKon::receivedFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    QFETCH(QString, logLine);
    // Two loggers share address 5: answers go to the first in the file.
    Station station(stationOf({loggerAt(5, QStringLiteral("prvi")), loggerAt(5, QStringLiteral("drugi")),
                               loggerAt(6, QStringLiteral("L6"))}));
    QVERIFY(station.ready);
    T_Loger *first = station.logger(0);
    // The twin has the same address as the first logger, so it would show an answer delivered to
    // the wrong object.
    T_Loger *twin = station.logger(1);
    T_Loger *marker = station.logger(2);

    // A good frame from logger 6 after the bytes under test shows they have all been read.
    station.sim.write(bytes + PumpControllerSim::frame(0, 6, 2, QByteArray()));
    QVERIFY(QTest::qWaitFor([&] { return marker->answered(); }, 5000));
    QCOMPARE(first->answered(), taken);
    // No request was sent here, so the frame is unsolicited; a valid one still takes the logger
    // from Ready to Done.
    QCOMPARE(first->state(), int(taken ? T_Loger::Done : T_Loger::Ready));
    QVERIFY(!twin->answered());
    QCOMPARE(station.link->rxCount(), quint8(0));
    if (!logLine.isEmpty())
        QCOMPARE(station.log.count(QtDebugMsg, logLine), 1);
    // Checked for every row, so a CRC complaint in a row that does not expect one fails the test.
    QCOMPARE(station.log.count(QtDebugMsg, QStringLiteral("CRC:")), logLine.startsWith("CRC:") ? 1 : 0);
}

// The system clock is frozen, so a request cannot time out. With a single logger, a second request
// therefore proves that the first was answered and that the timer alone carried the cycle round.
void TestKomKon::timerPollsTheLine()
{
    Station station(stationOf({loggerAt(5, QStringLiteral("L5"))}));
    QVERIFY(station.ready);
    station.sim.addController(5);
    station.link->setPollInterval(KomKon::kDefaultPollIntervalMs);
    QVERIFY(station.sim.waitForRequests(2, 10000));
    QCOMPARE(quint8(station.sim.requests().at(0).at(2)), quint8(5));
}

// In a bridge frame the length 08 covers only the seven-byte sub-command and the CRC. The data for
// the channel follows the CRC and is counted inside the sub-command: 03 01 means channel 3, one
// byte. Channel 3 sets group bit 0x08, and channel 1 later adds 0x02 to make 0x0A.
void TestKomKon::bridgeFrames()
{
    Station station;
    KomKon &link = *station.link;
    QSignalSpy sent(&link, &KomKon::sent);

    link.Test(3);
    QByteArray header = hex("D5 00 AA 00 FF 08 07 6E 03 01 0A 00 0A");
    QCOMPARE(sent.takeFirst().at(0).toByteArray(), header + char(PumpControllerSim::crc8(header)) + '3');
    QCOMPARE(link.groupsUsed(), quint8(0x08));
    QCOMPARE(link.lastGroup(), quint8(0x08));
    QCOMPARE(link.groupsAnswered(), quint8(0x00));

    unsigned char data[2] = {0x41, 0x42};
    link.NextNaPort(data, 2, 1, 0, 0);
    header = hex("D5 00 AA 00 FF 08 07 6E 01 02 00 00 00");
    QCOMPARE(sent.takeFirst().at(0).toByteArray(), header + char(PumpControllerSim::crc8(header)) + "AB");
    QCOMPARE(link.groupsUsed(), quint8(0x0A));
    // This call marks channel 1 as answered although nothing was received, while Test(3) above
    // left the answered mask at 0.
    QCOMPARE(link.groupsAnswered(), quint8(0x02));

    // Successive calls alternate the data: ten 'A' bytes, then ten 'B' bytes, under the same
    // header, whose 0A is that count of ten.
    link.Loop();
    link.Loop();
    header = hex("D5 00 AA 00 FF 08 07 6E 00 0A 64 0A 64");
    QCOMPARE(sent.takeFirst().at(0).toByteArray(), header + char(PumpControllerSim::crc8(header)) + QByteArray(10, 'A'));
    QCOMPARE(sent.takeFirst().at(0).toByteArray(), header + char(PumpControllerSim::crc8(header)) + QByteArray(10, 'B'));
}

void TestKomKon::bridgeForwardsAFrameToItsChannel()
{
    Station station;
    KomKon &link = *station.link;
    // Bytes go in one at a time, as TestMain keeps its place in the frame between calls.
    auto feed = [&](const QByteArray &bytes) {
        for (char byte : bytes)
            link.TestMain(static_cast<unsigned char>(byte));
    };
    // The bridge's trace is recognised by its trailing space, so other log lines are left out.
    // Clearing the log afterwards makes each call return only what came since the previous one.
    auto lines = [&] {
        QStringList out;
        for (const LogCapture::Entry &entry : station.log.entries()) {
            if (entry.text.endsWith(QLatin1Char(' ')))
                out << entry.text;
        }
        station.log.clear();
        return out;
    };

    // A request for logger 0x25 goes out on channel 2; the logger's answer comes back.
    const QByteArray request = PumpControllerSim::frame(0x25, 0, 3, "\x02s");
    feed(request);
    QStringList expected{QStringLiteral("2 >> ")};
    for (char byte : request)
        expected << QStringLiteral("%1 ").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    // After the request is out, the bridge turns to channel 2 and already logs the "0 >> " prefix
    // for the reply. The answer's expected trace therefore starts with its bytes and has no prefix
    // of its own.
    expected << QStringLiteral("2 << ") << QStringLiteral("0 >> ");
    QCOMPARE(lines(), expected);

    const QByteArray answer = PumpControllerSim::frame(0, 0x25, 9, "\x02s");
    feed(answer);
    expected.clear();
    for (char byte : answer)
        expected << QStringLiteral("%1 ").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    expected << QStringLiteral("0 << ");
    QCOMPARE(lines(), expected);

    // Back to listening to the computer: a frame for the bridge itself switches nothing,
    // a broken one is an error.
    feed(PumpControllerSim::frame(0xAA, 0, 4, "\x02s"));
    QVERIFY(lines().isEmpty());
    QCOMPARE(link.bridgeError(), quint8(0));
    QByteArray broken = request;
    // Index 6 is the first byte after the six-byte header. The CRC is left as it was, so it no
    // longer matches the frame.
    broken[6] = 'x';
    feed(broken);
    QVERIFY(lines().isEmpty());
    QCOMPARE(link.bridgeError(), quint8(3));
}

QTEST_MAIN(TestKomKon)
#include "tst_komkon.moc"

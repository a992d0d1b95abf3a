// The operator station client against a centre on loopback: the clone once per
// connection, notify messages (subjects and presence documents updated, created and
// removed; subjectArrived once per move into the station's locations), the status push,
// an "index" that is never reset, models emptied on a drop and filled again after the
// reconnect, presence tickets, a command device's commands one at a time (ended by their
// answer or the time-out), bad messages from the centre; and a real dialogue with the
// access centre's own WebSocket server.
#include "access/control/accessclient.h"
#include "access/control/accesspoint.h"
#include "access/control/presence.h"
#include "accessfixture.h"
#include "fiscal/tickets/ticketprinter.h"
#include "io/command.h"
#include "io/commanddevice.h"
#include "logcapture.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "sim/centrepeer.h"
#include "trade/cards/card.h"
#include "trade/catalogue/itemmodel.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kClientPath = QStringLiteral("/acc");

QJsonObject subjectJson(int id, const QString &name, const QString &code)
{
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("name"), name },
                         { QStringLiteral("code"), code }, { QStringLiteral("status"), QStringLiteral("active") } };
}

/// A presence document of holder 30 at `location`, in its JSON form.
QJsonObject stay(int id, int location, const QString &status = QStringLiteral("open"))
{
    Presence document;
    document.setId(id);
    document.setStatus(status);
    document.setLocationId(location);
    document.setCustomerId(30);
    document.insert(QStringLiteral("number"), id - 90);
    document.insert(QStringLiteral("vehicle_id"), 52);
    return document.toJsonObject();
}

/// The sites's subjects and no shared models: the client's become the application's.
void forgetSharedModels()
{
    delete SubjectGraphModel::one;
    SubjectGraphModel::one = nullptr;
    delete ItemModel::one;
    ItemModel::one = nullptr;
    delete SubjectModel::one;
    SubjectModel::one = nullptr;
}

QJsonObject cloneAnswer()
{
    return QJsonObject {
        { QStringLiteral("subject"),
          QJsonArray { subjectJson(10, QStringLiteral("Parking"), QStringLiteral("Z1")),
                       subjectJson(11, QStringLiteral("Hala"), QStringLiteral("Z2")),
                       subjectJson(12, QStringLiteral("Kancelarija"), QStringLiteral("Z3")),
                       subjectJson(30, QStringLiteral("Ana Anic"), QStringLiteral("A")),
                       subjectJson(52, QStringLiteral("Kamion"), QStringLiteral("PG123")),
                       // No name: the row cannot be saved.
                       QJsonObject { { QStringLiteral("id"), 60 }, { QStringLiteral("code"), QStringLiteral("X") } } } },
        { QStringLiteral("presence"), QJsonArray { stay(100, 10) } },
        { QStringLiteral("route"),
          QJsonArray { QJsonObject { { QStringLiteral("id"), 70 }, { QStringLiteral("layer"), QStringLiteral("route") },
                                     { QStringLiteral("parent_id"), 10 }, { QStringLiteral("child_id"), 11 } } } },
        { QStringLiteral("display"), QJsonArray { QJsonObject { { QStringLiteral("code"), QStringLiteral("D1") } } } },
        { QStringLiteral("status"), QJsonObject { { QStringLiteral("text"), QStringLiteral("Rad") } } },
    };
}
} // namespace

class TestAccessClient : public AccessTestCase
{
    Q_OBJECT

private slots:
    void followsTheCentre_data() { AccessFixture::bothDrivers(); }
    void followsTheCentre();
    void commands_data() { AccessFixture::sqliteOnly(); }
    void commands();
    void tickets_data() { AccessFixture::sqliteOnly(); }
    void tickets();
    void accessCentre_data() { AccessFixture::sqliteOnly(); }
    void accessCentre();
};

void TestAccessClient::followsTheCentre()
{
    ACCESS_INSTALLATION();
    LogCapture log;
    log.setQuiet(true);
    forgetSharedModels();
    AccessClient client;
    Object::registerObject(kClientPath, &client);
    Object::objectMap.remove(kClientPath);
    QCOMPARE(SubjectModel::instance(), client.subjectModel());
    CentrePeer centre;
    QVERIFY(centre.listen());
    centre.setCloneAnswer(cloneAnswer());
    QCOMPARE(DocumentModel::registeredModel(QStringLiteral("presence")), client.presenceModel());
    QCOMPARE(client.as(QStringLiteral("PresenceModel")), client.presenceModel());
    client.presenceModel()->setEditLocations(QStringLiteral("Z2"));
    client.setPort(centre.port());
    client.setUser(7);
    QSignalSpy arrived(&client, &AccessClient::subjectArrived);
    QSignalSpy displays(&client, &AccessClient::displayUpdated);
    client.start(300);
    QVERIFY(centre.waitFor(QStringLiteral("clone")));
    QCOMPARE(centre.paths(), QStringList { kClientPath });
    QCOMPARE(centre.messages().first(), AccessFixture::json(R"({"command": "clone", "index": 0, "version": 0,
                                                                "user_id": 7})"));
    QVERIFY(QTest::qWaitFor([&] { return client.isCloned(); }, 10000));
    QVERIFY(client.isConnected());
    QCOMPARE(client.presenceModel()->rowCount(), 1);
    // A row that fails to save is logged; the rest of the clone is taken.
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Broj grešaka prilikom sinhronizacije")));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM subject WHERE id IN (10, 11, 12, 30, 52, 60)"))
                 .value(0)
                 .value(0)
                 .toInt(),
             5);
    QCOMPARE(client.routeModel()->rowCount(), 1);
    QCOMPARE(displays.count(), 1);
    QCOMPARE(client.status().value(QStringLiteral("text")).toString(), QStringLiteral("Rad"));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT name FROM subject WHERE id = 52")).value(0).value(0),
             QVariant(QStringLiteral("Kamion")));

    // Into the station's locations: once. A new one already inside and a move between
    // two locations inside: nothing. A closed stay is applied, then dropped.
    centre.sendNotify(QJsonObject {
        { QStringLiteral("subject"), QJsonArray { subjectJson(30, QStringLiteral("Ana Peric"), QStringLiteral("A")),
                                                  subjectJson(53, QStringLiteral("Prikolica"), QStringLiteral("PR1")) } },
        { QStringLiteral("presence"), QJsonArray { stay(100, 11), stay(101, 11) } } });
    QVERIFY(QTest::qWaitFor([&] { return client.presenceModel()->rowCount() == 2; }, 10000));
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(static_cast<Document *>(client.presenceModel()->map.value(100))->locationId(), 11);
    QCOMPARE(client.subjectModel()->map.value(30)->name(), QStringLiteral("Ana Peric"));
    QVERIFY(client.subjectModel()->map.contains(53));
    QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Kreiran dokument ")));
    client.presenceModel()->setEditLocations(QStringLiteral("Z2,Z3"));
    centre.sendNotify(QJsonObject { { QStringLiteral("presence"),
                                      QJsonArray { stay(100, 12), stay(101, 11, QStringLiteral("ok")) } } });
    QVERIFY(QTest::qWaitFor([&] { return client.presenceModel()->rowCount() == 1; }, 10000));
    QCOMPARE(arrived.count(), 1);
    QVERIFY(!client.presenceModel()->map.contains(101));
    // A station without locations of its own sees no arrival, not even at a location
    // without a code.
    client.presenceModel()->setEditLocations(QString());
    centre.sendNotify(QJsonObject { { QStringLiteral("presence"), QJsonArray { stay(100, 99) } } });
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<Document *>(client.presenceModel()->map.value(100))->locationId() == 99; }, 10000));
    QCOMPARE(arrived.count(), 1);
    centre.sendNotify(QJsonObject { { QStringLiteral("presence"), QJsonArray { stay(100, 12) } } });
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<Document *>(client.presenceModel()->map.value(100))->locationId() == 12; }, 10000));

    // The status push keeps the icon for later pushes; a move goes as a presence push.
    client.setActiveIcon(QStringLiteral("red"));
    client.setLocation(12, static_cast<Document *>(client.presenceModel()->map.value(100)));
    QVERIFY(centre.waitFor(QStringLiteral("push"), 2));
    QJsonObject push = centre.messages(QStringLiteral("push")).at(0);
    QCOMPARE(push.value(QStringLiteral("status")).toObject(),
             AccessFixture::json(R"({"text": "Rad", "icon": "red"})"));
    QCOMPARE(push.value(QStringLiteral("index")).toInt(), 1);
    push = centre.messages(QStringLiteral("push")).at(1);
    QCOMPARE(push.value(QStringLiteral("presence")).toObject().value(QStringLiteral("location_id")).toInt(), 12);
    QCOMPARE(push.value(QStringLiteral("user_id")).toInt(), 7);
    QCOMPARE(push.value(QStringLiteral("index")).toInt(), 2);

    // Bad messages are logged; the link stays.
    client.setMaxMessageSize(2000);
    centre.sendUncompressed(R"({"command": "notify"})");
    centre.sendCompressed("not json");
    centre.sendCompressed("[1, 2]");
    centre.sendCompressed(R"({"status": {"text": "Stanje"}, "command": "other"})");
    QVERIFY(
        QTest::qWaitFor([&] { return log.count(QtCriticalMsg, QStringLiteral("neobradjena situacija")) >= 4; }, 10000));
    QCOMPARE(client.status().value(QStringLiteral("text")).toString(), QStringLiteral("Stanje"));
    QVERIFY(client.isConnected());

    // A drop empties the models (the relation graph stays); the reconnect clones again
    // and the index goes on.
    centre.setCloneAnswer(QJsonObject());
    centre.dropConnections();
    QVERIFY(QTest::qWaitFor([&] { return !client.isConnected(); }, 10000));
    QCOMPARE(client.presenceModel()->rowCount(), 0);
    QCOMPARE(client.subjectModel()->rowCount(), 0);
    QCOMPARE(client.routeModel()->rowCount(), 0);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Disconnected from ")));
    QVERIFY(centre.waitFor(QStringLiteral("clone"), 2));
    QCOMPARE(centre.messages(QStringLiteral("clone")).at(1).value(QStringLiteral("index")).toInt(), 3);
    QVERIFY(client.isCloned());

    // Reconnecting stops with start(0); the open link stays.
    client.start(0);
    QVERIFY(!client.isReconnecting());
    QVERIFY(QTest::qWaitFor([&] { return client.isConnected(); }, 10000));

    // A message that unpacks over the limit closes the link ("too much data") before it is
    // held; nothing of it is taken.
    centre.sendNotify(QJsonObject {
        { QStringLiteral("subject"), QJsonArray { subjectJson(54, QString(3000, QLatin1Char('x')), "X") } } });
    QVERIFY(QTest::qWaitFor([&] { return !client.isConnected(); }, 10000));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Poruka prevelika (raspakovano ")));
    QVERIFY(!client.subjectModel()->map.contains(54));
}

void TestAccessClient::commands()
{
    ACCESS_INSTALLATION();
    LogCapture log;
    log.setQuiet(true);
    forgetSharedModels();
    CentrePeer centre;
    QVERIFY(centre.listen());
    AccessClient client;
    Object::registerObject(kClientPath, &client);
    client.setPort(centre.port());
    // Long enough that a loaded machine never ends the first command before the test looks.
    client.setCommandTimeout(3000);
    CommandDevice gate, lamp;
    gate.setProcessor(kClientPath);
    lamp.setProcessor(kClientPath);
    Object::objectMap.remove(kClientPath);
    gate.command()->requestHead = "41";
    gate.command()->requestData = R"({"index": 41, "command": "open"})";
    lamp.command()->requestHead = "42";
    lamp.command()->requestData = R"({"index": 42, "command": "lamp"})";

    // Queued while disconnected: nothing goes until the link is up.
    gate.sendCommand();
    lamp.sendCommand();
    QTest::qWait(300);
    QCOMPARE(client.queueSize(), 2);
    client.start(300);
    QVERIFY(centre.waitFor(QStringLiteral("open")));
    QTest::qWait(200);
    QVERIFY(centre.messages(QStringLiteral("lamp")).isEmpty());

    // An answer with another index leaves the command waiting; no answer ends it failed
    // after the time-out and the next command goes.
    centre.send(AccessFixture::json(R"({"index": 40})"));
    QVERIFY(QTest::qWaitFor([&] { return log.contains(QtWarningMsg, "Stigao Odgovor na pogresnu komandu"); }, 10000));
    QCOMPARE(gate.command()->state(), Command::WaitResponse);
    QVERIFY(centre.waitFor(QStringLiteral("lamp")));
    QCOMPARE(gate.command()->state(), Command::Error);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Komanda bez odgovora, prekinuta nakon")));

    QSignalSpy finished(lamp.command(), &Command::finished);
    centre.send(AccessFixture::json(R"({"index": 42, "lamp": "on"})"));
    QVERIFY(finished.wait(10000) || finished.count() == 1);
    QCOMPARE(lamp.command()->state(), Command::Finished);
    QVERIFY(lamp.command()->responseData.contains("\"lamp\": \"on\""));
    QVERIFY(!client.currentCommand);

    // A late answer finds no command.
    centre.send(AccessFixture::json(R"({"index": 41})"));
    QVERIFY(QTest::qWaitFor([&] { return log.contains(QtWarningMsg, "stigao odgovor bez komande"); }, 10000));
}

void TestAccessClient::tickets()
{
    ACCESS_INSTALLATION();
    LogCapture log;
    log.setQuiet(true);
    forgetSharedModels();
    AccessClient client;
    client.subjectModel()->loadJson(cloneAnswer().value(QStringLiteral("subject")).toArray(), true);
    client.presenceModel()->addPresence([] {
        auto *document = new Presence;
        document->loadJsonObject(stay(100, 10));
        // Entered at 14:12:29 by the site's clock, handed over in UTC: the ticket gives the
        // site's time, in Qt's text form.
        document->setIssueDate(QDateTime(QDate(2026, 12, 19), QTime(13, 12, 29), Qt::UTC));
        return document;
    }());
    client.printDocument(100);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Stampac nije postavljen")));

    // The same messages over TLS when asked; start() retries every 10 s.
    client.setPort(2700);
    client.setSecure(true);
    client.start();
    QCOMPARE(client.webSocket()->address(), QStringLiteral("wss://127.0.0.1:2700"));
    QCOMPARE(client.reconnectInterval(), 10000);
    QVERIFY(client.isReconnecting());
    client.start(0);
    QVERIFY(!client.isReconnecting());

    TicketPrinter printer;
    printer.setTicketData("N:[number] ID:[id] K:[customer] V:[vehicle] P:[trailer] D:[issue_date]");
    Object::registerObject(QStringLiteral("/printer"), &printer);
    client.setPrinter(QStringLiteral("/nema"));
    QCOMPARE(client.printer(), QString());
    client.setPrinter(QStringLiteral("/printer"));
    Object::objectMap.remove(QStringLiteral("/printer"));
    QCOMPARE(client.printer(), QStringLiteral("/printer"));
    QSignalSpy printed(&printer, &TicketPrinter::sent);
    client.printDocument(999);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije pronadjen dokument  999")));
    QCOMPARE(printed.count(), 0);
    client.printDocument(100);
    QCOMPARE(printed.count(), 1);
    QCOMPARE(printed.first().first().toByteArray(), QByteArray("N:10 ID:100 K:Ana Anic V:PG123 P: D:Sat Dec 19 14:12:29 2026"));
}

// The real centre: its notify messages over its own server (compression on) move the
// station's copy of a stay; the station's presence model takes over "presence".
void TestAccessClient::accessCentre()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(AccessFixture::wednesday());
    WebSocketServer *server = center.webSocketServer();
    server->setCompression(true);
    server->setPort(0);
    QVERIFY(server->isListening());

    AccessClient client;
    Object::registerObject(kClientPath, &client);
    Object::objectMap.remove(kClientPath);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Model prisustva 'presence' zamijenjen modelom klijenta")));
    client.presenceModel()->setEditLocations(QStringLiteral("Z2"));
    client.setPort(server->serverPort());
    QSignalSpy arrived(&client, &AccessClient::subjectArrived);
    client.start(300);
    QVERIFY(QTest::qWaitFor([&] { return client.isConnected() && server->socketCount() == 1; }, 10000));

    Card ana;
    ana.setId(7);
    ana.setCode(QStringLiteral("00AB"));
    ana.setType(QStringLiteral("EM"));
    ana.setSubjectId(30);
    AccessPoint parking;
    parking.setEnterAreaId(10);
    QVERIFY(parking.accessRequest(&ana)->granted());
    QVERIFY(QTest::qWaitFor([&] { return client.presenceModel()->rowCount() == 1; }, 10000));
    const int stayId = client.presenceModel()->at(0)->id();
    QCOMPARE(arrived.count(), 0);

    SystemClock::setFixed(AccessFixture::wednesday(QTime(10, 5)));
    AccessPoint hala;
    hala.setEnterAreaId(11);
    QVERIFY(hala.accessRequest(&ana)->granted());
    QVERIFY(QTest::qWaitFor([&] { return arrived.count() == 1; }, 10000));
    QCOMPARE(static_cast<Document *>(client.presenceModel()->map.value(stayId))->locationId(), 11);

    center.setActiveIcon(QStringLiteral("green"));
    QVERIFY(QTest::qWaitFor([&] { return client.status().value(QStringLiteral("icon")) == "green"; }, 10000));
}

QTEST_MAIN(TestAccessClient)
#include "tst_accessclient.moc"

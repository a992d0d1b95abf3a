// The access centre's state and broadcast: one notify per status icon, display change and
// decision that moved a presence document, nothing when nothing is pending; requests over
// its WebSocket server only when accepted; a second centre reloading the open stays; the
// day sequence.
#include "accessfixture.h"
#include "io/devices/pidisplay.h"
#include "logcapture.h"
#include "net/websocketserver.h"

#include <QJsonArray>
#include <QThreadPool>
#include <QWebSocket>
#include <QtTest>

#include <atomic>

using AccessFixture::json;
using AccessFixture::wednesday;

namespace {
/// An operator station's socket on the centre's server, uncompressing what it receives.
class Station : public QObject
{
public:
    explicit Station(int port)
    {
        connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
            messages << QJsonDocument::fromJson(qUncompress(data)).object();
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }
    QWebSocket socket;
    QList<QJsonObject> messages;
};
} // namespace

class TestAccessCenter : public AccessTestCase
{
    Q_OBJECT

private slots:
    void broadcast_data() { AccessFixture::sqliteOnly(); }
    void broadcast();
    void webSocketInput_data() { AccessFixture::sqliteOnly(); }
    void webSocketInput();
    void secondCenterReloads_data() { AccessFixture::sqliteOnly(); }
    void secondCenterReloads();
    void daySequence_data() { AccessFixture::sqliteOnly(); }
    void daySequence();
    void centresComeAndGoWhileRowsAreWritten_data() { AccessFixture::sqliteOnly(); }
    void centresComeAndGoWhileRowsAreWritten();

};

void TestAccessCenter::broadcast()
{
    SystemClock::setFixed(wednesday());
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    WebSocketServer *server = center.webSocketServer();
    server->setCompression(true);
    server->setPort(0);
    QVERIFY(server->isListening());
    Station station(server->serverPort());
    QTRY_COMPARE(server->socketCount(), 1);

    // Nothing pending: nothing sent. The icon that follows is the first message.
    center.notify();
    center.setActiveIcon(QStringLiteral("alarm"));
    QTRY_COMPARE(station.messages.size(), 1);
    const QJsonObject status = station.messages.at(0);
    QCOMPARE(status.keys(), (QStringList { "command", "status" }));
    QCOMPARE(status.value("command").toString(), QStringLiteral("notify"));
    QCOMPARE(status.value("status").toObject().value("icon").toString(), QStringLiteral("alarm"));
    QCOMPARE(status.value("status").toObject().value("color").toString(), QStringLiteral("green"));
    QCOMPARE(status.value("status").toObject().value("text").toString(), QStringLiteral("Početak rada \n10:00:00"));

    PiDisplay display;
    Object::registerObject(QStringLiteral("/test/display"), &display);
    center.setDisplay(QStringLiteral("D1"), QStringLiteral("/test/display"));
    display.setText(QStringLiteral("SLOBODNO"));
    QTRY_COMPARE(station.messages.size(), 2);
    QCOMPARE(station.messages.at(1).value("display").toArray().size(), 1);
    QCOMPARE(station.messages.at(1).value("display").toArray().at(0).toObject(),
             (QJsonObject { { "code", "D1" }, { "text", "SLOBODNO" }, { "connected", display.connected() } }));

    // A decision that opens a stay sends it once, on the next turn of the event loop.
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());
    QTRY_COMPARE(station.messages.size(), 3);
    QJsonArray presence = station.messages.at(2).value("presence").toArray();
    QCOMPARE(presence.size(), 1);
    QCOMPARE(presence.at(0).toObject().value("status").toString(), QStringLiteral("open"));
    QCOMPARE(presence.at(0).toObject().value("customer_id").toInt(), 30);

    // A refusal touches no stay and sends nothing; the exit sends the closed stay, which
    // then leaves the list.
    QVERIFY(center.accessRequest(json(R"({"subject_id": 31, "enter_area_id": 10})"))->denied());
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "leave_area_id": 10})"))->granted());
    QTRY_COMPARE(station.messages.size(), 4);
    presence = station.messages.at(3).value("presence").toArray();
    QCOMPARE(presence.size(), 1);
    QCOMPARE(presence.at(0).toObject().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(center.presenceModel()->rowCount(), 0);

    center.setActiveIcon(QStringLiteral("ok"));
    QTRY_COMPARE(station.messages.size(), 5);
    QCOMPARE(station.messages.at(4).keys(), (QStringList { "command", "status" }));
    Object::objectMap.remove(QStringLiteral("/test/display"));
}

void TestAccessCenter::webSocketInput()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    WebSocketServer *server = center.webSocketServer();
    server->setPort(0);
    Station station(server->serverPort());
    QTRY_COMPARE(server->socketCount(), 1);
    // The server counts the link before the station has read the handshake's answer, and
    // a message sent before that is dropped by the station's socket.
    QTRY_COMPARE(station.socket.state(), QAbstractSocket::ConnectedState);

    // Off by default: the request is logged with its sender and dropped.
    station.socket.sendTextMessage(QStringLiteral(R"({"subject_id": 30, "enter_area_id": 10})"));
    QTRY_VERIFY(log.contains(QtWarningMsg, QStringLiteral("acceptRequests je iskljucen")));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("127.0.0.1")));
    QCOMPARE(DocumentDatabase::count(QStringLiteral("access")), 0);

    center.setAcceptRequests(true);
    station.socket.sendTextMessage(QStringLiteral(R"({"subject_id": 30, "enter_area_id": 10})"));
    QTRY_COMPARE(DocumentDatabase::count(QStringLiteral("access")), 1);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT granted FROM access")).value(0).value(0).toInt(), 1);

    // Not JSON: decided as an empty request, refused for want of a holder.
    station.socket.sendTextMessage(QStringLiteral("nije json"));
    QTRY_COMPARE(DocumentDatabase::count(QStringLiteral("access")), 2);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("nije JSON objekat")));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT granted FROM access ORDER BY id DESC")).value(0).value(0).toInt(),
             0);

    // The answer as bytes: the record's compact JSON.
    const QJsonObject answer =
        QJsonDocument::fromJson(center.process(R"({"subject_id": 99, "card_code": "X"})")).object();
    QCOMPARE(answer.value("granted").toInt(), 0);
    QCOMPARE(answer.value("card_code").toString(), QStringLiteral("X"));
}

void TestAccessCenter::secondCenterReloads()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());
    const int stayId = center.presenceModel()->customerPresence(30)->id();

    AccessCenter second;
    AccessFixture::configure(second);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("zamijenjen")));
    QCOMPARE(DocumentModel::registeredModel(QStringLiteral("presence")), second.presenceModel());
    QVERIFY(second.presenceModel()->customerPresence(30));
    QCOMPARE(second.presenceModel()->customerPresence(30)->id(), stayId);
    QCOMPARE(second.presenceModel()->customerPresence(30)->accessModel->rowCount(), 1);

    // Another presence type: another installation's stays.
    second.setPresenceTypeId(9);
    QCOMPARE(second.presenceModel()->rowCount(), 0);
}

void TestAccessCenter::daySequence()
{
    ACCESS_DATABASE();
    SystemClock::setFixed(wednesday());
    const int first = center.nextSequence();
    QCOMPARE(center.nextSequence(), first + 1);
    SystemClock::setFixed(wednesday().addDays(1));
    QCOMPARE(center.nextSequence(), 1);
}

// Access rows written on pool threads tell every centre, while the GUI thread makes and
// destroys centres. A writer must never reach a centre whose destructor has begun, nor
// post a call to it that outlives it: under the address sanitiser either is a use after
// free, reported on the writer or when the GUI thread delivers the call.
void TestAccessCenter::centresComeAndGoWhileRowsAreWritten()
{
    ACCESS_INSTALLATION();
    QVERIFY(AccessFixture::seed());
    AccessFixture::reloadModels();
    LogCapture log;
    log.setQuiet(true);

    // More writers than cores, so that writers are put off in the middle of a walk.
    const int writers = QThread::idealThreadCount() + 2;
    QThreadPool pool;
    pool.setMaxThreadCount(writers);
    std::atomic<bool> stop { false };
    std::atomic<int> told { 0 };
    for (int i = 0; i < writers; ++i) {
        pool.start([&] {
            while (!stop) {
                AccessCenter::forgetLastGranted(30);
                ++told;
            }
        });
    }
    // Each centre goes while the next one is in the list, so the list also moves its
    // entries and grows while writers walk it.
    std::unique_ptr<AccessCenter> older;
    for (int made = 0; made < 100; ++made) {
        auto centre = std::make_unique<AccessCenter>();
        QCoreApplication::processEvents();
        older = std::move(centre);
    }
    older.reset();
    stop = true;
    QVERIFY(pool.waitForDone(30000));
    QCoreApplication::processEvents();
    QVERIFY(told > 0);
}

QTEST_MAIN(TestAccessCenter)
#include "tst_accesscenter.moc"

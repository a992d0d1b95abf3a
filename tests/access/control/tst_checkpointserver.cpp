// A checkpoint whose reader is an NFC terminal on a path of the installation's WebSocket
// server: options on connect and again after a reconnect, the keep-alive only while
// connected, codes turned into Wiegand 26 frames and decided ("granted" before "access"),
// the option applied before the code, captures uploaded through the access synchroniser,
// and bad input from the terminal dropped with the link kept.
#include "access/control/checkpointserver.h"
#include "accessfixture.h"
#include "logcapture.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "sim/accessserversim.h"
#include "sim/nfcterminalsim.h"
#include "tempworkdir.h"
#include "trade/cards/cardmodel.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QWebSocketProtocol>
#include <QtTest>

namespace {
const QString kTerminalPath = QStringLiteral("/gate/nfc");

/// Index of the first message carrying `member`, -1 when none does.
int firstWith(const QList<NfcTerminalSim::Message> &messages, const QString &member, int from = 0)
{
    for (int i = from; i < messages.size(); ++i) {
        if (messages.at(i).json.contains(member))
            return i;
    }
    return -1;
}
} // namespace

class TestCheckpointServer : public AccessTestCase
{
    Q_OBJECT

private slots:
    void wiegand_data();
    void wiegand();
    void unconfigured_data() { AccessFixture::sqliteOnly(); }
    void unconfigured();
    void terminal_data() { AccessFixture::bothDrivers(); }
    void terminal();
    void guessersAreSlowedDown_data() { AccessFixture::sqliteOnly(); }
    void guessersAreSlowedDown();
    void aTokenComesFirst_data() { AccessFixture::sqliteOnly(); }
    void aTokenComesFirst();
    void aNewcomerNamesTheTokenBeforeItTakesOver_data() { AccessFixture::sqliteOnly(); }
    void aNewcomerNamesTheTokenBeforeItTakesOver();
};

/// A gate's NFC terminal on the installation's WebSocket server, routed to a checkpoint
/// server, as a gate's configuration sets them up.
struct TerminalGate
{
    WebSocket port;
    WebSocketServer sockets;
    CheckpointServer server;
    NfcTerminalSim terminal;
    QString url;

    bool start()
    {
        Object::registerObject(kTerminalPath, &port);
        sockets.wait(kTerminalPath);
        sockets.setPort(0);
        server.setObjectName(QStringLiteral("Rampa"));
        server.setCheckpointId(20);
        server.setPort(kTerminalPath);
        Object::objectMap.remove(kTerminalPath);
        url = QStringLiteral("ws://127.0.0.1:%1%2").arg(sockets.serverPort()).arg(kTerminalPath);
        return sockets.isListening();
    }
    int answers() const { return terminal.messages(QStringLiteral("access")).size(); }
};

// Denials in a row from one address slow its answers down, never the thread: from the
// third on each waits on a timer, 1 s doubling up to `maxDenyDelay`, and the codes it sends
// meanwhile wait their turn. A grant, or ten quiet minutes, start the count again.
void TestCheckpointServer::guessersAreSlowedDown()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(AccessFixture::wednesday());
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO card (id, code, type, name, subject_id) VALUES (5, '00060403', 'mifare', 'Ana', 30)")));
    delete CardModel::one;
    CardModel::one = nullptr;
    TerminalGate gate;
    QVERIFY(gate.start());
    gate.server.setProperty("maxDenyDelay", 1500);
    QVERIFY(gate.terminal.connectTo(gate.url));
    QVERIFY(gate.terminal.waitFor(QStringLiteral("options")));
    const QString delayed = QStringLiteral("\"Rampa\" Odgovor terminalu \"127.0.0.1\" odgodjen");

    gate.terminal.sendCode(QStringLiteral("FFFF0001"), true);
    gate.terminal.sendCode(QStringLiteral("FFFF0002"), true);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 2));
    QCOMPARE(log.count(QtWarningMsg, delayed), 0);

    // The third denial is held a second; the fourth code waits behind it, and its denial
    // is held twice as long, cut to the 1.5 s the setting allows.
    gate.terminal.sendCode(QStringLiteral("FFFF0003"), true);
    gate.terminal.sendCode(QStringLiteral("FFFF0004"), true);
    QTRY_COMPARE(log.count(QtWarningMsg, delayed + QStringLiteral(" 1000 ms")), 1);
    QCOMPARE(gate.answers(), 2);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 3));
    QTRY_COMPARE(log.count(QtWarningMsg, delayed + QStringLiteral(" 1500 ms")), 1);
    QCOMPARE(gate.answers(), 3);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 4));
    // Both decided and stored, in order.
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT card_code FROM access ORDER BY id")).size(), 4);

    // Ana's card is granted at once and starts the count again.
    gate.terminal.sendCode(QStringLiteral("01020304"));
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 5));
    QCOMPARE(gate.terminal.messages(QStringLiteral("granted")).last().json.value("granted"), QJsonValue(true));
    gate.terminal.sendCode(QStringLiteral("FFFF0005"), true);
    gate.terminal.sendCode(QStringLiteral("FFFF0006"), true);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 7));
    // Ten minutes later the two denials are forgotten: the next is answered at once.
    SystemClock::advance(10 * 60 * 1000);
    gate.terminal.sendCode(QStringLiteral("FFFF0007"), true);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access"), 8));
    QCOMPARE(log.count(QtWarningMsg, delayed), 2);
}

// With a token set, a terminal's first message must carry it: anything else closes the
// connection as a policy violation, and the options come only after the token.
void TestCheckpointServer::aTokenComesFirst()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    TerminalGate gate;
    QVERIFY(gate.start());
    gate.server.setProperty("token", QStringLiteral("tajna-kapija"));

    QVERIFY(gate.terminal.connectTo(gate.url));
    gate.terminal.sendCode(QStringLiteral("01020304"));
    QTRY_VERIFY_WITH_TIMEOUT(!gate.terminal.isConnected(), 5000);
    QCOMPARE(gate.terminal.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    QVERIFY(gate.terminal.messages(QStringLiteral("access")).isEmpty());
    QVERIFY(gate.terminal.messages(QStringLiteral("options")).isEmpty());

    gate.terminal.clear();
    QVERIFY(gate.terminal.connectTo(gate.url));
    gate.terminal.send(QJsonObject { { QStringLiteral("token"), QStringLiteral("pogresna") } });
    QTRY_VERIFY_WITH_TIMEOUT(!gate.terminal.isConnected(), 5000);
    QCOMPARE(gate.terminal.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));

    gate.terminal.clear();
    QVERIFY(gate.terminal.connectTo(gate.url));
    gate.terminal.send(QJsonObject { { QStringLiteral("token"), QStringLiteral("tajna-kapija") } });
    QVERIFY(gate.terminal.waitFor(QStringLiteral("options")));
    gate.terminal.sendCode(QStringLiteral("01020304"));
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access")));
    QVERIFY(gate.terminal.isConnected());
    QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("tajna-kapija")));
}

// With a token set, a newcomer on the terminal's path is held aside until its first message
// names the token: a stranger who does not, or says nothing, is closed as a policy violation
// and the terminal in place keeps the link; one that does takes it over and gets the options.
void TestCheckpointServer::aNewcomerNamesTheTokenBeforeItTakesOver()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    TerminalGate gate;
    QVERIFY(gate.start());
    gate.server.setProperty("token", QStringLiteral("tajna-kapija"));
    gate.port.setCandidateTimeout(300);
    const QJsonObject token { { QStringLiteral("token"), QStringLiteral("tajna-kapija") } };
    QVERIFY(gate.terminal.connectTo(gate.url));
    gate.terminal.send(token);
    QVERIFY(gate.terminal.waitFor(QStringLiteral("options")));

    NfcTerminalSim stranger;
    QVERIFY(stranger.connectTo(gate.url));
    stranger.sendCode(QStringLiteral("01020304"));
    QTRY_VERIFY_WITH_TIMEOUT(!stranger.isConnected(), 5000);
    QCOMPARE(stranger.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    QVERIFY(stranger.messages().isEmpty());
    QVERIFY(stranger.connectTo(gate.url));
    QTRY_VERIFY_WITH_TIMEOUT(!stranger.isConnected(), 5000);
    QCOMPARE(stranger.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    QVERIFY(stranger.messages().isEmpty());
    QCOMPARE(gate.port.candidateCount(), 0);

    QVERIFY(gate.terminal.isConnected());
    QVERIFY(gate.server.isConnected());
    gate.terminal.sendCode(QStringLiteral("01020304"));
    QVERIFY(gate.terminal.waitFor(QStringLiteral("access")));

    // The terminal back on a new connection, while the old one still looks alive.
    NfcTerminalSim again;
    QVERIFY(again.connectTo(gate.url));
    again.send(token);
    QVERIFY(again.waitFor(QStringLiteral("options")));
    QTRY_VERIFY_WITH_TIMEOUT(!gate.terminal.isConnected(), 5000);
    again.sendCode(QStringLiteral("01020304"));
    QVERIFY(again.waitFor(QStringLiteral("access")));
    QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("tajna-kapija")));
}

void TestCheckpointServer::wiegand_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("frame");

    QTest::newRow("four-byte UID") << "01020304" << "00060403";
    QTest::newRow("longer UID keeps the first three bytes") << "0102030405060708" << "00060403";
    QTest::newRow("all ones, both halves even") << "FFFFFF" << "01FFFFFF";
    QTest::newRow("lower case") << "0a0b0c" << "00181614";
    QTest::newRow("two bytes: both parities set from overlapping halves") << "8000" << "02000100";
    QTest::newRow("odd number of digits") << "123" << "00000463";
    QTest::newRow("empty: only the odd parity") << "" << "00000001";
    QTest::newRow("not hexadecimal counts as 0") << "zz0102" << "02000001";
}

void TestCheckpointServer::wiegand()
{
    QFETCH(QString, code);
    QFETCH(QString, frame);
    QCOMPARE(CheckpointServer::wiegand26(code), frame);
}

// Without its port the server stays silent; without a checkpoint id a terminal gets
// neither options nor keep-alives.
void TestCheckpointServer::unconfigured()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    CheckpointServer server;
    server.setObjectName(QStringLiteral("Terminal"));
    server.setKeepAliveInterval(50);
    server.setPort(QStringLiteral("/nema/port"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Port object /nema/port not found")));

    Port link;
    Object::registerObject(QStringLiteral("/test/link"), &link);
    server.setPort(QStringLiteral("/test/link"));
    Object::objectMap.remove(QStringLiteral("/test/link"));
    QSignalSpy written(&link, &Port::sent);
    QSignalSpy connected(&server, &CheckpointServer::connectedChanged);
    link.setIsOpen(true);
    QVERIFY(server.isConnected());
    QCOMPARE(connected.count(), 1);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("IngressModel nije jos ucitan")));
    QTest::qWait(200);
    QCOMPARE(written.count(), 0);
}

void TestCheckpointServer::terminal()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(AccessFixture::wednesday());
    // Ana's card as the terminal's converted code gives it.
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO card (id, code, type, name, subject_id) VALUES (5, '00060403', 'mifare', 'Ana', 30)")));
    delete CardModel::one;
    CardModel::one = nullptr;
    AccessServerSim central;
    QVERIFY(central.listen());
    center.accessSync()->setUrl(central.url());

    TerminalGate gate;
    QVERIFY(gate.start());
    CheckpointServer &server = gate.server;
    server.setKeepAliveInterval(400);
    NfcTerminalSim &terminal = gate.terminal;
    const QString url = gate.url;
    QVERIFY(terminal.connectTo(url));
    QVERIFY(terminal.waitFor(QStringLiteral("options")));
    QCOMPARE(terminal.messages().first().json.value(QStringLiteral("options")).toArray(),
             AccessFixture::json(QStringLiteral(
                 R"({"o": [{"id": 11, "name": "Hala"}, {"id": 13, "name": "Kancelarija"}]})")).value("o").toArray());
    // Each message is one indented JSON text.
    QVERIFY(terminal.messages().first().bytes.contains("\n    \""));

    // Keep-alives come at the interval while the terminal stays.
    QVERIFY(terminal.waitFor(QStringLiteral("pong"), 2));
    const QList<NfcTerminalSim::Message> pongs = terminal.messages(QStringLiteral("pong"));
    QVERIFY2(pongs.at(1).at - pongs.at(0).at >= 300, qPrintable(QString::number(pongs.at(1).at - pongs.at(0).at)));
    QCOMPARE(pongs.at(0).json.value(QStringLiteral("pong")), QJsonValue(true));

    // The option goes before the code: the stored row carries Kancelarija (option 13, area 12).
    terminal.clear();
    QSignalSpy granted(&server, &AccessPoint::accessGranted);
    terminal.send(QJsonObject { { QStringLiteral("option"), 13 }, { QStringLiteral("code"), QStringLiteral("01020304") } });
    QVERIFY(terminal.waitFor(QStringLiteral("access")));
    QCOMPARE(server.option(), 13);
    QCOMPARE(granted.count(), 1);
    QList<NfcTerminalSim::Message> got = terminal.messages();
    const int decision = firstWith(got, QStringLiteral("granted"));
    QVERIFY(decision >= 0 && decision < firstWith(got, QStringLiteral("access")));
    QCOMPARE(got.at(decision).json.value(QStringLiteral("granted")), QJsonValue(true));
    const QJsonObject record = got.at(firstWith(got, QStringLiteral("access"))).json.value("access").toObject();
    QCOMPARE(record.value(QStringLiteral("subject_id")).toInt(), 30);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT enter_area_id, choice_id, card_id, granted FROM access "
                                                   "WHERE id = %1")
                                        .arg(record.value(QStringLiteral("id")).toInt()))
                 .value(0),
             (QVariantList { 12, 13, 5, 1 }));

    // A typed code is used as sent: nobody holds it, the centre denies.
    terminal.clear();
    terminal.sendCode(QStringLiteral("01020304"), true);
    QVERIFY(terminal.waitFor(QStringLiteral("access")));
    got = terminal.messages();
    QCOMPARE(got.at(firstWith(got, QStringLiteral("granted"))).json.value(QStringLiteral("granted")), QJsonValue(false));
    QVERIFY(firstWith(got, QStringLiteral("granted")) < firstWith(got, QStringLiteral("access")));
    QCOMPARE(got.at(firstWith(got, QStringLiteral("access"))).json.value("access").toObject().value("card_code"),
             QJsonValue(QStringLiteral("01020304")));

    // A capture goes to the central server through the synchroniser's queue.
    terminal.sendCapture(QStringLiteral("1700000000_mifare_00060403_13.jpg"), "JPEG");
    QVERIFY(QTest::qWaitFor([&] { return !central.requests(QStringLiteral("file")).isEmpty(); }, 10000));
    const QJsonObject file = central.requests(QStringLiteral("file")).first().value("file").toObject();
    QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("1700000000_mifare_00060403_13.jpg"));
    QCOMPARE(file.value(QStringLiteral("base64")).toString(), QStringLiteral("SlBFRw=="));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Stigao fajl ")));

    // Bad input is dropped; the link stays and answers the next code.
    terminal.clear();
    server.setMaxMessageSize(4096);
    terminal.sendRaw("not json");
    terminal.sendRaw("[1, 2]");
    terminal.send(QJsonObject { { QStringLiteral("capture"), QJsonObject { { QStringLiteral("base64"), "AAAA" } } } });
    terminal.send(QJsonObject { { QStringLiteral("code"), QString(5000, QLatin1Char('A')) } });
    terminal.sendCode(QStringLiteral("01020304"));
    QVERIFY(terminal.waitFor(QStringLiteral("access")));
    QCOMPARE(terminal.messages(QStringLiteral("access")).size(), 1);
    QCOMPARE(terminal.messages(QStringLiteral("granted")).size(), 1);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Fajl bez imena odbacen")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Poruka terminala prevelika, odbacena:")));
    QCOMPARE(central.requests(QStringLiteral("file")).size(), 1);

    // Gone: no keep-alive. Back: the options again, the chosen option kept.
    QVERIFY(terminal.drop());
    QVERIFY(QTest::qWaitFor([&] { return !server.isConnected(); }, 10000));
    terminal.clear();
    QTest::qWait(1000);
    QVERIFY(terminal.messages().isEmpty());
    QVERIFY(terminal.connectTo(url));
    QVERIFY(terminal.waitFor(QStringLiteral("options")));
    QCOMPARE(server.option(), 13);
    QCOMPARE(terminal.messages().first().json.keys(), QStringList { QStringLiteral("options") });

    // An option naming no relation keeps the area and choice the centre gave the row.
    terminal.send(QJsonObject { { QStringLiteral("option"), 999 }, { QStringLiteral("code"), QStringLiteral("01020304") } });
    QVERIFY(terminal.waitFor(QStringLiteral("access")));
    const int kept = terminal.messages(QStringLiteral("access")).last().json.value("access").toObject().value("id").toInt();
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT enter_area_id, choice_id FROM access WHERE id = %1").arg(kept))
                 .value(0),
             (QVariantList { 11, 11 }));
}

QTEST_MAIN(TestCheckpointServer)
#include "tst_checkpointserver.moc"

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
};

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

    WebSocket port;
    Object::registerObject(kTerminalPath, &port);
    WebSocketServer sockets;
    sockets.wait(kTerminalPath);
    sockets.setPort(0);
    QVERIFY(sockets.isListening());
    CheckpointServer server;
    server.setCheckpointId(20);
    server.setKeepAliveInterval(400);
    server.setPort(kTerminalPath);
    Object::objectMap.remove(kTerminalPath);

    NfcTerminalSim terminal;
    const QString url = QStringLiteral("ws://127.0.0.1:%1%2").arg(sockets.serverPort()).arg(kTerminalPath);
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

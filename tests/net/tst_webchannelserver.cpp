// The web channel server against a loopback client that speaks Qt WebChannel's JSON
// protocol by hand, as the JavaScript client does.
#include "boundwebsocketclient.h"
#include "core/object.h"
#include "db/tablejson.h"
#include "gui/toolsmenu.h"
#include "io/net/httpserver.h"
#include "logcapture.h"
#include "net/smtpsender.h"
#include "net/webchannelserver.h"
#include "net/websocketserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
// Message types of the WebChannel protocol.
enum { Init = 3, InvokeMethod = 6, Response = 10 };

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

/// An object a scenario publishes: a gate that web clients open.
class Gate : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)

public:
    using Object::Object;
    QString state() const { return m_state; }

signals:
    void stateChanged(QString state);

public slots:
    QString open(const QString &who)
    {
        m_state = QStringLiteral("open");
        emit stateChanged(m_state);
        return QStringLiteral("opened for ") + who;
    }

private:
    QString m_state = QStringLiteral("closed");
};

class TestWebChannelServer : public QObject
{
    Q_OBJECT

private:
    // A client of `server`, connected, or null.
    QWebSocket *connectClient(quint16 port, QObject *owner)
    {
        auto *client = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, owner);
        QSignalSpy connected(client, &QWebSocket::connected);
        client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return connected.wait(5000) ? client : nullptr;
    }

    // Sends `message` and returns the next text message that comes back, or an empty text.
    QString ask(QWebSocket *client, const QJsonObject &message)
    {
        QSignalSpy answer(client, &QWebSocket::textMessageReceived);
        client->sendTextMessage(compact(message));
        return answer.wait(5000) ? answer.first().first().toString() : QString();
    }

private slots:
    void cleanup() { Object::objectMap.remove(QStringLiteral("/gate")); }

    void nothingHappensBeforeAPort()
    {
        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        QSignalSpy portChanged(&server, &WebChannelServer::portChanged);
        server.setPort(0);
        QCOMPARE(portChanged.count(), 0);
        QVERIFY(!server.findChild<QWebSocketServer *>());

        LogCapture log;
        server.add(QStringLiteral("/gate"), QStringLiteral("gate"));
        QVERIFY(log.contains(QtCriticalMsg, "\"wc\" Nije pokrenut server "));
    }

    void clientsSeeAndCallPublishedObjects()
    {
        QObject owner;
        auto *gate = new Gate(&owner);
        gate->setObjectName(QStringLiteral("Rampa"));
        Object::registerObject(QStringLiteral("/gate"), gate);

        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        const quint16 port = freePort();
        QSignalSpy portChanged(&server, &WebChannelServer::portChanged);
        server.setPort(port);
        QCOMPARE(server.port(), int(port));
        QCOMPARE(portChanged.count(), 1);
        server.setPort(port);
        QCOMPARE(portChanged.count(), 1);
        QCOMPARE(server.findChildren<QWebSocketServer *>().size(), 1);
        // Nobody restricted the server, so it is not open to the network.
        QCOMPARE(server.findChild<QWebSocketServer *>()->serverAddress(), QHostAddress(QHostAddress::LocalHost));

        LogCapture log;
        server.add(QStringLiteral("/gate"), QStringLiteral("gate"));
        QVERIFY(log.contains(QtDebugMsg, "\"wc\" Created webchannel  \"gate\"  for object  \"Rampa\""));
        server.add(QStringLiteral("/nowhere"), QStringLiteral("x"));
        QVERIFY(log.contains(QtCriticalMsg, "\"wc\" Nije pronađen objekat  \"/nowhere\""));

        QWebSocket *client = connectClient(port, &owner);
        QVERIFY(client);
        const QString init = ask(client, { { "type", Init }, { "id", 1 } });
        QVERIFY2(!init.contains(QLatin1Char(' ')), qPrintable(init));
        const QJsonObject reply = QJsonDocument::fromJson(init.toUtf8()).object();
        QCOMPARE(reply.value("type").toInt(), int(Response));
        QCOMPARE(reply.value("id").toInt(), 1);
        const QJsonObject published = reply.value("data").toObject();
        QCOMPARE(published.keys(), QStringList { QStringLiteral("gate") });

        int openIndex = -1;
        const QJsonArray methods = published.value("gate").toObject().value("methods").toArray();
        for (const QJsonValue &m : methods) {
            if (m.toArray().at(0).toString() == QLatin1String("open"))
                openIndex = m.toArray().at(1).toInt();
        }
        QVERIFY(openIndex >= 0);
        const QString answer = ask(client,
                                   { { "type", InvokeMethod },
                                     { "object", "gate" },
                                     { "method", openIndex },
                                     { "args", QJsonArray { "blagajna" } },
                                     { "id", 2 } });
        const QJsonObject result = QJsonDocument::fromJson(answer.toUtf8()).object();
        QCOMPARE(result.value("id").toInt(), 2);
        QCOMPARE(result.value("data").toString(), QStringLiteral("opened for blagajna"));
        QCOMPARE(gate->state(), QStringLiteral("open"));

        // A client that leaves takes its connection and transport with it.
        QCOMPARE(server.findChildren<QWebSocket *>().size(), 1);
        client->close();
        QTRY_VERIFY(server.findChildren<QWebSocket *>().isEmpty());
    }

    // The channel publishes a whole object, every property and slot: the application's own
    // objects, a table reader, the program's servers and what holds one, and any object
    // holding a secret are refused, the line naming why.
    void refusesTheApplicationAndSecrets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("the tools menu") << "tools" << "ToolsMenu";
        QTest::newRow("the mail sender's password") << "mail" << "password";
        QTest::newRow("a token set by configuration") << "token" << "apiToken";
        QTest::newRow("a table reader") << "table"
                                        << "klasa TableJSON cita tabele baze";
        QTest::newRow("an HTTP server") << "http"
                                        << "klasa HttpServer je mrezni server";
        QTest::newRow("a WebSocket server") << "websocket"
                                            << "klasa WebSocketServer je mrezni server";
        QTest::newRow("an object holding a server") << "holder"
                                                    << "klasa Gate drzi mrezni server klase WebSocketServer";
        QTest::newRow("another web channel") << "channel"
                                             << "klasa WebChannelServer drzi mrezni server klase QWebSocketServer";
    }
    void refusesTheApplicationAndSecrets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        LogCapture log;
        log.setQuiet(true);
        QObject owner;
        std::unique_ptr<QObject> object;
        if (kind == QLatin1String("tools")) {
            object = std::make_unique<ToolsMenu>();
        } else if (kind == QLatin1String("mail")) {
            object = std::make_unique<SmtpSender>();
        } else if (kind == QLatin1String("table")) {
            object = std::make_unique<TableJSON>(nullptr);
        } else if (kind == QLatin1String("http")) {
            object = std::make_unique<HttpServer>();
        } else if (kind == QLatin1String("websocket")) {
            object = std::make_unique<WebSocketServer>();
        } else if (kind == QLatin1String("holder")) {
            object = std::make_unique<Gate>();
            new WebSocketServer(object.get());
        } else if (kind == QLatin1String("channel")) {
            auto channel = std::make_unique<WebChannelServer>();
            channel->setPort(freePort());
            object = std::move(channel);
        } else {
            object = std::make_unique<Gate>();
            object->setProperty("apiToken", QStringLiteral("abc"));
        }
        Object::registerObject(QStringLiteral("/gate"), object.get());
        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        const quint16 port = freePort();
        server.setPort(port);
        log.clear();
        server.add(QStringLiteral("/gate"), QStringLiteral("gate"));
        const QStringList critical = log.texts(QtCriticalMsg);
        QCOMPARE(critical.size(), 1);
        QVERIFY2(critical.first().contains(named), qPrintable(critical.first()));
        QVERIFY(!log.contains(QtDebugMsg, "Created webchannel"));

        QWebSocket *client = connectClient(port, &owner);
        QVERIFY(client);
        const QJsonObject reply =
            QJsonDocument::fromJson(ask(client, { { "type", Init }, { "id", 1 } }).toUtf8()).object();
        QVERIFY(reply.value("data").toObject().isEmpty());
    }

    void destroyingTheServerDropsItsClients()
    {
        auto *server = new WebChannelServer;
        const quint16 port = freePort();
        server->setPort(port);
        QObject owner;
        QWebSocket *client = connectClient(port, &owner);
        QVERIFY(client);
        QTRY_COMPARE(server->findChildren<QWebSocket *>().size(), 1);
        delete server;
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
        // Nothing scheduled by the transports outlives the server.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void badMessagesAreDroppedAndTheConnectionStays_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("warning");
        QTest::newRow("array") << QStringLiteral("[1,2]")
                               << QStringLiteral("Received JSON message that is not an object:  \"[1,2]\"");
        QTest::newRow("not JSON") << QStringLiteral("nope")
                                  << QStringLiteral("Failed to parse text message as JSON object: \"nope\" Error is: "
                                                    "\"illegal value\"");
    }

    void badMessagesAreDroppedAndTheConnectionStays()
    {
        QFETCH(QString, message);
        QFETCH(QString, warning);
        WebChannelServer server;
        const quint16 port = freePort();
        server.setPort(port);
        QObject owner;
        QWebSocket *client = connectClient(port, &owner);
        QVERIFY(client);
        QSignalSpy answers(client, &QWebSocket::textMessageReceived);

        LogCapture log;
        client->sendTextMessage(message);
        QTRY_VERIFY(log.contains(QtWarningMsg, warning));
        // The next message is the first to be answered.
        const QString init = ask(client, { { "type", Init }, { "id", 7 } });
        QCOMPARE(answers.count(), 1);
        QCOMPARE(QJsonDocument::fromJson(init.toUtf8()).object().value("id").toInt(), 7);
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    }

    // The limit is on every server's sockets, set before or after the port: a message
    // over it closes the connection ("too much data"); a long message that is not JSON is
    // logged by its start and size.
    void oversizeMessagesCloseTheConnection()
    {
        LogCapture log;
        log.setQuiet(true);
        WebChannelServer server;
        QCOMPARE(server.property("maxMessageSize").toInt(), 10 * 1024 * 1024);
        const quint16 port = freePort();
        server.setPort(port);
        server.setProperty("maxMessageSize", 6000);
        QObject owner;
        QWebSocket *client = connectClient(port, &owner);
        QVERIFY(client);
        client->sendTextMessage(QString(5000, QLatin1Char('n')));
        QTRY_VERIFY(!log.texts(QtWarningMsg).filter(QStringLiteral("Failed to parse text message")).isEmpty());
        const QString warning = log.texts(QtWarningMsg).filter(QStringLiteral("Failed to parse text message")).first();
        QVERIFY2(warning.size() < 400, qPrintable(warning.left(100)));
        QVERIFY(warning.contains(QStringLiteral("(5000 ")));

        client->sendTextMessage(QString(7000, QLatin1Char('n')));
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(int(client->closeCode()), int(QWebSocketProtocol::CloseCodeTooMuchData));
    }

    void aBusyPortKeepsThePresentOne()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        WebChannelServer server;
        QSignalSpy portChanged(&server, &WebChannelServer::portChanged);
        LogCapture log;
        server.setPort(taken.serverPort());
        QVERIFY(log.contains(QtCriticalMsg, "Failed to open web socket server."));
        QCOMPARE(server.port(), 0);
        QCOMPARE(portChanged.count(), 0);
        QVERIFY(!server.findChild<QWebSocketServer *>());
    }

    // Connections from one address over its cap, or over the server's over all its ports,
    // are closed at once; this machine's own address counts toward the server's cap only.
    void connectionsOverTheLimitsAreClosed()
    {
        LogCapture log;
        log.setQuiet(true);
        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        QCOMPARE(server.maxClients(), 64);
        QCOMPARE(server.maxClientsPerPeer(), 8);
        server.setProperty("maxClients", 4);
        server.setProperty("maxClientsPerPeer", 1);
        const quint16 first = freePort();
        server.setPort(first);
        const quint16 second = freePort();
        server.setPort(second);
        QObject owner;
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.2", first, &owner), true));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.2", second, &owner), false));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.1", first, &owner), true));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.1", second, &owner), true));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.3", second, &owner), true));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.1", first, &owner), false));
        QCOMPARE(log.count(QtWarningMsg, "\"wc\" Previse veza, odbijena veza od \"127.0.0.2\""), 1);
        QCOMPARE(log.count(QtWarningMsg, "odbijena veza od \"127.0.0.1\""), 1);

        // Without a cap per peer, one address takes what the server allows.
        server.setMaxClientsPerPeer(0);
        server.setMaxClients(0);
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.2", first, &owner), true));
        QVERIFY(BoundWebSocketClient::settles(BoundWebSocketClient::open("127.0.0.2", second, &owner), true));
    }

    // Opened to every address by `host`, with nobody named, the server says so once.
    void anOpenServerIsLoggedOnce()
    {
        LogCapture log;
        log.setQuiet(true);
        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        server.setPort(freePort());
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 0);
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setPort(freePort());
        QCOMPARE(log.count(QtWarningMsg, "\"wc\" \"Slusa na 0.0.0.0 bez liste dozvoljenih adresa"), 1);
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 1);
    }

    void acceptListAdmitsOnlyItsPeers()
    {
        WebChannelServer server;
        server.setObjectName(QStringLiteral("wc"));
        const quint16 port = freePort();
        server.setPort(port);
        server.setAcceptList(QStringLiteral("10.0.0.5"));
        auto *listener = server.findChild<QWebSocketServer *>();
        QCOMPARE(listener->serverAddress(), QHostAddress(QHostAddress::Any));
        QCOMPARE(listener->serverPort(), port);

        LogCapture log;
        QObject owner;
        auto *stranger = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &owner);
        stranger->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        QTRY_VERIFY(log.contains(QtCriticalMsg, "\"wc\" Connection refused "));
        QTRY_COMPARE(stranger->state(), QAbstractSocket::UnconnectedState);

        server.setAcceptList(QStringLiteral("127.0.0.1"));
        QWebSocket *friendly = connectClient(port, &owner);
        QVERIFY(friendly);
        QVERIFY(!ask(friendly, { { "type", Init }, { "id", 1 } }).isEmpty());
    }
};

QTEST_MAIN(TestWebChannelServer)
#include "tst_webchannelserver.moc"

// The WebSocket server against loopback clients: the pool, routing by path to WebSocket
// ports, the accept list and where the server listens.
#include "boundwebsocketclient.h"
#include "compressedbomb.h"
#include "logcapture.h"
#include "net/websocket.h"
#include "net/websocketserver.h"

#include <QFile>
#include <QWebSocket>

#include <sys/resource.h>

namespace {
// A client of `server` at `path`, connected, or null.
QWebSocket *connectClient(WebSocketServer &server, QObject *owner, const QString &path = QStringLiteral("/"))
{
    auto *client = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, owner);
    QSignalSpy connected(client, &QWebSocket::connected);
    client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.getPort()).arg(path)));
    return connected.wait(5000) ? client : nullptr;
}

bool waitForDisconnect(QWebSocket *client)
{
    return QTest::qWaitFor([client] { return client->state() == QAbstractSocket::UnconnectedState; }, 5000);
}

int poolNumber(QWebSocket *socket)
{
    return socket->objectName().mid(QStringLiteral("WebSocketConnection").size()).toInt();
}
} // namespace

class TestWebSocketServer : public QObject
{
    Q_OBJECT

private:
    QStringList m_registered;

    WebSocket *registerPort(const QString &path, QObject *owner)
    {
        auto *port = new WebSocket(owner);
        port->setObjectName(path);
        Object::registerObject(path, port);
        m_registered << path;
        return port;
    }

private slots:
    void cleanup()
    {
        for (const QString &path : qAsConst(m_registered))
            Object::objectMap.remove(path);
        m_registered.clear();
    }

    void poolNamesCountsAndForgetsItsClients()
    {
        WebSocketServer server, other;
        server.setObjectName(QStringLiteral("wss"));
        LogCapture log;
        server.setPort(0);
        QVERIFY(server.getPort() > 0);
        QVERIFY(log.contains(QtInfoMsg, "\"wss\" \"Otvoren ws port 0\""));
        other.setPort(0);

        QObject owner;
        QWebSocket *a = connectClient(server, &owner);
        QVERIFY(a);
        QTRY_COMPARE(server.socketCount(), 1);
        QWebSocket *b = connectClient(other, &owner);
        QVERIFY(b);
        QTRY_COMPARE(other.socketCount(), 1);
        QVERIFY(connectClient(server, &owner));
        QTRY_COMPARE(server.socketCount(), 2);
        QVERIFY(log.contains(QtInfoMsg, "Accepted connection from 127.0.0.1 to connection pool of 0 connections"));
        QVERIFY(log.contains(QtInfoMsg, "Accepted connection from 127.0.0.1 to connection pool of 1 connections"));

        // One numbering for every server of the process, in order of acceptance.
        const int first = poolNumber(server.sockets().at(0));
        QVERIFY(first > 0);
        QCOMPARE(poolNumber(other.sockets().at(0)), first + 1);
        QCOMPARE(poolNumber(server.sockets().at(1)), first + 2);

        a->close();
        QTRY_COMPARE(server.socketCount(), 1);
        QVERIFY(log.contains(QtDebugMsg, "\"wss\" QWebSocket disconnected "));
    }

    void pooledMessagesComeOutWithTheirSocket_data()
    {
        QTest::addColumn<bool>("compression");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text") << false << false << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("binary") << false << true << QByteArray("raw") << QByteArray("raw");
        QTest::newRow("compressed binary") << true << true << qCompress("{\"a\":1}") << QByteArray("{\"a\":1}");
        QTest::newRow("plain binary while compressing") << true << true << QByteArray("raw") << QByteArray();
        QTest::newRow("text while compressing stays text") << true << false << QByteArray("{}") << QByteArray("{}");
    }

    void pooledMessagesComeOutWithTheirSocket()
    {
        QFETCH(bool, compression);
        QFETCH(bool, binary);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        WebSocketServer server;
        server.setCompression(compression);
        server.setPort(0);
        QObject owner;
        QWebSocket *client = connectClient(server, &owner);
        QVERIFY(client);
        QTRY_COMPARE(server.socketCount(), 1);
        QSignalSpy received(&server, &WebSocketServer::received);
        if (binary)
            client->sendBinaryMessage(message);
        else
            client->sendTextMessage(QString::fromUtf8(message));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().at(0).toByteArray(), expected);
        QCOMPARE(received.first().at(1).value<QWebSocket *>(), server.sockets().first());
    }

    // Every accepted socket carries its limit, its port's when routed, the server's when
    // pooled: a message over it closes the connection ("too much data") and never arrives.
    void oversizeMessagesCloseTheConnection_data()
    {
        QTest::addColumn<bool>("routed");
        QTest::addColumn<bool>("binary");
        QTest::newRow("pooled text") << false << false;
        QTest::newRow("pooled binary") << false << true;
        QTest::newRow("routed binary") << true << true;
    }
    void oversizeMessagesCloseTheConnection()
    {
        QFETCH(bool, routed);
        QFETCH(bool, binary);
        LogCapture log;
        log.setQuiet(true);
        QObject owner;
        WebSocketServer server;
        QCOMPARE(server.property("maxMessageSize").toInt(), 10 * 1024 * 1024);
        QSignalSpy pooled(&server, &WebSocketServer::received);
        WebSocket *port = nullptr;
        if (routed) {
            port = registerPort(QStringLiteral("/gate"), &owner);
            port->setMaxMessageSize(1000);
            server.wait(QStringLiteral("/gate"));
        } else {
            server.setProperty("maxMessageSize", 1000);
        }
        server.setPort(0);
        QWebSocket *client = connectClient(server, &owner, QStringLiteral("/gate"));
        QVERIFY(client);
        std::unique_ptr<QSignalSpy> toPort;
        if (port)
            toPort = std::make_unique<QSignalSpy>(port, &Port::received);
        if (binary)
            client->sendBinaryMessage(QByteArray(1500, 'b'));
        else
            client->sendTextMessage(QString(1500, QLatin1Char('b')));
        QVERIFY(waitForDisconnect(client));
        QCOMPARE(int(client->closeCode()), int(QWebSocketProtocol::CloseCodeTooMuchData));
        QCOMPARE(pooled.count(), 0);
        QVERIFY(!toPort || toPort->count() == 0);
    }

    // With compression, a message that would unpack over the limit closes its connection
    // with "too much data", whatever size it claims; nothing comes out.
    // The bomb a stranger sent: a megabyte claiming 16 bytes that unpacks to a gigabyte
    // leaves the server within a few megabytes of what it held before.
    void compressedMessagesOverTheLimitCloseTheConnection_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<quint32>("sizeInFront");
        QTest::newRow("honest size") << 64 << quint32(64 << 20);
        QTest::newRow("claims 16 bytes") << 64 << quint32(16);
        QTest::newRow("a gigabyte claiming 16 bytes") << 1024 << quint32(16);
    }
    void compressedMessagesOverTheLimitCloseTheConnection()
    {
        QFETCH(int, megabytes);
        QFETCH(quint32, sizeInFront);
        LogCapture log;
        log.setQuiet(true);
        WebSocketServer server;
        server.setCompression(true);
        server.setPort(0);
        QObject owner;
        QWebSocket *client = connectClient(server, &owner);
        QVERIFY(client);
        QSignalSpy received(&server, &WebSocketServer::received);
        const QByteArray bomb = compressedBomb(megabytes, sizeInFront);
        const qint64 before = residentBytes();
        client->sendBinaryMessage(bomb);
        QVERIFY(waitForDisconnect(client));
        QCOMPARE(int(client->closeCode()), int(QWebSocketProtocol::CloseCodeTooMuchData));
        QCOMPARE(received.count(), 0);
        QTRY_COMPARE(server.socketCount(), 0);
        QVERIFY2(residentBytes() - before < 64 * 1024 * 1024, qPrintable(QString::number(residentBytes() - before)));
    }

    // A log line shows the start of a peer's text and its size, never the whole.
    void logLinesShowTheStartOfAMessage()
    {
        LogCapture log;
        log.setQuiet(true);
        WebSocketServer server;
        server.setPort(0);
        QObject owner;
        QWebSocket *client = connectClient(server, &owner);
        QVERIFY(client);
        QSignalSpy received(&server, &WebSocketServer::received);
        client->sendTextMessage(QString(5000, QLatin1Char('t')));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().first().toByteArray().size(), 5000);
        const QStringList lines = log.texts(QtDebugMsg);
        for (const QString &line : lines)
            QVERIFY2(line.size() < 400, qPrintable(line.left(100)));
        QVERIFY(!lines.filter(QStringLiteral("(5000 ")).isEmpty());
    }

    void writeReachesOneSocketOrThePool()
    {
        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        server.setPort(0);
        QSignalSpy sent(&server, &WebSocketServer::sent);
        server.write("nobody");
        QCOMPARE(sent.count(), 1);

        QObject owner;
        QWebSocket *a = connectClient(server, &owner);
        QWebSocket *b = connectClient(server, &owner);
        QVERIFY(a && b);
        QTRY_COMPARE(server.socketCount(), 2);
        QSignalSpy atA(a, &QWebSocket::binaryMessageReceived), atB(b, &QWebSocket::binaryMessageReceived);
        QSignalSpy textAtA(a, &QWebSocket::textMessageReceived), textAtB(b, &QWebSocket::textMessageReceived);

        LogCapture log;
        server.write("one", server.sockets().first());
        server.write("all");
        QTRY_COMPARE(atA.count() + atB.count(), 3);
        QCOMPARE(atA.count() == 2 ? atB.first().first() : atA.first().first(), QVariant(QByteArray("all")));

        server.setCompression(true);
        server.write("packed");
        QTRY_COMPARE(atB.count() + atA.count(), 5);
        QCOMPARE(atB.last().first().toByteArray(), qCompress("packed"));
        QCOMPARE(sent.last().first().toByteArray(), qCompress("packed"));

        // The size check counts UTF-8 bytes, not characters.
        server.setCompression(false);
        server.writeText(QStringLiteral("račun"));
        QTRY_COMPARE(textAtA.count(), 1);
        QTRY_COMPARE(textAtB.count(), 1);
        QCOMPARE(textAtB.first().first().toString(), QStringLiteral("račun"));
        QCOMPARE(sent.last().first().toByteArray(), QStringLiteral("račun").toUtf8());
        QVERIFY(!log.contains(QtCriticalMsg, "Sent "));
    }

    void acceptListAdmitsOnlyItsPeers()
    {
        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        server.setPort(0);
        // Nobody restricted the server, so it is not open to the network.
        QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        const int port = server.getPort();

        QSignalSpy changed(&server, &WebSocketServer::acceptListChanged);
        server.setAcceptList(QStringLiteral("10.0.0.5, 10.0.0.6"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("10.0.0.5,10.0.0.6"));
        server.setAcceptList(QStringLiteral("10.0.0.5,10.0.0.6"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::Any));
        QCOMPARE(server.getPort(), port);

        LogCapture log;
        QObject owner;
        auto *stranger = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &owner);
        stranger->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        QTRY_VERIFY(log.contains(QtCriticalMsg, "\"wss\" Connection refused "));
        QVERIFY(log.contains(QtCriticalMsg, "not in accept list, accepted  \"10.0.0.5,10.0.0.6\""));
        QVERIFY(waitForDisconnect(stranger));
        QCOMPARE(server.socketCount(), 0);

        server.setAcceptList(QStringLiteral("127.0.0.1,bad"));
        QCOMPARE(server.acceptList(), QStringLiteral("127.0.0.1,"));
        QVERIFY(connectClient(server, &owner));
        QTRY_COMPARE(server.socketCount(), 1);

        server.setHost(QStringLiteral("127.0.0.1"));
        QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(server.getPort(), port);
    }

    void routesConnectionsByPathToTheirPorts()
    {
        QObject owner;
        WebSocket *portA = registerPort(QStringLiteral("/a"), &owner);
        registerPort(QStringLiteral("/plain"), &owner);
        // The port is also found through the alias under which an owner declares it.
        auto *holder = new Object(&owner);
        WebSocket *inner = new WebSocket(holder);
        holder->is(QStringLiteral("WebSocket"), inner);
        Object::registerObject(QStringLiteral("/holder"), holder);
        m_registered << QStringLiteral("/holder");

        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        server.setPort(0);
        LogCapture log;
        server.wait(QStringLiteral("/a"));
        server.wait(QStringLiteral("/holder"));
        server.wait(QStringLiteral("/missing"));
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen objekat /missing, klase WebSocket"));

        QSignalSpy connected(portA, &Port::connected), received(portA, &Port::received);
        QWebSocket *first = connectClient(server, &owner, QStringLiteral("/a"));
        QVERIFY(first);
        QTRY_VERIFY(portA->isOpen());
        QCOMPARE(connected.count(), 1);
        QCOMPARE(portA->socket()->objectName(), QStringLiteral("WS Connection0"));
        QCOMPARE(server.socketCount(), 0);
        QVERIFY(log.contains(QtDebugMsg, "\"wss\" \"Accepted connection from 127.0.0.1 to /a\""));

        QSignalSpy atFirst(first, &QWebSocket::binaryMessageReceived);
        portA->write("open");
        QVERIFY(atFirst.wait(5000));
        QCOMPARE(atFirst.first().first().toByteArray(), qCompress("open"));
        first->sendTextMessage(QStringLiteral("{}"));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().first().toByteArray(), QByteArray("{}"));

        QWebSocket *toAlias = connectClient(server, &owner, QStringLiteral("/holder"));
        QVERIFY(toAlias);
        QTRY_VERIFY(inner->isOpen());

        // An unknown path, and a registered object that was never waited for, are refused.
        for (const QString &path : { QStringLiteral("/b"), QStringLiteral("/plain") }) {
            auto *refused = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &owner);
            refused->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.getPort()).arg(path)));
            QVERIFY(waitForDisconnect(refused));
            QVERIFY(log.contains(QtWarningMsg,
                                 QStringLiteral("Refused connection from 127.0.0.1 to unknown object ") + path));
        }
        QCOMPARE(server.socketCount(), 0);

        // A second connection for the same port replaces the first.
        QWebSocket *second = connectClient(server, &owner, QStringLiteral("/a"));
        QVERIFY(second);
        QVERIFY(waitForDisconnect(first));
        QTRY_VERIFY(portA->isOpen());

        QSignalSpy socketChanged(portA, &WebSocket::socketChanged);
        second->close();
        QVERIFY(socketChanged.wait(5000));
        QCOMPARE(socketChanged.first().first().value<QWebSocket *>(), nullptr);
        QVERIFY(!portA->isOpen());
        QVERIFY(log.contains(QtWarningMsg, "\"/a\" Connection dropped, waiting for new connection"));
    }

    // Connections are counted from the accepted socket, routed or pooled: over one peer's
    // cap or the server's they are closed at once; this machine's own address counts
    // toward the server's cap only.
    void connectionsOverTheLimitsAreClosed_data()
    {
        QTest::addColumn<bool>("routed");
        QTest::newRow("pooled") << false;
        QTest::newRow("routed") << true;
    }
    void connectionsOverTheLimitsAreClosed()
    {
        QFETCH(bool, routed);
        LogCapture log;
        log.setQuiet(true);
        QObject owner;
        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        QCOMPARE(server.maxClients(), 64);
        QCOMPARE(server.maxClientsPerPeer(), 8);
        server.setProperty("maxClients", 5);
        server.setProperty("maxClientsPerPeer", 2);
        server.setPort(0);
        const quint16 port = quint16(server.getPort());
        // Each route holds one connection at a time, so each client takes a path of its own.
        int paths = 0;
        const auto open = [&](const char *address) {
            const QByteArray path = "/p" + QByteArray::number(++paths);
            if (routed) {
                registerPort(QString::fromLatin1(path), &owner);
                server.wait(QString::fromLatin1(path));
            }
            return BoundWebSocketClient::open(address, port, &owner, path);
        };
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.2"), true));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.2"), true));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.2"), false));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.3"), true));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.1"), true));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.1"), true));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.1"), false));
        QVERIFY(BoundWebSocketClient::settles(open("127.0.0.3"), false));
        QCOMPARE(server.socketCount(), routed ? 0 : 5);
        QCOMPARE(log.count(QtWarningMsg, "\"wss\" Previse veza, odbijena veza od \"127.0.0.2\""), 1);
        QCOMPARE(log.count(QtWarningMsg, "odbijena veza od \"127.0.0.1\""), 1);
    }

    // 1,100 idle connections from one address: the server keeps the few it allows and
    // goes on serving a client on this machine.
    void idleConnectionsFromOneAddressLeaveTheServerServing()
    {
        constexpr int kIdle = 1100;
        rlimit files {};
        getrlimit(RLIMIT_NOFILE, &files);
        // The test's own clients and the server's sockets in one process.
        constexpr rlim_t kNeeded = 2 * kIdle + 256;
        if (files.rlim_cur < kNeeded) {
            if (files.rlim_max < kNeeded)
                QSKIP("too few file descriptors allowed for the clients of this test");
            files.rlim_cur = kNeeded;
            QVERIFY(setrlimit(RLIMIT_NOFILE, &files) == 0);
        }
        LogCapture log;
        log.setQuiet(true);
        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        server.setPort(0);
        connect(&server, &WebSocketServer::received, &server, [&server](const QByteArray &data, QWebSocket *socket) {
            server.writeText(QString::fromUtf8(data), socket);
        });
        QObject owner;
        QList<QTcpSocket *> idle;
        for (int i = 0; i < kIdle; ++i) {
            idle << BoundWebSocketClient::open("127.0.0.2", quint16(server.getPort()), &owner);
            // The server, in this thread, takes them as they come.
            if (i % 50 == 49)
                QTest::qWait(5);
        }
        const auto settled = [&idle] {
            return std::all_of(idle.cbegin(), idle.cend(), [](QTcpSocket *s) {
                return BoundWebSocketClient::closed(s) || BoundWebSocketClient::upgraded(s);
            });
        };
        QVERIFY(QTest::qWaitFor(settled, 30000));
        QTest::qWait(50);
        const int open = int(
            std::count_if(idle.cbegin(), idle.cend(), [](QTcpSocket *s) { return !BoundWebSocketClient::closed(s); }));
        QCOMPARE(open, 8);
        QCOMPARE(server.socketCount(), 8);

        QWebSocket *local = connectClient(server, &owner);
        QVERIFY(local);
        QSignalSpy echo(local, &QWebSocket::textMessageReceived);
        local->sendTextMessage(QStringLiteral("ping"));
        QVERIFY(echo.wait(5000));
        QCOMPARE(echo.first().first().toString(), QStringLiteral("ping"));
    }

    // Opened to every address by `host`, with nobody named, the server says so once,
    // whenever the host is set.
    void anOpenServerIsLoggedOnce()
    {
        LogCapture log;
        log.setQuiet(true);
        WebSocketServer server;
        server.setObjectName(QStringLiteral("wss"));
        server.setPort(0);
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 0);
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setHost(QStringLiteral("::"));
        QVERIFY(server.isListening());
        QCOMPARE(log.count(QtWarningMsg, "\"wss\" \"Slusa na 0.0.0.0 bez liste dozvoljenih adresa"), 1);
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 1);
    }

    // With a check, a newcomer is held aside until its first message passes it; one that
    // fails, says nothing in time, or sends too much, is closed and the connection in place
    // stays.
    void aCandidateThatFailsLeavesTheConnectionInPlace_data()
    {
        QTest::addColumn<QString>("newcomer");
        QTest::addColumn<int>("closeCode");
        QTest::newRow("wrong text") << QStringLiteral("text") << int(QWebSocketProtocol::CloseCodePolicyViolated);
        QTest::newRow("wrong binary") << QStringLiteral("binary") << int(QWebSocketProtocol::CloseCodePolicyViolated);
        QTest::newRow("silent") << QStringLiteral("silent") << int(QWebSocketProtocol::CloseCodePolicyViolated);
        QTest::newRow("bomb") << QStringLiteral("bomb") << int(QWebSocketProtocol::CloseCodeTooMuchData);
    }
    void aCandidateThatFailsLeavesTheConnectionInPlace()
    {
        QFETCH(QString, newcomer);
        QFETCH(int, closeCode);
        LogCapture log;
        log.setQuiet(true);
        QObject owner;
        WebSocket *port = registerPort(QStringLiteral("/gate"), &owner);
        port->setCandidateCheck(&owner, [](const QByteArray &first) { return first == "pass"; });
        port->setCandidateTimeout(200);
        WebSocketServer server;
        server.wait(QStringLiteral("/gate"));
        server.setPort(0);
        QSignalSpy received(port, &Port::received);

        QWebSocket *terminal = connectClient(server, &owner, QStringLiteral("/gate"));
        QVERIFY(terminal);
        QTRY_COMPARE(port->candidateCount(), 1);
        QVERIFY(!port->isOpen());
        terminal->sendTextMessage(QStringLiteral("pass"));
        QTRY_VERIFY(port->isOpen());
        QCOMPARE(port->candidateCount(), 0);
        // The message that passed goes up as the first of the connection.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("pass"));
        QWebSocket *inPlace = port->socket();

        QWebSocket *stranger = connectClient(server, &owner, QStringLiteral("/gate"));
        QVERIFY(stranger);
        QTRY_COMPARE(port->candidateCount(), 1);
        if (newcomer == QLatin1String("text"))
            stranger->sendTextMessage(QStringLiteral("fail"));
        else if (newcomer == QLatin1String("binary"))
            stranger->sendBinaryMessage(qCompress("fail"));
        else if (newcomer == QLatin1String("bomb"))
            stranger->sendBinaryMessage(compressedBomb(64, 4));
        QVERIFY(waitForDisconnect(stranger));
        QCOMPARE(int(stranger->closeCode()), closeCode);
        QCOMPARE(port->candidateCount(), 0);
        QCOMPARE(port->socket(), inPlace);
        QCOMPARE(received.count(), 1);
        QCOMPARE(terminal->state(), QAbstractSocket::ConnectedState);
        terminal->sendBinaryMessage(qCompress("still here"));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.last().first().toByteArray(), QByteArray("still here"));
    }

    // A newcomer that passes takes over; candidates are few, the oldest gives way; and
    // without a check a newcomer replaces the connection at once, both named in the log.
    void aCandidateThatPassesTakesOver()
    {
        LogCapture log;
        log.setQuiet(true);
        QObject owner;
        WebSocket *port = registerPort(QStringLiteral("/gate"), &owner);
        port->setObjectName(QStringLiteral("gate"));
        {
            QObject checker;
            port->setCandidateCheck(&checker, [](const QByteArray &first) { return first == "pass"; });
        }
        WebSocketServer server;
        server.wait(QStringLiteral("/gate"));
        server.setPort(0);
        QWebSocket *first = connectClient(server, &owner, QStringLiteral("/gate"));
        QVERIFY(first);
        const quint16 firstPort = first->localPort();
        // The check went with its owner: the connection is handed over at once.
        QTRY_VERIFY(port->isOpen());
        QWebSocket *second = connectClient(server, &owner, QStringLiteral("/gate"));
        QVERIFY(second);
        QVERIFY(waitForDisconnect(first));
        const QString local = QStringLiteral("127.0.0.1:%1");
        QVERIFY(log.contains(QtWarningMsg,
                             QStringLiteral("\"gate\" \"Nova veza sa %1 zamjenjuje vezu sa %2\"")
                                 .arg(local.arg(second->localPort()), local.arg(firstPort))));

        port->setCandidateCheck(&owner, [](const QByteArray &first) { return first == "pass"; });
        QList<QWebSocket *> crowd;
        for (int i = 0; i < 5; ++i) {
            crowd << connectClient(server, &owner, QStringLiteral("/gate"));
            QVERIFY(crowd.last());
            QTRY_COMPARE(port->candidateCount(), qMin(i + 1, 4));
        }
        QVERIFY(waitForDisconnect(crowd.first()));
        QCOMPARE(int(crowd.first()->closeCode()), int(QWebSocketProtocol::CloseCodePolicyViolated));
        QCOMPARE(second->state(), QAbstractSocket::ConnectedState);

        QSignalSpy received(port, &Port::received);
        crowd.last()->sendBinaryMessage(qCompress("pass"));
        QVERIFY(waitForDisconnect(second));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(port->socket()->peerPort(), crowd.last()->localPort());
        QCOMPARE(port->candidateCount(), 3);
        QSignalSpy atNew(crowd.last(), &QWebSocket::binaryMessageReceived);
        port->write("welcome");
        QVERIFY(atNew.wait(5000));
    }

    void aListeningServerKeepsItsFirstPort()
    {
        WebSocketServer first, second;
        second.setObjectName(QStringLiteral("second"));
        first.setPort(0);
        const int port = first.getPort();
        QSignalSpy moved(&first, &WebSocketServer::portChanged), busy(&second, &WebSocketServer::portChanged);
        first.setPort(port + 1);
        QCOMPARE(first.getPort(), port);
        QCOMPARE(moved.count(), 0);

        LogCapture log;
        second.setPort(port);
        QVERIFY(log.contains(QtCriticalMsg, "\"second\" Port busy"));
        QCOMPARE(second.getPort(), 0);
        QCOMPARE(busy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebSocketServer)
#include "tst_websocketserver.moc"

// The WebSocket port in client mode against a loopback peer: the compressed wire format,
// reconnection, pings and the socket hand-over.
#include "compressedbomb.h"
#include "logcapture.h"
#include "net/websocket.h"
#include "sim/websocketpeer.h"

#include <QTcpServer>
#include <QWebSocket>

class TestWebSocket : public QObject
{
    Q_OBJECT

private:
    // A port connected to `peer` at `path`.
    bool connectPort(WebSocket &port, WebSocketPeer &peer, const QString &path = QStringLiteral("/"))
    {
        if (!peer.listen())
            return false;
        port.setAddress(peer.url(path));
        QSignalSpy connected(&port, &Port::connected);
        port.open();
        return connected.wait(5000) && port.isOpen();
    }

private slots:
    void writeWithoutSocketFailsQuietly()
    {
        WebSocket port;
        port.setObjectName(QStringLiteral("ws"));
        QSignalSpy sent(&port, &Port::sent);
        LogCapture log;
        QCOMPARE(port.write("data"), qint64(0));
        QCOMPARE(port.lastError(), QStringLiteral("::sendBinaryMessage nullptr Socket"));
        QVERIFY(log.contains(QtCriticalMsg, "\"ws\" \"::sendBinaryMessage nullptr Socket\""));
        QCOMPARE(sent.count(), 0);
    }

    void writeSendsOneCompressedBinaryMessage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("text") << QByteArray("hello") << QByteArray::fromHex("00000005");
        QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("00000000");
        QTest::newRow("300 bytes") << QByteArray(300, 'x') << QByteArray::fromHex("0000012c");
    }

    void writeSendsOneCompressedBinaryMessage()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, prefix);
        WebSocketPeer peer;
        WebSocket port;
        QVERIFY(connectPort(port, peer, QStringLiteral("/gate")));
        QCOMPARE(peer.paths(), QStringList { QStringLiteral("/gate") });
        QCOMPARE(peer.origins(), QStringList { port.address() });

        QSignalSpy sent(&port, &Port::sent);
        const qint64 n = port.write(data);
        QVERIFY(peer.waitForBinaryMessages(1));
        const QByteArray payload = peer.binaryMessages().first();
        // The qCompress form peers rely on: the length as 4 big-endian bytes, then zlib.
        QCOMPARE(payload.left(4), prefix);
        QCOMPARE(payload, qCompress(data));
        QCOMPARE(n, qint64(payload.size()));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toByteArray(), data);
        QVERIFY(peer.textMessages().isEmpty());
    }

    void incomingMessagesGoUp_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("compressed binary") << true << qCompress("card 0042") << QByteArray("card 0042");
        QTest::newRow("plain binary is not qCompress") << true << QByteArray("plain") << QByteArray();
        QTest::newRow("text é as UTF-8") << false << QString::fromUtf8("é").toUtf8() << QByteArray("\xC3\xA9");
        QTest::newRow("text is not uncompressed") << false << QByteArray("{}") << QByteArray("{}");
    }

    void incomingMessagesGoUp()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        WebSocketPeer peer;
        WebSocket port;
        QVERIFY(connectPort(port, peer));
        QSignalSpy received(&port, &Port::received);
        if (binary)
            peer.sendBinary(message);
        else
            peer.sendText(QString::fromUtf8(message));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), expected);
    }

    // A message that would unpack over the limit, however small it travels and whatever
    // size it claims, closes the connection with "too much data" once unpacking reaches the
    // limit; nothing goes up.
    void compressedMessagesOverTheLimitCloseTheConnection_data()
    {
        QTest::addColumn<quint32>("sizeInFront");
        QTest::newRow("honest size") << quint32(64 << 20);
        QTest::newRow("claims 16 bytes") << quint32(16);
        QTest::newRow("claims nothing") << quint32(0);
    }
    void compressedMessagesOverTheLimitCloseTheConnection()
    {
        QFETCH(quint32, sizeInFront);
        LogCapture log;
        log.setQuiet(true);
        WebSocketPeer peer;
        WebSocket port;
        port.setObjectName(QStringLiteral("ws"));
        QVERIFY(connectPort(port, peer));
        QSignalSpy received(&port, &Port::received);
        const QByteArray bomb = compressedBomb(64, sizeInFront);
        QVERIFY(bomb.size() < port.maxMessageSize());
        peer.sendBinary(bomb);
        QTRY_VERIFY_WITH_TIMEOUT(peer.lastClose().startsWith(QLatin1String("1009")), 5000);
        QCOMPARE(received.count(), 0);
        QVERIFY(log.contains(QtCriticalMsg,
                             QStringLiteral("\"ws\" \"Poruka prevelika (raspakovano preko 10485760 "
                                            "bajtova), veza se zatvara\"")));
    }

    // A message over the limit is never assembled: the socket closes the connection with
    // "too much data" while it arrives.
    void oversizeMessagesCloseTheConnection_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("text") << false;
        QTest::newRow("binary") << true;
    }
    void oversizeMessagesCloseTheConnection()
    {
        QFETCH(bool, binary);
        LogCapture log;
        log.setQuiet(true);
        WebSocketPeer peer;
        WebSocket port;
        port.setMaxMessageSize(1000);
        QVERIFY(connectPort(port, peer));
        QSignalSpy received(&port, &Port::received);
        if (binary)
            peer.sendBinary(QByteArray(1500, 'b'));
        else
            peer.sendText(QString(1500, QLatin1Char('b')));
        QTRY_VERIFY_WITH_TIMEOUT(peer.lastClose().startsWith(QLatin1String("1009")), 5000);
        QCOMPARE(received.count(), 0);
    }

    // A log line shows the start of what the peer sent and its size, never the whole.
    void logLinesShowTheStartOfAMessage()
    {
        LogCapture log;
        log.setQuiet(true);
        WebSocketPeer peer;
        WebSocket port;
        port.setMaxMessageSize(0);
        QVERIFY(connectPort(port, peer));
        QSignalSpy received(&port, &Port::received);
        peer.sendText(QString(5000, QLatin1Char('t')));
        peer.sendBinary(qCompress(QByteArray(6000, 'c')));
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
        QCOMPARE(received.at(1).first().toByteArray().size(), 6000);
        const QStringList lines = log.texts(QtDebugMsg);
        for (const QString &line : lines)
            QVERIFY2(line.size() < 400, qPrintable(line.left(100)));
        QVERIFY(!lines.filter(QStringLiteral("(5000 ")).isEmpty());
        QVERIFY(!lines.filter(QStringLiteral("(6000 ")).isEmpty());
    }

    // A peer that accepts the TCP connection but never answers the handshake.
    void writeWhileConnectingSendsNothing()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        WebSocket port;
        port.setAddress(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()));
        port.open();
        QTRY_VERIFY(silent.hasPendingConnections());
        QCOMPARE(port.socket()->state(), QAbstractSocket::ConnectingState);
        QSignalSpy sent(&port, &Port::sent);
        QCOMPARE(port.write("early"), qint64(0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toByteArray(), QByteArray());
        QVERIFY(!port.isOpen());
    }

    void clientReconnectsAfterEveryDrop()
    {
        WebSocketPeer peer;
        WebSocket port;
        port.setObjectName(QStringLiteral("ac"));
        port.setReconnectInterval(100);
        QVERIFY(connectPort(port, peer));
        QSignalSpy disconnected(&port, &Port::disconnected), connected(&port, &Port::connected);

        LogCapture log;
        peer.dropConnections();
        QVERIFY(disconnected.wait(5000));
        QVERIFY(!port.isOpen());
        QVERIFY(log.contains(QtWarningMsg, "\"ac\" Prekinuta veza otvori ponovo (za 5 sec)"));
        QVERIFY(peer.waitForConnections(2));
        QTRY_VERIFY(port.isOpen());

        // A manual close is a drop like any other: the peer sees a normal closure and the
        // port comes back.
        port.close();
        QTRY_COMPARE(peer.lastClose(), QStringLiteral("1000 Manual close"));
        QVERIFY(peer.waitForConnections(3));
        QTRY_VERIFY(port.isOpen());
        QCOMPARE(connected.count(), 2);
    }

    void aRefusedConnectionIsRecordedAndRetried()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 free = closed.serverPort();
        closed.close();

        WebSocket port;
        port.setReconnectInterval(100);
        port.setAddress(QStringLiteral("ws://127.0.0.1:%1/").arg(free));
        QSignalSpy socketChanged(&port, &WebSocket::socketChanged);
        port.open();
        QTRY_VERIFY(port.lastError().startsWith(QStringLiteral("SocketError ConnectionRefusedError, ")));
        // Every attempt makes a new socket.
        QTRY_VERIFY(socketChanged.count() >= 3);
        QVERIFY(!port.isOpen());
    }

    void pingsOnlyWhileConnected()
    {
        WebSocketPeer peer;
        WebSocket port;
        port.setObjectName(QStringLiteral("pinger"));
        QCOMPARE(port.pingInterval(), 30000);
        QCOMPARE(port.reconnectInterval(), 5000);
        port.setPingInterval(20);
        port.setReconnectInterval(60000);
        QVERIFY(connectPort(port, peer));

        QSignalSpy pong(port.socket(), &QWebSocket::pong);
        QVERIFY(pong.wait(5000));
        QCOMPARE(pong.first().at(1).toByteArray(), QByteArray("{}"));

        LogCapture log;
        QSignalSpy disconnected(&port, &Port::disconnected);
        peer.dropConnections();
        QVERIFY(disconnected.wait(5000));
        const int pings = log.count(QtDebugMsg, "\"pinger\" PING");
        QTest::qWait(200);
        QCOMPARE(log.count(QtDebugMsg, "\"pinger\" PING"), pings);
    }

    void openWhileConnectedStartsANewHandshake()
    {
        WebSocketPeer peer;
        WebSocket port;
        QVERIFY(connectPort(port, peer));
        QPointer<QWebSocket> first = port.socket();
        port.open();
        QVERIFY(peer.waitForConnections(2));
        QTRY_VERIFY(!first);
        QTRY_COMPARE(peer.liveConnections(), 1);
        QTRY_VERIFY(port.isOpen());
        QVERIFY(port.socket() != nullptr);
    }

    void setSocketAnnouncesOnlyRealChanges()
    {
        WebSocket port;
        QSignalSpy changed(&port, &WebSocket::socketChanged);
        port.setSocket(nullptr);
        QCOMPARE(changed.count(), 0);

        // A connection whose peer left before it was handed over is forgotten at once.
        QPointer<QWebSocket> gone = new QWebSocket;
        port.setSocket(gone);
        QCOMPARE(port.socket(), nullptr);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<QWebSocket *>(), nullptr);
        QVERIFY(!port.isOpen());
        QTRY_VERIFY(!gone);

        WebSocketPeer peer;
        QVERIFY(connectPort(port, peer));
        changed.clear();
        port.setSocket(port.socket());
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebSocket)
#include "tst_websocket.moc"

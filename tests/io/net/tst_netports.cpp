// TCP client, UDP and TCP server ports against loopback peers.
#include "core/systemclock.h"
#include "io/net/acceptlist.h"
#include "io/net/clientlimits.h"
#include "io/net/tcpserver.h"
#include "io/net/tcpsocket.h"
#include "io/net/udpsocket.h"
#include "logcapture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

class TestNetPorts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void tcpSocketConnectsOnWriteAndDropsUntilConnected()
    {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        TcpSocket port;
        port.setObjectName(QStringLiteral("conv"));
        QCOMPARE(port.port(), 5325);
        port.setAddress(QStringLiteral("127.0.0.1"));
        port.setPort(peer.serverPort());
        QSignalSpy connected(&port, &TcpSocket::connected), sent(&port, &TcpSocket::sent),
            received(&port, &TcpSocket::received);

        LogCapture log;
        QCOMPARE(port.write("early"), qint64(0));
        QVERIFY(log.contains(QtWarningMsg, "\"conv\" Write ignored, port not connected, state"));
        QVERIFY(connected.wait(5000));
        QTRY_VERIFY(peer.hasPendingConnections());
        QTcpSocket *client = peer.nextPendingConnection();

        QCOMPARE(port.write("hello"), qint64(5));
        QCOMPARE(sent.count(), 1);
        QTRY_COMPARE(client->bytesAvailable(), qint64(5));
        QCOMPARE(client->readAll(), QByteArray("hello"));
        client->write("back");
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().first().toByteArray(), QByteArray("back"));
    }

    void tcpSocketWaitsForItsConnection()
    {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        TcpSocket port;
        port.setAddress(QStringLiteral("localhost"));
        port.setPort(peer.serverPort());
        port.waitForConnected();
        QCOMPARE(port.write("kelvora"), qint64(7));
    }

    void udpSocketTalksToItsBoardOnly()
    {
        QUdpSocket board;
        QVERIFY(board.bind(QHostAddress::LocalHost, 0));
        UdpSocket port;
        port.setAddress(QStringLiteral("127.0.0.1"));
        // The board and the port use the same port number; on one host they need two, so
        // the board answers from its own and the test sends to the port's.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 free = probe.localPort();
        probe.close();
        port.setPort(free);
        QSignalSpy received(&port, &UdpSocket::received);
        board.writeDatagram("one", QHostAddress::LocalHost, quint16(port.getPort()));
        board.writeDatagram("two", QHostAddress::LocalHost, quint16(port.getPort()));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(1).first().toByteArray(), QByteArray("two"));

        LogCapture log;
        port.setAddress(QStringLiteral("127.0.0.2")); // another board: ours is now a stranger
        board.writeDatagram("stranger", QHostAddress::LocalHost, quint16(port.getPort()));
        QTRY_VERIFY(log.contains(QtWarningMsg, "dropped, expected"));
        QCOMPARE(received.count(), 2);
    }

    void udpSocketReportsWhatItSent()
    {
        UdpSocket unbound;
        QCOMPARE(unbound.write("x"), qint64(0));
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::Any, 0));
        UdpSocket port;
        port.setObjectName(QStringLiteral("udp"));
        LogCapture log;
        port.setPort(other.localPort());
        QVERIFY(log.contains(QtCriticalMsg, "\"udp\" greska podizanja udp servera na portu"));
        QCOMPARE(port.getPort(), 0);
    }

    void tcpServerMergesClientsIntoOneStream()
    {
        TcpServer server;
        server.setPort(0);
        QVERIFY(server.isListening());
        QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QSignalSpy received(&server, &TcpServer::received), sent(&server, &TcpServer::sent);
        server.write("nobody");
        QCOMPARE(sent.count(), 1);

        QTcpSocket a, b;
        a.connectToHost(QHostAddress::LocalHost, server.serverPort());
        b.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(a.waitForConnected(5000) && b.waitForConnected(5000));
        QTRY_COMPARE(server.socketCount(), 2);
        server.write("all");
        QTRY_COMPARE(a.bytesAvailable(), qint64(3));
        QTRY_COMPARE(b.bytesAvailable(), qint64(3));
        a.write("from a");
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().first().toByteArray(), QByteArray("from a"));
        b.disconnectFromHost();
        QTRY_COMPARE(server.socketCount(), 1);
    }

    void tcpServerAcceptListRefusesStrangers()
    {
        TcpServer server;
        server.setObjectName(QStringLiteral("srv"));
        server.setPort(0);
        QSignalSpy changed(&server, &TcpServer::acceptListChanged);
        LogCapture log;
        server.setAcceptList(QStringLiteral("10.1.1.1,bad"));
        QCOMPARE(changed.first().first().toString(), QStringLiteral("10.1.1.1,"));
        QCOMPARE(log.count(QtCriticalMsg, "Unos bad nije adresa, ne propusta nikoga"), 1);
        // An accept list opens the server to the network; the list decides who stays.
        QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::Any));

        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(stranger.waitForConnected(5000));
        QTRY_VERIFY(log.contains(QtCriticalMsg, "\"srv\" Connection refused "));
        QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.socketCount(), 0);

        server.setAcceptList(QStringLiteral("127.0.0.1"));
        QTcpSocket friendly;
        friendly.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(friendly.waitForConnected(5000));
        QTRY_COMPARE(server.socketCount(), 1);
    }

    void acceptListAdmitsItsEntriesOnly_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<bool>("everyAddress");
        const auto row = [](const char *name, const char *list, const char *peer, bool admitted, bool everyAddress) {
            QTest::newRow(name) << QString::fromLatin1(list) << QString::fromLatin1(peer) << admitted << everyAddress;
        };
        row("empty list, anyone", "", "10.0.0.7", true, false);
        row("first entry", "10.0.0.5,10.0.0.6", "10.0.0.5", true, true);
        row("second entry", "10.0.0.5, 10.0.0.6", "10.0.0.6", true, true);
        row("IPv4-mapped peer", "10.0.0.5,10.0.0.6", "::ffff:10.0.0.6", true, true);
        row("stranger", "10.0.0.5,10.0.0.6", "10.0.0.7", false, true);
        // Names are not looked up: a name admits nobody, and a list that names no usable
        // address admits nobody either, its server staying on loopback.
        row("a host name", "opstation.local", "127.0.0.1", false, false);
        row("a name beside an address", "opstation.local,10.0.0.5", "10.0.0.5", true, true);
        row("a name beside an address, stranger", "opstation.local,10.0.0.5", "10.0.0.7", false, true);
        row("only empty entries", ",", "10.0.0.7", false, false);
    }

    void acceptListAdmitsItsEntriesOnly()
    {
        QFETCH(QString, list);
        QFETCH(QString, peer);
        QFETCH(bool, everyAddress);
        AcceptList accept;
        accept.setText(list);
        QTEST(accept.admits(QHostAddress(peer)), "admitted");
        QCOMPARE(accept.listenAddress(QString()),
                 QHostAddress(everyAddress ? QHostAddress::Any : QHostAddress::LocalHost));
        QCOMPARE(accept.listenAddress(QStringLiteral("192.168.1.2")), QHostAddress(QStringLiteral("192.168.1.2")));
    }

    // A server open on every address with a name for its list: a peer from another address
    // (the second loopback address) is turned away, and once the list is emptied let in.
    void aNamedPeerListAdmitsNobody()
    {
        LogCapture log;
        log.setQuiet(true);
        TcpServer server;
        server.setObjectName(QStringLiteral("srv"));
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setAcceptList(QStringLiteral("opstation.local"));
        server.setPort(0);
        QVERIFY(server.isListening());
        QCOMPARE(log.count(QtCriticalMsg, "Unos opstation.local nije adresa, ne propusta nikoga"), 1);
        const auto connectFromSecondLoopback = [&server](QTcpSocket &peer) {
            QVERIFY(peer.bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
            QVERIFY(peer.waitForConnected(5000));
        };
        QTcpSocket stranger;
        connectFromSecondLoopback(stranger);
        QTRY_VERIFY(log.contains(QtCriticalMsg, "\"srv\" Connection refused "));
        QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.socketCount(), 0);

        server.setAcceptList(QString());
        QTcpSocket welcome;
        connectFromSecondLoopback(welcome);
        QTRY_COMPARE(server.socketCount(), 1);
    }

    // Connections over the server's limit, or over one peer's, are closed at once; the
    // refusals of one peer are logged once a minute, whatever their number. This machine's
    // own address counts toward the server's limit only; the rest of 127/8 is a peer like
    // any other.
    void connectionsOverTheLimitsAreClosed()
    {
        LogCapture log;
        log.setQuiet(true);
        SystemClock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        TcpServer server;
        server.setObjectName(QStringLiteral("srv"));
        QCOMPARE(server.property("maxClients").toInt(), 64);
        QCOMPARE(server.property("maxClientsPerPeer").toInt(), 8);
        server.setProperty("maxClients", 6);
        server.setProperty("maxClientsPerPeer", 2);
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setPort(0);
        QObject owner;
        const auto connectFrom = [&server, &owner](const char *address) {
            auto *peer = new QTcpSocket(&owner);
            peer->bind(QHostAddress(QLatin1String(address)));
            peer->connectToHost(QHostAddress::LocalHost, server.serverPort());
            peer->waitForConnected(5000);
            return peer;
        };
        const auto closed = [](QTcpSocket *peer) {
            return QTest::qWaitFor([peer] { return peer->state() == QAbstractSocket::UnconnectedState; }, 5000);
        };
        const auto serverHas = [&server](int count) {
            return QTest::qWaitFor([&] { return server.socketCount() == count; }, 5000);
        };
        connectFrom("127.0.0.2");
        connectFrom("127.0.0.2");
        QVERIFY(serverHas(2));
        QVERIFY(closed(connectFrom("127.0.0.2")));
        QVERIFY(closed(connectFrom("127.0.0.2")));
        QCOMPARE(log.count(QtWarningMsg, "\"srv\" Previse veza, odbijena veza od \"127.0.0.2\""), 1);

        QTcpSocket *other = connectFrom("127.0.0.3");
        QList<QTcpSocket *> local;
        for (int i = 0; i < 3; ++i)
            local << connectFrom("127.0.0.1");
        QVERIFY(serverHas(6));
        QVERIFY(closed(connectFrom("127.0.0.1")));
        QVERIFY(closed(connectFrom("127.0.0.3")));
        QCOMPARE(other->state(), QAbstractSocket::ConnectedState);
        for (QTcpSocket *peer : qAsConst(local))
            QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(log.count(QtWarningMsg, "odbijena veza od \"127.0.0.1\""), 1);
        QCOMPARE(log.count(QtWarningMsg, "odbijena veza od \"127.0.0.3\""), 1);

        // A client that went frees its place.
        local.takeFirst()->disconnectFromHost();
        QVERIFY(serverHas(5));
        QTcpSocket *again = connectFrom("127.0.0.1");
        QVERIFY(serverHas(6));
        QCOMPARE(again->state(), QAbstractSocket::ConnectedState);

        SystemClock::advance(61 * 1000);
        QVERIFY(closed(connectFrom("127.0.0.2")));
        QCOMPARE(log.count(QtWarningMsg, "odbijena veza od \"127.0.0.2\""), 2);
        QCOMPARE(server.socketCount(), 6);
        SystemClock::reset();
    }

    // Without a cap per peer, one address may take the server's whole limit.
    void noCapPerPeer()
    {
        LogCapture log;
        log.setQuiet(true);
        TcpServer server;
        server.setProperty("maxClientsPerPeer", 0);
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setPort(0);
        QObject owner;
        for (int i = 0; i < 12; ++i) {
            auto *peer = new QTcpSocket(&owner);
            QVERIFY(peer->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            peer->connectToHost(QHostAddress::LocalHost, server.serverPort());
            QVERIFY(peer->waitForConnected(5000));
        }
        QTRY_COMPARE(server.socketCount(), 12);
    }

    void theLocalMachine_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("local");
        QTest::newRow("IPv4") << "127.0.0.1" << true;
        QTest::newRow("IPv6") << "::1" << true;
        QTest::newRow("IPv4 seen by a dual-stack server") << "::ffff:127.0.0.1" << true;
        QTest::newRow("second loopback address") << "127.0.0.2" << false;
        QTest::newRow("mapped second loopback address") << "::ffff:127.0.0.2" << false;
        QTest::newRow("network") << "192.168.1.20" << false;
    }
    void theLocalMachine()
    {
        QFETCH(QString, peer);
        QTEST(ClientLimits::isLocalMachine(QHostAddress(peer)), "local");
    }

    // Open to every address with nobody named, the server says so once, however often it
    // moves.
    void anOpenServerIsLoggedOnce()
    {
        LogCapture log;
        log.setQuiet(true);
        TcpServer server;
        server.setObjectName(QStringLiteral("srv"));
        server.setPort(0);
        server.setHost(QStringLiteral("127.0.0.1"));
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 0);
        server.setHost(QStringLiteral("0.0.0.0"));
        server.setHost(QStringLiteral("::"));
        QVERIFY(server.isListening());
        QCOMPARE(
            log.count(
                QtWarningMsg,
                "\"srv\" \"Slusa na 0.0.0.0 bez liste dozvoljenih adresa (acceptList): prima veze sa svake adrese\""),
            1);
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 1);

        TcpServer listed;
        listed.setAcceptList(QStringLiteral("192.168.1.20"));
        listed.setPort(0);
        QCOMPARE(listed.serverAddress(), QHostAddress(QHostAddress::Any));
        QCOMPARE(log.count(QtWarningMsg, "bez liste dozvoljenih adresa"), 1);
    }

    // With an idle time-out a client that sends nothing is closed; without one (the
    // default, as devices keep their links open) it stays.
    void idleClientsAreClosed()
    {
        LogCapture log;
        log.setQuiet(true);
        TcpServer server;
        server.setObjectName(QStringLiteral("srv"));
        QCOMPARE(server.property("idleTimeout").toInt(), 0);
        server.setProperty("idleTimeout", 150);
        server.setPort(0);
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(idle.waitForConnected(5000));
        QTRY_COMPARE(server.socketCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(server.socketCount(), 0);
        QVERIFY(log.contains(QtWarningMsg, "\"srv\" Veza bez prometa zatvorena"));
    }

    void aTakenPortLeavesTheServerNotListening()
    {
        TcpServer first, second;
        first.setPort(0);
        QSignalSpy spy(&second, &TcpServer::portChanged);
        second.setPort(first.serverPort());
        QVERIFY(!second.isListening());
        QCOMPARE(second.getPort(), 0);
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNetPorts)
#include "tst_netports.moc"

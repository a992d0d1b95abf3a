// The HTTP request port against a loopback web service: every write one JSON POST, the
// reply body back as `received`.
#include "io/net/httpport.h"

#include "logcapture.h"
#include "sim/httptestserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

class TestHttpPort : public QObject
{
    Q_OBJECT

private slots:
    void postsTheBytesAndDeliversTheReply_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no token") << QString() << QByteArray();
        QTest::newRow("bearer token") << QStringLiteral("s3cr3t") << QByteArray("Bearer s3cr3t");
    }

    void postsTheBytesAndDeliversTheReply()
    {
        QFETCH(QString, token);
        HttpTestServer service;
        QVERIFY(service.listen());
        const QByteArray answer = QByteArray(1499, 'r') + 'Z';
        service.setReply(200, answer);

        LogCapture log;
        log.setQuiet(true);
        HTTPPort port;
        port.setObjectName(QStringLiteral("efi"));
        port.setAddress(service.url(QStringLiteral("/api/fiscal")));
        port.setToken(token);
        QSignalSpy sent(&port, &Port::sent), received(&port, &Port::received), active(&port, &Port::activeChanged);
        const QByteArray request = R"({"cmd":"status"})";
        QCOMPARE(port.write(request), qint64(request.size()));

        QCOMPARE(sent.count(), 1);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), answer);
        QCOMPARE(active.count(), 2);
        QCOMPARE(port.active(), 0);
        const HttpTestServer::Request seen = service.requests().value(0);
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.path, QByteArray("/api/fiscal"));
        QCOMPARE(seen.body, request);
        QCOMPARE(seen.headers.value("content-type"), QByteArray("application/json"));
        QTEST(seen.headers.value("authorization"), "authorization");
        QCOMPARE(seen.headers.contains("authorization"), !token.isEmpty());

        // Only the start of a reply and its size reach the log, and never the token.
        QVERIFY(log.contains(QtDebugMsg, "Response:  \"" + QString(256, QLatin1Char('r')) + "… (1500 bajtova)\""));
        QVERIFY(!log.contains(QtDebugMsg, "rZ"));
        QVERIFY(token.isEmpty() || !log.contains(QtDebugMsg, token));
    }

    void refusedCredentialsCloseThePort()
    {
        HttpTestServer service;
        QVERIFY(service.listen());
        service.setReply(401, "denied");
        LogCapture log;
        log.setQuiet(true);
        HTTPPort port;
        port.setObjectName(QStringLiteral("efi"));
        port.setAddress(service.url());
        port.setToken(QStringLiteral("old"));
        port.open();
        QVERIFY(port.isOpen());
        QSignalSpy sent(&port, &Port::sent), received(&port, &Port::received);

        QCOMPARE(port.write("{}"), qint64(0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray());
        QVERIFY(!port.isOpen());
        QVERIFY(port.lastError().startsWith(QLatin1String("NetworkError: ")));
        QVERIFY(log.contains(QtCriticalMsg, "Unauthorized"));
        QCOMPARE(port.active(), 0);
    }

    // A service that takes the request and never answers fails the exchange at the time-out.
    void aSilentServiceTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        LogCapture log;
        log.setQuiet(true);
        HTTPPort port;
        QCOMPARE(port.property("timeout").toInt(), 30000);
        port.setProperty("timeout", 300);
        port.setAddress(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        port.open();
        QSignalSpy received(&port, &Port::received);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port.write("{}"), qint64(0));
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(received.count(), 1);
        QCOMPARE(port.lastError(), QStringLiteral("NetworkError: nema odgovora za 300 ms"));
        QVERIFY(!port.isOpen());
        QCOMPARE(port.active(), 0);
    }

    void unreachableServiceReportsAndTriesAgainNextTime()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        LogCapture log;
        log.setQuiet(true);
        HTTPPort port;
        port.setAddress(QStringLiteral("http://127.0.0.1:%1/").arg(closed));
        QSignalSpy sent(&port, &Port::sent), received(&port, &Port::received);
        QCOMPARE(port.write("{}"), qint64(0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray());
        QVERIFY(port.lastError().startsWith(QLatin1String("NetworkError: ")));
        QVERIFY(!log.contains(QtCriticalMsg, "Unauthorized"));

        HttpTestServer service;
        QVERIFY(service.listen());
        service.setReply(200, QByteArray());
        port.setAddress(service.url());
        QCOMPARE(port.write("{}"), qint64(0)); // an empty reply counts as nothing written
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(received.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHttpPort)
#include "tst_httpport.moc"

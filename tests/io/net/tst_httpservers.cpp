// The two small HTTP servers answering loopback clients byte for byte, and staying up for
// others when a client sends nothing, too much or goes away mid-request.
#include "core/systemclock.h"
#include "io/net/httplimits.h"
#include "io/net/httpmessageserver.h"
#include "io/net/httpserver.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

namespace {
constexpr int kWaitMs = 5000;
const QByteArray kPage = "<html><body>fiskalni tester</body></html>";
const QByteArray kTooLarge = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

/// A browser or script on this machine talking to the server.
struct Client
{
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(kWaitMs);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    /// All the server sent until it closed the connection; empty while it stays open.
    QByteArray reply()
    {
        if (!QTest::qWaitFor([this] { return closed(); }, kWaitMs))
            return QByteArray();
        return socket.readAll();
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
};

// Every reply says that the connection closes and in which charset its page is.
QByteArray pageHead(const QByteArray &content)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(content.size())
           + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";
}

QByteArray pageReply(const QByteArray &content)
{
    return pageHead(content) + content;
}

const QByteArray kNotImplemented = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

QList<QByteArray> bodies(const QSignalSpy &spy)
{
    QList<QByteArray> list;
    for (const QList<QVariant> &args : spy)
        list << args.first().toByteArray();
    return list;
}

/// An HTTP server on a free loopback port answering with `kPage`.
struct TesterFixture
{
    TesterFixture()
    {
        log.setQuiet(true);
        QFile file(dir.filePath(QStringLiteral("fiscal.html")));
        if (file.open(QIODevice::WriteOnly))
            file.write(kPage);
        server.setObjectName(QStringLiteral("tester"));
        server.setResponseFile(file.fileName());
        server.setPort(0);
    }
    bool waitLog(QtMsgType type, const char *text, int times = 1)
    {
        return QTest::qWaitFor([&] { return log.count(type, QLatin1String(text)) >= times; }, kWaitMs);
    }

    LogCapture log;
    TempWorkDir dir;
    HttpServer server;
    QSignalSpy received {&server, &TcpServer::received};
};
} // namespace

class TestHttpServers : public QObject
{
    Q_OBJECT

private slots:
    void bothListenOnLoopbackUnlessOpenedOnPurpose()
    {
        HttpServer tester;
        HttpMessageServer messages;
        tester.setPort(0);
        messages.setPort(0);
        QCOMPARE(tester.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(messages.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        messages.setHost(QStringLiteral("0.0.0.0"));
        QCOMPARE(messages.serverAddress(), QHostAddress(QHostAddress::AnyIPv4));
        QVERIFY(messages.isListening());
    }

    void oneDelivery_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::newRow("GET without length") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << QList<QByteArray> {""};
        QTest::newRow("POST with length")
            << QByteArray("POST /print HTTP/1.1\r\nContent-Type: application/json\r\ncontent-length:  7 \r\n\r\n{\"a\":1}")
            << QList<QByteArray> {"{\"a\":1}"};
        QTest::newRow("two requests, the first with a length")
            << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nyou")
            << QList<QByteArray> {"hi", "you"};
        QTest::newRow("a request without length swallows the next")
            << QByteArray("GET / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n") << QList<QByteArray> {"GET /x HTTP/1.1\r\n\r\n"};
        QTest::newRow("the same length twice")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi")
            << QList<QByteArray> { "hi" };
    }

    void oneDelivery()
    {
        QFETCH(QByteArray, request);
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send(request);
        QCOMPARE(client.reply(), pageReply(kPage));
        QTEST(bodies(fixture.received), "bodies");
        QTRY_COMPARE(fixture.server.socketCount(), 0);
    }

    // Lengths that a proxy on the way could read otherwise are answered 400 and the body is
    // handed on to nobody.
    void disagreeingLengthsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("two lines") << QByteArray(
            "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello");
        QTest::newRow("two values in one line") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2, 5\r\n\r\nhello");
        QTest::newRow("negative") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\nab");
    }
    void disagreeingLengthsAreRefused()
    {
        QFETCH(QByteArray, request);
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send(request);
        QCOMPARE(client.reply(),
                 QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        QCOMPARE(fixture.received.count(), 0);
        QVERIFY(
            fixture.log.contains(QtWarningMsg, "\"tester\" Neispravna ili dvostruka duzina zahtjeva (Content-Length)"));
    }

    // GET and POST get the page, HEAD its headers alone, and a method neither server
    // knows gets 501 instead of a page it did not ask for; its body is handed on to nobody.
    void methods_data()
    {
        QTest::addColumn<bool>("messages");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<QByteArray>>("bodies");
        const QByteArray messagePage = HttpMessageServer().replyMessages();
        const QByteArray messageHead = messagePage.left(messagePage.indexOf("\r\n\r\n") + 4);
        QTest::newRow("tester, HEAD") << false << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << pageHead(kPage)
                                      << QList<QByteArray>{""};
        QTest::newRow("tester, PUT") << false << QByteArray("PUT / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi")
                                     << kNotImplemented << QList<QByteArray>();
        QTest::newRow("tester, unknown word") << false << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << kNotImplemented
                                              << QList<QByteArray>();
        QTest::newRow("messages, HEAD") << true << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << messageHead
                                        << QList<QByteArray>();
        QTest::newRow("messages, DELETE") << true << QByteArray("DELETE / HTTP/1.1\r\n\r\n") << kNotImplemented
                                          << QList<QByteArray>();
        QTest::newRow("messages, OPTIONS") << true << QByteArray("OPTIONS * HTTP/1.1\r\n\r\n") << kNotImplemented
                                           << QList<QByteArray>();
    }

    void methods()
    {
        QFETCH(bool, messages);
        QFETCH(QByteArray, request);
        TesterFixture fixture;
        HttpMessageServer messageServer;
        messageServer.setPort(0);
        Client client;
        QVERIFY(client.connectTo(messages ? messageServer.serverPort() : fixture.server.serverPort()));
        client.send(request);
        QTEST(client.reply(), "reply");
        if (!messages)
            QTEST(bodies(fixture.received), "bodies");
    }

    // A chunked body reaches the receiver decoded, however it is cut into deliveries; its
    // decoded size counts against the body limit, and broken framing gets 400.
    void chunkedBodies_data()
    {
        QTest::addColumn<QList<QByteArray>>("deliveries");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<QByteArray>>("bodies");
        const QByteArray head = "POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("one delivery") << QList<QByteArray>{head + "4\r\nWiki\r\n6\r\npedia \r\n0\r\n\r\n"}
                                      << pageReply(kPage) << QList<QByteArray>{"Wikipedia "};
        QTest::newRow("byte by byte")
            << [&] {
                   QList<QByteArray> bytes{head};
                   for (const char c : QByteArray("3\r\nabc\r\n1A\r\n0123456789abcdefghijklmnop\r\n0\r\n\r\n"))
                       bytes << QByteArray(1, c);
                   return bytes;
               }()
            << pageReply(kPage) << QList<QByteArray>{"abc0123456789abcdefghijklmnop"};
        QTest::newRow("extension and trailer")
            << QList<QByteArray>{head + "5;name=value\r\nhello\r\n0\r\nX-Checksum: 1\r\n\r\n"} << pageReply(kPage)
            << QList<QByteArray>{"hello"};
        QTest::newRow("a request after it")
            << QList<QByteArray>{head + "2\r\nhi\r\n0\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nyou"}
            << pageReply(kPage) << QList<QByteArray>{"hi", "you"};
        QTest::newRow("chunks over the limit")
            << QList<QByteArray>{head + "800000\r\n" + QByteArray(0x800000, 'a') + "\r\n800001\r\nb"} << kTooLarge
            << QList<QByteArray>();
        QTest::newRow("no size") << QList<QByteArray>{head + "zz\r\nhello\r\n0\r\n\r\n"}
                                 << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                                 << QList<QByteArray>();
        QTest::newRow("data longer than its size")
            << QList<QByteArray>{head + "2\r\nhello\r\n0\r\n\r\n"}
            << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            << QList<QByteArray>();
    }

    void chunkedBodies()
    {
        QFETCH(QList<QByteArray>, deliveries);
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        for (const QByteArray &delivery : deliveries) {
            client.send(delivery);
            // The server runs in this thread: it reads each delivery while the events run.
            QTest::qWait(1);
        }
        QTEST(client.reply(), "reply");
        QTEST(bodies(fixture.received), "bodies");
    }

    // A client that asks before it sends its body hears "100 Continue" at once instead of
    // waiting out its own time-out.
    void expectContinueIsAnsweredAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n")
                                << QByteArray("hello");
        QTest::newRow("chunked")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n")
            << QByteArray("5\r\nhello\r\n0\r\n\r\n");
    }

    void expectContinueIsAnsweredAtOnce()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send(head);
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        QVERIFY(QTest::qWaitFor([&] { return client.socket.bytesAvailable() >= interim.size(); }, kWaitMs));
        QCOMPARE(client.socket.read(interim.size()), interim);
        QCOMPARE(fixture.received.count(), 0);
        client.send(body);
        QCOMPARE(client.reply(), pageReply(kPage));
        QCOMPARE(bodies(fixture.received), QList<QByteArray>{"hello"});
    }

    void missingResponseFileGivesAnEmptyPage()
    {
        TesterFixture fixture;
        fixture.server.setResponseFile(fixture.dir.filePath(QStringLiteral("gone.html")));
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send("GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(client.reply(), pageReply(QByteArray()));
    }

    void bodyInTwoDeliveriesIsAnsweredOnceComplete()
    {
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123");
        QVERIFY(fixture.waitLog(QtDebugMsg, "\"tester\" Header zavrsen, ocekuje se  10 okteta, u ovom zahtjevu stiglo 4"));
        QCOMPARE(fixture.received.count(), 0);
        client.send("456789");
        QCOMPARE(client.reply(), pageReply(kPage));
        QCOMPARE(bodies(fixture.received), QList<QByteArray>({"0123456789"}));
    }

    // Only a length line of the delivery that ends the header counts, as the testers expect.
    void lengthLineInAnEarlierDeliveryIsForgotten()
    {
        TesterFixture fixture;
        Client client;
        QVERIFY(client.connectTo(fixture.server.serverPort()));
        client.send("POST / HTTP/1.1\r\nContent-Length: 3\r\nHost: x");
        QVERIFY(fixture.waitLog(QtWarningMsg, "\"tester\" header nije zavrsen u ovom paketu"));
        client.send("\r\n\r\nabc");
        QCOMPARE(client.reply(), pageReply(kPage));
        QVERIFY(fixture.log.contains(QtWarningMsg, "\"tester\" Header zavrsen, bez podatka o duzina paketa"));
        QCOMPARE(bodies(fixture.received), QList<QByteArray>({"abc"}));
    }

    void clientsAreParsedEachOnTheirOwn()
    {
        TesterFixture fixture;
        Client slow, quick, quitter;
        QVERIFY(slow.connectTo(fixture.server.serverPort()));
        QVERIFY(quitter.connectTo(fixture.server.serverPort()));
        QVERIFY(quick.connectTo(fixture.server.serverPort()));
        slow.send("POST /slow HTTP/1.1\r\nContent-Len");
        quitter.send("POST /gone HTTP/1.1\r\nContent-Length: 50\r\n\r\nhalf");
        QVERIFY(fixture.waitLog(QtWarningMsg, "header nije zavrsen u ovom paketu"));
        QVERIFY(fixture.waitLog(QtDebugMsg, "okteta, u ovom zahtjevu stiglo 4"));
        quitter.socket.abort();
        QTRY_COMPARE(fixture.server.socketCount(), 2);

        quick.send("POST /quick HTTP/1.1\r\nContent-Length: 5\r\n\r\nquick");
        QCOMPARE(quick.reply(), pageReply(kPage));
        slow.send("gth: 4\r\n\r\nslow");
        QCOMPARE(slow.reply(), pageReply(kPage));
        QCOMPARE(bodies(fixture.received), QList<QByteArray>({"quick", "slow"}));
        QTRY_COMPARE(fixture.server.socketCount(), 0);
    }

    void tooLargeRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("announced body") << "POST / HTTP/1.1\r\nContent-Length: "
                                               + QByteArray::number(HttpLimits::kMaxBodyBytes + 1) + "\r\n\r\nx";
        QTest::newRow("endless header line") << "GET /" + QByteArray(int(HttpLimits::kMaxHeaderBytes), 'a');
        QTest::newRow("endless header") << "GET / HTTP/1.1\r\n" + QByteArray("X-Pad: 0123456789\r\n").repeated(4000);
    }

    void tooLargeRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        TesterFixture fixture;
        Client greedy, next;
        QVERIFY(greedy.connectTo(fixture.server.serverPort()));
        greedy.send(request);
        QCOMPARE(greedy.reply(), kTooLarge);
        QVERIFY(fixture.log.contains(QtWarningMsg, "\"tester\" zahtjev prevelik, odbijen, od \"127.0.0.1\""));
        QCOMPARE(fixture.received.count(), 0);

        QVERIFY(next.connectTo(fixture.server.serverPort()));
        next.send("GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(next.reply(), pageReply(kPage));
    }

    void silentClientsAreDropped()
    {
        TesterFixture fixture;
        fixture.server.setRequestTimeout(300);
        HttpMessageServer messages;
        messages.setObjectName(QStringLiteral("poruke"));
        messages.setRequestTimeout(300);
        messages.setPort(0);
        Client silentTester, silentMessages, busy;
        QVERIFY(silentTester.connectTo(fixture.server.serverPort()));
        QVERIFY(silentMessages.connectTo(messages.serverPort()));
        QVERIFY(busy.connectTo(fixture.server.serverPort()));
        busy.send("GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(busy.reply(), pageReply(kPage));

        QTRY_VERIFY_WITH_TIMEOUT(silentTester.closed() && silentMessages.closed(), kWaitMs);
        QCOMPARE(silentTester.socket.readAll(), QByteArray());
        QVERIFY(fixture.log.contains(QtWarningMsg, "\"tester\" zahtjev nije stigao na vrijeme, prekidam vezu sa \"127.0.0.1\""));
        QVERIFY(fixture.log.contains(QtWarningMsg, "\"poruke\" zahtjev nije stigao na vrijeme"));
        QTRY_COMPARE(fixture.server.socketCount(), 0);
        QTRY_COMPARE(messages.socketCount(), 0);
    }

    void messagePageWithoutMessages()
    {
        HttpMessageServer server;
        server.setPort(0);
        Client client;
        QVERIFY(client.connectTo(server.serverPort()));
        client.send("GET / HTTP/1.1\r\n\r\n");
        const QByteArray page = "<html><head><style>                table {border-collapse: collapse;}"
                                "                table, th, td { border: 1px solid gray;}"
                                "                .time{text-align: center}                </style></head>"
                                "<body><table>Nema poruka</table></body></html>";
        QCOMPARE(client.reply(), pageReply(page));
    }

    void messagePageShowsTheNewestFirst()
    {
        SystemClock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
        HttpMessageServer server;
        QSignalSpy sizeChanged(&server, &HttpMessageServer::bufferSizeChanged);
        server.setBufferSize(50);
        QCOMPARE(sizeChanged.count(), 0);
        for (int i = 1; i <= 51; ++i) {
            server.addMessage(QStringLiteral("poruka %1").arg(i));
            SystemClock::advance(1000);
        }
        server.addMessage(QStringLiteral("<b>\"Č\" & co</b>"));
        SystemClock::reset();
        const QString page = QString::fromUtf8(server.replyMessages());
        QVERIFY(!page.contains(QLatin1String("poruka 1<")));
        QVERIFY(!page.contains(QLatin1String("poruka 2<")));
        QCOMPARE(page.count(QLatin1String("<tr>")), 50);
        QVERIFY(page.contains(QStringLiteral("<body><table><tr><td class=\"time\">2024-05-01 08:00:51</td>"
                                             "<td>&lt;b&gt;&quot;Č&quot; &amp; co&lt;/b&gt;</td></tr>"
                                             "<tr><td class=\"time\">2024-05-01 08:00:50</td><td>poruka 51</td></tr>")));
        QVERIFY(page.endsWith(QLatin1String("<td>poruka 3</td></tr></table></body></html>")));
        QVERIFY(!page.contains(QLatin1String("Nema poruka")));

        server.setBufferSize(0);
        QCOMPARE(server.bufferSize(), 1);
        server.addMessage(QStringLiteral("zadnja"));
        QCOMPARE(QString::fromUtf8(server.replyMessages()).count(QLatin1String("<tr>")), 1);
    }

    void faviconOnlyForItsOwnRequest_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("replyStart");
        QTest::newRow("no icon set") << false << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n")
                                     << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                                   "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n");
        QTest::newRow("icon set") << true << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n")
                                  << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ");
        QTest::newRow("POST gets the page") << true << QByteArray("POST /favicon.ico HTTP/1.1\r\n\r\n")
                                            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ");
        QTest::newRow("partial header gets the page") << false << QByteArray("GET / HT")
                                                      << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ");
    }

    void faviconOnlyForItsOwnRequest()
    {
        QFETCH(bool, withIcon);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, replyStart);
        TempWorkDir dir;
        QByteArray icon;
        {
            QBuffer buffer(&icon);
            buffer.open(QIODevice::WriteOnly);
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(&buffer, "PNG"));
        }
        HttpMessageServer server;
        if (withIcon) {
            QFile file(dir.filePath(QStringLiteral("favicon.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(icon);
            file.close();
            server.setFavicon(file.fileName());
        }
        server.setPort(0);
        Client client;
        QVERIFY(client.connectTo(server.serverPort()));
        client.send(request);
        const QByteArray reply = client.reply();
        QVERIFY2(reply.startsWith(replyStart), reply.left(200).constData());
        const bool iconRequest = withIcon && request.startsWith("GET /favicon");
        QCOMPARE(reply.endsWith(icon), iconRequest);
        if (iconRequest)
            QVERIFY(reply.contains("\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestHttpServers)
#include "tst_httpservers.moc"

// The web client: cookies kept per host across requests and redirects, requests that wait
// too long, and a posted login that stays out of the log.
#include "logcapture.h"
#include "sim/httptestserver.h"
#include "tempworkdir.h"
#include "web/webreader.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {
// The same loopback server under another host name.
QString otherHost(const HttpTestServer &server, const QString &path)
{
    return QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(path);
}
} // namespace

class TestWebReader : public QObject
{
    Q_OBJECT

private slots:
    // Every cookie goes back to the host that set it, and none goes to another host, not
    // even on a redirect; the posted login never reaches the log.
    void cookiesStayWithTheirHost()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        server.setReply(200, "ok");
        server.setReply("/login", 200, "welcome", "Set-Cookie: session=s1; Path=/\r\nSet-Cookie: lang=sr; Path=/\r\n");
        server.setReply("/away", 302, QByteArray(),
                        "Location: " + otherHost(server, QStringLiteral("/landing")).toLatin1() + "\r\n");
        LogCapture log;
        log.setQuiet(true);
        WebReader reader;

        QNetworkReply *login = reader.postSync(server.url(QStringLiteral("/login")), "user=ana&password=tajna-9");
        QCOMPARE(login->error(), QNetworkReply::NoError);
        login->deleteLater();
        QNetworkReply *next = reader.postSync(server.url(QStringLiteral("/next")), "x=1");
        next->deleteLater();
        QCOMPARE(server.requests().size(), 2);
        const QByteArray sent = server.requests().at(1).headers.value("cookie");
        QVERIFY2(sent.contains("session=s1") && sent.contains("lang=sr"), sent.constData());

        QSignalSpy finished(&reader, &WebReader::replyFinished);
        reader.get(server.url(QStringLiteral("/away")));
        QVERIFY(finished.wait(20000));
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(server.requests().at(2).path, QByteArray("/away"));
        QVERIFY(server.requests().at(2).headers.value("cookie").contains("session=s1"));
        QCOMPARE(server.requests().at(3).path, QByteArray("/landing"));
        QVERIFY(!server.requests().at(3).headers.contains("cookie"));

        for (const QString &line : log.texts(QtDebugMsg))
            QVERIFY2(!line.contains("tajna-9"), qPrintable(line));
    }

    // A service that takes the request and never answers fails it at the time-out.
    void aSilentServiceTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        LogCapture log;
        log.setQuiet(true);
        WebReader reader;
        QCOMPARE(reader.property("timeout").toInt(), 30000);
        reader.setProperty("timeout", 300);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = reader.postSync(url, "a=1");
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        reply->deleteLater();
        TempWorkDir dir;
        QVERIFY(!reader.download(url, dir.filePath(QStringLiteral("page"))));
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Nema odgovora za 300 ms")), 2);
    }
};

QTEST_GUILESS_MAIN(TestWebReader)
#include "tst_webreader.moc"

// The business register session against a web site on the loopback interface.
#include "core/timer.h"
#include "logcapture.h"
#include "sim/httptestserver.h"
#include "trade/partners/registarlogin.h"

#include <QtTest>

namespace {
const QByteArray kForm = "korisnik=kasa&lozinka=tajna%21";
}

class TestRegistarLogin : public QObject
{
    Q_OBJECT

private slots:
    void waitsFiveMinutesBeforeTheFirstRequest()
    {
        HttpTestServer site;
        QVERIFY(site.listen());
        RegistarLogin session(QString::fromLatin1(kForm));
        session.setBaseUrl(site.url(QString()));
        QVERIFY(session.timer()->isActive());
        QCOMPARE(session.timer()->interval(), 300000);
        QVERIFY(!session.timer()->isSingleShot());
        QTest::qWait(100);
        QVERIFY(site.requests().isEmpty());
    }

    void anExpiredSessionLogsInAgain_data()
    {
        QTest::addColumn<QByteArray>("landing");
        QTest::addColumn<int>("logins");
        QTest::newRow("Session in the address") << QByteArray("/montenegro/SessionExpired.asp") << 1;
        QTest::newRow("only lower-case session") << QByteArray("/montenegro/sessionexpired.asp") << 0;
    }
    void anExpiredSessionLogsInAgain()
    {
        QFETCH(QByteArray, landing);
        QFETCH(int, logins);
        HttpTestServer site;
        QVERIFY(site.listen());
        site.setReply(200, "<html>ok</html>");
        site.setReply("/montenegro/index.asp", 302, QByteArray(),
                      "Location: " + landing + "\r\nSet-Cookie: ASPSESSIONID=abc123; path=/\r\n");
        RegistarLogin session(QString::fromLatin1(kForm));
        session.setBaseUrl(site.url(QString()));
        LogCapture log;
        log.setQuiet(true);
        session.index(); // the timer's tick, without waiting five minutes
        QTRY_COMPARE(site.requests().size(), 2 + logins);
        QTest::qWait(50);
        QCOMPARE(site.requests().size(), 2 + logins);
        QCOMPARE(site.requests().at(0).path, QByteArray("/montenegro/index.asp"));
        QCOMPARE(site.requests().at(1).path, landing);
        if (logins) {
            const HttpTestServer::Request post = site.requests().at(2);
            QCOMPARE(post.method, QByteArray("POST"));
            QCOMPARE(post.path, QByteArray("/montenegro/asp/logon.asp"));
            QCOMPARE(post.body, kForm);
            QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
            QVERIFY(post.headers.value("cookie").contains("ASPSESSIONID=abc123"));
        }
        QVERIFY(log.contains(QtWarningMsg, "-> index"));
        QVERIFY(!log.contains(QtDebugMsg, "tajna") && !log.contains(QtWarningMsg, "tajna"));
    }

    void everyExpiredPagePostsTheForm()
    {
        HttpTestServer site;
        QVERIFY(site.listen());
        RegistarLogin session(QString::fromLatin1(kForm));
        session.setBaseUrl(site.url(QString()));
        LogCapture log;
        log.setQuiet(true);
        session.readResponse("x", QStringLiteral("https://register/Session/1"));
        session.readResponse("y", QStringLiteral("https://register/Session/2"));
        QTRY_COMPARE(site.requests().size(), 2);
        QCOMPARE(site.requests().at(1).path, QByteArray("/montenegro/asp/logon.asp"));
    }
};

QTEST_GUILESS_MAIN(TestRegistarLogin)
#include "tst_registarlogin.moc"

// The mail sender against a mail server on the loopback interface.
#include "logcapture.h"
#include "net/smtpsender.h"
#include "sim/smtptestserver.h"

#include "tempworkdir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace {
// A sender in its own thread, as configuration makes it, gone again with the test.
struct Sender
{
    Sender()
        : sender(new SmtpSender)
    {
        sender->setObjectName(QStringLiteral("izvjestaji"));
    }
    ~Sender()
    {
        QThread *thread = sender->thread();
        sender->deleteLater();
        thread->wait(10000);
    }
    SmtpSender *operator->() const { return sender; }
    void send(const QString &subject, const QString &text)
    {
        // Configured connections reach the slot queued, in the sender's thread.
        QMetaObject::invokeMethod(sender, "sendMail", Q_ARG(QString, subject), Q_ARG(QString, text));
    }
    SmtpSender *sender;
};

void pointAt(Sender &sender, const SmtpTestServer &server)
{
    sender->setHost(QStringLiteral("127.0.0.1"));
    sender->setPort(server.port());
    sender->setFrom(QStringLiteral("kasa@prodavnica.me"));
    sender->setPassword(QStringLiteral("tajna-lozinka"));
    sender->setTo(QStringLiteral("sef@prodavnica.me,racunovodja@prodavnica.me"));
}
// A self-signed server certificate for 127.0.0.1, made by the openssl command in `dir`:
// "server.pem" and "server.key"; false without the command.
bool makeServerCertificate(const QString &dir)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return false;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"),
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.pem", "-subj",
              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2" });
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// A real mail server for the test: Debian's aiosmtpd on 127.0.0.1, started as a program.
// It refuses what a mail server refuses (lines over 1,000 octets, unknown BODY values)
// and hands each accepted mail back as one JSON line, read by Python's own mail parser:
// envelope, the decoded subject, body and display names, and the raw lines' lengths.
class MailServer
{
public:
    bool start()
    {
        static const char script[] = R"(
import asyncio, email, email.policy, json, sys
from aiosmtpd.smtp import SMTP

class Handler:
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        print(json.dumps({
            "from": envelope.mail_from, "to": envelope.rcpt_tos, "options": envelope.mail_options,
            "subject": str(message["Subject"]), "body": message.get_content(),
            "toNames": [a.display_name for a in message["To"].addresses],
            "messageId": str(message["Message-ID"] or ""),
            "encoding": str(message["Content-Transfer-Encoding"] or ""),
            "longestLine": max(len(line) for line in raw.split(b"\r\n"))}), flush=True)
        return "250 OK"

async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Handler(), hostname="kelvora-test"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)

asyncio.run(main())
)";
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        m_process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script)});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000)) {
            qWarning().noquote() << "aiosmtpd did not start:" << m_process.readAllStandardError();
            return false;
        }
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    ~MailServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    /// What the server said on its error output (Python's own complaints).
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    /// The mails received so far, one JSON object each.
    QList<QJsonObject> mails()
    {
        while (m_process.canReadLine())
            m_mails << QJsonDocument::fromJson(m_process.readLine()).object();
        return m_mails;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QList<QJsonObject> m_mails;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSmtpSender : public QObject
{
    Q_OBJECT

private slots:
    void connectionType_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("ssl") << "ssl" << "SSL" << int(SmtpSender::Ssl) << false;
        QTest::newRow("tsl") << "tsl" << "TSL" << int(SmtpSender::StartTls) << false;
        QTest::newRow("TCP") << "TCP" << "TCP" << int(SmtpSender::Tcp) << false;
        QTest::newRow("TLS is no word here") << "TLS" << "TCP" << int(SmtpSender::Tcp) << true;
    }
    void connectionType()
    {
        QFETCH(QString, word);
        QFETCH(QString, stored);
        QFETCH(int, kind);
        QFETCH(bool, invalid);
        Sender sender;
        sender->setConnectionType(QStringLiteral("SSL"));
        sender->setConnectionType(QStringLiteral("tcp"));
        LogCapture log;
        log.setQuiet(true);
        sender->setConnectionType(word);
        QCOMPARE(sender->connectionType(), stored);
        QCOMPARE(int(sender->connectionKind()), kind);
        QCOMPARE(log.contains(QtCriticalMsg,
                              "\"izvjestaji\" Invalid connection type, using default TCP, available TCP SSL TSL"),
                 invalid);
    }

    void settingsAndTheirFallbacks()
    {
        Sender sender;
        QCOMPARE(sender->port(), 25);
        QCOMPARE(sender->subject(), QStringLiteral("izvjestaji"));
        sender->setFrom(QStringLiteral("kasa@prodavnica.me"));
        QCOMPARE(sender->username(), QStringLiteral("kasa@prodavnica.me"));
        sender->setUsername(QStringLiteral("kasa"));
        QCOMPARE(sender->username(), QStringLiteral("kasa"));

        QSignalSpy toChanged(sender.sender, &SmtpSender::toChanged);
        sender->setTo(QStringLiteral("a@x.me, b@x.me"));
        sender->setTo(QStringLiteral("a@x.me, b@x.me"));
        QCOMPARE(toChanged.count(), 1);
        QCOMPARE(sender->to(), QStringLiteral("a@x.me, b@x.me"));
    }

    void sendsOneMailPerCall()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.requireLogin(QStringLiteral("kasa@prodavnica.me"), QStringLiteral("tajna-lozinka"));
        Sender sender;
        pointAt(sender, server);
        sender->setCc(QStringLiteral("arhiva@prodavnica.me"));
        sender->setBcc(QStringLiteral("kontrola@prodavnica.me"));
        LogCapture log;
        log.setQuiet(true);

        sender.send(QStringLiteral("Dnevni promet"), QStringLiteral("Promet: 100,00 €\n.\nKraj"));
        sender.send(QString(), QStringLiteral("drugi"));
        QTRY_COMPARE_WITH_TIMEOUT(server.delivered().size(), 2, 20000);
        QCOMPARE(server.connections(), 2);
        QTRY_VERIFY(server.delivered().at(1).quit);
        QVERIFY(server.delivered().at(0).quit);

        const SmtpTestServer::Session first = server.delivered().at(0);
        QCOMPARE(first.user, QStringLiteral("kasa@prodavnica.me"));
        QCOMPARE(first.mailFrom, QStringLiteral("kasa@prodavnica.me"));
        QCOMPARE(first.recipients, QStringList({ "sef@prodavnica.me", "racunovodja@prodavnica.me",
                                                 "arhiva@prodavnica.me", "kontrola@prodavnica.me" }));
        QVERIFY(first.message.contains("\r\nSubject: Dnevni promet\r\n"));
        QVERIFY(first.message.contains("\r\nTo: sef@prodavnica.me, racunovodja@prodavnica.me\r\n"));
        QVERIFY(first.message.contains("\r\nCc: arhiva@prodavnica.me\r\n"));
        QVERIFY(!first.message.contains("kontrola@"));
        QVERIFY(first.message.contains("Content-Type: text/plain; charset=utf-8\r\n"));
        QVERIFY(first.message.endsWith("\r\n\r\nPromet: 100,00 \xe2\x82\xac\r\n.\r\nKraj\r\n"));
        // An empty subject takes the default, here the object's name.
        QVERIFY(server.delivered().at(1).message.contains("\r\nSubject: izvjestaji\r\n"));

        QTRY_VERIFY(log.count(QtDebugMsg, "\"izvjestaji\" Mail sent") == 2);
        QVERIFY(log.contains(QtDebugMsg, "\"izvjestaji\" Sending mail from  \"kasa@prodavnica.me\"  to "));
        QVERIFY(!log.contains(QtDebugMsg, "tajna-lozinka"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("critical");
        QTest::newRow("no server") << "no server" << "Failed to connect to host!";
        QTest::newRow("wrong password") << "login" << "Failed to login!";
        QTest::newRow("recipient refused") << "recipient" << "Failed to send mail!";
    }
    void failures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, critical);
        SmtpTestServer server;
        QVERIFY(server.listen());
        Sender sender;
        pointAt(sender, server);
        if (failure == QLatin1String("login"))
            server.requireLogin(QStringLiteral("kasa@prodavnica.me"), QStringLiteral("druga"));
        if (failure == QLatin1String("recipient"))
            server.refuseRecipient(QStringLiteral("racunovodja@prodavnica.me"));
        if (failure == QLatin1String("no server")) {
            SmtpTestServer closed;
            QVERIFY(closed.listen());
            sender->setPort(closed.port());
        }
        LogCapture log;
        log.setQuiet(true);
        sender.send(QStringLiteral("Promet"), QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, critical), 20000);
        QVERIFY(server.delivered().isEmpty());

        // The sender is ready for the next mail.
        server.requireLogin(QString(), QString());
        sender->setPort(server.port());
        sender->setTo(QStringLiteral("sef@prodavnica.me"));
        sender.send(QStringLiteral("Promet"), QStringLiteral("y"));
        QTRY_COMPARE_WITH_TIMEOUT(server.delivered().size(), 1, 20000);
    }

    // SSL from the first byte and STARTTLS reach a server whose certificate the configured
    // authorities vouch for; an unknown certificate, or a server that cannot STARTTLS,
    // gets neither the password nor the mail.
    void encryptedConnections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("authority");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("ssl") << "SSL" << int(SmtpTestServer::ImplicitTls) << true << true;
        QTest::newRow("starttls") << "TSL" << int(SmtpTestServer::StartTls) << true << true;
        QTest::newRow("ssl, unknown certificate") << "SSL" << int(SmtpTestServer::ImplicitTls) << false << false;
        QTest::newRow("starttls, unknown certificate") << "TSL" << int(SmtpTestServer::StartTls) << false << false;
        QTest::newRow("starttls, not offered") << "TSL" << int(SmtpTestServer::Plain) << true << false;
    }
    void encryptedConnections()
    {
        QFETCH(QString, type);
        QFETCH(int, security);
        QFETCH(bool, authority);
        QFETCH(bool, delivered);
        TempWorkDir dir;
        if (!makeServerCertificate(dir.path()))
            QSKIP("no openssl command");
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.useTls(SmtpTestServer::Security(security), QSslCertificate(fileBytes(dir.filePath("server.pem"))),
                      QSslKey(fileBytes(dir.filePath("server.key")), QSsl::Rsa));
        Sender sender;
        pointAt(sender, server);
        sender->setConnectionType(type);
        if (authority)
            sender->setCaCertificates(dir.filePath("server.pem"));
        LogCapture log;
        log.setQuiet(true);
        sender.send(QStringLiteral("Promet"), QStringLiteral("x"));
        if (delivered) {
            QTRY_COMPARE_WITH_TIMEOUT(server.delivered().size(), 1, 20000);
            QVERIFY(server.delivered().first().encrypted);
            QCOMPARE(server.delivered().first().password, QStringLiteral("tajna-lozinka"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QtCriticalMsg, "Failed to connect to host!"), 20000);
            QVERIFY(server.delivered().isEmpty());
        }
        QVERIFY(!log.contains(QtWarningMsg, "nesifrovano"));
    }

    // A password over a plain connection still goes, with one warning per server.
    void aPasswordInTheClearWarnsOncePerServer()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        Sender sender;
        pointAt(sender, server);
        LogCapture log;
        log.setQuiet(true);
        sender.send(QStringLiteral("Promet"), QStringLiteral("x"));
        sender.send(QStringLiteral("Promet"), QStringLiteral("y"));
        QTRY_COMPARE_WITH_TIMEOUT(server.delivered().size(), 2, 20000);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Lozinka za posiljanje poste ide nesifrovano (bez SSL/STARTTLS): 127.0.0.1:%1")
                                             .arg(server.port())),
                 1);
    }

    // Subjects and addresses come from other objects' signals: a line break in them must
    // not add a header of its own.
    void headersStayOnTheirLine()
    {
        Sender sender;
        sender->setFrom(QStringLiteral("kasa@prodavnica.me"));
        sender->setTo(QStringLiteral("sef@prodavnica.me\r\nBcc: strani@primjer.me"));
        const QByteArray message =
            sender->composeMessage(QStringLiteral("Promet\r\nBcc: strani@primjer.me"), QStringLiteral("x"));
        QVERIFY(!message.contains("\r\nBcc:"));
        QVERIFY(message.contains("\r\nSubject: Promet  Bcc: strani@primjer.me\r\n"));
        QVERIFY(message.contains("\r\nTo: sef@prodavnica.me  Bcc: strani@primjer.me\r\n"));
        QVERIFY(sender->composeMessage(QStringLiteral("Šank"), QString()).contains("Subject: =?utf-8?B?xaBhbms=?="));
    }

    // What a real server refuses or mangles arrives intact: a body line longer than a
    // server takes, a subject far longer than one encoded word, a recipient with a display
    // name; every mail has its Message-ID and an 8-bit body is announced as one.
    void aRealServerTakesLongLinesSubjectsAndNames_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("options");
        QString longSubject;
        while (longSubject.size() < 460)
            longSubject += QStringLiteral("Dnevni izvještaj prodaje: šljive, ćevapi, žito, đevrek, čaj. ");
        longSubject.truncate(460);
        QString longLine;
        while (longLine.size() < 1500)
            longLine += QStringLiteral("Šifra 0012345 = cijena 12.50; ");
        longLine.truncate(1500);
        QTest::newRow("long line, long subject") << longSubject << QStringLiteral("Zdravo,\n") + longLine + QStringLiteral("\n.kraj\n")
                                                 << "quoted-printable" << QStringList();
        QTest::newRow("short 8-bit text") << QStringLiteral("Promet 😀") << QStringLiteral("Ćao šefe,\n.\npromet je 12,50 €.\n")
                                          << "8bit" << QStringList{"BODY=8BITMIME"};
    }
    void aRealServerTakesLongLinesSubjectsAndNames()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        QFETCH(QStringList, options);
        MailServer server;
        QVERIFY2(server.start(), "python3-aiosmtpd (scripts/install-deps.sh) is needed");
        Sender sender;
        sender->setHost(QStringLiteral("127.0.0.1"));
        sender->setPort(server.port());
        sender->setFrom(QStringLiteral("kasa@prodavnica.me"));
        sender->setTo(QStringLiteral("Šef Prodaje <sef@kelvora.me>,racunovodja@prodavnica.me"));
        LogCapture log;
        log.setQuiet(true);

        sender.send(subject, text);

        // As long as the sender itself gives a mail (70 s), and a little more: the server is
        // a Python program, slow to answer on a busy machine under the sanitizers, and a
        // sender still talking to it within its bound has not failed.
        const bool ended = QTest::qWaitFor(
            [&] { return server.mails().size() == 1 || log.contains(QtCriticalMsg, "Failed"); }, 80000);
        if (server.mails().size() != 1) {
            qWarning() << "the mail's conversation" << (ended ? "failed" : "did not end in 80 s");
            QStringList said;
            for (const LogCapture::Entry &entry : log.entries())
                said << entry.text;
            qWarning().noquote() << "the server said:" << server.errors() << "\nthe sender said:" << said.join('\n');
        }
        QVERIFY2(server.mails().size() == 1, qPrintable(log.entries().isEmpty() ? QString() : log.entries().last().text));
        const QJsonObject mail = server.mails().first();
        QCOMPARE(mail.value("from").toString(), QStringLiteral("kasa@prodavnica.me"));
        QCOMPARE(mail.value("to").toArray(), (QJsonArray{"sef@kelvora.me", "racunovodja@prodavnica.me"}));
        QCOMPARE(mail.value("toNames").toArray(), (QJsonArray{QStringLiteral("Šef Prodaje"), ""}));
        QCOMPARE(mail.value("subject").toString(), subject);
        // On the wire every line ends in CR LF.
        QCOMPARE(mail.value("body").toString().replace(QLatin1String("\r\n"), QLatin1String("\n")), text);
        QCOMPARE(mail.value("encoding").toString(), encoding);
        QStringList received;
        for (const QJsonValue &option : mail.value("options").toArray())
            received << option.toString();
        QCOMPARE(received, options);
        QVERIFY(mail.value("messageId").toString().endsWith(QLatin1String("@prodavnica.me>")));
        QVERIFY(mail.value("longestLine").toInt() <= 78);
    }

    // A server that offers no 8BITMIME gets the 8-bit text quoted-printable and no BODY
    // parameter; one that offers it gets the text as it is, announced.
    void eightBitBodiesOnlyWhereTheServerTakesThem_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("offered") << true << "BODY=8BITMIME"
                                 << QByteArray("Content-Transfer-Encoding: 8bit\r\n\r\nPromet =5 \xc5\xa1\r\n");
        QTest::newRow("not offered") << false << ""
                                     << QByteArray("Content-Transfer-Encoding: quoted-printable\r\n\r\nPromet =3D5 =C5=A1\r\n");
    }
    void eightBitBodiesOnlyWhereTheServerTakesThem()
    {
        QFETCH(bool, offered);
        SmtpTestServer server;
        QVERIFY(server.listen());
        if (!offered)
            server.withoutEightBitMime();
        Sender sender;
        pointAt(sender, server);
        sender.send(QStringLiteral("Promet"), QStringLiteral("Promet =5 š"));
        QTRY_COMPARE_WITH_TIMEOUT(server.delivered().size(), 1, 20000);
        QTEST(server.delivered().first().mailParameters, "parameters");
        QFETCH(QByteArray, body);
        QVERIFY2(server.delivered().first().message.endsWith(body), server.delivered().first().message.constData());
    }

    void noSenderAddressNoMail()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        Sender sender;
        sender->setHost(QStringLiteral("127.0.0.1"));
        sender->setPort(server.port());
        sender->setTo(QStringLiteral("sef@prodavnica.me"));
        LogCapture log;
        log.setQuiet(true);
        sender.send(QStringLiteral("Promet"), QStringLiteral("x"));
        QTRY_VERIFY(log.contains(QtCriticalMsg, "Posiljalac nije podesen"));
        QCOMPARE(server.connections(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSmtpSender)
#include "tst_smtpsender.moc"

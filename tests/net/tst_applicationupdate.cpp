// The application update: the update service on loopback lists files, SQL and calls, and
// the updater applies them in a working folder of the test's own.
#include "core/job.h"
#include "core/systemclock.h"
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "net/updater.h"
#include "schemadatabase.h"
#include "sim/httptestserver.h"
#include "tempworkdir.h"
#include "testcertificate.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject fileItem(const QString &file, const QString &url, const QByteArray &content)
{
    return QJsonObject{ { "type", "file" }, { "file", file }, { "url", url }, { "sha256", sha256(content) } };
}

// What the service answers: the items under the version the reply installs.
QByteArray reply(const QJsonArray &items, const QString &version = QStringLiteral("29990101000000"))
{
    return json({ { "update", items }, { "version", version } });
}

// A signed reply's body: one query, the version, and the moment it holds until.
QByteArray signedBody(const QString &expires, const QString &version = QStringLiteral("29990101000000"))
{
    QJsonObject body { { "update",
                         QJsonArray { QJsonObject { { "type", "query" },
                                                    { "sql", "CREATE TABLE potpisana (id INTEGER)" },
                                                    { "version", "29990101000010" } } } },
                       { "version", version } };
    if (!expires.isNull())
        body.insert("expires", expires);
    return json(body);
}

// A "query" item that creates `table` under a version of its own.
QJsonObject createTableItem(const QString &table, const QString &version = QStringLiteral("29990101000010"))
{
    return QJsonObject { { "type", "query" },
                         { "sql", QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(table) },
                         { "version", version } };
}

/// A configured object an "exec" item can call: it takes the downloaded file away before
/// the files are moved into place.
class DownloadThief : public QObject
{
    Q_OBJECT
public slots:
    void steal() { QFile::remove(QStringLiteral("download/b.txt")); }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestApplicationUpdate : public QObject
{
    Q_OBJECT

    MigratedCopies m_databases;
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<HttpTestServer> m_service;
    QStringList m_asked;
    QString m_confirm; // the button the test presses in every question
    QList<Job *> m_jobs;

    // Answers each question by clicking the button with the text given.
    void answerWith(const QString &confirm, const QString &restart)
    {
        ModalDialog::setRunner([this, confirm, restart](QDialog *dialog) {
            m_asked << dialog->windowTitle();
            const QString wanted = dialog->windowTitle().startsWith(QLatin1String("Restart")) ? restart : confirm;
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->text() == wanted)
                    button->click();
            }
            return dialog->result();
        });
    }

    Job *job(const QString &name) const
    {
        for (Job *j : m_jobs) {
            if (j->name() == name)
                return j;
        }
        return nullptr;
    }

    // Forgets what an earlier run of the same test asked and made.
    void forgetRun()
    {
        for (Job *j : qAsConst(m_jobs))
            j->release();
        m_jobs.clear();
        m_asked.clear();
    }

    // Runs an update against the test service's "/x/update.php".
    void runUpdate(Updater &updater, bool loopbackHttp = true)
    {
        updater.setAllowLoopbackHttp(loopbackHttp);
        updater.setUrl(m_service->url(QStringLiteral("/x/update.php")));
        updater.update();
    }

private slots:
    void initTestCase()
    {
        // Expiry moments are read against the till's own zone.
        qputenv("TZ", "Europe/Podgorica");
        const QString failure = m_databases.prepare();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { m_databases.release(); }

    void init()
    {
        QVERIFY(m_databases.open());
        m_dir = std::make_unique<TempWorkDir>();
        m_service = std::make_unique<HttpTestServer>();
        QVERIFY(m_service->listen());
        m_asked.clear();
        m_jobs.clear();
        connect(JobCenter::instance(), &JobCenter::jobCreated, this, [this](Job *j) {
            j->retain();
            m_jobs << j;
        });
        answerWith(QStringLiteral("Ažuriraj"), QStringLiteral("Restartuj kasnije"));
    }

    void cleanup()
    {
        disconnect(JobCenter::instance(), nullptr, this, nullptr);
        for (Job *j : qAsConst(m_jobs))
            j->release();
        ModalDialog::setRunner(nullptr);
        m_service.reset();
        m_dir.reset();
        m_databases.close();
    }

    void nothingNew()
    {
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        updater.setAllowLoopbackHttp(true);
        updater.setUrl(m_service->url(QStringLiteral("/x/update.php")));
        m_service->setReply(200, R"({"update": []})");
        updater.update();
        QVERIFY(log.contains(QtInfoMsg, "Verzija aplikacije je ažurna"));
        QVERIFY(m_asked.isEmpty());
        QVERIFY(QDir(QStringLiteral("download")).exists());
        QCOMPARE(job("Application update")->errorCount(), 0);

        // The device report goes out as "data=" and its JSON text, nothing encoded.
        const QByteArray body = m_service->requests().first().body;
        QVERIFY(body.startsWith("data={"));
        QCOMPARE(m_service->requests().first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(QJsonDocument::fromJson(body.mid(5)).isObject());
    }

    void badAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("log");
        QTest::newRow("unreachable") << 0 << QByteArray() << "json error";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "json error";
        QTest::newRow("array") << 200 << QByteArray("[1]") << " Error parsing json object";
    }
    void badAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, log);
        LogCapture capture;
        capture.setQuiet(true);
        Updater updater;
        updater.setAllowLoopbackHttp(true);
        if (status == 0) {
            HttpTestServer gone;
            QVERIFY(gone.listen());
            updater.setUrl(gone.url(QStringLiteral("/update.php")));
        } else {
            m_service->setReply(status, reply);
            updater.setUrl(m_service->url(QStringLiteral("/update.php")));
        }
        updater.update();
        QVERIFY(capture.contains(QtCriticalMsg, log) || capture.contains(QtDebugMsg, log));
        QCOMPARE(job("Application update")->errorCount(), 1);
        QVERIFY(m_asked.isEmpty());
    }

    void appliesFilesQueriesAndCalls()
    {
        writeFile(QStringLiteral("b.txt"), "staro b");
        writeFile(QStringLiteral("download/a/c.txt"), "ostatak prethodnog pokusaja");
        QJsonObject executable = fileItem("a/c.txt", m_service->url("/abs/c"), "novo c");
        executable.insert("executable", false);
        const QJsonArray items{
            fileItem("b.txt", "files/b", "novo b"),
            executable,
            fileItem("d.txt", "files/missing", ""),
            QJsonObject{ { "type", "query" }, { "sql", "CREATE TABLE update_test (id INTEGER)" }, { "version", "29990101000001" } },
            QJsonObject{ { "type", "query" }, { "sql", "SELECT broken FROM nowhere" } },
            QJsonObject{ { "type", "exec" }, { "object", "/nema" }, { "method", "init()" } },
            QJsonObject{ { "type", "nesto" } },
            fileItem("../izvan.txt", "files/b", "novo b"),
        };
        m_service->setReply(200, json({ { "update", items }, { "version", "29990101000002" } }));
        m_service->setReply("/x/files/b", 200, "novo b");
        m_service->setReply("/abs/c", 200, "novo c");
        m_service->setReply("/x/files/missing", 404, "");
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        runUpdate(updater);

        QCOMPARE(m_asked, QStringList({ "Ažuriranje aplikacije ", "Restart " }));
        QCOMPARE(readFile(QStringLiteral("b.txt")), QByteArray("novo b"));
        QCOMPARE(readFile(QStringLiteral("a/c.txt")), QByteArray("novo c"));
        QVERIFY(QFileInfo(QStringLiteral("a/c.txt")).permissions() & QFile::ExeOther);
        QVERIFY(!QFile::exists(QStringLiteral("d.txt")));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("../izvan.txt"))));
        QVERIFY(log.contains(QtWarningMsg, "Brišem zaostali fajl kod prethodnog ažuriranja "));
        QVERIFY(log.contains(QtWarningMsg, "ERROR backing up file \"a/c.txt\""));
        QVERIFY(log.contains(QtWarningMsg, "error downloading "));
        QVERIFY(log.contains(QtWarningMsg, "Greska izvrsavanja upita "));
        QVERIFY(log.contains(QtWarningMsg, "Nepoznat update tip "));
        // The old b.txt is kept under the backup folder, behind a time stamp.
        const QStringList backups = QDir(QStringLiteral("backup")).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(backups.size(), 2);
        QVERIFY(backups.filter(QRegularExpression(QStringLiteral("^\\d{12}\\.b\\.txt$"))).size() == 1);
        // Files go into place in path order.
        QVERIFY(log.texts(QtDebugMsg).join('\n').indexOf(" upgrading \"a/c.txt\"")
                < log.texts(QtDebugMsg).join('\n').indexOf(" upgrading \"b.txt\""));

        QVERIFY(updater.isApplied(QStringLiteral("29990101000001")));
        QVERIFY(!updater.isApplied(QStringLiteral("29990101000002")));
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM update_test")), QStringList{ "0" });
        // Failures: the missing download, the broken query, the unknown type, the path outside.
        QCOMPARE(job("Application update")->errorCount(), 4);
        QVERIFY(job("Copy new files...") != nullptr);
    }

    // Downloaded files are program code: one that is not vouched for by its digest, or that
    // comes over a plain connection, is refused and the installed file stays as it was.
    void uncheckedFilesAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("loopbackHttp");
        QTest::addColumn<QString>("warning");
        const QJsonObject good = fileItem("b.txt", "files/b", "novo b");
        QJsonObject without = good;
        without.remove("sha256");
        QJsonObject wrong = good;
        wrong.insert("sha256", sha256("nesto drugo"));
        QTest::newRow("no digest") << without << true << "Fajl bez sha256 kontrolnog zbira se ne prihvata ";
        QTest::newRow("digest of other bytes") << wrong << true << "sha256 kontrolni zbir se ne slaze, fajl se odbacuje ";
        // The service itself over HTTPS, the file from this machine over plain HTTP.
        QTest::newRow("plain HTTP not allowed") << good << false << "Fajl se ne preuzima preko nezasticene veze ";
        QJsonObject elsewhere = good;
        elsewhere.insert("url", "http://update.kelvora.example/files/b");
        QTest::newRow("plain HTTP elsewhere") << elsewhere << true << "Fajl se ne preuzima preko nezasticene veze ";
    }
    void uncheckedFilesAreRefused()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, loopbackHttp);
        QFETCH(QString, warning);
        writeFile(QStringLiteral("b.txt"), "staro b");
        m_service->setReply("/x/files/b", 200, "novo b");
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        if (loopbackHttp) {
            m_service->setReply(200, reply(QJsonArray { item }));
            runUpdate(updater, loopbackHttp);
        } else {
            HttpTestServer::trustCertificate();
            HttpTestServer secure;
            QVERIFY(secure.listenSecure());
            item.insert("url", m_service->url("/x/files/b"));
            secure.setReply(200, reply(QJsonArray { item }));
            updater.setUrl(secure.url(QStringLiteral("/x/update.php")));
            updater.update();
        }
        QVERIFY(log.contains(QtWarningMsg, warning));
        QCOMPARE(readFile(QStringLiteral("b.txt")), QByteArray("staro b"));
        QVERIFY(!QFile::exists(QStringLiteral("download/b.txt")));
        QCOMPARE(job("Application update")->errorCount(), 1);
    }

    // A file that cannot be put in place leaves the installed one where it was, and counts.
    void failedInstallRestoresTheInstalledFile()
    {
        writeFile(QStringLiteral("b.txt"), "staro b");
        DownloadThief thief;
        Object::registerObject(QStringLiteral("/lopov"), &thief);
        const QJsonArray items{ fileItem("b.txt", "files/b", "novo b"),
                                QJsonObject{ { "type", "exec" }, { "object", "/lopov" }, { "method", "steal()" } } };
        m_service->setReply(200, reply(items));
        m_service->setReply("/x/files/b", 200, "novo b");
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        runUpdate(updater);
        Object::objectMap.remove(QStringLiteral("/lopov"));
        QVERIFY(log.contains(QtWarningMsg, "ERROR upgrading file \"b.txt\""));
        QCOMPARE(readFile(QStringLiteral("b.txt")), QByteArray("staro b"));
        QCOMPARE(job("Application update")->errorCount(), 1);
    }

    // A query without any version of its own takes the reply's; a reply without one is
    // refused whole (below), so nothing is ever recorded under "" to mark later ones applied.
    void queriesTakeTheReplyVersion()
    {
        const QJsonArray items { QJsonObject { { "type", "query" }, { "sql", "CREATE TABLE prva (id INTEGER)" } } };
        m_service->setReply(200, reply(items, QStringLiteral("29990101000003")));
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        runUpdate(updater);
        QVERIFY(updater.isApplied(QStringLiteral("29990101000003")));
        QCOMPARE(job("Application update")->errorCount(), 0);
    }

    // A reply that installs files or runs SQL is taken only when its version is newer than
    // the program's and than the last one installed here: an older reply sent again cannot
    // put an older program back. Calls alone are not held to it.
    void olderRepliesAreRefused_data()
    {
        QTest::addColumn<QString>("installed"); // applied by an earlier run; empty: none
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QString>("version"); // the reply's; null: none
        QTest::addColumn<bool>("refused");
        const QJsonArray query { createTableItem("starija") };
        QTest::newRow("newer") << "29990101000001" << query << "29990101000002" << false;
        QTest::newRow("the installed one again") << "29990101000001" << query << "29990101000001" << true;
        QTest::newRow("older than the installed one") << "29990101000001" << query << "29980101000000" << true;
        QTest::newRow("not newer than the program") << QString() << query << "20210412225000" << true;
        QTest::newRow("no version") << QString() << query << QString() << true;
        QTest::newRow("not a version") << QString() << query << "99" << true;
        QTest::newRow("a file") << "29990101000001" << QJsonArray { fileItem("b.txt", "files/b", "novo b") }
                                << "29990101000001" << true;
        QTest::newRow("calls alone") << "29990101000001"
                                     << QJsonArray { QJsonObject {
                                            { "type", "exec" }, { "object", "/nema" }, { "method", "init()" } } }
                                     << QString() << false;
    }
    void olderRepliesAreRefused()
    {
        QFETCH(QString, installed);
        QFETCH(QJsonArray, items);
        QFETCH(QString, version);
        QFETCH(bool, refused);
        m_service->setReply("/x/files/b", 200, "novo b");
        LogCapture log;
        log.setQuiet(true);
        if (!installed.isEmpty()) {
            Updater earlier;
            m_service->setReply(200, reply(QJsonArray { createTableItem("ranija", "29990101000020") }, installed));
            runUpdate(earlier);
            QCOMPARE(job("Application update")->errorCount(), 0);
            forgetRun();
        }
        m_service->setReply(200, version.isNull() ? json({ { "update", items } }) : reply(items, version));
        writeFile(QStringLiteral("b.txt"), "staro b");
        Updater updater;
        log.clear();
        runUpdate(updater);
        if (!refused) {
            QCOMPARE(job("Application update")->errorCount(), 0);
            QCOMPARE(log.count(QtCriticalMsg, "nije noviji od instalirane verzije"), 0);
            return;
        }
        QCOMPARE(log.count(QtCriticalMsg, "Odgovor servisa za azuriranje nije noviji od instalirane verzije"), 1);
        QCOMPARE(m_asked, QStringList { "Ažuriranje odbijeno" });
        QVERIFY(!updater.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(readFile(QStringLiteral("b.txt")), QByteArray("staro b"));
        QCOMPARE(job("Application update")->errorCount(), 1);
    }

    // Each installation keeps its own record, so the second till on one database still takes
    // the update the first installed; the record is never a database version.
    void eachInstallationKeepsItsOwnRecord()
    {
        LogCapture log;
        log.setQuiet(true);
        m_service->setReply(200,
                            reply(QJsonArray { createTableItem("prva_kasa", "29990101000020") }, "29990101000005"));
        {
            Updater first;
            first.setUuid(QStringLiteral("kasa-1"));
            runUpdate(first);
            QCOMPARE(job("Application update")->errorCount(), 0);
            QCOMPARE(first.dbVersion(), QStringLiteral("29990101000020"));
        }
        forgetRun();
        m_service->setReply(200, reply(QJsonArray { createTableItem("druga_kasa") }, "29990101000005"));
        Updater second;
        second.setUuid(QStringLiteral("kasa-2"));
        runUpdate(second);
        QCOMPARE(job("Application update")->errorCount(), 0);
        QVERIFY(second.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(second.dbVersion(), QStringLiteral("29990101000020"));
    }

    // A reply runs SQL and calls objects: from an address anyone on the way could answer
    // for, it is not asked for, and the user is told why nothing happened.
    void plainServiceIsRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopbackHttp");
        QTest::newRow("loopback HTTP not allowed") << QString() << false;
        QTest::newRow("plain HTTP elsewhere") << QStringLiteral("http://update.kelvora.example/update.php") << true;
    }
    void plainServiceIsRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, loopbackHttp);
        m_service->setReply(200, json({ { "update", QJsonArray{ createTableItem("presetnica") } } }));
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        updater.setAllowLoopbackHttp(loopbackHttp);
        updater.setUrl(url.isEmpty() ? m_service->url(QStringLiteral("/x/update.php")) : url);
        updater.update();
        QCOMPARE(log.count(QtCriticalMsg, "nije na zasticenoj (https) adresi, azuriranje se ne izvrsava"), 1);
        QCOMPARE(m_asked, QStringList{ "Ažuriranje odbijeno" });
        QVERIFY(m_service->requests().isEmpty());
        QVERIFY(!updater.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(job("Application update")->errorCount(), 1);
        QVERIFY(job("Application update")->lastError().contains(QStringLiteral("nije zaštićena")));
    }

    // Over HTTPS the reply is applied without any loopback exception.
    void secureServiceIsApplied()
    {
        HttpTestServer::trustCertificate();
        HttpTestServer secure;
        QVERIFY(secure.listenSecure());
        secure.setReply(200, reply(QJsonArray { createTableItem("sigurna") }));
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        updater.setUrl(secure.url(QStringLiteral("/x/update.php")));
        updater.update();
        QCOMPARE(secure.requests().size(), 1);
        QVERIFY(updater.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(job("Application update")->errorCount(), 0);
    }

    // With the service's public key set, only a reply whose header signs its exact body is
    // applied; anything else is refused whole, before the user is asked.
    void signedReplies_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("signedBytes"); // what the header signs; empty: no header
        QTest::addColumn<QByteArray>("header");      // the header's value when not a signature
        QTest::addColumn<QString>("refusal");        // the critical line; empty: applied
        const QByteArray key = TestCertificate::instance().publicKeyPem();
        const QByteArray body = signedBody(QStringLiteral("2999-01-01T00:00:00Z"));
        QTest::newRow("signed") << key << body << QByteArray() << QString();
        QTest::newRow("no header") << key << QByteArray() << QByteArray()
                                   << "nema zaglavlje X-Update-Signature, odbijen";
        QTest::newRow("signs other bytes") << key << QByteArray(body + ' ') << QByteArray()
                                           << "X-Update-Signature odgovora servisa za azuriranje nije ispravan";
        QTest::newRow("not base64") << key << QByteArray() << QByteArray("nije*base64")
                                    << "X-Update-Signature odgovora servisa za azuriranje nije ispravan";
        QTest::newRow("key not PEM") << QByteArray("-----BEGIN PUBLIC KEY-----\nabc\n-----END PUBLIC KEY-----\n") << body
                                     << QByteArray() << "updatePublicKey";
    }
    void signedReplies()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, signedBytes);
        QFETCH(QByteArray, header);
        QFETCH(QString, refusal);
        const QByteArray body = signedBody(QStringLiteral("2999-01-01T00:00:00Z"));
        if (!signedBytes.isEmpty())
            header = TestCertificate::instance().sign(signedBytes).toBase64();
        m_service->setReply(200, body, header.isEmpty() ? QByteArray() : "X-Update-Signature: " + header + "\r\n");
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        // Set as a configuration row sets it.
        updater.setProperty("updatePublicKey", QString::fromLatin1(key));
        runUpdate(updater);
        if (refusal.isEmpty()) {
            QVERIFY(updater.isApplied(QStringLiteral("29990101000010")));
            QCOMPARE(job("Application update")->errorCount(), 0);
            return;
        }
        QCOMPARE(log.count(QtCriticalMsg, refusal), 1);
        QCOMPARE(m_asked, QStringList{ "Ažuriranje odbijeno" });
        QVERIFY(!updater.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(job("Application update")->errorCount(), 1);
    }

    // Over a loopback HTTPS service: a signed reply past its "expires" moment, or without
    // one, is refused, and so is a signed reply taken once and sent again (an older one
    // after a newer was installed).
    void signedRepliesExpireAndAreNotTakenAgain_data()
    {
        QTest::addColumn<QString>("expires");
        QTest::addColumn<QString>("installed"); // applied by an earlier signed reply; empty: none
        QTest::addColumn<QString>("refusal"); // the critical line; empty: applied
        // The time is 10:00 in Podgorica (UTC+1 in winter) on 2026-12-28.
        QTest::newRow("ahead") << "2026-12-28T09:30:00Z" << QString() << QString();
        QTest::newRow("ahead, with an offset") << "2026-12-28T10:30:00+01:00" << QString() << QString();
        QTest::newRow("past") << "2026-12-28T08:59:59Z" << QString() << "je istekao \"2026-12-28T08:59:59Z\"";
        QTest::newRow("past, read as local time it would not be")
            << "2026-12-28T10:30:00+02:00" << QString() << "je istekao \"2026-12-28T10:30:00+02:00\"";
        QTest::newRow("without a zone") << "2026-12-28T23:00:00" << QString() << "nema ispravno vrijeme isteka";
        QTest::newRow("none") << QString() << QString() << "nema ispravno vrijeme isteka";
        QTest::newRow("replayed older") << "2026-12-28T09:30:00Z"
                                        << "29990101000005"
                                        << "nije noviji od instalirane verzije";
    }
    void signedRepliesExpireAndAreNotTakenAgain()
    {
        QFETCH(QString, expires);
        QFETCH(QString, installed);
        QFETCH(QString, refusal);
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 28), QTime(10, 0)));
        HttpTestServer::trustCertificate();
        HttpTestServer secure;
        QVERIFY(secure.listenSecure());
        const auto serve = [&secure](const QByteArray &body) {
            secure.setReply(200, body,
                            "X-Update-Signature: " + TestCertificate::instance().sign(body).toBase64() + "\r\n");
        };
        LogCapture log;
        log.setQuiet(true);
        const auto run = [&](Updater &updater) {
            updater.setProperty("updatePublicKey", QString::fromLatin1(TestCertificate::instance().publicKeyPem()));
            updater.setUrl(secure.url(QStringLiteral("/x/update.php")));
            updater.update();
        };
        if (!installed.isEmpty()) {
            Updater earlier;
            serve(json({ { "update", QJsonArray { createTableItem("ranija", "29990101000020") } },
                         { "version", installed },
                         { "expires", "2026-12-28T09:30:00Z" } }));
            run(earlier);
            QCOMPARE(job("Application update")->errorCount(), 0);
            forgetRun();
        }
        // Signed in its time: valid, merely old.
        serve(signedBody(expires));
        Updater updater;
        log.clear();
        run(updater);
        SystemClock::reset();
        if (refusal.isEmpty()) {
            QVERIFY(updater.isApplied(QStringLiteral("29990101000010")));
            QCOMPARE(job("Application update")->errorCount(), 0);
            return;
        }
        QCOMPARE(log.count(QtCriticalMsg, refusal), 1);
        QCOMPARE(m_asked, QStringList { "Ažuriranje odbijeno" });
        QVERIFY(!updater.isApplied(QStringLiteral("29990101000010")));
        QCOMPARE(job("Application update")->errorCount(), 1);
    }

    void theUserDeclines()
    {
        m_service->setReply(
            200, reply(QJsonArray { QJsonObject { { "type", "file" }, { "file", "b.txt" }, { "url", "b" } } }));
        answerWith(QStringLiteral("Odustani"), QString());
        LogCapture log;
        log.setQuiet(true);
        Updater updater;
        updater.setAllowLoopbackHttp(true);
        updater.setUrl(m_service->url(QStringLiteral("/update.php")));
        updater.update();
        QVERIFY(log.contains(QtWarningMsg, "Korisnik odbio ažuriranje aplikacije"));
        QCOMPARE(m_service->requests().size(), 1);
        QCOMPARE(job("Application update")->errorCount(), 0);
        QVERIFY(!QFile::exists(QStringLiteral("b.txt")));
    }
};

QTEST_MAIN(TestApplicationUpdate)
#include "tst_applicationupdate.moc"

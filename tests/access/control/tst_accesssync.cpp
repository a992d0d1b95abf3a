// The access synchroniser against a central server on loopback: the request envelope,
// rows pushed oldest first with their pictures, queued files, the failure count that ends
// a roll call, pull and clone merged into the models, the daily clone, the clock taken
// from the server while it is not trusted, and roll calls that never overlap.
#include "accessfixture.h"
#include "core/clock.h"
#include "logcapture.h"
#include "sim/accessserversim.h"
#include "tempworkdir.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/accessmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using AccessFixture::wednesday;

namespace {
/// An unsent access row of holder 30; with `picture` its image file is written too.
int unsentRow(bool picture)
{
    Access row;
    row.setSubjectId(30);
    row.setGranted(true);
    row.setAccessTime(wednesday());
    if (!row.dbSave())
        return 0;
    if (picture) {
        QDir().mkpath(QStringLiteral("image/access"));
        QFile file(QStringLiteral("image/access/%1.jpg").arg(row.id()));
        if (!file.open(QIODevice::WriteOnly) || file.write("JPEG") != 4)
            return 0;
    }
    return row.id();
}

/// The rows' remote ids in row order, "" for an unsent one.
QStringList remoteIds()
{
    QStringList ids;
    for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("SELECT remote_id FROM access ORDER BY id")))
        ids << row.value(0).toString();
    return ids;
}
} // namespace

class TestAccessSync : public AccessTestCase
{
    Q_OBJECT

private slots:
    void init() { Clock::instance()->setClockSource(Clock::NTP); }
    void envelope_data();
    void envelope();
    void rollCall_data() { AccessFixture::bothDrivers(); }
    void rollCall();
    void failures_data();
    void failures();
    void clone_data() { AccessFixture::bothDrivers(); }
    void clone();
    void pushCard_data() { AccessFixture::bothDrivers(); }
    void pushCard();
    void time_data();
    void time();
    void noOverlap_data() { AccessFixture::bothDrivers(); }
    void noOverlap();
    void unsentIndex_data() { AccessFixture::bothDrivers(); }
    void unsentIndex();
    void plainHttpWarned_data() { AccessFixture::sqliteOnly(); }
    void plainHttpWarned();
    void waitsAreProperties_data() { AccessFixture::sqliteOnly(); }
    void waitsAreProperties();
    void offWithoutItsServer_data();
    void offWithoutItsServer();
    void pendingFilesAreBounded();
};

void TestAccessSync::envelope_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("centerId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no query, no center") << "http://127.0.0.1/sync" << 0 << "{}";
    QTest::newRow("route and center id") << "http://127.0.0.1/?r=access/sync&a=" << 7
                                         << R"({"r": "access/sync", "a": "", "center": {"id": 7}})";
    QTest::newRow("two question marks") << "http://127.0.0.1/?r=x?y=z" << 0 << "{}";
    QTest::newRow("pieces without one '='") << "http://127.0.0.1/?flag&a=b=c&k=v" << 0 << R"({"k": "v"})";
    QTest::newRow("center pair replaces the member") << "http://127.0.0.1/?center=x" << 3 << R"({"center": "x"})";
}

void TestAccessSync::envelope()
{
    QFETCH(QString, url);
    QFETCH(int, centerId);
    QFETCH(QString, expected);
    AccessSync sync;
    sync.setUrl(url.contains(QLatin1Char('?')) ? url + QStringLiteral("&time=1") : url);
    sync.setCenterId(centerId);
    QJsonObject request = sync.initRequest();
    // A "time" pair never reaches the server: the clock takes its place.
    QVERIFY(request.value(QStringLiteral("time")).toObject().contains(QStringLiteral("clockSource")));
    request.remove(QStringLiteral("time"));
    QCOMPARE(request, AccessFixture::json(expected));
}

// Rows go oldest first with their pictures; a picture goes only once the server names it
// back; queued files follow; the roll call ends with a pull and the long wait.
void TestAccessSync::rollCall()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync *sync = center.accessSync();
    sync->setUrl(server.url());
    const int first = unsentRow(true);
    const int second = unsentRow(false);
    QVERIFY(first && second);
    sync->appendPendingFile(QJsonObject { { QStringLiteral("name"), QStringLiteral("slika.jpg") } });

    sync->rollCall();

    QCOMPARE(remoteIds(), (QStringList { "1000", "1001" }));
    const QList<QJsonObject> pushed = server.requests(QStringLiteral("access"));
    QCOMPARE(pushed.size(), 2);
    const QJsonObject withPicture = pushed.at(0).value(QStringLiteral("access")).toObject();
    QCOMPARE(withPicture.value(QStringLiteral("id")).toInt(), first);
    QCOMPARE(withPicture.value(QStringLiteral("image")).toString(), QStringLiteral("SlBFRw=="));
    QCOMPARE(withPicture.value(QStringLiteral("filename")).toString(), QStringLiteral("./image/access/%1.jpg").arg(first));
    QVERIFY(!pushed.at(1).value(QStringLiteral("access")).toObject().contains(QStringLiteral("image")));
    QVERIFY(!QFile::exists(QStringLiteral("image/access/%1.jpg").arg(first)));
    QCOMPARE(server.requests(QStringLiteral("file")).size(), 1);
    QVERIFY(sync->pendingFiles().isEmpty());
    QCOMPARE(server.requests().last().value(QStringLiteral("version")), QJsonValue(0));
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.paths().value(0), QByteArray("/index.php?r=access/sync"));
    QCOMPARE(server.requests().first().value(QStringLiteral("r")).toString(), QStringLiteral("access/sync"));
    QCOMPARE(sync->interval(), int(AccessSync::LongInterval));

    // A name other than the one sent leaves the picture in place.
    server.setEchoFilename(false);
    const int third = unsentRow(true);
    sync->rollCall();
    QCOMPARE(remoteIds().last(), QStringLiteral("1002"));
    QVERIFY(QFile::exists(QStringLiteral("image/access/%1.jpg").arg(third)));

    // A picture that cannot be read goes empty and stays, whatever the server names back.
    server.setEchoFilename(true);
    const int unreadable = unsentRow(false);
    QVERIFY(QDir().mkpath(QStringLiteral("image/access/%1.jpg").arg(unreadable)));
    sync->rollCall();
    QCOMPARE(remoteIds().last(), QStringLiteral("1003"));
    const QJsonObject sent = server.requests(QStringLiteral("access")).last().value(QStringLiteral("access")).toObject();
    QCOMPARE(sent.value(QStringLiteral("image")).toString(), QString());
    QVERIFY(QFileInfo::exists(QStringLiteral("image/access/%1.jpg").arg(unreadable)));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Slika zapisa nije citljiva, ostaje na disku:")));
}

void TestAccessSync::failures_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<AccessServerSim::Fault>("fault");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("perFailure");

    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name) << TestDatabase::SQLite; };
    row("empty body") << AccessServerSim::Empty << "Greska sinhronizacije, odgovor prazan" << 1;
    row("not JSON") << AccessServerSim::NotJson << "JSON parse Error:" << 1;
    row("top-level array") << AccessServerSim::TopLevelArray << "Greska sinhronizacije, odgovor prazan" << 1;
    row("remote id not a number") << AccessServerSim::BadRemoteId << "'remote_id' <= 0" << 1;
    // The HTTP client sends a request again once when the connection closes unanswered.
    row("hang-up") << AccessServerSim::HangUp << "Server ne odgovara na zahtjev" << 2;
    row("stalled past the time-out") << AccessServerSim::Stall << "Server ne odgovara na zahtjev" << 1;
    row("answer over the size limit") << AccessServerSim::Oversize << "Odgovor servera prevelik, odbacen" << 1;
}

// Every kind of bad answer leaves the row unsent; the sixth failure in a row ends the
// roll call with the short wait and no pull. A success between failures resets the count.
void TestAccessSync::failures()
{
    QFETCH(AccessServerSim::Fault, fault);
    QFETCH(QString, logged);
    QFETCH(int, perFailure);
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync *sync = center.accessSync();
    sync->setUrl(server.url());
    sync->setRequestTimeout(300);
    sync->setMaxMessageSize(16 * 1024);
    QVERIFY(unsentRow(true));

    server.setFault(fault);
    sync->rollCall();
    QCOMPARE(server.requests().size(), 6 * perFailure);
    QCOMPARE(remoteIds(), QStringList { QString() });
    QVERIFY(log.contains(QtCriticalMsg, logged));
    QCOMPARE(sync->interval(), int(AccessSync::ShortInterval));
    QCOMPARE(QDir(QStringLiteral("image/access")).entryList(QDir::Files).size(), 1);

    // Five failures, then the row goes through: the count starts again and the pull follows.
    server.setFault(fault, 5 * perFailure);
    sync->rollCall();
    QCOMPARE(server.requests().size(), 6 * perFailure + 5 * perFailure + 2);
    QCOMPARE(remoteIds(), QStringList { QStringLiteral("1000") });
    QCOMPARE(sync->interval(), int(AccessSync::LongInterval));
}

// The clone is due at the first roll call at or after 23:55 that follows one before it;
// it replaces whole tables, leaves a missing array alone and never empties the cards; a
// pull adds and updates without deleting.
void TestAccessSync::clone()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    delete CardModel::one;
    CardModel::one = nullptr;
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO card (id, code, type, name, subject_id) VALUES (1, '00AB', 'EM', 'Ana', 30)")));
    QCOMPARE(CardModel::instance()->rowCount(), 1);
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync *sync = center.accessSync();
    sync->setUrl(server.url());

    // With no versions yet the pull asks for version 0, which the server answers like a
    // clone; merged as a pull all the same.
    const QJsonObject changes = AccessFixture::json(
        R"({"subject": [{"id": 30, "name": "Ana Novak", "code": "A", "status": "active", "version": 4},
                        {"id": 50, "name": "Nada", "code": "N", "status": "active", "version": 5}],
            "card": [{"code": "00AB", "type": "EM", "name": "Ana", "subject_id": 50, "version": 6},
                     {"code": "00FF", "type": "EM", "name": "Nova", "subject_id": 50, "version": 6}]})");
    server.setPull(changes);
    server.setClone(changes);
    SystemClock::setFixed(wednesday(QTime(23, 56)));
    sync->rollCall(); // the first roll call never makes the clone due
    QCOMPARE(server.requests().last().value(QStringLiteral("version")), QJsonValue(0));
    SubjectModel *subjects = SubjectModel::instance();
    QCOMPARE(subjects->map.value(30)->name(), QStringLiteral("Ana Novak"));
    QVERIFY(subjects->map.contains(50));
    QVERIFY(subjects->map.contains(31));
    QCOMPARE(CardModel::instance()->rowCount(), 2);
    QCOMPARE(CardModel::instance()->findCard(QStringLiteral("00AB"), QStringLiteral("EM"))->subjectId(), 50);
    QCOMPARE(sync->version(), 6);

    SystemClock::setFixed(wednesday(QTime(0, 1)).addDays(1));
    sync->rollCall();
    QVERIFY(!sync->cloneDue());
    SystemClock::setFixed(wednesday(QTime(23, 50)));
    sync->rollCall();
    QVERIFY(!sync->cloneDue());
    QCOMPARE(server.requests().last().value(QStringLiteral("version")), QJsonValue(6));

    server.setClone(AccessFixture::json(R"({"subject": [{"id": 30, "name": "Ana", "code": "A", "status": "active",
                                            "version": 7}], "card": []})"));
    SystemClock::setFixed(wednesday(QTime(23, 56)));
    sync->rollCall();
    QCOMPARE(server.requests().last().value(QStringLiteral("version")), QJsonValue(0));
    QVERIFY(!sync->cloneDue());
    QCOMPARE(subjects->map.keys(), (QList<int> { 30 }));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM subject")).value(0).value(0).toInt(), 1);
    QCOMPARE(CardModel::instance()->rowCount(), 2);
    // The relations are no array of the clone and stay as they are; on MariaDB the
    // installed schema's keys take those of the subjects the clone removed with them (all
    // of the site's, as each names one of the areas, the checkpoint or the group).
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM subject_graph")).value(0).value(0).toInt(),
             BazaTestDatabase::isSqlite() ? 13 : 0);
}

void TestAccessSync::time_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<QJsonValue>("utc");
    QTest::addColumn<bool>("set");

    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name) << TestDatabase::SQLite; };
    row("whole seconds") << QJsonValue(1800000000) << true;
    row("fraction") << QJsonValue(1800000000.5) << false;
    row("zero") << QJsonValue(0) << false;
    row("past 32 bits") << QJsonValue(4294967296.0) << false;
    row("text") << QJsonValue(QStringLiteral("1800000000")) << false;
}

// While the clock is not trusted only the time is asked for; a whole, positive "utc" in
// range runs the clock's own command with an argument list and trusts the clock.
void TestAccessSync::time()
{
    QFETCH(QJsonValue, utc);
    QFETCH(bool, set);
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    QFile stub(dir.filePath(QStringLiteral("clockcmd")));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\necho \"$@\" > " + dir.filePath(QStringLiteral("args")).toUtf8() + "\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Clock::instance()->setCommandProgram(stub.fileName());
    Clock::instance()->setClockSource(Clock::Factory);
    AccessServerSim server;
    QVERIFY(server.listen());
    server.setUtc(utc);
    AccessSync &sync = *center.accessSync();
    sync.setUrl(server.url());

    sync.rollCall();
    Clock::instance()->setCommandProgram(QStringLiteral("sudo"));
    // A trusted clock lets the roll call go on to the pull.
    QCOMPARE(server.requests().size(), set ? 2 : 1);
    QVERIFY(!server.requests().first().contains(QStringLiteral("version")));
    QCOMPARE(Clock::instance()->clockSource() == Clock::Sync, set);
    QFile args(dir.filePath(QStringLiteral("args")));
    QCOMPARE(args.open(QIODevice::ReadOnly), set);
    if (set)
        QCOMPARE(args.readAll().trimmed(), QByteArray("date -s @1800000000"));
    else
        QCOMPARE(sync.interval(), int(AccessSync::ShortInterval));
}

// Whatever asks for a roll call while a request waits is served by one follow-up roll
// call after it; bursts of requests give one roll call.
void TestAccessSync::noOverlap()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync *sync = center.accessSync();
    sync->setUrl(server.url());
    sync->setRequestTimeout(1000);
    QVERIFY(unsentRow(false));

    server.setFault(AccessServerSim::Stall, 1);
    bool asked = false;
    connect(&server, &AccessServerSim::requestReceived, sync, [sync, &asked] {
        if (asked)
            return;
        asked = true;
        sync->syncNow();
        sync->rollCall();
        sync->pull();
    }, Qt::QueuedConnection);
    sync->rollCall();
    disconnect(&server, nullptr, sync, nullptr);
    QCOMPARE(sync->interval(), 10);
    const int runs = sync->runCount();
    QTRY_COMPARE_WITH_TIMEOUT(sync->runCount(), runs + 1, 10000);
    // The stalled push and the one that went through; the nested pull never went out.
    QCOMPARE(server.requests(QStringLiteral("access")).size(), 2);
    QCOMPARE(server.requests(QStringLiteral("version")).size(), 2);
    QCOMPARE(remoteIds(), QStringList { QStringLiteral("1000") });

    sync->syncNow();
    sync->syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(sync->runCount(), runs + 2, 10000);
    QTest::qWait(100);
    QCOMPARE(sync->runCount(), runs + 2);
}

// The centre makes the index on start, once: the oldest unsent row is found through it.
void TestAccessSync::unsentIndex()
{
    ACCESS_DATABASE();
    QVERIFY(AccessModel::ensureUnsentIndex());
    const QString query = QStringLiteral("SELECT * FROM access WHERE remote_id IS NULL ORDER BY id LIMIT 1");
    QString text;
    const QString explain = BazaTestDatabase::isSqlite() ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
    for (const QVariantList &row : BazaTestDatabase::rows(explain + query)) {
        for (const QVariant &value : row)
            text += value.toString() + QLatin1Char(' ');
    }
    QVERIFY2(text.contains(QStringLiteral("access_remote_id_id")), qPrintable(text));
}

// A card registered here goes to the server with the versions known so far; the server's
// answer is merged like a pull: the card gets the server's holder, nothing is deleted.
void TestAccessSync::pushCard()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    delete CardModel::one;
    CardModel::one = nullptr;
    QVERIFY(BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO card (id, code, type, name, subject_id, version) VALUES (1, '00AB', 'EM', 'Ana', 30, 3), "
        "(2, '00CD', 'EM', 'Boris', 31, 2)")));
    CardModel *cards = CardModel::instance();
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync *sync = center.accessSync();
    sync->setUrl(server.url());
    server.setPull(AccessFixture::json(
        R"({"card": [{"code": "00AB", "type": "EM", "name": "Ana", "subject_id": 32, "version": 7}]})"));

    sync->pushCard(cards->findCard(QStringLiteral("00AB"), QStringLiteral("EM")));
    QCOMPARE(server.requests(QStringLiteral("card")).size(), 1);
    const QJsonObject request = server.requests(QStringLiteral("card")).first();
    QCOMPARE(request.value(QStringLiteral("version")).toInt(), 3);
    QCOMPARE(request.value(QStringLiteral("card")).toObject().value(QStringLiteral("code")).toString(),
             QStringLiteral("00AB"));
    QCOMPARE(request.value(QStringLiteral("card")).toObject().value(QStringLiteral("subject_id")).toInt(), 30);
    QCOMPARE(cards->rowCount(), 2);
    QCOMPARE(cards->findCard(QStringLiteral("00AB"), QStringLiteral("EM"))->subjectId(), 32);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT subject_id FROM card WHERE code = '00AB'")).value(0).value(0)
                 .toInt(),
             32);
    QCOMPARE(sync->version(), 7);
}

// The central server has no login: an address that is neither encrypted nor on this
// machine still works but is named once.
void TestAccessSync::plainHttpWarned()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    AccessServerSim server;
    QVERIFY(server.listen());
    AccessSync &sync = *center.accessSync();
    sync.setRequestTimeout(300);
    const QString warning = QStringLiteral("Veza sa serverom nije sifrovana (nije HTTPS):");
    sync.setUrl(server.url());
    QVERIFY(!sync.post(sync.initRequest()).isEmpty());
    sync.setUrl(QStringLiteral("http://localhost:1/sync"));
    sync.post(sync.initRequest());
    sync.setUrl(QStringLiteral("https://central.invalid/sync"));
    sync.post(sync.initRequest());
    QCOMPARE(log.count(QtWarningMsg, warning), 0);
    sync.setUrl(QStringLiteral("http://central.invalid/sync?r=access/sync"));
    sync.post(sync.initRequest());
    sync.post(sync.initRequest());
    QCOMPARE(log.count(QtWarningMsg, warning), 1);
    sync.setUrl(QStringLiteral("http://other.invalid/sync"));
    sync.post(sync.initRequest());
    QCOMPARE(log.count(QtWarningMsg, warning), 2);
}

// The roll call's waits can be set; a failed roll call and a pull each take their own.
void TestAccessSync::waitsAreProperties()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    AccessSync &sync = *center.accessSync();
    QCOMPARE(sync.property("shortInterval").toInt(), int(AccessSync::ShortInterval));
    QCOMPARE(sync.property("longInterval").toInt(), int(AccessSync::LongInterval));
    QVERIFY(sync.setProperty("shortInterval", 700));
    QVERIFY(sync.setProperty("longInterval", 900));
    Clock::instance()->setClockSource(Clock::Factory);
    sync.setUrl(QStringLiteral("http://127.0.0.1:1/sync"));
    sync.rollCall();
    QCOMPARE(sync.interval(), 700);
}

void TestAccessSync::offWithoutItsServer_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<QString>("url");

    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name) << TestDatabase::SQLite; };
    row("the scenarios' example") << "https://server.kelvora.me/api/access?r=access/sync";
    row("the example as typed") << " HTTP://Server.Kelvora.ME/api/access ";
    row("no address") << "";
}

// A site without a central server of its own (no address, or still the example the
// scenarios offer) sends nothing and shows the operator nothing, however often it is asked:
// one line says synchronisation is off, and the rows and files wait. The first real address
// switches it on at the next roll call of its own timer.
void TestAccessSync::offWithoutItsServer()
{
    QFETCH(QString, url);
    ACCESS_DATABASE();
    TempWorkDir dir;
    LogCapture log;
    log.setQuiet(true);
    AccessSync *sync = center.accessSync();
    sync->setRequestTimeout(300);
    sync->setShortInterval(50);
    sync->setUrl(url);
    QVERIFY(unsentRow(true));
    sync->appendPendingFile(QJsonObject { { QStringLiteral("name"), QStringLiteral("slika.jpg") } });

    sync->rollCall();
    sync->syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(sync->runCount() >= 3, 20000);
    sync->pull();
    sync->clone();
    const std::unique_ptr<Access> unsent(AccessModel::loadLastUnsent());
    QVERIFY(unsent);
    QCOMPARE(sync->pushAccess(unsent.get()), 0);
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Request (post)")), 0);
    QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Sinhronizacija iskljucena, adresa servera nije podesena:")), 1);
    QCOMPARE(remoteIds(), QStringList { QString() });
    QCOMPARE(sync->pendingFiles().size(), 1);
    QCOMPARE(sync->interval(), 50);

    AccessServerSim server;
    QVERIFY(server.listen());
    sync->setUrl(server.url());
    QTRY_COMPARE_WITH_TIMEOUT(remoteIds(), QStringList { QStringLiteral("1000") }, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("file")).size(), 1, 10000);
    QVERIFY(log.texts(QtCriticalMsg).isEmpty());
}

// The pictures waiting for upload are bounded in number and in bytes: the oldest go first,
// with one warning for each file that overflowed the queue.
void TestAccessSync::pendingFilesAreBounded()
{
    LogCapture log;
    log.setQuiet(true);
    AccessSync sync;
    QCOMPARE(sync.property("maxPendingFiles").toInt(), 20);
    QCOMPARE(sync.property("maxPendingBytes").toInt(), 50 * 1024 * 1024);
    sync.setProperty("maxPendingFiles", 3);
    sync.setProperty("maxPendingBytes", 1000);
    const auto picture = [](const QString &name, int bytes) {
        return QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("base64"), QString(bytes, QLatin1Char('A')) } };
    };
    const auto names = [&sync] {
        QStringList list;
        for (const QJsonValue &file : sync.pendingFiles())
            list << file.toObject().value(QStringLiteral("name")).toString();
        return list;
    };
    for (const char *name : { "1.jpg", "2.jpg", "3.jpg", "4.jpg" })
        sync.appendPendingFile(picture(name, 4));
    QCOMPARE(names(), QStringList({ "2.jpg", "3.jpg", "4.jpg" }));
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Red fajlova za slanje pun")), 1);

    sync.appendPendingFile(picture(QStringLiteral("velika.jpg"), 998));
    QCOMPARE(names(), QStringList({ "velika.jpg" }));
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Red fajlova za slanje pun")), 2);
}

QTEST_MAIN(TestAccessSync)
#include "tst_accesssync.moc"

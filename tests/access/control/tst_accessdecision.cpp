// The access centre's decision over a small site, on SQLite and MariaDB: holders, status,
// repeat, disabled checkpoint and capacity against the weights that tolerate them, the
// age of the event, weekly windows, choices, the saved row, the presence document of a
// stay and the picture of a denial.
#include "accessfixture.h"
#include "core/clock.h"
#include "db/baza.h"
#include "logcapture.h"
#include "tempworkdir.h"
#include "trade/documents/accessmodel.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using AccessFixture::json;
using AccessFixture::wednesday;

namespace {
/// Stands for a POS engine: the installation's document factory, with its store.
class EngineWithStore : public QObject, public DocumentFactory
{
    Q_OBJECT
    Q_PROPERTY(int storeId READ storeId CONSTANT)

public:
    int storeId() const { return AccessFixture::kStoreId; }
    void initDocument(Document *) override {}
};
} // namespace

class TestAccessDecision : public AccessTestCase
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void savedRow_data() { TestDatabase::addDriverRows(); }
    void savedRow();
    void stay_data() { TestDatabase::addDriverRows(); }
    void stay();
    void stayNumberedInItsStore_data();
    void stayNumberedInItsStore();
    void stayNotWritten_data() { TestDatabase::addDriverRows(); }
    void stayTypeIsChecked_data();
    void stayTypeIsChecked();
    void stayNotWritten();
    void lastGrantedAreaFollowsWrites_data() { TestDatabase::addDriverRows(); }
    void lastGrantedAreaFollowsWrites();
    void lastGrantedAreaFollowsOtherRows_data();
    void lastGrantedAreaFollowsOtherRows();
    void deniedPicture_data() { TestDatabase::addDriverRows(); }
    void deniedPicture();
    void windows_data();
    void windows();

};

void TestAccessDecision::decision_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("request");
    // Milliseconds before now for "access_time", or a literal text; invalid: none sent.
    QTest::addColumn<QVariant>("age");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requirements"); // -1: not in the record
    QTest::addColumn<int>("enterArea");

    const QDateTime wed = wednesday();
    const QString ana10 = R"({"subject_id": 30, "enter_area_id": 10})";
    const QString ana12 = R"({"subject_id": 30, "enter_area_id": 12})";
    const QString vesna12 = R"({"subject_id": 32, "enter_area_id": 12})";
    struct Row
    {
        const char *name;
        QStringList before;
        QString request;
        QVariant age;
        QDateTime clock;
        bool granted;
        QString message;
        int requirements;
        int enterArea;
    };
    const QList<Row> rows {
        { "unknown holder", {}, R"({"card": {"code": "C-1", "subject_id": 99}, "enter_area_id": 10})", {}, wed, false,
          "Nepoznat subjekat, pristup nije dozvoljen. Kartica: C-1", -1, 10 },
        { "no card, no holder", {}, R"({"card_code": "C-2"})", {}, wed, false,
          "Nepoznat subjekat, pristup nije dozvoljen. Kartica: C-2", -1, 0 },
        { "holder id as a text", {}, R"({"subject_id": "30", "card_code": "C-3", "enter_area_id": 10})", {}, wed, false,
          "Nepoznat subjekat, pristup nije dozvoljen. Kartica: C-3", -1, 10 },
        { "schema default status", {}, R"({"subject_id": 31, "enter_area_id": 10})", {}, wed, false,
          "Boris Boric nije aktivan, pristup nije dozvoljen //TODO provjeriti na serveru ako moze", -1, 10 },
        { "granted", {}, ana10, {}, wed, true, "Ana Anic (30) Dozvoljen pristup ", 0, 10 },
        { "card not an object", {}, R"({"card": "C-4", "subject_id": 30, "enter_area_id": 10})", {}, wed, true,
          "Ana Anic (30) Dozvoljen pristup ", 0, 10 },
        { "repeat refused", { ana10 }, ana10, {}, wed, false, "Ana Anic Zabranjen pristup", 1, 10 },
        { "repeat tolerated", { R"({"subject_id": 30, "enter_area_id": 11})" },
          R"({"subject_id": 30, "enter_area_id": 11})", {}, wed, true, "Ana Anic (30) Dozvoljen pristup  (ponovljen)", 1,
          11 },
        { "checkpoint without enabled is disabled", {},
          R"({"checkpoint": {"id": 20, "enter_area_id": 10}, "subject_id": 30})", {}, wed, false,
          "Ana Anic Zabranjen pristup", 2, 10 },
        { "disabled checkpoint tolerated", {},
          R"({"checkpoint": {"id": 20, "enter_area_id": 10, "enabled": false}, "subject_id": 33})", {}, wed, true,
          "Goran Goric (33) Dozvoljen pristup  (bezuslovan)", 2, 10 },
        { "enabled checkpoint", {},
          R"({"checkpoint": {"id": 20, "enter_area_id": 10, "enabled": true}, "subject_id": 33})", {}, wed, true,
          "Goran Goric (33) Dozvoljen pristup ", 0, 10 },
        { "full area refused", { vesna12 }, ana12, {}, wed, false, "Ana Anic Zabranjen pristup", 4, 12 },
        { "full area tolerated", { ana12 }, vesna12, {}, wed, true, "Vesna Vesic (32) Dozvoljen pristup  (prekobrojan)",
          4, 12 },
        { "free place", {}, ana12, {}, wed, true, "Ana Anic (30) Dozvoljen pristup ", 0, 12 },
        { "group in its window", {}, R"({"subject_id": 32, "enter_area_id": 11})", {}, wed, true,
          "Vesna Vesic (32) Dozvoljen pristup ", 0, 11 },
        { "group on saturday", {}, R"({"subject_id": 32, "enter_area_id": 11})", {},
          QDateTime(QDate(2026, 12, 19), QTime(10, 0)), false, "Vesna Vesic Zabranjen pristup", 0, 11 },
        { "group at the window's end", {}, R"({"subject_id": 32, "enter_area_id": 11})", {}, wednesday(QTime(15, 0)),
          false, "Vesna Vesic Zabranjen pristup", 0, 11 },
        { "group just before the end", {}, R"({"subject_id": 32, "enter_area_id": 11})", {},
          wednesday(QTime(14, 59, 59, 999)), true, "Vesna Vesic (32) Dozvoljen pristup ", 0, 11 },
        { "leading word before the window", {}, R"({"subject_id": 34, "enter_area_id": 10})", {}, wed, false,
          "Dara Daric Zabranjen pristup", 0, 10 },
        { "hours past 23 set no limit", {}, R"({"subject_id": 35, "enter_area_id": 10})", {}, wed, true,
          "Eva Evic (35) Dozvoljen pristup ", 0, 10 },
        { "10000 ms old", {}, ana10, 10000, wed, true, "Ana Anic (30) Dozvoljen pristup ", 0, 10 },
        { "10001 ms old", {}, ana10, 10001, wed, false,
          "Ana Anic Moguca razlika u satu ili stariji dogadjaj, pristup nije dozvoljen", 0, 10 },
        { "weeks old", {}, ana10, qint64(21) * 24 * 3600 * 1000, wed, false,
          "Ana Anic Moguca razlika u satu ili stariji dogadjaj, pristup nije dozvoljen", 0, 10 },
        { "in the future", {}, ana10, -600000, wed, true, "Ana Anic (30) Dozvoljen pristup ", 0, 10 },
        { "unreadable time", {}, ana10, QStringLiteral("juce u podne"), wed, true, "Ana Anic (30) Dozvoljen pristup ",
          0, 10 },
        { "choice moves the area", {}, R"({"subject_id": 30, "enter_area_id": 10, "choice_id": 11})", {}, wed, true,
          "Ana Anic (30) Dozvoljen pristup ", 0, 11 },
        // The capacity is the requested area's: a choice into the full office still passes.
        { "choice keeps capacity to the request", { vesna12 },
          R"({"subject_id": 30, "enter_area_id": 10, "choice_id": 13})", {}, wed, true,
          "Ana Anic (30) Dozvoljen pristup ", 0, 12 },
        { "choice naming no relation", {}, R"({"subject_id": 30, "enter_area_id": 10, "choice_id": 999})", {}, wed,
          true, "Ana Anic (30) Dozvoljen pristup ", 0, 10 },
    };
    for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        const char *prefix = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", prefix, row.name)
                << driver << row.before << row.request << row.age << row.clock << row.granted << row.message
                << row.requirements << row.enterArea;
        }
    }
}

void TestAccessDecision::decision()
{
    QFETCH(QStringList, before);
    QFETCH(QString, request);
    QFETCH(QVariant, age);
    QFETCH(QDateTime, clock);
    QFETCH(bool, granted);
    QFETCH(QString, message);
    QFETCH(int, requirements);
    QFETCH(int, enterArea);
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    // The earlier passages a minute before, so they are not too old themselves.
    SystemClock::setFixed(clock.addSecs(-60));
    for (const QString &earlier : before)
        QVERIFY(center.accessRequest(json(earlier))->granted());
    SystemClock::setFixed(clock);

    QJsonObject asked = json(request);
    if (age.type() == QVariant::String)
        asked.insert(QStringLiteral("access_time"), age.toString());
    else if (age.isValid())
        asked.insert(QStringLiteral("access_time"), clock.addMSecs(-age.toLongLong()).toString(Qt::ISODateWithMs));
    QSignalSpy syncs(center.accessSync(), &AccessSync::syncRequested);
    Access *record = center.accessRequest(asked);

    QCOMPARE(record->granted(), granted);
    QCOMPARE(record->denied(), !granted);
    QCOMPARE(record->message(), message);
    QCOMPARE(record->value(QStringLiteral("requirements")).isValid() ? record->value("requirements").toInt() : -1,
             requirements);
    QCOMPARE(record->enterAreaId(), enterArea);
    QVERIFY(record->id() > 0);
    QCOMPARE(syncs.count(), 1);
    if (age.type() == QVariant::String)
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("juce u podne")));
    if (request.contains(QLatin1String("999")))
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Izbor  999  nije pronađen u relacijama")));
}

void TestAccessDecision::savedRow()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    Access *record = center.accessRequest(json(R"({"card": {"id": 7, "type": "EM", "code": "00AB", "subject_id": 30},
        "checkpoint_id": 20, "enter_area_id": 10, "leave_area_id": 0, "choice_id": 0})"));
    QVERIFY(record->granted());
    const QJsonObject sent = record->toJsonObject();
    QCOMPARE(sent.value("requirements").toInt(), 0);
    QCOMPARE(sent.value("clock_source").toInt(), int(Clock::instance()->clockSource()));
    QVERIFY(!sent.contains("choice_id") || sent.value("choice_id").isNull());

    const QList<QVariantList> rows = BazaTestDatabase::rows(QStringLiteral(
        "SELECT subject_id, document_id, checkpoint_id, enter_area_id, leave_area_id, granted, card_type, card_code, "
        "card_id, choice_id, remote_id, access_time FROM access"));
    QCOMPARE(rows.size(), 1);
    const QVariantList row = rows.first();
    QCOMPARE(row.at(0).toInt(), 30);
    QCOMPARE(row.at(1).toInt(), record->value("document_id").toInt());
    QVERIFY(row.at(1).toInt() > 0);
    QCOMPARE(row.at(2).toInt(), 20);
    QCOMPARE(row.at(3).toInt(), 10);
    QVERIFY(row.at(4).isNull());
    QCOMPARE(row.at(5).toInt(), 1);
    QCOMPARE(row.at(6).toString(), QStringLiteral("EM"));
    QCOMPARE(row.at(7).toString(), QStringLiteral("00AB"));
    QCOMPARE(row.at(8).toInt(), 7);
    QVERIFY(row.at(9).isNull());
    QVERIFY(row.at(10).isNull());
    QCOMPARE(row.at(11).toDateTime().toLocalTime(), wednesday());

    // A refusal is saved on its own, with no document.
    Access *refused = center.accessRequest(json(R"({"subject_id": 31, "enter_area_id": 10})"));
    QVERIFY(refused->denied());
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT granted, document_id FROM access WHERE id = %1")
                                        .arg(refused->id()))
                 .value(0),
             (QVariantList { 0, QVariant() }));
}

void TestAccessDecision::stay()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    PresenceModel *present = center.presenceModel();
    SystemClock::setFixed(wednesday());
    Access *entry = center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"));
    QVERIFY(entry->granted());
    Document *stay = present->customerPresence(30);
    QVERIFY(stay);
    QCOMPARE(stay->status(), QStringLiteral("open"));
    QCOMPARE(stay->typeId(), AccessFixture::kPresenceTypeId);
    QCOMPARE(stay->locationId(), 10);
    QCOMPARE(stay->issueDate(), wednesday());
    QCOMPARE(entry->value("document_id").toInt(), stay->id());

    SystemClock::setFixed(wednesday(QTime(10, 5)));
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 11, "leave_area_id": 10})"))->granted());
    QCOMPARE(present->customerPresence(30), stay);
    QCOMPARE(stay->locationId(), 11);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT duration FROM access WHERE id = %1").arg(entry->id()))
                 .value(0)
                 .value(0)
                 .toInt(),
             300);

    SystemClock::setFixed(wednesday(QTime(11, 5)));
    Access *exit = center.accessRequest(json(R"({"subject_id": 30, "leave_area_id": 11})"));
    QVERIFY(exit->granted());
    QCOMPARE(stay->status(), QStringLiteral("ok"));
    QVERIFY(stay->number() > 0);
    const int stayId = stay->id();
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status, number > 0, COALESCE(location_id, 0) FROM document WHERE id = %1")
                                        .arg(stayId))
                 .value(0),
             (QVariantList { QStringLiteral("ok"), 1, 0 }));
    // Nobody is present after the exit, even before the closed stay leaves the list.
    QVERIFY(!present->customerPresence(30));
    QTRY_VERIFY(!present->map.contains(stayId));

    // The next entry is a new stay.
    SystemClock::setFixed(wednesday(QTime(12, 0)));
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());
    QVERIFY(present->customerPresence(30));
    QVERIFY(present->customerPresence(30)->id() != stayId);

    // An exit without a stay opens one and closes it at once.
    QVERIFY(center.accessRequest(json(R"({"subject_id": 32, "leave_area_id": 11})"))->granted());
    QCOMPARE(DocumentDatabase::rowsOf(QStringLiteral("document"), 32, QStringLiteral("customer_id")), 1);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status FROM document WHERE customer_id = 32")).value(0).value(0),
             QVariant(QStringLiteral("ok")));
}

void TestAccessDecision::stayNumberedInItsStore_data()
{
    QTest::addColumn<int>("centreStore");
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("numbered");
    QTest::newRow("the centre's store") << AccessFixture::kStoreId << false << true;
    QTest::newRow("the engine's store") << 0 << true << true;
    QTest::newRow("a store the subjects lack") << 77 << false << false;
    QTest::newRow("no store") << 0 << false << false;
}

// A closed stay is numbered in its store's series (the presence type numbers its own); without a store it is closed unnumbered, and one critical line
// at start names the missing setting instead of one per exit.
void TestAccessDecision::stayNumberedInItsStore()
{
    QFETCH(int, centreStore);
    QFETCH(bool, engine);
    QFETCH(bool, numbered);
    std::unique_ptr<EngineWithStore> factory(engine ? new EngineWithStore : nullptr);
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    QVERIFY(AccessFixture::seed());
    AccessFixture::reloadModels();
    LogCapture log;
    log.setQuiet(true);
    AccessCenter center;
    center.setPresenceTypeId(AccessFixture::kPresenceTypeId);
    center.setProperty("storeId", centreStore);
    QCoreApplication::processEvents();
    const QString missing = QStringLiteral("Nije podesen magacin dokumenata prisustva");
    QCOMPARE(log.count(QtCriticalMsg, missing), numbered ? 0 : 1);

    for (const QTime &at : { QTime(10, 0), QTime(11, 0) }) {
        SystemClock::setFixed(wednesday(at));
        QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());
        SystemClock::setFixed(wednesday(at.addSecs(1800)));
        QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "leave_area_id": 10})"))->granted());
        QCoreApplication::processEvents();
    }

    const QList<QVariantList> stays = BazaTestDatabase::rows(
        QStringLiteral("SELECT status, number, supplier_id FROM document WHERE type_id = %1 ORDER BY id")
            .arg(AccessFixture::kPresenceTypeId));
    if (numbered) {
        const int store = AccessFixture::kStoreId;
        QCOMPARE(stays, (QList<QVariantList> { { "ok", 1, store }, { "ok", 2, store } }));
    } else {
        QCOMPARE(stays, (QList<QVariantList> { { "ok", QVariant(), QVariant() }, { "ok", QVariant(), QVariant() } }));
        QCOMPARE(log.texts(QtCriticalMsg).size(), 1);
    }
    QCOMPARE(log.count(QtCriticalMsg, missing), numbered ? 0 : 1);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Greska kreiranja sekvence")), 0);
}

void TestAccessDecision::stayTypeIsChecked_data()
{
    QTest::addColumn<int>("presenceType");
    QTest::addColumn<int>("critical");
    QTest::newRow("a stay's type") << AccessFixture::kPresenceTypeId << 0;
    // The centre's default, which the installation keeps for its item list.
    QTest::newRow("the item list") << 6 << 1;
    QTest::newRow("no such type") << 99 << 1;
}

// A centre whose stays' type is a shop document's (the installation's 6 is the item list)
// says so once at start.
void TestAccessDecision::stayTypeIsChecked()
{
    QFETCH(int, presenceType);
    QFETCH(int, critical);
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    QVERIFY(AccessFixture::seed());
    AccessFixture::reloadModels();
    LogCapture log;
    log.setQuiet(true);
    AccessCenter center;
    center.setProperty("storeId", AccessFixture::kStoreId);
    center.setProperty("presenceTypeId", presenceType);
    QCoreApplication::processEvents();
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Tip dokumenta prisustva (presenceTypeId %1)").arg(presenceType)),
             critical);
    QCOMPARE(log.texts(QtCriticalMsg).size(), critical);
}

void TestAccessDecision::stayNotWritten()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    Access *entry = center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"));
    QVERIFY(entry->granted());
    const int stayId = entry->value("document_id").toInt();
    QVERIFY(stayId > 0);

    // The stay's row refuses every change from now on: the passage, which the gate acted
    // on, and the previous passage's duration are still stored, under the stay.
    QVERIFY(BazaTestDatabase::exec(
        BazaTestDatabase::isSqlite()
            ? QStringLiteral("CREATE TRIGGER stay_refused BEFORE UPDATE ON document "
                             "BEGIN SELECT RAISE(ABORT, 'stay refused'); END")
            : QStringLiteral("CREATE TRIGGER stay_refused BEFORE UPDATE ON document FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stay refused'")));
    SystemClock::setFixed(wednesday(QTime(10, 5)));
    Access *moved = center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 11, "leave_area_id": 10})"));
    QVERIFY(moved->granted());
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska cuvanja dokumenta prisustva")));
    QVERIFY(moved->id() > 0);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT document_id, enter_area_id FROM access WHERE id = %1")
                                        .arg(moved->id()))
                 .value(0),
             (QVariantList { stayId, 11 }));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT duration FROM access WHERE id = %1").arg(entry->id()))
                 .value(0)
                 .value(0)
                 .toInt(),
             300);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT location_id FROM document WHERE id = %1").arg(stayId))
                 .value(0)
                 .value(0)
                 .toInt(),
             10);
}

// The repeat rule reads the holder's last granted area, which the centre keeps in memory:
// a row rewritten by another writer (as a checkpoint stores the terminal's choice) counts
// at the next request, and a second centre starts with the areas of the holders inside.
void TestAccessDecision::lastGrantedAreaFollowsWrites()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());
    std::unique_ptr<Access> last(AccessModel::loadLastGranted(30));
    QVERIFY(last);
    last->setEnterAreaId(11);
    QVERIFY(last->dbSave());

    SystemClock::setFixed(wednesday(QTime(10, 1)));
    Access *again = center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 11})"));
    QCOMPARE(again->value(QStringLiteral("requirements")).toInt(), 1);
    QCOMPARE(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->value("requirements").toInt(),
             0);

    AccessCenter second;
    AccessFixture::configure(second);
    QVERIFY(second.presenceModel()->customerPresence(30));
    QCOMPARE(second.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->value("requirements").toInt(),
             1);
}

void TestAccessDecision::lastGrantedAreaFollowsOtherRows_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    // "insert": a granted row into area 11 stored beside the centre; "insert on a pool
    // thread": the same row stored from another thread, as a synchroniser stores pulled
    // rows; "delete": the centre's own granted row deleted.
    QTest::addColumn<QString>("write");
    // The holder's next request, into this area, and its repeat requirement: what the
    // centre remembered from its own grant (area 10) would give the other value.
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("requirements");
    for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        const char *prefix = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
        QTest::addRow("%s: insert", prefix) << driver << "insert" << 11 << 1;
        QTest::addRow("%s: insert on a pool thread", prefix) << driver << "thread" << 11 << 1;
        QTest::addRow("%s: delete", prefix) << driver << "delete" << 10 << 0;
    }
}

// The centre remembers the last granted area of each holder inside; a row that another
// writer stores or deletes makes it read that area from the table again.
void TestAccessDecision::lastGrantedAreaFollowsOtherRows()
{
    QFETCH(QString, write);
    QFETCH(int, area);
    QFETCH(int, requirements);
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    QVERIFY(center.accessRequest(json(R"({"subject_id": 30, "enter_area_id": 10})"))->granted());

    auto storeGrantedInto11 = [] {
        Access row;
        row.setSubjectId(30);
        row.setEnterAreaId(11);
        row.setGranted(true);
        row.setAccessTime(SystemClock::now());
        return row.dbSave();
    };
    if (write == QLatin1String("insert")) {
        QVERIFY(storeGrantedInto11());
    } else if (write == QLatin1String("thread")) {
        bool stored = false;
        std::unique_ptr<QThread> writer(QThread::create([&] {
            stored = storeGrantedInto11();
            // The thread's connection is named by its thread id, which a later thread of
            // this program may be given again.
            const QString connection = Baza::threadConnectionName();
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        }));
        writer->start();
        QVERIFY(writer->wait(10000));
        QVERIFY(stored);
        // The centre hears of it through its event loop.
        QCoreApplication::processEvents();
    } else {
        std::unique_ptr<Access> own(AccessModel::loadLastGranted(30));
        QVERIFY(own);
        QVERIFY(own->dbDelete());
    }

    SystemClock::setFixed(wednesday(QTime(10, 1)));
    QJsonObject next = json(R"({"subject_id": 30})");
    next.insert(QStringLiteral("enter_area_id"), area);
    QCOMPARE(center.accessRequest(next)->value(QStringLiteral("requirements")).toInt(), requirements);
}

void TestAccessDecision::deniedPicture()
{
    ACCESS_DATABASE();
    TempWorkDir work;
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    static const char jpegBytes[] = "\xff\xd8\xff\xe0 slika \xff\xd9";
    const QByteArray jpeg(jpegBytes, int(sizeof(jpegBytes)) - 1);
    auto withImage = [](const QString &request, const QString &image) {
        QJsonObject asked = json(request);
        asked.insert(QStringLiteral("image"), image);
        return asked;
    };
    const QString picture = QString::fromLatin1(jpeg.toBase64());

    Access *refused = center.accessRequest(withImage(R"({"subject_id": 99})", picture));
    QFile file(work.filePath(QStringLiteral("image/access/%1.jpg").arg(refused->id())));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), jpeg);

    Access *granted = center.accessRequest(withImage(R"({"subject_id": 30, "enter_area_id": 10})", picture));
    QVERIFY(granted->granted());
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("image/access/%1.jpg").arg(granted->id()))));

    Access *garbled = center.accessRequest(withImage(R"({"subject_id": 99})", QStringLiteral("nije*base64!")));
    QVERIFY(garbled->denied());
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("image/access/%1.jpg").arg(garbled->id()))));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("nije ispravan Base64")));

    center.setMaxImageSize(jpeg.size() - 1);
    Access *large = center.accessRequest(withImage(R"({"subject_id": 99})", picture));
    QVERIFY(large->denied());
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("image/access/%1.jpg").arg(large->id()))));
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("veca od")));
}

void TestAccessDecision::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<bool>("open");
    const QDateTime monday(QDate(2026, 12, 14), QTime(8, 30));
    QTest::newRow("no window") << "" << monday << true;
    QTest::newRow("a plain name") << "Radnici" << monday << true;
    QTest::newRow("start included") << "1010101 08:30 24:00" << monday << true;
    QTest::newRow("before the start") << "1010101 08:30 24:00" << monday.addMSecs(-1) << false;
    QTest::newRow("until midnight") << "1010101 08:30 24:00" << QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59, 999))
                                    << true;
    QTest::newRow("tuesday off") << "1010101 08:30 24:00" << monday.addDays(1) << false;
    QTest::newRow("sunday on") << "1010101 08:30 24:00" << monday.addDays(6) << true;
    QTest::newRow("leading word, monday off") << "Vikend 0111111 00:00 23:00" << monday << false;
    QTest::newRow("leading word, tuesday on") << "Vikend 0111111 00:00 23:00" << monday.addDays(1) << true;
    QTest::newRow("start 29:00 sets no limit") << "1111111 29:00 09:00" << monday << true;
}

void TestAccessDecision::windows()
{
    QFETCH(QString, window);
    QFETCH(QDateTime, clock);
    QFETCH(bool, open);
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(AccessFixture::prepareInstallation());
    LogCapture log;
    log.setQuiet(true);
    AccessCenter center;
    SystemClock::setFixed(clock);
    QCOMPARE(center.periodCheck(window), open);
}

QTEST_MAIN(TestAccessDecision)
#include "tst_accessdecision.moc"

// Checkpoints: the card road asks the centre and emits exactly one of accessGranted() and
// accessDenied() per card; the option chosen at the checkpoint travels with every card;
// the presence road with its repeat rule, longest stay and place counters; the checkpoint
// view bound to a checkpoint, offscreen.
#include "access/control/accesspoint.h"
#include "access/control/accesspointform.h"
#include "accessfixture.h"
#include "io/devices/stock.h"
#include "io/protocol/jsonsync.h"
#include "logcapture.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using AccessFixture::wednesday;

namespace {
Card *card(int id, const QString &code, int holder)
{
    auto *made = new Card;
    made->setId(id);
    made->setCode(code);
    made->setType(QStringLiteral("EM"));
    made->setSubjectId(holder);
    return made;
}

Subject *subject(int id)
{
    return static_cast<Subject *>(SubjectModel::instance()->map.value(id));
}

/// Registers objects by path for one test and takes them out of the registry again.
class Registered
{
public:
    void add(const QString &path, QObject *object)
    {
        Object::registerObject(path, object);
        m_paths << path;
    }
    ~Registered()
    {
        for (const QString &path : qAsConst(m_paths))
            Object::objectMap.remove(path);
    }

private:
    QStringList m_paths;
};
} // namespace

class TestAccessPoint : public AccessTestCase
{
    Q_OBJECT

private slots:
    void cardRoad_data() { AccessFixture::sqliteOnly(); }
    void cardRoad();
    void presenceRoad_data() { AccessFixture::sqliteOnly(); }
    void presenceRoad();
    void view_data() { AccessFixture::sqliteOnly(); }
    void view();
    void dialogue_data();
    void dialogue();

};

void TestAccessPoint::cardRoad()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    AccessPoint point;
    point.setEnterAreaId(10);
    QSignalSpy granted(&point, &AccessPoint::accessGranted);
    QSignalSpy denied(&point, &AccessPoint::accessDenied);

    std::unique_ptr<Card> ana(card(7, QStringLiteral("00AB"), 30));
    QVERIFY(point.accessRequest(ana.get())->granted());
    QCOMPARE(granted.count(), 1);
    QCOMPARE(denied.count(), 0);
    QVERIFY(log.contains(QtInfoMsg, QStringLiteral(" - Ana Anic (30) Dozvoljen pristup ")));

    std::unique_ptr<Card> nobody(card(8, QStringLiteral("00CD"), 0));
    QVERIFY(point.accessRequest(nobody.get())->denied());
    QCOMPARE(granted.count(), 1);
    QCOMPARE(denied.count(), 1);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" - Nepoznat subjekat, pristup nije dozvoljen. Kartica: 00CD")));

    // The checkpoint's subject names it; its first option goes with every card after.
    point.setCheckpointId(20);
    QCOMPARE(point.objectName(), QStringLiteral("Rampa"));
    QCOMPARE(point.optionId(), 11);
    point.setObjectName(QStringLiteral("Ulaz"));
    point.setCheckpointId(20);
    QCOMPARE(point.objectName(), QStringLiteral("Ulaz"));
    std::unique_ptr<Card> vesna(card(9, QStringLiteral("00EF"), 32));
    Access *record = point.accessRequest(vesna.get());
    QVERIFY(record->granted());
    QCOMPARE(record->enterAreaId(), 11);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT choice_id, checkpoint_id, card_id FROM access WHERE id = %1")
                                        .arg(record->id()))
                 .value(0),
             (QVariantList { 11, 20, 9 }));
    QCOMPARE(granted.count() + denied.count(), 3);
}

void TestAccessPoint::presenceRoad()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    Registered registry;
    Stock lot;
    lot.setCapacity(1);
    registry.add(QStringLiteral("/test/lot"), &lot);
    PresenceModel *present = center.presenceModel();

    AccessPoint entry;
    entry.setObjectName(QStringLiteral("Ulaz"));
    entry.setEnterAreaId(10);
    entry.setRepeatUsage(false);
    entry.setEnterLotId(QStringLiteral("/test/lot"));
    entry.setLeaveLotId(QStringLiteral("/test/nema"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije pronadjen objekat (leaveLotId) ")));
    QCOMPARE(entry.getLeaveLotId(), QStringLiteral("0"));
    QSignalSpy entryGranted(&entry, &AccessPoint::accessGranted);
    QSignalSpy entryDenied(&entry, &AccessPoint::accessDenied);

    entry.grant(subject(30));
    QCOMPARE(entryGranted.count(), 1);
    QCOMPARE(lot.occupied(), 1);
    Document *stay = present->findUnique(QStringLiteral("customer_id"), 30);
    QVERIFY(stay);
    QCOMPARE(stay->accessModel->rowCount(), 1);
    QCOMPARE(stay->typeId(), center.presenceTypeId());

    // The same area again is refused without a record; a full lot refuses the next holder.
    entry.grant(subject(30));
    QCOMPARE(entryDenied.count(), 1);
    QCOMPARE(stay->accessModel->rowCount(), 1);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" nije dozvoljeno ponavljanje ulaza/izlaza  ")));
    entry.grant(subject(32));
    QCOMPARE(entryDenied.count(), 2);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" zauzet, nema slobodnih mjesta")));

    AccessPoint exit;
    exit.setLeaveAreaId(10);
    exit.setLeaveLotId(QStringLiteral("/test/lot"));
    exit.setMaxDuration(60000);
    QSignalSpy exitGranted(&exit, &AccessPoint::accessGranted);
    QSignalSpy exitDenied(&exit, &AccessPoint::accessDenied);
    // Two minutes inside, longer than the longest stay: the entry keeps the 0 seconds the
    // refused repeat closed it with, not 120.
    SystemClock::setFixed(wednesday(QTime(10, 2)));
    const int stayId = stay->id();
    exit.grant(subject(30));
    QCOMPARE(exitGranted.count(), 1);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Prisustvo ograniceno, zapis nije uparen")));
    QCOMPARE(lot.occupied(), 0);
    QVERIFY(!present->map.contains(stayId));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(stayId)).value(0).value(0),
             QVariant(QStringLiteral("ok")));
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT count(*), MAX(duration) FROM access WHERE document_id = %1")
                                        .arg(stayId))
                 .value(0),
             (QVariantList { 2, 0 }));

    // An empty lot cannot let anybody out: no signal at all.
    exit.grant(subject(33));
    QCOMPARE(exitGranted.count(), 1);
    QCOMPARE(exitDenied.count(), 0);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" prazan, ne moze se osloboditi mjesto")));

    // A new entry after the exit is a new stay; deny() only signals.
    entry.grant(subject(30));
    QCOMPARE(entryGranted.count(), 2);
    QVERIFY(present->findUnique(QStringLiteral("customer_id"), 30)->id() != stayId);
    entry.deny(subject(30));
    QCOMPARE(entryDenied.count(), 3);
}

void TestAccessPoint::view()
{
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday(QTime(10, 0, 5)));
    Registered registry;
    AccessPoint point;
    point.setObjectName(QStringLiteral("Kapija"));
    point.setEnterAreaId(10);
    Stock notACheckpoint;
    registry.add(QStringLiteral("/test/point"), &point);
    registry.add(QStringLiteral("/test/stock"), &notACheckpoint);

    AccessPointForm form;
    auto *group = form.findChild<QGroupBox *>(QStringLiteral("group"));
    auto *subjectLabel = form.findChild<QLabel *>(QStringLiteral("subject"));
    auto *time = form.findChild<QLabel *>(QStringLiteral("time"));
    auto *action = form.findChild<QLabel *>(QStringLiteral("action"));
    QVERIFY(group && subjectLabel && time && action);
    QCOMPARE(group->title(), QStringLiteral("Form is not configured!"));
    QCOMPARE(subjectLabel->text(), QStringLiteral("Object is not asigned"));

    form.setViewee(QStringLiteral("/test/stock"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("object of class Stock doesn't extend AccessControl")));
    form.setViewee(QStringLiteral("/test/nema"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("object id = /test/nema not found")));
    QCOMPARE(group->title(), QStringLiteral("Form is not configured!"));

    // No subject has the checkpoint's id 0: the frame takes the object's name.
    form.setViewee(QStringLiteral("/test/point"));
    QCOMPARE(group->title(), QStringLiteral("Kapija"));
    QCOMPARE(subjectLabel->text(), QString());

    std::unique_ptr<Card> ana(card(7, QStringLiteral("00AB"), 30));
    form.accessRequest(ana.get());
    QCOMPARE(subjectLabel->text(), QStringLiteral("Ana Anic"));
    const QImage searching = action->pixmap(Qt::ReturnByValue).toImage();
    point.accessRequest(ana.get());
    QCOMPARE(time->text(), wednesday(QTime(10, 0, 5)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QImage grantedPicture = action->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(grantedPicture != searching);
    QCOMPARE(grantedPicture, QPixmap(QStringLiteral(":/RES/Apply.png")).toImage());

    std::unique_ptr<Card> nobody(card(8, QStringLiteral("00CD"), 0));
    form.accessRequest(nobody.get());
    QCOMPARE(subjectLabel->text(), QString());
    QCOMPARE(action->pixmap(Qt::ReturnByValue).toImage(), searching);
    SystemClock::setFixed(wednesday(QTime(10, 1)));
    point.accessRequest(nobody.get());
    QCOMPARE(time->text(), wednesday(QTime(10, 1)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(action->pixmap(Qt::ReturnByValue).toImage(), QPixmap(QStringLiteral(":/RES/Cancel.png")).toImage());
}

QTEST_MAIN(TestAccessPoint)
#include "tst_accesspoint.moc"

// One message of a remote device through the checkpoint's port: the replies it gets, in
// order, and what the centre recorded. `checkpoint` 0 leaves the checkpoint without options.
void TestAccessPoint::dialogue_data()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<int>("checkpoint");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("recorded");

    const QString options = QStringLiteral(R"([{"id":11,"name":"Hala","weight":0},{"id":13,"name":"Kancelarija","weight":0}])");
    QTest::newRow("nothing asked") << TestDatabase::SQLite << 20 << "{\"unknown\": 1}" << QStringList { "{}", "{}" } << QString();
    QTest::newRow("options without checkpoint") << TestDatabase::SQLite
        << 0 << "{\"options\": true}" << QStringList { R"({"options":[]})", R"({"options":[]})", "{}" }
        << QString();
    QTest::newRow("options and option") << TestDatabase::SQLite
        << 20 << "{\"options\": true, \"option\": 13}"
        << QStringList { "{\"options\":" + options + "}", "{\"option\":13,\"options\":" + options + "}", "{}" }
        << QString();
    QTest::newRow("option 0 keeps the option") << TestDatabase::SQLite
        << 20 << "{\"option\": 0}" << QStringList { R"({"option":11})", "{}" } << QString();
    QTest::newRow("option not a number keeps it") << TestDatabase::SQLite
        << 20 << "{\"option\": \"13\"}" << QStringList { R"({"option":11})", "{}" } << QString();
    // The card known here names the holder, the option the area, the checkpoint its own
    // id whatever the device sent; the device's holder is dropped.
    for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        QTest::addRow("%s: card by code, device holder dropped", driver == TestDatabase::SQLite ? "sqlite" : "mariadb")
            << driver << 20
            << R"({"access": {"id": 5, "filename": "x.jpg", "card_code": "00AB", "card_type": "EM", "subject_id": 31, "checkpoint_id": 99}})"
            << QStringList { R"({"access":{"id":5,"filename":"x.jpg","granted":1,"subject_id":30,"checkpoint_id":20,"enter_area_id":11,"card_id":7}})",
                             "{}" }
            << "30,20,11,7,1";
    }
    QTest::newRow("choice names the area, no id echoed") << TestDatabase::SQLite
        << 20 << R"({"access": {"card_code": "00AB", "card_type": "EM", "choice_id": 13}})"
        << QStringList { R"({"access":{"granted":1,"enter_area_id":12,"choice_id":13}})", "{}" }
        << "30,20,12,7,1";
    QTest::newRow("card id 0: no lookup, refused") << TestDatabase::SQLite
        << 20 << R"({"access": {"card_id": 0, "card_code": "00AB", "card_type": "EM"}})"
        << QStringList { R"({"access":{"granted":0}})", "{}" } << ",20,11,,0";
    QTest::newRow("access not an object") << TestDatabase::SQLite
        << 20 << R"({"access": 3})" << QStringList { R"({"access":{"granted":0,"checkpoint_id":20}})", "{}" }
        << ",20,11,,0";
}

void TestAccessPoint::dialogue()
{
    QFETCH(int, checkpoint);
    QFETCH(QString, request);
    QFETCH(QStringList, replies);
    QFETCH(QString, recorded);
    ACCESS_DATABASE();
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(wednesday());
    delete CardModel::one;
    CardModel::one = new CardModel;
    CardModel::one->add(card(7, QStringLiteral("00AB"), 30), false);
    AccessPoint point;
    if (checkpoint)
        point.setCheckpointId(checkpoint);
    QSignalSpy granted(&point, &AccessPoint::accessGranted);
    QSignalSpy denied(&point, &AccessPoint::accessDenied);
    QSignalSpy sent(point.jsonSync(), &Port::sent);

    point.jsonSync()->read(request.toUtf8());

    QCOMPARE(sent.count(), replies.count());
    for (int i = 0; i < replies.count(); ++i) {
        const QJsonObject reply = QJsonDocument::fromJson(sent.at(i).at(0).toByteArray()).object();
        QVERIFY2(reply.contains(QStringLiteral("clock")), qPrintable(QString::number(i)));
        const QJsonObject expected = AccessFixture::json(replies.at(i));
        QCOMPARE(reply.keys().count(), expected.keys().count() + 1);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (it.key() != QLatin1String("access")) {
                QCOMPARE(reply.value(it.key()), it.value());
                continue;
            }
            const QJsonObject access = reply.value(QStringLiteral("access")).toObject();
            for (const QString &member : it.value().toObject().keys())
                QCOMPARE(access.value(member), it.value().toObject().value(member));
            QVERIFY(access.contains(QStringLiteral("id")) == it.value().toObject().contains(QStringLiteral("id")));
            QVERIFY(access.value(QStringLiteral("remote_id")).toInt() > 0);
            QVERIFY(!access.value(QStringLiteral("message")).toString().isEmpty());
        }
    }
    if (recorded.isEmpty()) {
        QCOMPARE(granted.count() + denied.count(), 0);
        return;
    }
    const bool wasGranted = recorded.endsWith(QLatin1Char('1'));
    QCOMPARE(granted.count(), int(wasGranted));
    QCOMPARE(denied.count(), int(!wasGranted));
    QStringList columns;
    for (const QVariant &value : BazaTestDatabase::rows(QStringLiteral(
             "SELECT subject_id, checkpoint_id, enter_area_id, card_id, granted FROM access")).value(0))
        columns << value.toString();
    QCOMPARE(columns.join(QLatin1Char(',')), recorded);
}

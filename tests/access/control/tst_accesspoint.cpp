// Checkpoints: the card road asks the centre and emits exactly one of accessGranted() and
// accessDenied() per card; the option chosen at the checkpoint travels with every card;
// the presence road with its repeat rule, longest stay and place counters; the checkpoint
// view bound to a checkpoint, offscreen.
#include "access/cards/card.h"
#include "access/control/accesspoint.h"
#include "access/control/accesspointform.h"
#include "accessfixture.h"
#include "io/devices/stock.h"
#include "logcapture.h"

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

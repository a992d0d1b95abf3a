// The checkpoint dialogue from both ends: a device synchroniser and a checkpoint back to
// back through two JSON ports: options and choice, live and stored events decided and
// their pictures removed on confirmation, and files of other names left alone.
#include "access/control/accesspoint.h"
#include "access/control/checkpointsync.h"
#include "accessfixture.h"
#include "gui/jsonarraymodel.h"
#include "io/protocol/jsonsync.h"
#include "logcapture.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "tempworkdir.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {
bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// Ana's mifare card "00AB" as the only card; settings kept in `dir`.
void useCardAndSettings(const TempWorkDir &dir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    delete CardModel::one;
    CardModel::one = new CardModel;
    auto *ana = new Card;
    ana->setId(7);
    ana->setCode(QStringLiteral("00AB"));
    ana->setType(QStringLiteral("mifare"));
    ana->setSubjectId(30);
    CardModel::one->add(ana, false);
}

/// How many messages the device sent with an "access" member.
int postedEvents(const QSignalSpy &sent)
{
    int posted = 0;
    for (const QList<QVariant> &message : sent)
        posted += message.at(0).toJsonObject().contains(QStringLiteral("access")) ? 1 : 0;
    return posted;
}
} // namespace

class TestCheckpointSync : public AccessTestCase
{
    Q_OBJECT

private slots:
    void eventNames_data();
    void eventNames();
    void dialogue_data() { AccessFixture::bothDrivers(); }
    void dialogue();
    void overWebSocket_data() { AccessFixture::bothDrivers(); }
    void overWebSocket();
};

void TestCheckpointSync::eventNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("event");

    QTest::newRow("event") << "1700000000.mifare.00AB.11.jpg" << true;
    QTest::newRow("upper-case extension") << "1700000000.mifare.00AB.0.JPG" << true;
    QTest::newRow("code with a dot") << "1700000000.mifare.00.AB.0.jpg" << false;
    QTest::newRow("other picture") << "foto.jpg" << false;
    QTest::newRow("other type") << "1700000000.em.00AB.0.jpg" << false;
    QTest::newRow("seconds not a number") << "x.mifare.00AB.0.jpg" << false;
}

void TestCheckpointSync::eventNames()
{
    QFETCH(QString, name);
    QFETCH(bool, event);
    QCOMPARE(CheckpointSync::isEventName(name), event);
}

void TestCheckpointSync::dialogue()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    useCardAndSettings(dir);
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(AccessFixture::wednesday());

    // Taken a minute ago while the link was down.
    const QString stored =
        QStringLiteral("%1.mifare.00AB.11.jpg").arg(AccessFixture::wednesday().toSecsSinceEpoch() - 60);
    QVERIFY(writeFile(stored, "JPEG"));
    QVERIFY(writeFile(QStringLiteral("foto.jpg"), "JPEG"));

    AccessPoint point;
    point.setCheckpointId(20);
    CheckpointSync device(nullptr);
    JSONSync link;
    connect(&device, &CheckpointSync::sent, &link, &JSONSync::writeJSON);
    connect(&link, &Port::sent, point.jsonSync(), &JSONSync::read);
    connect(point.jsonSync(), &Port::sent, &link, &JSONSync::read, Qt::QueuedConnection);
    connect(&link, &JSONSync::receivedJSON, &device, &CheckpointSync::read);
    QSignalSpy granted(&device, &CheckpointSync::accessGranted);
    QSignalSpy denied(&device, &CheckpointSync::accessDenied);
    QSignalSpy sent(&device, &CheckpointSync::sent);

    // Connecting asks for the options; the stored event drains after them.
    emit device.port()->connected();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stored), 10000);
    QCOMPARE(device.options()->rowCount(), 2);
    QCOMPARE(device.optionId(), 11);
    QVERIFY(QSettings().value(QStringLiteral("checkpoint/options")).toString().contains(QStringLiteral("Kancelarija")));
    QVERIFY(QFile::exists(QStringLiteral("foto.jpg")));
    // Decided (too old to let through now) and confirmed all the same.
    QTRY_COMPARE_WITH_TIMEOUT(denied.count(), 1, 10000);
    QJsonObject offline;
    for (const QList<QVariant> &message : qAsConst(sent)) {
        const QJsonObject access = message.at(0).toJsonObject().value(QStringLiteral("access")).toObject();
        if (!access.isEmpty())
            offline = access;
    }
    QCOMPARE(offline.value(QStringLiteral("offline")), QJsonValue(true));
    QCOMPARE(offline.value(QStringLiteral("image")).toString(), QStringLiteral("SlBFRw=="));

    // The checkpoint holds the option now: a choice goes to it and comes back.
    device.setOptionIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(device.optionId(), 13, 10000);
    QCOMPARE(point.optionId(), 13);

    // A live event: the camera stores the announced name, the checkpoint decides.
    QSignalSpy requested(&device, &CheckpointSync::accessRequested);
    device.onCardRequest(QStringLiteral("00AB"));
    QCOMPARE(requested.count(), 1);
    const QString live = requested.at(0).at(0).toString() + QStringLiteral(".jpg");
    QCOMPARE(live, QStringLiteral("%1.mifare.00AB.13.jpg").arg(AccessFixture::wednesday().toSecsSinceEpoch()));
    QVERIFY(writeFile(live, QByteArray()));
    device.captureEvent(live);
    QTRY_COMPARE_WITH_TIMEOUT(granted.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(live), 10000);
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM access WHERE granted = 1 AND subject_id = 30 "
                                                   "AND enter_area_id = 12"))
                 .value(0)
                 .value(0)
                 .toInt(),
             1);

    // A picture that cannot be read: the event is decided without it, the file stays.
    device.onCardRequest(QStringLiteral("00AB"));
    const QString unreadable = requested.last().at(0).toString() + QStringLiteral(".jpg");
    QVERIFY(QDir().mkdir(unreadable));
    const int decided = granted.count() + denied.count();
    device.captureEvent(unreadable);
    QTRY_COMPARE_WITH_TIMEOUT(granted.count() + denied.count(), decided + 1, 10000);
    QVERIFY(QFileInfo::exists(unreadable));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Slika dogadjaja nije citljiva")));

    // A malformed name this terminal announced goes; one it did not is left alone.
    device.onCardRequest(QStringLiteral("00.AB"));
    const QString malformed = requested.last().at(0).toString() + QStringLiteral(".jpg");
    QVERIFY(writeFile(malformed, "JPEG"));
    device.captureEvent(malformed);
    QVERIFY(!QFile::exists(malformed));
    device.postEvent(QStringLiteral("foto.jpg"), true);
    QVERIFY(QFile::exists(QStringLiteral("foto.jpg")));
}

// The same dialogue over the installation's WebSocket server, the device a client port:
// the options kept in the settings for the next start, a live event decided and its
// picture deleted on confirmation, and pictures taken while the link was down draining
// one per reply after the reconnect.
void TestCheckpointSync::overWebSocket()
{
    ACCESS_DATABASE();
    TempWorkDir dir;
    useCardAndSettings(dir);
    LogCapture log;
    log.setQuiet(true);
    SystemClock::setFixed(AccessFixture::wednesday());

    // A settings value that is not JSON is logged and leaves the list empty.
    QSettings().setValue(QStringLiteral("checkpoint/options"), QStringLiteral("{nije json"));
    CheckpointSync device(nullptr);
    device.loadOptions();
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("JsonParseError ")));
    QCOMPARE(device.options()->rowCount(), 0);

    const QString path = QStringLiteral("/gate/json");
    WebSocket gatePort;
    Object::registerObject(path, &gatePort);
    WebSocketServer server;
    server.wait(path);
    Object::objectMap.remove(path);
    server.setPort(0);
    QVERIFY(server.isListening());
    AccessPoint point;
    point.setCheckpointId(20);
    point.jsonSync()->setAgent(&gatePort);

    WebSocket devicePort;
    // Reconnected by the test, not by the port's own timer.
    devicePort.setReconnectInterval(600000);
    devicePort.setAddress(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    JSONSync deviceJson;
    deviceJson.setAgent(&devicePort);
    device.port()->setAgent(&devicePort);
    connect(&device, &CheckpointSync::sent, &deviceJson, &JSONSync::writeJSON);
    connect(&deviceJson, &JSONSync::receivedJSON, &device, &CheckpointSync::read);
    QSignalSpy granted(&device, &CheckpointSync::accessGranted);
    QSignalSpy sent(&device, &CheckpointSync::sent);
    QSignalSpy requested(&device, &CheckpointSync::accessRequested);

    devicePort.open();
    QTRY_COMPARE_WITH_TIMEOUT(device.options()->rowCount(), 2, 10000);
    CheckpointSync restarted(nullptr);
    restarted.loadOptions();
    QCOMPARE(restarted.options()->rowCount(), 2);

    device.onCardRequest(QStringLiteral("00AB"));
    const QString live = requested.at(0).at(0).toString() + QStringLiteral(".jpg");
    QVERIFY(writeFile(live, "JPEG"));
    device.captureEvent(live);
    QTRY_COMPARE_WITH_TIMEOUT(granted.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(live), 10000);

    // Down: two pictures wait. Back: options first, then one event per reply.
    const qint64 now = AccessFixture::wednesday().toSecsSinceEpoch();
    const QStringList stored { QStringLiteral("%1.mifare.00AB.11.jpg").arg(now - 30),
                               QStringLiteral("%1.mifare.00AB.11.jpg").arg(now - 20) };
    for (const QString &name : stored)
        QVERIFY(writeFile(name, "JPEG"));
    devicePort.close();
    QTRY_VERIFY_WITH_TIMEOUT(!gatePort.isOpen(), 10000);
    const int before = postedEvents(sent);
    QCOMPARE(before, 1);
    devicePort.open();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stored.at(0)) && !QFile::exists(stored.at(1)), 10000);
    QCOMPARE(postedEvents(sent), before + 2);
    // Each event decided once: the live one and the two stored ones.
    QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM access WHERE subject_id = 30")).value(0).value(0)
                 .toInt(),
             3);
    QVERIFY(gatePort.isOpen());
}

QTEST_MAIN(TestCheckpointSync)
#include "tst_checkpointsync.moc"

// Commands and their states, the queue, and the device that hands its one command to a
// queue found by path.
#include "io/command.h"
#include "io/commanddevice.h"
#include "io/commandprocessor.h"

#include "logcapture.h"
#include "registryscope.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
/// A queue owner as the protocols are: an Object that also is a CommandProcessor.
class QueueOwner : public Object, public CommandProcessor
{
    Q_OBJECT
public:
    using Object::Object;
};
} // namespace

class TestCommand : public QObject
{
    Q_OBJECT

private slots:
    void stateSignalsOnlyOnChange();
    void finishedAfterAnyDirectSlotHadItsSay();
    void clearResetsAndSignalsWhatChanged();
    void requestAndResponseJoinTheirParts();
    void queueAtFrontOrBack();
    void emptyAndDuplicateCommandsAreReportedAndQueued();
    void requeueAndClearQueue();
    void deviceSendsThroughProcessorFoundByPath();
    void deviceWithoutProcessorReports();
};

void TestCommand::stateSignalsOnlyOnChange()
{
    Command command;
    QSignalSpy states(&command, &Command::stateChanged);
    QSignalSpy finished(&command, &Command::finished);

    command.setState(Command::Init);
    QCOMPARE(states.count(), 0);
    command.setState(Command::Finished);
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).value<Command::State>(), Command::Finished);
    QCOMPARE(finished.count(), 1);
    command.setState(Command::Finished);
    QCOMPARE(states.count(), 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(command.setProperty("state", QVariant::fromValue(Command::WaitAck)));
    QCOMPARE(command.state(), Command::WaitAck);
}

void TestCommand::finishedAfterAnyDirectSlotHadItsSay()
{
    Command command;
    QSignalSpy finished(&command, &Command::finished);
    connect(&command, &Command::stateChanged, &command, [&](Command::State state) {
        if (state == Command::Finished)
            command.setState(Command::Queued);
    });
    command.setState(Command::Finished);
    QCOMPARE(command.state(), Command::Queued);
    QCOMPARE(finished.count(), 0);
}

void TestCommand::clearResetsAndSignalsWhatChanged()
{
    Command fresh;
    QSignalSpy freshStates(&fresh, &Command::stateChanged);
    QSignalSpy freshNames(&fresh, &Command::nameChanged);
    fresh.clear();
    QCOMPARE(freshStates.count() + freshNames.count(), 0);

    Command command("data");
    command.requestHead = "H";
    command.responseHead = "R";
    command.responseData = "D";
    command.retries = 3;
    command.timeout = 500;
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(1700000000);
    command.sentTime = sent;
    command.setName(QStringLiteral("Identify"));
    command.setState(Command::Finished);

    QList<QString> order;
    connect(&command, &Command::nameChanged, this, [&] { order << QStringLiteral("name"); });
    connect(&command, &Command::stateChanged, this, [&] { order << QStringLiteral("state"); });
    command.clear();
    QCOMPARE(order, QList<QString>({"name", "state"}));
    QCOMPARE(command.state(), Command::Init);
    QVERIFY(command.name().isEmpty());
    QVERIFY(command.request().isEmpty());
    QVERIFY(command.response().isEmpty());
    QCOMPARE(command.retries, 0);
    QCOMPARE(command.timeout, 0);
    QCOMPARE(command.sentTime, sent);
}

void TestCommand::requestAndResponseJoinTheirParts()
{
    Command command(QByteArray::fromHex("0102"));
    QCOMPARE(command.request(), QByteArray::fromHex("0102"));
    command.requestHead = "~A1";
    command.responseHead = "ok";
    command.responseData = "42";
    QCOMPARE(command.request(), QByteArray("~A1\x01\x02"));
    QCOMPARE(command.response(), QByteArray("ok42"));
}

void TestCommand::queueAtFrontOrBack()
{
    CommandProcessor processor;
    Command a("a"), b("b"), urgent("u");
    processor.queue(&a);
    processor.queue(&b);
    processor.queue(&urgent, true);
    QCOMPARE(processor.queueSize(), 3);
    QCOMPARE(urgent.state(), Command::Queued);

    processor.nextCommand();
    QCOMPARE(processor.currentCommand, &urgent);
    processor.nextCommand();
    QCOMPARE(processor.currentCommand, &a);
    processor.nextCommand();
    QCOMPARE(processor.currentCommand, &b);
    QCOMPARE(processor.queueSize(), 0);
    processor.nextCommand();
    QCOMPARE(processor.currentCommand, nullptr);
}

void TestCommand::emptyAndDuplicateCommandsAreReportedAndQueued()
{
    LogCapture log;
    log.setQuiet(true);
    CommandProcessor processor;
    Command empty;
    processor.queue(&empty);
    QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Komanda prazna")));

    Command command("x");
    command.setName(QStringLiteral("Get tag"));
    processor.queue(&command);
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Komanda vec postoji u buffer-u")), 0);
    processor.queue(&command);
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Komanda vec postoji u buffer-u Get tag")), 1);
    QCOMPARE(processor.queueSize(), 3);
}

void TestCommand::requeueAndClearQueue()
{
    CommandProcessor processor;
    Command a("a"), b("b");
    processor.requeue();
    QCOMPARE(processor.queueSize(), 0);

    processor.queue(&a);
    processor.queue(&b);
    processor.nextCommand();
    a.setState(Command::WaitResponse);
    processor.requeue(true);
    QCOMPARE(processor.currentCommand, nullptr);
    QCOMPARE(a.state(), Command::Queued);
    processor.nextCommand();
    QCOMPARE(processor.currentCommand, &a);

    processor.clearQueue();
    QCOMPARE(processor.queueSize(), 0);
    QCOMPARE(processor.currentCommand, &a);
    QCOMPARE(b.state(), Command::Queued);
}

void TestCommand::deviceSendsThroughProcessorFoundByPath()
{
    RegistryScope registry;
    QueueOwner owner;
    registry.add(QStringLiteral("/test-command/reader-protocol"), &owner);
    LogCapture log;
    log.setQuiet(true);

    CommandDevice device;
    QSignalSpy changed(&device, &CommandDevice::processorChanged);
    QVERIFY(device.setProperty("processor", QStringLiteral("/test-command/reader-protocol")));
    device.setProcessor(QStringLiteral("/test-command/reader-protocol"));
    QCOMPARE(changed.count(), 1);

    device.command()->requestData = "identify";
    device.sendCommand();
    QCOMPARE(owner.queueSize(), 1);
    owner.nextCommand();
    QCOMPARE(owner.currentCommand, device.command());

    // A path that finds nothing keeps the queue found earlier.
    device.setProcessor(QStringLiteral("/test-command/nothing"));
    QCOMPARE(device.processor(), QStringLiteral("/test-command/nothing"));
    device.sendCommand();
    QCOMPARE(owner.queueSize(), 1);
}

void TestCommand::deviceWithoutProcessorReports()
{
    LogCapture log;
    log.setQuiet(true);
    CommandDevice device;
    device.setObjectName(QStringLiteral("reader"));
    device.command()->requestData = "x";
    device.sendCommand();
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije dodijeljen procesor za komande, ne moze se poslati")));
    QVERIFY(log.texts(QtCriticalMsg).first().startsWith(QStringLiteral("\"reader\"")));
    QCOMPARE(device.command()->state(), Command::Init);
}

QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"

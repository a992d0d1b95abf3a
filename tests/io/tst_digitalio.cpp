// Digital inputs and outputs: the exact signal order of an input's changes, the staleness
// check, the wanted state of outputs, and the controller board's letter commands, also as
// they go out on a serial line.
#include "io/devices/digitaloutputhex.h"
#include "io/serialport.h"

#include "logcapture.h"
#include "sim/ptydevice.h"
#include "spypayloads.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
/// The signals of an input or output in the order they came, as "name(argument)".
class SignalLog
{
public:
    explicit SignalLog(DigitalInput *input)
    {
        QObject::connect(input, &DigitalInput::requestUpdate, [this] { events << "requestUpdate"; });
        QObject::connect(input, &DigitalInput::valueChanged, [this](bool v) { events << QStringLiteral("valueChanged(%1)").arg(v); });
        QObject::connect(input, &DigitalInput::charValueChanged,
                         [this](char c) { events << QStringLiteral("charValueChanged(%1)").arg(QLatin1Char(c)); });
        QObject::connect(input, &DigitalInput::onTrue, [this] { events << "onTrue"; });
        QObject::connect(input, &DigitalInput::onFalse, [this] { events << "onFalse"; });
        if (auto *output = qobject_cast<DigitalOutput *>(input)) {
            QObject::connect(output, &DigitalOutput::wantedChanged,
                             [this](bool v) { events << QStringLiteral("wantedChanged(%1)").arg(v); });
            QObject::connect(output, &DigitalOutput::charWantedChanged,
                             [this](char c) { events << QStringLiteral("charWantedChanged(%1)").arg(QLatin1Char(c)); });
        }
    }
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }
    QStringList events;
};
} // namespace

class TestDigitalIO : public QObject
{
    Q_OBJECT

private slots:
    void inputChanges_data();
    void inputChanges();
    void valueFollowsTheLastKnownStateWhileUnknown();
    void updatingMarksAnUnreportedInputUnknown();
    void wantedStateOfAnOutput();
    void stateCommands_data();
    void stateCommands();
    void pulseLetters_data();
    void pulseLetters();
    void invertedPulseAndPass();
    void repliesArePassedOnUnparsed();
    void commandsGoOutUnframedOnTheLine();
};

void TestDigitalIO::inputChanges_data()
{
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QStringList>("lastSignals");
    QTest::newRow("fresh input goes off quietly") << QByteArray("0") << QStringList{"charValueChanged(0)"};
    QTest::newRow("fresh input goes on") << QByteArray("1")
                                         << QStringList{"valueChanged(1)", "onTrue", "charValueChanged(1)"};
    QTest::newRow("off to on") << QByteArray("01") << QStringList{"valueChanged(1)", "onTrue", "charValueChanged(1)"};
    QTest::newRow("on to off") << QByteArray("10") << QStringList{"valueChanged(0)", "onFalse", "charValueChanged(0)"};
    QTest::newRow("dropping to unknown") << QByteArray("1?") << QStringList{"charValueChanged(?)"};
    QTest::newRow("back from unknown unchanged") << QByteArray("1?1") << QStringList{"charValueChanged(1)"};
    QTest::newRow("back from unknown changed") << QByteArray("1?0")
                                               << QStringList{"valueChanged(0)", "onFalse", "charValueChanged(0)"};
    QTest::newRow("the same state again") << QByteArray("11") << QStringList();
    QTest::newRow("other characters are kept") << QByteArray("1x") << QStringList{"charValueChanged(x)"};
}

void TestDigitalIO::inputChanges()
{
    QFETCH(QByteArray, states);
    QFETCH(QStringList, lastSignals);
    DigitalInput input;
    SignalLog log(&input);
    for (int i = 0; i < states.size() - 1; ++i)
        input.setCharValue(states.at(i));
    log.take();
    input.setCharValue(states.back());
    QCOMPARE(log.take(), lastSignals);
    QCOMPARE(input.charValue(), states.back());
}

void TestDigitalIO::valueFollowsTheLastKnownStateWhileUnknown()
{
    DigitalInput input;
    QCOMPARE(input.charValue(), '?');
    QVERIFY(!input.value());
    input.setValue(true);
    input.setCharValue('?');
    QVERIFY(input.value());
    QVERIFY(input.setProperty("charValue", QVariant::fromValue('0')));
    QVERIFY(!input.property("value").toBool());
}

void TestDigitalIO::updatingMarksAnUnreportedInputUnknown()
{
    DigitalInput input;
    input.setValue(true);
    input.updating();
    input.setValue(true);
    input.updating();
    QCOMPARE(input.charValue(), '1');

    SignalLog log(&input);
    input.updating();
    QCOMPARE(input.charValue(), '?');
    QCOMPARE(log.take(), QStringList{"charValueChanged(?)"});
}

void TestDigitalIO::wantedStateOfAnOutput()
{
    DigitalOutput output;
    SignalLog log(&output);
    QCOMPARE(output.charWanted(), 'X');
    QVERIFY(output.isSet());
    output.setValue(true);
    QVERIFY(output.wanted());
    log.take();

    // A wish alone sends nothing and asks for nothing.
    output.setWanted(false);
    QCOMPARE(log.take(), QStringList{"wantedChanged(0)"});
    QCOMPARE(output.charWanted(), '0');
    QVERIFY(!output.isSet());
    output.setWanted(false);
    QVERIFY(log.take().isEmpty());

    output.setCharWanted('1');
    QCOMPARE(log.take(), (QStringList{"charWantedChanged(1)", "requestUpdate"}));
    QVERIFY(output.isSet());
    output.setCharWanted('X');
    QCOMPARE(log.take(), QStringList{"charWantedChanged(X)"});

    output.turnOff();
    QCOMPARE(log.take(), (QStringList{"charWantedChanged(0)", "requestUpdate"}));
}

void TestDigitalIO::stateCommands_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("on") << false << "turnOn" << QByteArray("i1");
    QTest::newRow("off") << false << "turnOff" << QByteArray("i0");
    QTest::newRow("inverted on") << true << "turnOn" << QByteArray("i0");
    QTest::newRow("inverted off") << true << "turnOff" << QByteArray("i1");
    QTest::newRow("nothing wanted") << false << "sendValue" << QByteArray("i0");
    QTest::newRow("inverted, nothing wanted") << true << "sendValue" << QByteArray("i1");
    QTest::newRow("pass") << false << "pass" << QByteArray("nj");
}

void TestDigitalIO::stateCommands()
{
    QFETCH(bool, inverted);
    QFETCH(QString, action);
    QFETCH(QByteArray, command);
    DigitalOutputHEX barrier;
    barrier.setInverted(inverted);
    QSignalSpy sent(&barrier, &DigitalOutputHEX::sent);
    QVERIFY(QMetaObject::invokeMethod(&barrier, action.toLatin1().constData()));
    QCOMPARE(payloads(sent), QList<QByteArray>{command});
}

void TestDigitalIO::pulseLetters_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<char>("letter");
    QTest::newRow("negative") << -5 << 'a';
    QTest::newRow("0") << 0 << 'a';
    QTest::newRow("9") << 9 << 'a';
    // Every letter from its first to its last duration.
    const QList<int> firsts{10, 15, 20, 25, 35, 45, 60, 75, 95, 120, 150, 190, 240,
                            300, 375, 470, 590, 740, 925, 1160, 1450, 1815, 2270, 2840, 3550};
    for (int i = 0; i < firsts.size(); ++i) {
        const char letter = char('b' + i);
        QTest::addRow("%c from %d", letter, firsts.at(i)) << firsts.at(i) << letter;
        if (i + 1 < firsts.size())
            QTest::addRow("%c up to %d", letter, firsts.at(i + 1) - 1) << firsts.at(i + 1) - 1 << letter;
    }
    QTest::newRow("10000") << 10000 << 'z';
}

void TestDigitalIO::pulseLetters()
{
    QFETCH(int, ms);
    QFETCH(char, letter);
    DigitalOutputHEX barrier;
    QSignalSpy sent(&barrier, &DigitalOutputHEX::sent);
    barrier.pulse(ms);
    QCOMPARE(payloads(sent), QList<QByteArray>{QByteArray("p") + letter});
}

void TestDigitalIO::invertedPulseAndPass()
{
    DigitalOutputHEX barrier;
    QSignalSpy sent(&barrier, &DigitalOutputHEX::sent);
    QVERIFY(QMetaObject::invokeMethod(&barrier, "pulse"));
    barrier.setPassCommand(QStringLiteral("x"));
    barrier.pass();
    barrier.setPassCommand(QStringLiteral("abc"));
    barrier.pass();
    barrier.setInverted(true);
    barrier.pulse(500);
    barrier.setPassCommand(QStringLiteral("ot"));
    barrier.pass();
    QCOMPARE(payloads(sent), (QList<QByteArray>{"pq", "pq", "pq", "bq", "ot"}));
}

void TestDigitalIO::repliesArePassedOnUnparsed()
{
    DigitalOutputHEX barrier;
    QSignalSpy received(&barrier, &DigitalOutputHEX::received);
    barrier.read("I1?");
    QCOMPARE(payloads(received), QList<QByteArray>{"I1?"});
    QCOMPARE(barrier.charValue(), '?');
}

void TestDigitalIO::commandsGoOutUnframedOnTheLine()
{
    LogCapture log;
    log.setQuiet(true);
    PtyDevice board;
    QVERIFY(board.create());
    SerialPort line;
    line.setAddress(board.portPath());
    line.open();
    QVERIFY(line.isOpen());
    DigitalOutputHEX barrier;
    QObject::connect(&barrier, &DigitalOutputHEX::sent, &line, &SerialPort::write);
    QObject::connect(&line, &SerialPort::received, &barrier, &DigitalOutputHEX::read);
    QSignalSpy replies(&barrier, &DigitalOutputHEX::received);

    barrier.turnOn();
    barrier.pulse(100);
    barrier.pass();
    QVERIFY(board.waitForReceived("i1pjnj"));
    QCOMPARE(board.received(), QByteArray("i1pjnj"));
    board.write("ok");
    QTRY_COMPARE_WITH_TIMEOUT(payloads(replies).join(), QByteArray("ok"), 5000);
}

QTEST_GUILESS_MAIN(TestDigitalIO)
#include "tst_digitalio.moc"

// The number and STOP panel: the composed line, stop and go, resending, what the panel
// answers it shows, and the network panel's connection to a panel on a loopback server.
#include "io/devices/textdisplayip.h"
#include "io/net/tcpsocket.h"

#include "logcapture.h"
#include "sim/tcpdevice.h"
#include "spypayloads.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// What a panel shows before it is given a number: " * " in the number's three places, "STOP" in
// the word's four, then the colours.
const QString kStop = QStringLiteral(" * STOP#F00#000");

/// A network panel named "izlaz" pointed at a panel on a loopback server, not started.
struct NetworkPanel
{
    // The device listens first, because the panel needs its port number. A constructor cannot fail
    // a test, so the result is kept in listening and each test verifies it before going on.
    NetworkPanel()
    {
        log.setQuiet(true);
        listening = device.listen();
        panel.setObjectName(QStringLiteral("izlaz"));
        panel.setHost(QStringLiteral("127.0.0.1"));
        panel.setPort(device.port());
    }
    // Destroyed last, after the panel and the device, so the log outlasts both of them.
    LogCapture log;
    TcpDevice device;
    TextDisplayIP panel;
    bool listening = false;
};
} // namespace

class TestPiDisplay : public QObject
{
    Q_OBJECT

private slots:
    void freshPanelShowsStop();
    void pictures_data();
    void pictures();
    void stopAndGo_data();
    void stopAndGo();
    void samePictureIsSentOnce();
    void colsBlankTheLine();
    void intervalResendsTheLine();
    void answersTellWhatThePanelShows();
    void answerWithoutLineEndIsBounded();
    void feedbackLeavesTextOnToThePanel();
    void networkPanelSendsLinesAndHearsAnswers();
    void networkPanelReconnectsAfterLoss();
    void networkPanelResendsEveryTenSeconds();
    void unstartedNetworkPanelOnlyWarns();
};

// A plain panel counts as connected from the start and has no feedback, so textOn() equals text().
// The network panel differs in both.
void TestPiDisplay::freshPanelShowsStop()
{
    PiDisplay panel;
    QCOMPARE(panel.text(), kStop);
    QCOMPARE(panel.textOn(), kStop);
    QCOMPARE(panel.intValue(), -1);
    QCOMPARE(panel.cols(), 8);
    QCOMPARE(panel.rows(), 1);
    QVERIFY(panel.connected());
    QVERIFY(!panel.feedback());
    QVERIFY(qobject_cast<PortInterface *>(&panel));
}

// The line is the number centred in three places, the word centred in four, the font text and
// "#000".
void TestPiDisplay::pictures_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("line");
    // " 5 " and four blanks make the seven characters before the font.
    QTest::newRow("5") << 5 << QString() << "#FFF" << " 5     #FFF#000";
    QTest::newRow("123") << 123 << QString() << "#FFF" << "123    #FFF#000";
    // Zero is shown as blanks, though intValue() still returns 0.
    QTest::newRow("0") << 0 << QString() << "#FFF" << "       #FFF#000";
    // An odd blank goes to the right of the number: "12 " and " GO " join to "12  GO ".
    QTest::newRow("12 GO green") << 12 << "GO" << "#0F0" << "12  GO #0F0#000";
    // The widths are minimums: both fields grow past them and push the font text to the right.
    QTest::newRow("long fields are not cut") << 12345 << "SLOBODNO" << "#FFF" << "12345SLOBODNO#FFF#000";
    // For the word the odd blank goes to the left: "A" becomes two blanks, "A" and one blank.
    QTest::newRow("one letter") << 7 << "A" << "#FFF" << " 7   A #FFF#000";
}

void TestPiDisplay::pictures()
{
    QFETCH(int, number);
    QFETCH(QString, word);
    QFETCH(QString, font);
    QFETCH(QString, line);
    PiDisplay panel;
    QSignalSpy sent(&panel, &PiDisplay::sent);
    panel.setText(number, word, font);
    QCOMPARE(panel.text(), line);
    QCOMPARE(panel.intValue(), number);
    // The signal carries the line without a line end; the network panel adds the line feed on the
    // wire.
    QCOMPARE(payloads(sent), QList<QByteArray>{line.toUtf8()});
}

// A word containing "stop" in any case decides first. Otherwise only a number above zero gives go,
// and zero or less gives neither signal.
void TestPiDisplay::stopAndGo_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("goes");
    QTest::newRow("free places") << 3 << QString() << 0 << 1;
    QTest::newRow("none free") << 0 << QString() << 0 << 0;
    QTest::newRow("negative") << -2 << QString() << 0 << 0;
    // Three free places would mean go, but the word wins.
    QTest::newRow("stop in lower case") << 3 << "stop" << 1 << 0;
    QTest::newRow("stop within a word") << 0 << "xSToPx" << 1 << 0;
}

void TestPiDisplay::stopAndGo()
{
    QFETCH(int, number);
    QFETCH(QString, word);
    QFETCH(int, stops);
    QFETCH(int, goes);
    PiDisplay panel;
    QSignalSpy stop(&panel, &PiDisplay::stop);
    QSignalSpy go(&panel, &PiDisplay::go);
    panel.setText(number, word);
    QCOMPARE(stop.size(), stops);
    QCOMPARE(go.size(), goes);
}

void TestPiDisplay::samePictureIsSentOnce()
{
    PiDisplay panel;
    QSignalSpy sent(&panel, &PiDisplay::sent);
    QSignalSpy changed(&panel, &PiDisplay::textChanged);
    QSignalSpy go(&panel, &PiDisplay::go);
    panel.setIntValue(4);
    panel.setIntValue(4);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(sent.size(), 1);
    // Go is repeated by each call even when the picture is unchanged, while the sending and
    // textChanged happen once.
    QCOMPARE(go.size(), 2);
    // repaint() sends the current line again although nothing changed.
    panel.repaint();
    QCOMPARE(payloads(sent), (QList<QByteArray>{" 4     #FFF#000", " 4     #FFF#000"}));
}

void TestPiDisplay::colsBlankTheLine()
{
    PiDisplay panel;
    QSignalSpy sent(&panel, &PiDisplay::sent);
    // A new width replaces the whole line, colours included, with that many blanks and sends it.
    // Setting the same width again sends nothing.
    panel.setCols(4);
    QCOMPARE(panel.text(), QStringLiteral("    "));
    panel.setCols(4);
    QCOMPARE(payloads(sent), QList<QByteArray>{"    "});
}

void TestPiDisplay::intervalResendsTheLine()
{
    LogCapture log;
    log.setQuiet(true);
    PiDisplay panel;
    panel.setObjectName(QStringLiteral("ulaz"));
    QSignalSpy sent(&panel, &PiDisplay::sent);
    QSignalSpy changed(&panel, &PiDisplay::intervalChanged);
    // In milliseconds. No text is set in this test, so each resend carries the STOP line.
    panel.setInterval(20);
    QCOMPARE(changed.size(), 1);
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"ulaz\"  Postavlen interval 20")));
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 3, 10000);
    QCOMPARE(payloads(sent).first(), kStop.toUtf8());

    panel.setInterval(0);
    // The timer may have fired more than three times by now, so the count is taken after stopping
    // and only compared with itself.
    const int stopped = sent.size();
    QTest::qWait(100);
    QCOMPARE(sent.size(), stopped);
    panel.setInterval(0);
    // One change to 20 and one to 0. The repeated 0 is no change and gives no signal.
    QCOMPARE(changed.size(), 2);
}

void TestPiDisplay::answersTellWhatThePanelShows()
{
    PiDisplay panel;
    panel.setFeedback(true);
    QSignalSpy received(&panel, &PiDisplay::received);
    // Without a line end nothing is shown yet, so textOn() keeps its starting value.
    panel.read("  7  ");
    QCOMPARE(panel.textOn(), kStop);
    panel.read("   #FFF#000\n");
    // Both reads joined, with the leading blanks kept: the answer is not trimmed.
    QCOMPARE(panel.textOn(), QStringLiteral("  7     #FFF#000"));
    panel.read("one\ntwo\nthr");
    // Of two whole lines in one read the last one stays, and "thr" waits for its end.
    QCOMPARE(panel.textOn(), QStringLiteral("two"));
    // Five bytes by explicit length, because the array holds a NUL. "thr" and "ee" join to
    // "three", and the text stops at the NUL.
    panel.read(QByteArray("ee\0x\n", 5));
    QCOMPARE(panel.textOn(), QStringLiteral("three"));
    // One signal for each read, whether it completes no line, one or two.
    QCOMPARE(received.size(), 4);
}

// A panel that chatters without ever ending its line: one warning, nothing shown from it,
// and the next whole line is shown again.
void TestPiDisplay::answerWithoutLineEndIsBounded()
{
    LogCapture log;
    log.setQuiet(true);
    PiDisplay panel;
    panel.setObjectName(QStringLiteral("panel"));
    panel.setFeedback(true);
    panel.setReceiveLimit(16);
    // Exactly at the limit, so this line is still shown.
    panel.read(QByteArray(16, 'a'));
    panel.read("\n");
    QCOMPARE(panel.textOn(), QString(16, QLatin1Char('a')));
    for (int i = 0; i < 1000; ++i)
        panel.read(QByteArray(64, 'x'));
    // The first line feed only ends the dropped line; "fine" is the first whole line after it.
    panel.read("xx\nfine\n");
    QCOMPARE(panel.textOn(), QStringLiteral("fine"));
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("\"panel\" Predugacka linija, odbacena")), 1);
}

void TestPiDisplay::feedbackLeavesTextOnToThePanel()
{
    PiDisplay panel;
    panel.setIntValue(2);
    QCOMPARE(panel.textOn(), panel.text());
    // From here on textOn() changes only when the panel answers, so it stays at the 2 although 3
    // has been set.
    panel.setFeedback(true);
    panel.setIntValue(3);
    QCOMPARE(panel.textOn(), QStringLiteral(" 2     #FFF#000"));
}

void TestPiDisplay::networkPanelSendsLinesAndHearsAnswers()
{
    NetworkPanel net;
    QVERIFY(net.listening);
    TextDisplayIP &panel = net.panel;
    QVERIFY(!panel.connected());
    QVERIFY(panel.feedback());
    // as() finds the socket by its class name, and the cast checks that the object really is one.
    QVERIFY(qobject_cast<TcpSocket *>(panel.as(QStringLiteral("TcpSocket"))));
    panel.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(panel.connected(), 10000);
    QVERIFY(net.log.contains(QtInfoMsg, QStringLiteral("\"izlaz\" Connected")));
    // With feedback, a panel that has not answered yet shows something unknown, hence the empty
    // text and not the STOP line.
    QCOMPARE(panel.textOn(), QString());

    panel.setIntValue(42);
    QVERIFY(net.device.waitForReceived("42     #FFF#000\n"));
    // The exact match shows that this one line was sent and nothing before it.
    QCOMPARE(net.device.takeReceived(), QByteArray("42     #FFF#000\n"));
    net.device.write("42     #FFF#000\n");
    QTRY_COMPARE_WITH_TIMEOUT(panel.textOn(), QStringLiteral("42     #FFF#000"), 10000);
}

void TestPiDisplay::networkPanelReconnectsAfterLoss()
{
    NetworkPanel net;
    QVERIFY(net.listening);
    TextDisplayIP &panel = net.panel;
    panel.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(panel.connected(), 10000);
    // Gives textOn() a value, so that the check after the loss can see it cleared.
    net.device.write("ok\n");
    QTRY_COMPARE_WITH_TIMEOUT(panel.textOn(), QStringLiteral("ok"), 10000);

    net.device.dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.connected(), 10000);
    QCOMPARE(panel.textOn(), QString());
    QVERIFY(net.log.contains(QtWarningMsg,
                             QStringLiteral("\"izlaz\" Disconnected from  \"127.0.0.1\" %1").arg(net.device.port())));
    // Counts the first connection too, so 2 means that the panel has connected again by itself.
    QVERIFY(net.device.waitForConnections(2));
    QTRY_VERIFY_WITH_TIMEOUT(panel.connected(), 10000);
    panel.setIntValue(1);
    QVERIFY(net.device.waitForReceived(" 1     #FFF#000\n"));
}

void TestPiDisplay::networkPanelResendsEveryTenSeconds()
{
    NetworkPanel net;
    QVERIFY(net.listening);
    net.panel.start();
    QTRY_VERIFY_WITH_TIMEOUT(net.panel.connected(), 10000);
    // Connecting sends nothing yet: the line follows with the first resend.
    QCOMPARE(net.device.received(), QByteArray());
    const QByteArray line = (kStop + QLatin1Char('\n')).toUtf8();
    // The long timeout leaves room for the ten seconds until the first resend. The line is still
    // the starting STOP, since no number was set.
    QVERIFY(net.device.waitForReceived(line, 25000));
    QCOMPARE(net.device.received(), line);
}

void TestPiDisplay::unstartedNetworkPanelOnlyWarns()
{
    NetworkPanel net;
    QVERIFY(net.listening);
    // With 0 no connection is attempted: the device has accepted none after the wait below.
    net.panel.start(0);
    // The line cannot be written, so it appears in the warning instead.
    net.panel.setIntValue(9);
    QVERIFY(net.log.contains(QtWarningMsg,
                             QStringLiteral("\"izlaz\" Display not connected, unable to write  \" 9     #FFF#000\"")));
    QTest::qWait(200);
    QCOMPARE(net.device.accepted(), 0);
    QVERIFY(!net.panel.connected());
}

QTEST_GUILESS_MAIN(TestPiDisplay)
#include "tst_pidisplay.moc"

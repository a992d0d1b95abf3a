// The lamp frame and the terminal window of a legacy port, driven as an operator would:
// refreshes at fixed times, double-clicks, typed lines and the log they leave.
#include "io/legacy/cport.h"
#include "io/legacy/portfr.h"
#include "io/legacy/portw.h"

#include "core/systemclock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const QDateTime kStart(QDate(2024, 5, 17), QTime(10, 20, 30, 0));

QString labelText(const QWidget &owner, const char *name)
{
    auto *label = owner.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QString lampStyle(const QWidget &owner, const char *name)
{
    auto *label = owner.findChild<QLabel *>(QLatin1String(name));
    return label ? label->styleSheet() : QString();
}

// A NULL port: sends go nowhere but are reported, received bytes are what the test puts in.
void setUpPort(CPort &port)
{
    port.setOpis(QStringLiteral("FP-55"));
    port.setAdresa(QStringLiteral("/dev/ttyS1"));
    port.setPort(4001);
    port.setBaud(19200);
}

// A terminal window on a NULL port, with its widgets by name.
struct WindowRig
{
    WindowRig()
    {
        setUpPort(port);
        window.setPort(&port);
    }
    template<typename W>
    W *widget(const char *name) const
    {
        return window.findChild<W *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return widget<QLineEdit>(name); }
    QComboBox *list(const char *name) const { return widget<QComboBox>(name); }
    QString log() const { return widget<QPlainTextEdit>("log")->toPlainText(); }

    CPort port;
    PortW window;
};

void receive(CPort &port, const QByteArray &bytes)
{
    for (char byte : bytes)
        port.appendToReceiveBuffer(byte);
    port.ObradiPaket();
}
} // namespace

class TestPortWidgets : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void frameWithoutPortShowsDashesAndIgnoresDoubleClicks();
    void lampsLightForAHundredMilliseconds();
    void closedPortBlinksRedThenCyan();
    void doubleClickOpensOneWindowThatFollowsThePort();

    void typedLinesAreSent_data();
    void typedLinesAreSent();
    void trafficLogJoinsQuickBytesIntoOneLine();
    void hexLogShowsEveryByteAfterABlank();
    void injectedBytesReachEveryReceiverOfThePort();
    void editsChangeThePortSettings();
    void windowShowsThePortState();
};

void TestPortWidgets::frameWithoutPortShowsDashesAndIgnoresDoubleClicks()
{
    PortFr frame;
    frame.Prikazi();
    QCOMPARE(labelText(frame, "opis"), QStringLiteral("<font color='black'> --- </font>"));
    QTest::mouseDClick(&frame, Qt::LeftButton);
    QVERIFY(!frame.terminalWindow());
}

void TestPortWidgets::lampsLightForAHundredMilliseconds()
{
    QWidget panel;
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    panel.setPalette(palette);
    auto *frame = new PortFr(&panel);
    CPort port;
    setUpPort(port);
    port.Otvori();
    frame->setPort(&port);

    SystemClock::setFixed(kStart);
    port.PosaljiPaket(QByteArray("x"));
    SystemClock::advance(20);
    frame->Prikazi();
    QCOMPARE(lampStyle(*frame, "tx"), QStringLiteral("background-color: blue"));
    QCOMPARE(lampStyle(*frame, "rx"), QStringLiteral("background-color: #123456"));

    SystemClock::advance(130);
    receive(port, "y");
    SystemClock::advance(20);
    frame->Prikazi();
    QCOMPARE(lampStyle(*frame, "tx"), QStringLiteral("background-color: #123456"));
    QCOMPARE(lampStyle(*frame, "rx"), QStringLiteral("background-color: lime"));
    QCOMPARE(labelText(*frame, "opis"), QStringLiteral("FP-55"));
}

void TestPortWidgets::closedPortBlinksRedThenCyan()
{
    PortFr frame;
    CPort port;
    setUpPort(port);
    frame.setPort(&port);
    const QString red = QStringLiteral("<font color='red'>FP-55</font>");
    const QString cyan = QStringLiteral("<font color='cyan'>FP-55</font>");

    SystemClock::setFixed(kStart);
    const QList<QPair<int, QString>> steps = {
        {0, QStringLiteral("FP-55")}, {100, red}, {250, cyan}, {401, QStringLiteral("FP-55")},
        {501, red}, {700, cyan},
    };
    for (const auto &step : steps) {
        SystemClock::setFixed(kStart.addMSecs(step.first));
        frame.Prikazi();
        QCOMPARE(labelText(frame, "opis"), step.second);
    }
}

void TestPortWidgets::doubleClickOpensOneWindowThatFollowsThePort()
{
    PortFr frame;
    CPort port;
    setUpPort(port);
    frame.setPort(&port);

    QTest::mouseDClick(&frame, Qt::LeftButton);
    QPointer<PortW> window = frame.terminalWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->parent());
    QCOMPARE(window->port(), &port);
    QCOMPARE(window->windowTitle(), QStringLiteral("FP-55"));
    QTest::mouseDClick(&frame, Qt::LeftButton);
    QCOMPARE(frame.terminalWindow(), window.data());

    CPort other;
    other.setOpis(QStringLiteral("drugi"));
    frame.setPort(&other);
    QCOMPARE(window->port(), &other);
    auto *dtr = window->findChild<QCheckBox *>(QStringLiteral("dtr"));
    emit port.OnDTR(true); // the earlier port no longer drives the window
    QVERIFY(!dtr->isChecked());
    emit other.OnDTR(true);
    QVERIFY(dtr->isChecked());

    window->close();
    QTRY_VERIFY(!window);
    QVERIFY(!frame.terminalWindow());
    QTest::mouseDClick(&frame, Qt::LeftButton);
    QVERIFY(frame.terminalWindow());
}

void TestPortWidgets::typedLinesAreSent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("escape r") << QStringLiteral("AT\\r") << "-" << QByteArray("AT\r");
    QTest::newRow("CRLF appended") << QStringLiteral("AT") << "CRLF" << QByteArray("AT\r\n");
    QTest::newRow("CR appended") << QStringLiteral("AT") << "CR" << QByteArray("AT\r");
    QTest::newRow("LF after escapes") << QStringLiteral("a\\tb\\n") << "LF" << QByteArray("a\tb\n\n");
    QTest::newRow("hex escape") << QStringLiteral("\\x1BA") << "-" << QByteArray("\x1b" "A");
    QTest::newRow("backslash pair first") << QStringLiteral("\\\\r") << "-" << QByteArray("\r");
    QTest::newRow("escaped escape") << QStringLiteral("\\x5cx41") << "-" << QByteArray("A");
    QTest::newRow("hex escape cut short") << QStringLiteral("A\\x") << "-" << QByteArray("A");
    QTest::newRow("HEX digits") << QStringLiteral("02 41 03") << "HEX" << QByteArray("\x02\x41\x03");
    QTest::newRow("UTF-8") << QStringLiteral("č") << "-" << QByteArray("\xc4\x8d");
}

void TestPortWidgets::typedLinesAreSent()
{
    QFETCH(QString, typed);
    QFETCH(QString, mode);
    QFETCH(QByteArray, bytes);
    WindowRig rig;
    QSignalSpy sent(&rig.port, &CPort::PoslatPaket);
    QLineEdit *line = rig.edit("Predaja");

    rig.list("txMode")->setCurrentText(mode);
    line->setText(typed);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(), bytes);
    QVERIFY(line->text().isEmpty());
}

void TestPortWidgets::trafficLogJoinsQuickBytesIntoOneLine()
{
    WindowRig rig;
    CPort &port = rig.port;
    SystemClock::setFixed(kStart);
    receive(port, "A");
    SystemClock::advance(50);
    receive(port, "B");
    SystemClock::advance(10);
    port.PosaljiPaket(QByteArray("ok\0hidden", 9));
    SystemClock::advance(10);
    receive(port, "C");
    SystemClock::advance(200);
    receive(port, "D");

    QCOMPARE(rig.log().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("10:20:30.000 <- AB"),
                          QStringLiteral("10:20:30.060 -> ok"), QStringLiteral("10:20:30.070 <- C"),
                          QStringLiteral("10:20:30.270 <- D")}));
}

void TestPortWidgets::hexLogShowsEveryByteAfterABlank()
{
    WindowRig rig;
    rig.list("logMode")->setCurrentText(QStringLiteral("HEX"));
    SystemClock::setFixed(kStart);
    receive(rig.port, "\r\n");
    rig.port.PosaljiPaket(QByteArray("\0A", 2));
    QCOMPARE(rig.log(), QStringLiteral("10:20:30.000 <-  0D 0A\n10:20:30.000 ->  00 41"));
}

void TestPortWidgets::injectedBytesReachEveryReceiverOfThePort()
{
    WindowRig rig;
    QSignalSpy driver(&rig.port, &CPort::StigaoPaket);
    QLineEdit *line = rig.edit("Prijem");
    QComboBox *rxMode = rig.list("rxMode");

    rxMode->setCurrentText(QStringLiteral("HEX"));
    line->setText(QStringLiteral("4 1"));
    QTest::keyClick(line, Qt::Key_Return);
    rxMode->setCurrentText(QStringLiteral("CR"));
    line->setText(QStringLiteral("a\\r")); // no escapes on this side
    QTest::keyClick(line, Qt::Key_Return);

    QCOMPARE(driver.count(), 2);
    QCOMPARE(driver.at(0).at(0).toByteArray(), QByteArray("A"));
    QCOMPARE(driver.at(1).at(0).toByteArray(), QByteArray("a\\r\r"));
    QVERIFY(!rig.port.lastReceived().isValid()); // not a real reception
    QVERIFY(rig.log().contains(QStringLiteral("<- A")));
}

void TestPortWidgets::editsChangeThePortSettings()
{
    WindowRig rig;
    CPort &port = rig.port;
    auto edit = [&](const char *name, const QString &text) { rig.edit(name)->setText(text); };

    edit("vrsta", QStringLiteral("3"));
    edit("adresa", QStringLiteral("10.0.0.7"));
    edit("port", QStringLiteral("4201"));
    edit("baud", QStringLiteral("brzo"));
    edit("opis", QStringLiteral("TCP-201"));
    QCOMPARE(port.vrsta(), int(CPort::KindTcp));
    QCOMPARE(port.adresa(), QStringLiteral("10.0.0.7"));
    QCOMPARE(port.port(), 4201);
    QCOMPARE(port.baud(), qint64(0));
    QCOMPARE(port.opis(), QStringLiteral("TCP-201"));

    edit("vrsta", QStringLiteral("0"));
    rig.widget<QPushButton>("Otvori")->click();
    QVERIFY(port.isOtvoren());
    rig.widget<QPushButton>("Zatvori")->click();
    QVERIFY(!port.isOtvoren());

    rig.widget<QCheckBox>("logTX")->setChecked(true);
    rig.widget<QCheckBox>("ehoRX")->click();
    QVERIFY(port.logTX());
    QVERIFY(port.ehoRX());
}

void TestPortWidgets::windowShowsThePortState()
{
    PortW empty;
    empty.Prikazi();
    QCOMPARE(empty.findChild<QLineEdit *>(QStringLiteral("adresa"))->text(), QStringLiteral("?"));

    WindowRig rig;
    QVERIFY(!rig.widget<QCheckBox>("logRX")->isChecked());
    rig.port.setLogRX(true);
    rig.port.Otvori();
    rig.window.setPort(&rig.port);
    QVERIFY(rig.widget<QCheckBox>("logRX")->isChecked());
    QCOMPARE(rig.edit("baud")->text(), QStringLiteral("19200"));
    QCOMPARE(rig.edit("vrsta")->text(), QStringLiteral("0"));

    SystemClock::setFixed(kStart);
    rig.port.PosaljiPaket(QByteArray("x"));
    rig.window.Prikazi();
    QCOMPARE(labelText(rig.window, "dtPredaja"), QStringLiteral("10:20:30.000"));
    QCOMPARE(labelText(rig.window, "otvoren"), QStringLiteral("1"));
    QCOMPARE(labelText(rig.window, "aktivan"), QStringLiteral("1"));
    // Setting the same port again does not double its connections.
    SystemClock::advance(500);
    rig.port.PosaljiPaket(QByteArray("y"));
    QCOMPARE(rig.log().count(QStringLiteral("-> y")), 1);
}

QTEST_MAIN(TestPortWidgets)
#include "tst_portwidgets.moc"

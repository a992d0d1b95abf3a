// The port communication monitor: stamped bursts per direction, the three log forms, the
// send and inject lines with their escapes and line endings, its one line of history, and
// the tools menu's "Port Monitor" entries; also against a serial port on a pseudo terminal.
#include "core/systemclock.h"
#include "gui/toolsmenu.h"
#include "io/net/tcpsocket.h"
#include "io/port.h"
#include "io/serialport.h"
#include "io/views/iodevicemonitorform.h"

#include "logcapture.h"
#include "registryscope.h"
#include "sim/ptydevice.h"
#include "spypayloads.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {
const QDateTime kNoon(QDate(2024, 3, 1), QTime(12, 0, 0));

/// The log's non-empty lines.
QStringList logLines(const IODeviceMonitorForm &form)
{
    return form.ui().log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<IODeviceMonitorForm *> monitors()
{
    QList<IODeviceMonitorForm *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<IODeviceMonitorForm *>(w))
            found << m;
    }
    return found;
}
} // namespace

class TestIODeviceMonitorForm : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(kNoon); }
    void cleanup()
    {
        SystemClock::reset();
        qDeleteAll(monitors());
    }
    void formAsBuilt();
    void bursts_data();
    void bursts();
    void everyChangeOfDirectionStamps();
    void emptyChunks();
    void stampsCompareDateAndTime();
    void logForms_data();
    void logForms();
    void logDataFollowsTheLogBoxes();
    void sendLine_data();
    void sendLine();
    void injectLineTakesNoEscapes();
    void typedLinesReachTheDeviceAndComeBackLogged();
    void upArrowBringsBackTheLastLine();
    void devicesByPathAndReassignment();
    void serialLineWatchedAndDriven();
    void toolsMenuOffersEveryPort();
    void portMonitorWithoutPortIsRefused();
};

void TestIODeviceMonitorForm::formAsBuilt()
{
    IODeviceMonitorForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Communication monitor"));
    QCOMPARE(form.size(), QSize(869, 503));
    QVERIFY(form.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(form.ui().writeMode->count(), 5);
    QCOMPARE(form.ui().writeMode->currentText(), QStringLiteral("CRLF"));
    QCOMPARE(form.ui().logMode->itemText(2), QStringLiteral("DEC"));
    QCOMPARE(form.ui().readLog->text(), QStringLiteral("Log RX"));
    QVERIFY(!form.ui().writeLog->isChecked());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("write")), form.ui().write);
    QVERIFY(qobject_cast<PortInterface *>(&form));
    QVERIFY(form.qt_metacast(PortInterface_iid));
}

void TestIODeviceMonitorForm::bursts_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("50 ms apart share a line") << 50 << QStringList{"12:00:00.000 <- ABCD"};
    QTest::newRow("100 ms apart still share it") << 100 << QStringList{"12:00:00.000 <- ABCD"};
    QTest::newRow("150 ms apart start another") << 150 << QStringList{"12:00:00.000 <- AB", "12:00:00.150 <- CD"};
}

void TestIODeviceMonitorForm::bursts()
{
    QFETCH(int, gapMs);
    QFETCH(QStringList, lines);
    IODeviceMonitorForm form;
    form.read("AB");
    SystemClock::advance(gapMs);
    form.read("CD");
    QCOMPARE(logLines(form), lines);
}

void TestIODeviceMonitorForm::everyChangeOfDirectionStamps()
{
    IODeviceMonitorForm form;
    form.read("ping");
    SystemClock::advance(10);
    QCOMPARE(form.write("pong"), qint64(4));
    SystemClock::advance(10);
    form.read("!");
    SystemClock::advance(10);
    form.read("?");
    QCOMPARE(logLines(form),
             (QStringList{"12:00:00.000 <- ping", "12:00:00.010 -> pong", "12:00:00.020 <- !?"}));
    // The leading line break of each stamp leaves an empty line before it.
    QCOMPARE(form.ui().log->toPlainText(),
             QStringLiteral("\n12:00:00.000 <- ping\n\n12:00:00.010 -> pong\n\n12:00:00.020 <- !?"));
}

void TestIODeviceMonitorForm::emptyChunks()
{
    IODeviceMonitorForm form;
    form.read(QByteArray());
    form.read(QByteArray());
    QCOMPARE(logLines(form), QStringList{"12:00:00.000 <- "});
}

void TestIODeviceMonitorForm::stampsCompareDateAndTime()
{
    IODeviceMonitorForm form;
    SystemClock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
    form.read("a");
    SystemClock::setFixed(QDateTime(QDate(2024, 3, 2), QTime(0, 0, 0, 500)));
    form.read("b");
    SystemClock::setFixed(QDateTime(QDate(2024, 3, 2), QTime(23, 59, 59, 950)));
    form.read("c");
    SystemClock::advance(10);
    form.read("d");
    QCOMPARE(logLines(form), (QStringList{"23:59:59.000 <- a", "00:00:00.500 <- b", "23:59:59.950 <- cd"}));
}

void TestIODeviceMonitorForm::logForms_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("received");
    QTest::addColumn<QString>("text");
    const QString stampIn = QStringLiteral("12:00:00.000 <- ");
    const QString stampOut = QStringLiteral("12:00:00.000 -> ");
    QTest::newRow("text received drops NUL") << "TEXT" << true << stampIn + "AB";
    QTest::newRow("text sent ends at NUL") << "TEXT" << false << stampOut + "A";
    QTest::newRow("hexadecimal") << "HEX" << true << stampIn + " 41 00 42 0D";
    QTest::newRow("decimal") << "DEC" << false << stampOut + "065 000 066 013 ";
}

void TestIODeviceMonitorForm::logForms()
{
    QFETCH(QString, mode);
    QFETCH(bool, received);
    QFETCH(QString, text);
    IODeviceMonitorForm form;
    form.ui().logMode->setCurrentText(mode);
    const QByteArray chunk("A\0B\r", 4);
    if (received)
        form.read(chunk);
    else
        form.write(chunk);
    QCOMPARE(logLines(form), QStringList{text});
}

void TestIODeviceMonitorForm::logDataFollowsTheLogBoxes()
{
    IODeviceMonitorForm form;
    QSignalSpy logged(&form, &IODeviceMonitorForm::logData);
    form.read("x");
    form.write("y");
    QVERIFY(logged.isEmpty());
    form.ui().readLog->setChecked(true);
    form.read("z");
    SystemClock::advance(10);
    form.read("w");
    form.write("v");
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.at(0).at(0).toString(), QStringLiteral("\r\n12:00:00.000 <- z"));
    QCOMPARE(logged.at(1).at(0).toString(), QStringLiteral("w"));
}

void TestIODeviceMonitorForm::sendLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("escaped carriage return") << "AT\\r" << "-" << QByteArray("AT\r");
    QTest::newRow("framed by hex escapes") << "\\x02HELLO\\x03" << "-" << QByteArray("\x02HELLO\x03");
    QTest::newRow("doubled backslash goes first") << "\\\\r" << "-" << QByteArray("\r");
    QTest::newRow("new line and tab") << "a\\nb\\tc" << "-" << QByteArray("a\nb\tc");
    QTest::newRow("invalid hex digits are skipped") << "\\xG1!" << "-" << QByteArray("\x01!");
    QTest::newRow("no valid digit leaves nothing") << "<\\xZZ>" << "-" << QByteArray("<>");
    QTest::newRow("escape at the end takes what is left") << "A\\x4" << "-" << QByteArray("A\x04");
    QTest::newRow("hexadecimal line") << "01 02 ff" << "HEX" << QByteArray("\x01\x02\xFF");
    QTest::newRow("CRLF") << "01 02 ff" << "CRLF" << QByteArray("01 02 ff\r\n");
    QTest::newRow("CR") << "ATZ" << "CR" << QByteArray("ATZ\r");
    QTest::newRow("LF") << "ATZ" << "LF" << QByteArray("ATZ\n");
    QTest::newRow("UTF-8") << QString::fromUtf8("Šibenik") << "-" << QString::fromUtf8("Šibenik").toUtf8();
}

void TestIODeviceMonitorForm::sendLine()
{
    QFETCH(QString, line);
    QFETCH(QString, mode);
    QFETCH(QByteArray, bytes);
    QCOMPARE(IODeviceMonitorForm::sendBytes(line, mode), bytes);
}

void TestIODeviceMonitorForm::injectLineTakesNoEscapes()
{
    QCOMPARE(IODeviceMonitorForm::injectBytes(QStringLiteral("\\x02"), QStringLiteral("-")), QByteArray("\\x02"));
    QCOMPARE(IODeviceMonitorForm::injectBytes(QStringLiteral("0d 0a"), QStringLiteral("HEX")), QByteArray("\r\n"));
    QCOMPARE(IODeviceMonitorForm::injectBytes(QStringLiteral("OK"), QStringLiteral("CRLF")), QByteArray("OK\r\n"));
}

void TestIODeviceMonitorForm::typedLinesReachTheDeviceAndComeBackLogged()
{
    Port device;
    device.setObjectName(QStringLiteral("citac"));
    IODeviceMonitorForm form;
    form.assignIODevice(&device);
    form.assignIODevice(&device);
    QCOMPARE(form.windowTitle(), QStringLiteral("citac"));
    QSignalSpy written(&device, &Port::sent);
    QSignalSpy received(&device, &Port::received);

    form.ui().writeMode->setCurrentText(QStringLiteral("-"));
    QTest::keyClicks(form.ui().write, QStringLiteral("\\x02HI\\x03"));
    QTest::keyClick(form.ui().write, Qt::Key_Return);
    QCOMPARE(payloads(written), QList<QByteArray>{"\x02HI\x03"});
    QVERIFY(form.ui().write->text().isEmpty());

    SystemClock::advance(20);
    form.ui().readMode->setCurrentText(QStringLiteral("CR"));
    QTest::keyClicks(form.ui().read, QStringLiteral("OK"));
    QTest::keyClick(form.ui().read, Qt::Key_Return);
    // Injected bytes are taken by the device as received, once.
    QCOMPARE(payloads(received), QList<QByteArray>{"OK\r"});
    form.ui().logMode->setCurrentText(QStringLiteral("TEXT"));
    QCOMPARE(logLines(form), (QStringList{QStringLiteral("12:00:00.000 -> \x02HI\x03"), "12:00:00.020 <- OK"}));

    form.ui().pushButton->click();
    QVERIFY(form.ui().log->toPlainText().isEmpty());
}

void TestIODeviceMonitorForm::upArrowBringsBackTheLastLine()
{
    IODeviceMonitorForm form;
    QTest::keyClicks(form.ui().write, QStringLiteral("AT"));
    QTest::keyClick(form.ui().write, Qt::Key_Return);
    QTest::keyClicks(form.ui().read, QStringLiteral("OK"));
    QTest::keyClick(form.ui().read, Qt::Key_Return);
    QTest::keyClicks(form.ui().write, QStringLiteral("x"));
    QTest::keyClick(form.ui().write, Qt::Key_Up);
    QCOMPARE(form.ui().write->text(), QStringLiteral("AT"));
    QTest::keyClick(form.ui().read, Qt::Key_Up);
    QCOMPARE(form.ui().read->text(), QStringLiteral("OK"));
}

void TestIODeviceMonitorForm::devicesByPathAndReassignment()
{
    LogCapture log;
    log.setQuiet(true);
    RegistryScope registry;
    auto *first = registry.add(QStringLiteral("/ports/first"), new Port);
    first->setObjectName(QStringLiteral("prvi"));
    auto *socket = registry.add(QStringLiteral("/ports/panel"), new TcpSocket(nullptr));
    socket->setObjectName(QStringLiteral("panel"));
    IODeviceMonitorForm form;
    form.setObjectName(QStringLiteral("monitor"));
    form.setIODevice(QStringLiteral("/ports/none"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"monitor\"  Ne mogu da pronadjem uredjaj  \"/ports/none\"")));
    QVERIFY(!form.device());

    form.setIODevice(QStringLiteral("/ports/first"));
    QCOMPARE(form.device(), first);
    QCOMPARE(form.windowIcon().pixmap(32).toImage(), QIcon(QStringLiteral(":/RES/rs232.png")).pixmap(32).toImage());
    form.setIODevice(QStringLiteral("/ports/panel"));
    QCOMPARE(form.windowTitle(), QStringLiteral("panel"));
    // A network port shows the network jack.
    QVERIFY(!QIcon(QStringLiteral(":/RES/rj45.png")).isNull());
    QCOMPARE(form.windowIcon().pixmap(32).toImage(), QIcon(QStringLiteral(":/RES/rj45.png")).pixmap(32).toImage());
    // The first port is let go.
    first->read("old");
    QVERIFY(form.ui().log->toPlainText().isEmpty());
    socket->read("new");
    QCOMPARE(logLines(form), QStringList{"12:00:00.000 <- new"});
    delete socket;
    delete first;
}

void TestIODeviceMonitorForm::serialLineWatchedAndDriven()
{
    SystemClock::reset();
    LogCapture log;
    log.setQuiet(true);
    PtyDevice reader;
    QVERIFY(reader.create());
    SerialPort line;
    line.setObjectName(QStringLiteral("citac"));
    line.setAddress(reader.portPath());
    line.open();
    QVERIFY(line.isOpen());
    IODeviceMonitorForm form;
    form.assignIODevice(&line);
    form.ui().logMode->setCurrentText(QStringLiteral("HEX"));
    form.ui().writeMode->setCurrentText(QStringLiteral("CR"));
    QTest::keyClicks(form.ui().write, QStringLiteral("~01\\x41"));
    QTest::keyClick(form.ui().write, Qt::Key_Return);
    QVERIFY(reader.waitForReceived("~01A\r"));
    QCOMPARE(reader.received(), QByteArray("~01A\r"));
    reader.write("\x06");
    QTRY_VERIFY_WITH_TIMEOUT(form.ui().log->toPlainText().endsWith(QLatin1String("<-  06")), 5000);
    QVERIFY(form.ui().log->toPlainText().contains(QLatin1String("->  7E 30 31 41 0D")));
}

void TestIODeviceMonitorForm::toolsMenuOffersEveryPort()
{
    LogCapture log;
    log.setQuiet(true);
    RegistryScope registry;
    auto *owner = registry.add(QStringLiteral("/reader"), new Object);
    owner->setObjectName(QStringLiteral("citac"));
    auto *inner = new Port(owner);
    Object::registerObject(QStringLiteral("/reader/port"), inner);
    auto *socket = registry.add(QStringLiteral("/b-socket"), new TcpSocket(nullptr));
    socket->setObjectName(QStringLiteral("panel"));
    auto *serial = registry.add(QStringLiteral("/a-serial"), new SerialPort);
    serial->setObjectName(QStringLiteral("com1"));
    registry.add(QStringLiteral("/other"), new QObject(owner));

    ToolsMenu menu;
    menu.setObjectName(QStringLiteral("Alati"));
    menu.generatePortMonitorMenu();
    QMenu *ports = menu.actions().last()->menu();
    QVERIFY(ports);
    QCOMPARE(menu.actions().last()->text(), QStringLiteral("Port Monitor"));
    QStringList labels;
    for (QAction *entry : ports->actions())
        labels << entry->text();
    QCOMPARE(labels, (QStringList{"com1", "panel", "citac::Port"}));
    QCOMPARE(ports->actions().at(2)->parent(), inner);

    // The monitor writes what is typed to the device: an administrator's tool, asked at
    // every opening.
    int logins = 0;
    bool passes = false;
    ToolsMenu::setAdministrationLogin([&] { return ++logins, passes; });
    const auto noLogin = qScopeGuard([] { ToolsMenu::setAdministrationLogin(nullptr); });
    ports->actions().at(1)->trigger();
    QCOMPARE(logins, 1);
    QVERIFY(monitors().isEmpty());
    QVERIFY(log.contains(QtCriticalMsg,
                         QStringLiteral("\"Alati\" Port monitor odbijen: potrebna je prijava administratora")));
    passes = true;
    ports->actions().at(1)->trigger();
    QCOMPARE(logins, 2);
    QCOMPARE(monitors().size(), 1);
    IODeviceMonitorForm *monitor = monitors().first();
    QCOMPARE(monitor->device(), socket);
    QVERIFY(monitor->isVisible());
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"Alati\" Ukljucen monitor za port  \"panel\"")));
    delete socket;
    delete serial;
    delete owner;
}

void TestIODeviceMonitorForm::portMonitorWithoutPortIsRefused()
{
    LogCapture log;
    log.setQuiet(true);
    ToolsMenu menu;
    menu.setObjectName(QStringLiteral("Alati"));
    menu.showPortMonitor();
    QVERIFY(monitors().isEmpty());
    QVERIFY(log.contains(QtCriticalMsg,
                         QStringLiteral("\"Alati\" Ne moze se ukluciti port monitor, nepoznat parent za akciju")));
}

QTEST_MAIN(TestIODeviceMonitorForm)
#include "tst_iodevicemonitorform.moc"

// Customer text displays: the control bytes, padding and code page of TextDisplay, the
// sale shown by FiscalDisplay, and the greeting every time the display's link comes up,
// byte for byte on a pseudo terminal.
#include "io/cp852textcodec.h"
#include "io/port.h"
#include "io/serialport.h"
#include "pos/display/fiscaldisplay.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"

#include "logcapture.h"
#include "registryscope.h"
#include "sim/ptydevice.h"
#include "spypayloads.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
QByteArray spaces(int n)
{
    return QByteArray(n, ' ');
}

// Clear; second line: the greeting padded to whole display lines; the character-set set-up.
// The display's inner port reports a link that comes up twice, once forwarded from the
// real port and once from its own transition, and the display greets each time.
QByteArray greeting(int width = 20)
{
    const QByteArray idle = FiscalDisplay::idleText.toLatin1();
    const int rest = idle.size() % width;
    const QByteArray once = QByteArray("\x0C") + "\x0B\x0A" + idle + spaces(rest ? width - rest : 0)
        + FiscalDisplay::fontSetup;
    return once + once;
}

/// A document of the sale in progress: its lines by description, unit price and quantity,
/// without articles (no tax), so each line's total is price times quantity.
struct Sale
{
    explicit Sale(const QString &status)
    {
        if (!status.isNull())
            document.insert(QStringLiteral("status"), status);
    }
    void addLine(const QString &description, double price, double quantity)
    {
        auto *line = new DocumentItem;
        line->setDescription(description);
        line->setPrice(price);
        line->setQuantity(quantity);
        document.documentItemModel->add(line);
    }
    Document document;
};
} // namespace

class TestTextDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textBlocks_data();
    void textBlocks();
    void clearIsOneByte();
    void unknownEncodingSendsUtf8AndSaysWhichExist();
    void innerPortAnswersAsPortAndCarriesTheName();
    void greetsEveryTimeTheLinkComesUp();
    void documentLines_data();
    void documentLines();
    void nullDocumentOnlyClears();
    void bytesArriveExactlyOnTheSerialLine();

private:
    CP852TextCodec *m_codec = nullptr;
};

void TestTextDisplay::initTestCase()
{
    // Start-up makes the one codec the displays find by name.
    m_codec = new CP852TextCodec;
}

void TestTextDisplay::textBlocks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty text on the first line") << 20 << QString() << 0 << QByteArray("\x0B");
    QTest::newRow("second line padded") << 20 << "ABC" << 1 << QByteArray("\x0B\x0A" "ABC") + spaces(17);
    QTest::newRow("third line") << 20 << "X" << 2 << QByteArray("\x0B\x0A\x0A" "X") + spaces(19);
    QTest::newRow("negative line is the first") << 20 << "X" << -3 << QByteArray("\x0B" "X") + spaces(19);
    QTest::newRow("25 characters run into a second line")
        << 20 << QString(25, QLatin1Char('x')) << 0 << QByteArray("\x0B") + QByteArray(25, 'x') + spaces(15);
    QTest::newRow("a full line is not padded") << 20 << QString(20, QLatin1Char('y')) << 0
                                               << QByteArray("\x0B") + QByteArray(20, 'y');
    QTest::newRow("width 16") << 16 << QString(16, QLatin1Char('z')) << 0 << QByteArray("\x0B") + QByteArray(16, 'z');
    QTest::newRow("code page 852") << 8 << QString::fromUtf8("Čaša") << 0
                                   << QByteArray("\x0B\xAC" "a\xE7" "a") + spaces(4);
    // The stand-in is padded as it is written, not as the letter it stands for.
    QTest::newRow("euro sign the code page lacks") << 4 << QString(QChar(0x20AC)) << 0 << QByteArray("\013EUR ");
    QTest::newRow("é at its code page place") << 1 << QString(QChar(0xE9)) << 0 << QByteArray("\x0B\x82");
    QTest::newRow("a form feed in the text does not clear") << 3 << QString("A\014B") << 0 << QByteArray("\013A?B");
    QTest::newRow("zero width sends the text as it is") << 0 << "AB" << 0 << QByteArray("\x0B" "AB");
}

void TestTextDisplay::textBlocks()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QByteArray, bytes);
    TextDisplay display;
    display.setTextWidth(width);
    QSignalSpy written(display.port(), &Port::sent);
    display.displayText(text, line);
    QCOMPARE(payloads(written), QList<QByteArray>{bytes});
}

void TestTextDisplay::clearIsOneByte()
{
    TextDisplay display;
    QSignalSpy written(display.port(), &Port::sent);
    display.clearDisplay();
    QVERIFY(QMetaObject::invokeMethod(&display, "displayText", Q_ARG(QString, QStringLiteral("A"))));
    QCOMPARE(payloads(written), (QList<QByteArray>{"\x0C", QByteArray("\x0B" "A") + spaces(19)}));
}

void TestTextDisplay::unknownEncodingSendsUtf8AndSaysWhichExist()
{
    LogCapture log;
    log.setQuiet(true);
    TextDisplay display;
    display.setObjectName(QStringLiteral("pole"));
    display.setTextWidth(4);
    display.setTextEncoding(QStringLiteral("no-such-code-page"));
    QSignalSpy written(display.port(), &Port::sent);
    display.displayText(QString::fromUtf8("Čaj"));
    QCOMPARE(payloads(written), QList<QByteArray>{QByteArray("\x0B") + QString::fromUtf8("Čaj").toUtf8() + " "});
    // Once from the lookup, once more before the text goes out in UTF-8.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("\"pole\" Nije prepoznat textEncoding  \"no-such-code-page\"")), 2);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"IBM852\"")));
}

void TestTextDisplay::innerPortAnswersAsPortAndCarriesTheName()
{
    RegistryScope registry;
    auto *display = registry.add(QStringLiteral("/display"), new FiscalDisplay);
    display->setObjectName(QStringLiteral("kasa"));
    QCOMPARE(display->as(QStringLiteral("Port")), display->port());
    QCOMPARE(display->port()->objectName(), QStringLiteral("kasa"));
    QCOMPARE(Object::findObject(QStringLiteral("/display"), QStringLiteral("Port")), display->port());
    delete display;
}

void TestTextDisplay::greetsEveryTimeTheLinkComesUp()
{
    QCOMPARE(FiscalDisplay::idleText.size(), 17);
    QVERIFY(FiscalDisplay::idleText.startsWith(QLatin1String("  ")));
    FiscalDisplay display;
    Port line;
    QSignalSpy written(&line, &Port::sent);
    display.port()->setAgent(&line);
    QVERIFY(written.isEmpty());

    line.open();
    QCOMPARE(written.size(), 6);
    QCOMPARE(payloads(written).join(), greeting());

    written.clear();
    line.close();
    line.open();
    QCOMPARE(payloads(written).join(), greeting());
}

void TestTextDisplay::documentLines_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // The last line costs 1.50; the lines add up to 12.00.
    QTest::newRow("sale in progress") << 20 << "open" << QStringList{"Sok", "Kafa"} << QByteArray("Kafa") + spaces(16)
                                      << QByteArray("1.50") + spaces(11) + "12.00";
    QTest::newRow("no status is in progress too") << 20 << QString() << QStringList{"Kafa"}
                                                  << QByteArray("Kafa") + spaces(16)
                                                  << QByteArray("1.50") + spaces(11) + "12.00";
    QTest::newRow("completed sale shows the total") << 20 << "ok" << QStringList{"Kafa"}
                                                    << QByteArray("Kafa") + spaces(16)
                                                    << QByteArray("Ukupno: ") + spaces(7) + "12.00";
    QTest::newRow("status is compared exactly") << 20 << "OK" << QStringList{"Kafa"} << QByteArray("Kafa") + spaces(16)
                                                << QByteArray("1.50") + spaces(11) + "12.00";
    QTest::newRow("no lines") << 20 << "open" << QStringList() << QByteArray()
                              << QByteArray("Ukupno: ") + spaces(8) + "0.00";
    QTest::newRow("long description is cut") << 20 << "open" << QStringList{"Espresso sa mlijekom i medom"}
                                             << QByteArray("Espresso sa mlijekom")
                                             << QByteArray("1.50") + spaces(11) + "12.00";
    QTest::newRow("description in code page 852") << 20 << "ok" << QStringList{QString::fromUtf8("Šećer")}
                                                  << QByteArray("\xE6\x65\x86\x65r") + spaces(15)
                                                  << QByteArray("Ukupno: ") + spaces(7) + "12.00";
    QTest::newRow("total as wide as the display") << 5 << "ok" << QStringList{"Kafa"} << QByteArray("Kafa ")
                                                  << QByteArray("12.00");
    QTest::newRow("total wider than the display") << 4 << "ok" << QStringList{"Kafa"} << QByteArray("Kafa")
                                                  << QByteArray("12.00") + spaces(3);
}

void TestTextDisplay::documentLines()
{
    QFETCH(int, width);
    QFETCH(QString, status);
    QFETCH(QStringList, descriptions);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    Sale sale(status);
    for (int i = 0; i < descriptions.size(); ++i)
    {
        const bool last = i == descriptions.size() - 1;
        if (last)
            sale.addLine(descriptions.at(i), 1.5, descriptions.size() == 1 ? 8 : 1);
        else
            sale.addLine(descriptions.at(i), 10.5, 1);
    }
    FiscalDisplay display;
    display.setTextWidth(width);
    QSignalSpy written(display.port(), &Port::sent);
    display.displayDocument(&sale.document);
    QCOMPARE(payloads(written),
             (QList<QByteArray>{"\x0C", QByteArray("\x0B") + first, QByteArray("\x0B\x0A") + second}));
}

void TestTextDisplay::nullDocumentOnlyClears()
{
    FiscalDisplay display;
    QSignalSpy written(display.port(), &Port::sent);
    display.displayDocument(nullptr);
    QCOMPARE(payloads(written), QList<QByteArray>{"\x0C"});
}

void TestTextDisplay::bytesArriveExactlyOnTheSerialLine()
{
    LogCapture log;
    log.setQuiet(true);
    RegistryScope registry;
    PtyDevice pole;
    QVERIFY(pole.create());
    auto *serial = registry.add(QStringLiteral("/display/serial"), new SerialPort);
    serial->setAddress(pole.portPath());
    auto *display = registry.add(QStringLiteral("/display/pole"), new FiscalDisplay);
    display->setTextWidth(16);
    // The configuration row "Port::setAgentCode(/display/serial)" of the display.
    QVERIFY(Object::invoke(display->as(QStringLiteral("Port")), QStringLiteral("setAgentCode(/display/serial)")));

    serial->open();
    QVERIFY(serial->isOpen());
    QVERIFY(pole.waitForReceived(greeting(16)));
    QCOMPARE(pole.takeReceived(), greeting(16));

    display->displayText(QString::fromUtf8("Žito"), 1);
    const QByteArray expected = QByteArray("\x0B\x0A\xA6ito") + spaces(12);
    QVERIFY(pole.waitForReceived(expected));
    QCOMPARE(pole.takeReceived(), expected);
    delete display;
    delete serial;
}

QTEST_MAIN(TestTextDisplay)
#include "tst_textdisplay.moc"

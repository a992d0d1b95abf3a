// The CRC calculator reads typed hex and shows every checksum live.
#include "gui/crckalkulator.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
const char *const kValueLabels[] = {"CRC8", "CRC16", "CRC32", "MODBus16", "XModem16",
                                    "DNP16", "MCU16", "CXOR", "CSUM32"};

const QStringList kPlaceholders{"-", "-", "-", "-", "-", "-", "-", "-", "-"};

QStringList shown(CrcKalkulator &window)
{
    QStringList values;
    for (const char *name : kValueLabels)
        values.append(window.findChild<QLabel *>(QString::fromLatin1(name))->text());
    return values;
}
} // namespace

class TestCrcKalkulator : public QObject
{
    Q_OBJECT

private slots:
    void hexTextBecomesBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "0102" << QByteArray("\x01\x02");
        QTest::newRow("colons") << "01:02" << QByteArray("\x01\x02");
        QTest::newRow("blank between bytes") << "01 02" << QByteArray("\x01\x02");
        QTest::newRow("blank inside a byte") << "1 2" << QByteArray();
        QTest::newRow("prefix") << "0x01" << QByteArray("\x01");
        QTest::newRow("trailing nibble") << "123" << QByteArray("\x12");
        QTest::newRow("case") << "aB" << QByteArray("\xab");
        QTest::newRow("not latin") << QString::fromUtf8("a\u0161b1") << QByteArray("\xb1");
        QTest::newRow("fullwidth digit") << QString::fromUtf8("\uff11\uff12") << QByteArray();
    }
    void hexTextBecomesBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(CrcKalkulator::parseHex(text), bytes);
    }

    void checksumsFollowTheTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("check string") << "31 32 33 34 35 36 37 38 39"
                                      << QStringList{"97", "BB3D", "CBF43926", "4B37", "29B1", "82EA", "6F91", "31", "1DD"};
        QTest::newRow("no leading zeros") << "0102"
                                          << QStringList{"D9", "5180", "B6CC4292", "E181", "E7C", "D38", "CA72", "3", "3"};
        QTest::newRow("empty") << "x" << QStringList{"FF", "0", "0", "FFFF", "FFFF", "FFFF", "FFFF", "0", "0"};
    }
    void checksumsFollowTheTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, values);
        CrcKalkulator window;
        QCOMPARE(window.windowTitle(), QStringLiteral("CRC Kalkulator"));
        QCOMPARE(shown(window), kPlaceholders);
        QTest::keyClicks(window.findChild<QLineEdit *>("lineEdit"), typed);
        QCOMPARE(shown(window), values);
    }

    void languageChangeResetsTheValues()
    {
        CrcKalkulator window;
        window.findChild<QLineEdit *>("lineEdit")->setText("31");
        QVERIFY(shown(window) != kPlaceholders);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        QCOMPARE(shown(window), kPlaceholders);
    }

    void longFramesAreEvaluatedWhole()
    {
        CrcKalkulator window;
        window.findChild<QLineEdit *>("lineEdit")->setText(QString("01").repeated(300));
        QCOMPARE(window.findChild<QLabel *>("CSUM32")->text(), QStringLiteral("12C"));
    }
};

QTEST_MAIN(TestCrcKalkulator)
#include "tst_crckalkulator.moc"

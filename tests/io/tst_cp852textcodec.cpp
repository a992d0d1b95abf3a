// The code page 852 codec of displays and ticket printers.
#include "io/cp852textcodec.h"

class TestCP852TextCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_codec = new CP852TextCodec(); }

    void isFoundByNameAndAliases_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const char *n : {"IBM852", "QT852", "CP852", "ibm-852", "csPCp852"})
            QTest::newRow(n) << QByteArray(n);
    }
    void isFoundByNameAndAliases()
    {
        QFETCH(QByteArray, name);
        QCOMPARE(QTextCodec::codecForName(name), m_codec);
        QCOMPARE(QTextCodec::codecForMib(2010), m_codec);
    }

    void encodesTheLocalLetters()
    {
        const QString text = QString::fromUtf8("ĆćČčĐđŠšŽž Kafa");
        QCOMPARE(m_codec->fromUnicode(text),
                 QByteArray("\x8F\x86\xAC\x9F\xD1\xD0\xE6\xE7\xA6\xA7 Kafa"));
        // Anything else keeps its low byte.
        QCOMPARE(m_codec->fromUnicode(QString(QChar(0x0150))), QByteArray("P"));
    }

    void decodesAsLatin1()
    {
        QCOMPARE(m_codec->toUnicode(QByteArray("\xE6" "a")), QString::fromUtf8("æa"));
    }

private:
    QTextCodec *m_codec = nullptr;
};

QTEST_GUILESS_MAIN(TestCP852TextCodec)
#include "tst_cp852textcodec.moc"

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
        // The rest of the code page at its own place, never as the low byte of its code;
        // what the page lacks in its stand-in.
        QCOMPARE(m_codec->fromUnicode(QString::fromUtf8("Őé€\u0150\x0C")),
                 QByteArray("\x8A\x82"
                            "EUR\x8A?"));
        QCOMPARE(m_codec->fromUnicode(QString::fromUtf8("Чаша")),
                 QByteArray("\xAC"
                            "a\xE7"
                            "a"));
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

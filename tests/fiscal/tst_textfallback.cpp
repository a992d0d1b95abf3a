// Text through every character table and printer driver the shipped scenarios use: the
// code page 852 codec, the customer display, the ticket and e-fiscal receipt printers, the
// Datecs family (the scenarios' default fiscal printer), the HCP register and the Serbian
// FP600. The bytes are read back as the device reads them, with codecs other than the
// program's own, and never hold a byte the device would take for a command.
#include "fiscal/drivers/fp600.h"
#include "fiscal/drivers/fp700.h"
#include "fiscal/drivers/hcpbest.h"
#include "fiscal/efi/efithermalprinter.h"
#include "fiscal/tickets/ticketprinter.h"
#include "io/cp852textcodec.h"
#include "io/devices/textdisplay.h"
#include "io/port.h"
#include "io/textfallback.h"

#include "spypayloads.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

namespace {
/// `bytes` as a device with `table` reads them: iconv's table, not the program's codec.
QString deviceReads(const QByteArray &bytes, const char *table = "CP852")
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                { QStringLiteral("-f"), QString::fromLatin1(table), QStringLiteral("-t"), QStringLiteral("UTF-8") });
    if (!iconv.waitForStarted(10000))
        return QStringLiteral("iconv cannot run: ") + iconv.errorString();
    iconv.write(bytes);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(10000) || iconv.exitCode() != 0)
        return QStringLiteral("iconv: ") + QString::fromUtf8(iconv.readAllStandardError());
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

/// The first byte of `bytes` a printer or display would take for a command; -1 when none.
int commandByte(const QByteArray &bytes, const QByteArray &allowed = QByteArray())
{
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if ((b < 0x20 || b == 0x7F) && !allowed.contains(char(b)))
            return i;
    }
    return -1;
}

/// A Datecs printer's text: its single-byte letters in Windows-1250, the rest in UTF-8.
QString datecsReads(const QByteArray &bytes)
{
    QString out;
    for (int i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes.at(i));
        const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        const QByteArray piece = bytes.mid(i, size);
        bool utf8 = size > 1 && piece.size() == size;
        for (int k = 1; utf8 && k < size; ++k)
            utf8 = (uchar(piece.at(k)) & 0xC0) == 0x80;
        if (utf8) {
            out += QString::fromUtf8(piece);
            i += size;
        } else {
            out += deviceReads(bytes.mid(i, 1), "WINDOWS-1250");
            ++i;
        }
    }
    return out;
}

/// The FP600's Cyrillic font shows its hard letters where the local Latin ones are missing.
QString fp600Reads(const QByteArray &bytes)
{
    QString text = deviceReads(bytes, "WINDOWS-1251");
    const QString hard = QString::fromUtf8("ЪЫЬЭЮъыьэю");
    const QString latin = QString::fromUtf8("ĐŽĆČŠđžćčš");
    for (QChar &c : text) {
        const int at = hard.indexOf(c);
        if (at >= 0)
            c = latin.at(at);
    }
    return text;
}

QString withoutControls(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (!TextFallback::isControl(c.unicode()))
            out += c;
    }
    return out;
}

QString controlsAsQuestionMarks(QString text)
{
    for (QChar &c : text) {
        if (TextFallback::isControl(c.unicode()))
            c = QLatin1Char('?');
    }
    return text;
}
} // namespace

class TestTextFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        new CP852TextCodec; // start-up's codec, registered with Qt, which owns it
    }

    // Each text, then what a device with code page 852 shows and what the FP600 (Cyrillic
    // code page) shows; the UTF-8 devices show the text itself, less its control characters.
    void everyDeviceReadsItsStandIns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("on852");
        QTest::addColumn<QString>("onCyrillic");
        QTest::newRow("Cyrillic company name") << QString::fromUtf8("Ђурђевак ЉУБАВ Џак Њива шећер, Чачак")
                                               << QString::fromUtf8("Đurđevak LJUBAV Džak Njiva šećer, Čačak")
                                               << QString::fromUtf8("Ђурђевак ЉУБАВ Џак Њива шећер, Чачак");
        QTest::newRow("quotes, dashes, ellipsis, euro")
            << QString::fromUtf8("„Kafa“ – ‘dupla’ — ‚x’ “y” «z» 2,50\u00A0€…")
            << QString::fromUtf8("\"Kafa\" - 'dupla' - 'x' \"y\" «z» 2,50 EUR...")
            << QString::fromUtf8("„Kafa“ – ‘dupla’ — ‚x’ “y” «z» 2,50\u00A0€…");
        QTest::newRow("control characters in a name")
            << QStringLiteral("A\x1D!\x0E"
                              "B\x1B"
                              "5C\x1C;D\x13\x0C\x7F"
                              "E\tF\rG")
            << QStringLiteral("A?!?B?5C?;D???E?F?G") << QStringLiteral("A!B5C;DEFG");
        QTest::newRow("letters of other alphabets")
            << QString::fromUtf8("Café Őz ß 漢 ✓ 😀 C\u030Cevapi") << QString::fromUtf8("Café Őz ß ? ? ? Čevapi")
            << QString::fromUtf8("Caf? ?z ? ? ? ? Čevapi");
    }
    void everyDeviceReadsItsStandIns()
    {
        QFETCH(QString, text);
        QFETCH(QString, on852);
        QFETCH(QString, onCyrillic);

        QTextCodec *codec = QTextCodec::codecForName("IBM852");
        QByteArray bytes = codec->fromUnicode(text);
        QCOMPARE(commandByte(bytes), -1);
        QCOMPARE(deviceReads(bytes), on852);

        TextDisplay display; // "IBM852" unless told otherwise
        display.setTextWidth(1);
        QSignalSpy shown(display.port(), &Port::sent);
        display.displayText(text, 0);
        bytes = payloads(shown).value(0);
        QVERIFY(bytes.startsWith('\x0B'));
        QCOMPARE(commandByte(bytes.mid(1)), -1);
        QCOMPARE(deviceReads(bytes.mid(1)), on852);

        // The e-fiscal receipt printer as the scenario sets it, and a ticket printer on its
        // default table: both PC852. A line feed in the text still breaks the line.
        EFIThermalPrinter receipt;
        receipt.setCodePage(18);
        receipt.setTextEncoding(QStringLiteral("IBM852"));
        TicketPrinter ticket;
        for (TicketPrinter *printer : { static_cast<TicketPrinter *>(&receipt), &ticket }) {
            printer->loadTextCodec();
            bytes = printer->cmdText(text + QLatin1Char('\n') + text);
            QCOMPARE(commandByte(bytes, "\n"), -1);
            QCOMPARE(deviceReads(bytes), on852 + QLatin1Char('\n') + on852);
        }

        // A ticket printer in UTF-8 has every letter; control characters still print as "?".
        ticket.setTextEncoding(QStringLiteral("UTF-8"));
        ticket.loadTextCodec();
        bytes = ticket.cmdText(text);
        QCOMPARE(commandByte(bytes), -1);
        QCOMPARE(QString::fromUtf8(bytes), controlsAsQuestionMarks(text.normalized(QString::NormalizationForm_C)));

        // The fiscal printers' text fields: the Datecs family and the HCP register write
        // UTF-8 (Datecs its own bytes for the local letters) and drop control characters.
        FP700 datecs;
        bytes = datecs.translateToPrinter(Datecs::field(text, true));
        QCOMPARE(commandByte(bytes), -1);
        QCOMPARE(datecsReads(bytes), withoutControls(text));
        bytes = HCPBest::nameBytes(text); // cut to the register's name size
        QCOMPARE(commandByte(bytes), -1);
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(withoutControls(text).trimmed().startsWith(QString::fromUtf8(bytes)), bytes.constData());

        FP600 serbian;
        bytes = serbian.translateToPrinter(Datecs::field(text, true));
        QCOMPARE(commandByte(bytes), -1);
        QCOMPARE(fp600Reads(bytes), onCyrillic);
    }

    // Where the table has Cyrillic, Cyrillic stays; where it lacks it, the Latin letters go
    // through the table in turn, and a stand-in it lacks as well is "?".
    void standInsAreAskedOfTheTable()
    {
        const auto ascii = [](char32_t c) { return c >= 0x20 && c < 0x7F; };
        QCOMPARE(TextFallback::fit(QString::fromUtf8("Чаша € Љ"), ascii), QStringLiteral("?a?a EUR Lj"));
        const auto all = [](char32_t c) { return !TextFallback::isControl(c); };
        QCOMPARE(TextFallback::fit(QString::fromUtf8("Чаша\x01"), all), QString::fromUtf8("Чаша?"));
    }
};

QTEST_MAIN(TestTextFallback)
#include "tst_textfallback.moc"

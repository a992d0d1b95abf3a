// The ESC/POS builders: the exact bytes of each command, pictures and QR codes.
#include "fiscal/tickets/ticketprinter.h"

#include "logcapture.h"

#include <QImage>
#include <QtTest>

namespace {
// The pixels of a new QImage are uninitialised, so the fill is what makes the expected bytes
// predictable.
QImage filled(int w, int h, Qt::GlobalColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray times(const QByteArray &piece, int n)
{
    return piece.repeated(n);
}
} // namespace

// The builders return their bytes instead of sending them, so no device is needed here. Each _data
// slot fills a table, and Qt Test runs the slot of the same name once for each row. Checks of
// whole commands compare hex text, which keeps zero and control bytes readable when a test fails.
class TestEscPos : public QObject
{
    Q_OBJECT

private slots:
    // Each builder runs while its row is being added, not later in simpleCommands(). The rows
    // share one printer, so their order matters: setCodePage(0) and setDrawerPin(4) affect the
    // rows that come after them.
    void simpleCommands_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        TicketPrinter p;
        // A fresh printer adds its character table to the reset: 0x12 is 18.
        QTest::newRow("reset, table 18") << p.cmdReset() << QByteArray::fromHex("1b401b7412");
        p.setCodePage(0);
        QTest::newRow("reset, no table") << p.cmdReset() << QByteArray::fromHex("1b40");
        // The argument is used even though the printer's own table is now 0. Only the low byte is
        // sent: 0x112 becomes 0x12.
        QTest::newRow("code page cut to a byte") << p.cmdCodePage(0x112) << QByteArray::fromHex("1b7412");
        QTest::newRow("utf-8") << p.cmdUTF8(1) << QByteArray::fromHex("1c284302003002" "01");
        QTest::newRow("right") << p.cmdAlign(Qt::AlignRight) << QByteArray::fromHex("1b6102");
        // Centre wins when both horizontal flags are given.
        QTest::newRow("right and centre") << p.cmdAlign(Qt::AlignRight | Qt::AlignHCenter)
                                          << QByteArray::fromHex("1b6101");
        // Qt::AlignCenter also carries the vertical flag, which must not disturb the match.
        QTest::newRow("centred both ways") << p.cmdAlign(Qt::AlignCenter) << QByteArray::fromHex("1b6101");
        // Justify has no value of its own here and gives the same 00 as left alignment.
        QTest::newRow("justify") << p.cmdAlign(Qt::AlignJustify) << QByteArray::fromHex("1b6100");
        // Both arguments count from zero and share one byte, a nibble each: 1 and 1 give 0x11,
        // double size both ways.
        QTest::newRow("size 2x2") << p.cmdFontSize(1, 1) << QByteArray::fromHex("1d2111");
        QTest::newRow("size normal") << p.cmdFontSize() << QByteArray::fromHex("1d2100");
        // A line feed goes before the cut, and the mode is an ASCII digit, '0' or '1', not a
        // binary number.
        QTest::newRow("full cut") << p.cmdCut() << QByteArray::fromHex("0a1d5630");
        QTest::newRow("partial cut") << p.cmdCut(true) << QByteArray::fromHex("0a1d5631");
        QTest::newRow("bold") << p.cmdBold() << QByteArray::fromHex("1b4701");
        QTest::newRow("bold off") << p.cmdBold(false) << QByteArray::fromHex("1b4700");
        QTest::newRow("font B") << p.cmdFont(1) << QByteArray::fromHex("1b4d01");
        QTest::newRow("drawer pin 2") << p.cmdDrawer() << QByteArray::fromHex("1b703032c8");
        p.setDrawerPin(4);
        // A pin with no known pulse gives an empty array, not a pulse to some other pin.
        QTest::newRow("drawer pin 4") << p.cmdDrawer() << QByteArray();
        // With no codec loaded the text goes out as UTF-8, two bytes for this letter.
        QTest::newRow("text without codec") << p.cmdText(QStringLiteral("Š")) << QByteArray("\xc5\xa0");
    }

    void simpleCommands()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual.toHex(' '), expected.toHex(' '));
    }

    // Mode 27 sends bands of 24 dots, three bytes to a column with the top dot in the highest bit.
    // Modes 0 and 1 send a raster, row by row.
    void pictures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QByteArray>("expected");
        // ESC 3 sets the line spacing to 16 before the bands, and ESC 2 restores the default after
        // them. Without the second, text printed after a picture would keep the picture's spacing.
        const QByteArray escStar = QByteArray::fromHex("1b3310");
        const QByteArray end = QByteArray::fromHex("1b32");
        // Only the top 8 dots of the band exist in the picture, so each column is ff followed by
        // two white padding bytes.
        QTest::newRow("bands, 8x8 black") << 27 << filled(8, 8, Qt::black)
                                          << escStar + QByteArray::fromHex("1b2a210800")
                                                 + times(QByteArray::fromHex("ff0000"), 8) + "\n" + end;
        // A height that is an exact multiple of 24 still gets one more band, all white: 24 rows
        // make two bands, not one.
        QTest::newRow("bands, 8x24 black ends white")
            << 27 << filled(8, 24, Qt::black)
            << escStar + QByteArray::fromHex("1b2a210800") + times(QByteArray::fromHex("ffffff"), 8) + "\n"
                   + QByteArray::fromHex("1b2a210800") + QByteArray(24, '\0') + "\n" + end;
        QTest::newRow("bands, white") << 27 << filled(2, 1, Qt::white)
                                      << escStar + QByteArray::fromHex("1b2a210200") + QByteArray(6, '\0') + "\n"
                                             + end;
        // A null picture gives one band of width zero, with its line feed and both spacing
        // commands.
        QTest::newRow("bands, null") << 27 << QImage() << escStar + QByteArray::fromHex("1b2a210000") + "\n" + end;
        // The header holds the width in bytes and the height in dots, low byte first: 01 00 and 02
        // 00.
        QTest::newRow("raster, 8x2 black") << 0 << filled(8, 2, Qt::black)
                                           << QByteArray::fromHex("1d76300001000200" "ff" "ff");
        // Nine dots need two bytes, and the seven unused bits stay white: ff 80.
        QTest::newRow("raster, 9x1 black") << 1 << filled(9, 1, Qt::black)
                                           << QByteArray::fromHex("1d76300002000100" "ff80");
        // 576 dots are 72 bytes a row, 0x48 in the header.
        QTest::newRow("raster, 576 dots wide") << 0 << filled(576, 2, Qt::black)
                                               << QByteArray::fromHex("1d76300048000200") + QByteArray(2 * 72, '\xff');
        QTest::newRow("raster, null") << 0 << QImage() << QByteArray::fromHex("1d76300000000000");
        QImage wide = filled(300, 1, Qt::white);
        // The only dark dot is in the last column, so a width cut to one byte would lose it. 300
        // is 0x012c, sent as 2c 01; 299 white columns come first, then 80 00 00 for the top dot.
        wide.setPixel(299, 0, qRgb(0, 0, 0));
        QTest::newRow("bands, width over 255") << 27 << wide
                                               << escStar + QByteArray::fromHex("1b2a212c01")
                                                      + QByteArray(299 * 3, '\0') + QByteArray::fromHex("800000")
                                                      + "\n" + end;
    }

    void pictures()
    {
        QFETCH(int, mode);
        QFETCH(QImage, image);
        QFETCH(QByteArray, expected);
        TicketPrinter printer;
        printer.setImageMode(mode);
        QCOMPARE(printer.cmdImage(image).toHex(' '), expected.toHex(' '));
    }

    void nativeQRCode()
    {
        TicketPrinter printer;
        printer.setQrMode(1);
        // Text is already present, so the check below shows that the QR text is appended and not
        // put in its place.
        printer.printedText = QStringLiteral("Racun\n");
        const QByteArray model = QByteArray::fromHex("1d286b0400314132" "00");
        // After the model come the module size 4, the correction level 0x31 (49), the data and the
        // print command. The data length counts three command bytes as well as the text: 3 + 3
        // gives 06 00.
        const QByteArray rest = QByteArray::fromHex("1d286b03003143" "04" "1d286b0300314531"
                                                    "1d286b0600315030" "616263" "1d286b0300315130");
        QCOMPARE(printer.cmdQRCode(QStringLiteral("abc")).toHex(' '), (model + rest).toHex(' '));
        QCOMPARE(printer.printedText, QStringLiteral("Racun\nabc\n"));

        // The other dialect differs only in the model command, whatever the mode.
        printer.setQrMode(0);
        QCOMPARE(printer.cmdQRCodeZ91(QStringLiteral("abc")).toHex(' '),
                 (QByteArray::fromHex("1d286b0300314132" "00") + rest).toHex(' '));
        // The text is unchanged because cmdQRCodeZ91() adds nothing to printedText, unlike
        // cmdQRCode().
        QCOMPARE(printer.printedText, QStringLiteral("Racun\nabc\n"));
    }

    // "abc" fits the smallest code, 21 × 21 modules: with 4 dots a module, 84 × 84 dots.
    void pictureQRCodeIsDrawnAtModuleSize()
    {
        // The QR mode is left at its default, which draws the code and sends it as picture bands.
        TicketPrinter printer;
        const QByteArray bytes = printer.cmdQRCode(QStringLiteral("abc"));
        QVERIFY(bytes.startsWith(QByteArray::fromHex("1b33101b2a215400")));
        // 84 rows fill three bands and half of a fourth. Each band has 5 header bytes, 252 of data
        // and a line feed, so the total is 3 + 4 × 258 + 2 = 1037. The first data byte is
        // therefore at index 8.
        QCOMPARE(bytes.size(), 3 + 4 * (5 + 84 * 3 + 1) + 2);
        // The finder pattern's corner is dark, with no quiet zone before it.
        QCOMPARE(quint8(bytes.at(8)), quint8(0xff));
        QCOMPARE(printer.printedText, QStringLiteral("abc\n"));
    }

    void textTooLongForAQRCodeLeavesTheCodeOut()
    {
        LogCapture log;
        log.setQuiet(true);
        TicketPrinter printer;
        // 8000 characters are more than the largest QR code can hold. The result must be wholly
        // empty, since a partial command would make the printer take the following bytes as its
        // data.
        QCOMPARE(printer.cmdQRCode(QString(8000, QLatin1Char('x'))), QByteArray());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("QR kod")));
    }

    // The logo covers about a tenth of the area, centred at the top; the rest is untouched.
    void logoIsPaintedCentredAtTheTop()
    {
        TicketPrinter printer;
        QImage image = filled(400, 300, Qt::white);
        printer.applyLogo(&image);
        // The picture has 120000 dots, a tenth of which is 12000. Scaling 120 × 60 (7200 dots) by
        // the square root of 12000 / 7200, about 1.29, gives 154 × 77 after truncation, with the
        // left edge at 200 - 77 = 123.
        const int w = int(120 * qSqrt(12000.0 / 7200));
        const int h = int(60 * qSqrt(12000.0 / 7200));
        const int x = 200 - w / 2;
        // The probes stay a dot or two clear of the computed edges, so rounding in the scaling
        // does not decide the result.
        QCOMPARE(image.pixelColor(x + 1, 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x + w - 2, h - 2), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x - 1, 1), QColor(Qt::white));
        QCOMPARE(image.pixelColor(x + 1, h + 1), QColor(Qt::white));
    }
};

QTEST_MAIN(TestEscPos)
#include "tst_escpos.moc"

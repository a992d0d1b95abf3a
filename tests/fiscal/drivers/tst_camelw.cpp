// The CAMEL test windows over the driver, a legacy port and the printer simulator on a
// pseudo terminal, the facade polling the driver: each button's command on the wire, the
// hex field, the log (escaped, passwords hidden), the information fields and the lamps.
#include "db/baza.h"
#include "fiscal/drivers/camelfr.h"
#include "fiscal/drivers/camelw.h"
#include "fiscal/drivers/stampac.h"
#include "logcapture.h"
#include "sim/camelprinterdevice.h"
#include "sim/legacyport.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QByteArray kDc1(1, '\x11');
const QByteArray kEnq(1, '\x05');

/// The window over a driver that its facade polls, on a printer simulator.
struct CamelwRig
{
    CamelwRig()
        : facade(Stampac::VrstaCamel)
    {
        log.setQuiet(true);
        opened = openOnPty(port, printer, QStringLiteral("camel"));
        camel.setPort(&port);
        camel.setPassword(QStringLiteral("12345"));
        // From here the facade does the polling, so a test only has to keep the event loop turning
        // for commands to go out.
        facade.setCamel(&camel);
        window.DodijeliCamel(&camel);
        window.show();
    }
    // Takes down the shared dialog runner, which a test may have set to a lambda that refers to
    // its own local variables.
    ~CamelwRig() { Baza::setDialogRunner(nullptr); }
    /// Waits for the driver's start-up STATUS2 query to be answered.
    bool ready() { return opened && printer.waitForCommands(1) && batchDone(); }
    bool batchDone()
    {
        return QTest::qWaitFor([this] { return !camel.isBusy(); }, 5000);
    }
    void click(const char *name) { QTest::mouseClick(window.findChild<QAbstractButton *>(name), Qt::LeftButton); }
    QLineEdit *edit(const char *name) { return window.findChild<QLineEdit *>(name); }
    QString shown() { return window.findChild<QPlainTextEdit *>("Odgovor")->toPlainText(); }

    // The window and facade are declared after the driver and are destroyed before it, so neither
    // outlives the Camel it was given.
    LogCapture log;
    CamelPrinterDevice printer;
    CPort port;
    Camel camel;
    Stampac facade;
    CamelW window;
    bool opened = false;
};
} // namespace

class TestCamelW : public QObject
{
    Q_OBJECT

private slots:
    void hexField_data();
    void hexField();
    void buttons_data();
    void buttons();
    void hexCommands();
    void testReceipt();
    void logLines();
    void passwordsHidden_data();
    void passwordsHidden();
    void infoFields_data();
    void infoFields();
    void flagsAndQueue();
    void withoutDriver();
    void statusFrame();
};

void TestCamelW::hexField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pairs") << "1B 02" << QByteArray("\x1B\x02");
    // Bytes come only from two adjacent hex digits, so 1 and B with a blank between them do not
    // join into 1Bh.
    QTest::newRow("single digits dropped") << "1 B" << QByteArray();
    QTest::newRow("odd digit at the end") << "1B2" << QByteArray("\x1B");
    // The č and the x each end a run of digits: 1b gives 1Bh, 0f gives 0Fh, and the lone 2 is
    // dropped.
    QTest::newRow("any other character separates") << QString::fromUtf8("1bč0fx2") << QByteArray("\x1B\x0F");
    QTest::newRow("frame") << "02 53 31 03 61" << QByteArray("\x02\x53\x31\x03\x61");
}

void TestCamelW::hexField()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CamelW::parseHex(text), bytes);
}

void TestCamelW::buttons_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("STATUS1") << QByteArray("ENQ") << kEnq;
    QTest::newRow("STATUS2") << QByteArray("ENQ2") << kDc1;
    QTest::newRow("info1") << QByteArray("info1") << QByteArray("S1");
    QTest::newRow("info2") << QByteArray("info2") << QByteArray("S2");
    QTest::newRow("info3") << QByteArray("info3") << QByteArray("S3");
    QTest::newRow("X") << QByteArray("XIzvjestaj") << QByteArray("I\xE0X");
    QTest::newRow("Z") << QByteArray("ZIzvjestaj") << QByteArray("I\xE0Z");
    QTest::newRow("items") << QByteArray("Artikli") << QByteArray("I\xE0P");
    QTest::newRow("open") << QByteArray("OtvoriStampac") << QByteArray("o0112345");
    QTest::newRow("close") << QByteArray("ZatvoriStampac") << QByteArray("zz");
    QTest::newRow("login") << QByteArray("PrijaviKasira") << QByteArray("512345");
    QTest::newRow("logout") << QByteArray("OdjaviKasira") << QByteArray("6");
    QTest::newRow("clear errors") << QByteArray("toolButton_2") << QByteArray("e");
    // PC and 01 are followed by the password from the lozinka field and by the blank-padded name.
    QTest::newRow("define cashier") << QByteArray("DefinisiKasira") << QByteArray("PC0154321Kasir           ");
}

void TestCamelW::buttons()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, command);
    CamelwRig rig;
    QVERIFY(rig.ready());
    // Only the define cashier row expects this password; open and login must still send the
    // configured 12345.
    rig.edit("lozinka")->setText(QStringLiteral("54321"));
    rig.click(button.constData());
    QVERIFY(rig.printer.waitForCommands(2));
    QVERIFY(rig.batchDone());
    QCOMPARE(rig.printer.commands().mid(1), QList<QByteArray>({ command }));
}

void TestCamelW::hexCommands()
{
    CamelwRig rig;
    QVERIFY(rig.ready());
    // Written straight to the port, outside the driver's queue and batch.
    rig.edit("komanda")->setText(QStringLiteral("1b 40"));
    rig.click("PosaljiHEX");
    QVERIFY(rig.printer.waitForCommands(3));
    // The simulator records the two raw bytes 1Bh and 40h as separate commands, which with the
    // start-up query makes the three waited for.
    QCOMPARE(rig.printer.commands().mid(1), QList<QByteArray>({ "\x1B", "@" }));
    QVERIFY(!rig.camel.isBusy());
    // Queued: the first byte is a control byte, so it goes out unchanged (here a whole frame).
    rig.edit("komanda")->setText(QStringLiteral("02 53 31 03 61"));
    rig.click("PosaljiKomandu");
    QVERIFY(rig.printer.waitForCommands(4));
    QCOMPARE(rig.printer.commands().last(), QByteArray("S1"));
    QVERIFY(rig.batchDone());
    // Hex and text make one framed command; Enter in either field sends it.
    rig.edit("komanda")->setText(QStringLiteral("53"));
    // 53h is the letter S, so hex and text join to S2, which the driver then frames.
    rig.edit("parametri")->setText(QStringLiteral("2"));
    QTest::keyClick(rig.edit("parametri"), Qt::Key_Return);
    QVERIFY(rig.printer.waitForCommands(5));
    QCOMPARE(rig.printer.commands().last(), QByteArray("S2"));
    // The sent text stays in the field, selected, so the next typing replaces it.
    QCOMPARE(rig.edit("parametri")->selectedText(), QStringLiteral("2"));
    QVERIFY(rig.batchDone());
    // Over 255 bytes is refused with a message; nothing goes out.
    QStringList dialogs;
    // Stands in for running the message box, which would otherwise block the test; it keeps the
    // text and returns at once.
    Baza::setDialogRunner([&](QDialog *d) {
        dialogs << d->findChild<QLabel *>("qt_msgbox_label")->text();
        return 0;
    });
    // 512 digits make 256 bytes, one more than the limit.
    rig.edit("komanda")->setText(QString(512, 'A'));
    rig.click("PosaljiKomandu");
    rig.click("PosaljiHEX");
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(dialogs.first().contains("256"));
    QTest::qWait(100);
    QCOMPARE(rig.printer.commands().size(), 5);
}

void TestCamelW::testReceipt()
{
    CamelwRig rig;
    QVERIFY(rig.ready());
    QSignalSpy printed(&rig.camel, &Camel::StampaRacuna);
    rig.click("toolButton_3");
    QVERIFY(rig.printer.waitForCommands(6));
    QVERIFY(rig.batchDone());
    QCOMPARE(rig.printer.commands().mid(1), QList<QByteArray>({ kDc1, kEnq, "e", "*0000100000001", "18" }));
    QVERIFY(!printed.isEmpty());
    // Only the first report is checked: it is the payment's, with true, and the one at the end of
    // the batch carries false.
    QVERIFY(printed.first().at(1).toBool());
}

void TestCamelW::logLines()
{
    CamelwRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.edit("lozinka")->echoMode() == QLineEdit::Password);
    rig.printer.setAnswer("S1", "S1<b>x</b>");
    rig.click("info1");
    rig.printer.refuse("512345");
    rig.click("PrijaviKasira");
    // The start-up query, S1, the login, and the driver's ACK for the refusal, which the simulator
    // lists as a command.
    QVERIFY(rig.printer.waitForCommands(4));
    QVERIFY(rig.batchDone());
    const QString shown = rig.shown();
    // Device text is shown as text, never as markup.
    const QString time = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\t");
    QVERIFY2(shown.contains(QRegularExpression(time + "S1<b>x</b>")), qPrintable(shown));
    QVERIFY(shown.contains(QRegularExpression(time + " >> \x02S1\x03")));
    // The password is hidden in the sent frame and in the refusal.
    QVERIFY(shown.contains(" >> \x02"
                           "5*****\x03*"));
    QVERIFY(shown.contains("?Pogresna  komanda: 5*****"));
    QVERIFY(!shown.contains("12345"));
}

void TestCamelW::passwordsHidden_data()
{
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("masked");
    // The five digits and the check byte are starred, since that byte is an XOR over the digits
    // too; STX, the command letter, 01 and ETX stay readable.
    QTest::newRow("open") << CamelPrinterDevice::frame("o0112345") << QByteArray("\x02o01*****\x03*");
    QTest::newRow("login") << CamelPrinterDevice::frame("512345")
                           << QByteArray("\x02"
                                         "5*****\x03*");
    QTest::newRow("cashier") << CamelPrinterDevice::frame("PC0154321Kasir") << QByteArray("\x02PC01*****Kasir\x03*");
    // The refusal has no STX, yet the command quoted in it is masked; the same digits as a bare
    // answer, in the answer row below, are left alone.
    QTest::newRow("refused login") << QByteArray("?Pogresna  komanda: 512345")
                                   << QByteArray("?Pogresna  komanda: 5*****");
    QTest::newRow("other frame") << CamelPrinterDevice::frame("S1") << CamelPrinterDevice::frame("S1");
    QTest::newRow("answer") << QByteArray("512345") << QByteArray("512345");
    // A frame cut short must not be padded or read past its end: with one password digit present,
    // one star comes out.
    QTest::newRow("short") << QByteArray("\x02"
                                         "51")
                           << QByteArray("\x02"
                                         "5*");
}

void TestCamelW::passwordsHidden()
{
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, masked);
    QCOMPARE(CamelW::masked(shown), masked);
}

void TestCamelW::infoFields_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    // The first value follows S1 without a blank, so S10 gets 01; the blanks then divide the rest
    // among S11 to S19.
    const QByteArray s1
        = "S101 0000000012345 00000042 0007 00000003 00000001 ABCDEFGHIJKLM 1234567890123 120000 171226";
    QTest::newRow("S1") << s1 << QStringList { "S10", "S11", "S12", "S13", "S14", "S15", "S16", "S17", "S18", "S19" }
                        << QStringList { "01",       "0000000012345", "00000042",      "0007",   "00000003",
                                         "00000001", "ABCDEFGHIJKLM", "1234567890123", "120000", "171226" };
    // A short answer fills the fields it reaches and leaves the others empty: only S21 and S22 get
    // a value here.
    QTest::newRow("S2 short") << QByteArray("S20000000012345 000") << QStringList { "S21", "S22", "S23", "S24", "S25" }
                              << QStringList { "0000000012345", "000", "", "", "" };
    // The length 16 is given because the literal holds zero bytes, at which a plain C string would
    // end. S31 shows 00 without them, and the field after them is still read.
    QTest::newRow("S3 with zero") << QByteArray("S31700 00\0\0 0800", 16) << QStringList { "S30", "S31", "S32", "S39" }
                                  << QStringList { "1700", "00", "0800", "" };
    // A status answer begins with SS and leaves these information fields empty.
    QTest::newRow("status answer") << QByteArray("SS\x20\x40") << QStringList { "S10", "S21", "S30" }
                                   << QStringList { "", "", "" };
}

void TestCamelW::infoFields()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    LogCapture log;
    log.setQuiet(true);
    CamelW w;
    w.PaketRX(answer);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(w.findChild<QLineEdit *>(names.at(i))->text(), values.at(i));
}

void TestCamelW::flagsAndQueue()
{
    CamelwRig rig;
    QVERIFY(rig.ready());
    auto *rxtx = rig.window.findChild<QLabel *>("rxtxbr");
    QCOMPARE(rxtx->text(), QStringLiteral("RX/TX 000/000"));
    // 21h is 20h plus 01h, for fiskalniMod and otvorenFiskalni. 74h raises the general error,
    // which keeps STATUS1 queued.
    rig.printer.setStatus(0x21, 0x74);
    rig.click("ENQ");
    QVERIFY(rig.printer.waitForCommands(2));
    QVERIFY(QTest::qWaitFor([&] { return rig.camel.errOpstaGreska(); }, 5000));
    // The error must go before the wait, or STATUS1 would be asked over and over and the batch
    // would not end.
    rig.printer.setStatus(0x21, 0x40);
    QVERIFY(rig.batchDone());
    rig.camel.DodajKomandu("zz");
    rig.window.Prikazi();
    QCOMPARE(rxtx->text(), QStringLiteral("RX-TX %1/%2").arg(rig.camel.writeIndex()).arg(rig.camel.readIndex()));
    // No event loop runs between queueing zz and this line, so the facade has not polled and one
    // command is still waiting.
    QCOMPARE(rig.camel.writeIndex(), rig.camel.readIndex() + 1);
    const auto checked = [&](const char *name) { return rig.window.findChild<QCheckBox *>(name)->isChecked(); };
    QVERIFY(checked("fpOtvoren"));
    QVERIFY(checked("otvorenFiskalni"));
    QVERIFY(checked("fiskalniMod"));
    QVERIFY(!checked("bufferPun"));
}

void TestCamelW::withoutDriver()
{
    CamelW w;
    for (const char *name :
         { "ENQ", "info1", "PosaljiHEX", "PosaljiKomandu", "DefinisiKasira", "toolButton_2", "toolButton_3" })
        QVERIFY2(!w.findChild<QAbstractButton *>(name)->isEnabled(), name);
    QVERIFY(w.findChild<QAbstractButton *>("toolButton")->isEnabled());
    // Refreshing without a driver must leave the counter at its start text rather than fail.
    w.Prikazi();
    QCOMPARE(w.findChild<QLabel *>("rxtxbr")->text(), QStringLiteral("RX/TX 000/000"));
    Camel camel;
    // Assigning a driver is what enables the buttons; it needs no port for that.
    w.DodijeliCamel(&camel);
    QVERIFY(w.findChild<QAbstractButton *>("ENQ")->isEnabled());
    QCOMPARE(w.findChild<QLineEdit *>("imeKasira")->text(), QStringLiteral("Kasir           "));
    QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
}

void TestCamelW::statusFrame()
{
    CamelwRig rig;
    QVERIFY(rig.ready());
    CamelFr fr;
    PortFr panel;
    CamelW detail;
    // The panel and the detail window are set before the driver; DodijeliCamel() then passes the
    // driver's port to the one and the driver itself to the other.
    fr.setPortPanel(&panel);
    fr.setDetailWindow(&detail);
    // Called before a driver is assigned, which the frame has to withstand.
    fr.Prikazi();
    fr.DodijeliCamel(&rig.camel);
    QCOMPARE(panel.port(), &rig.port);
    QCOMPARE(detail.camel(), &rig.camel);
    // 43h is 41h plus 02h and raises both the paper and the display error. The general error
    // stays, so the test waits for a flag and not for the end of the batch, which would not come.
    rig.printer.setStatus(0x20, 0x43);
    rig.click("ENQ");
    QVERIFY(QTest::qWaitFor([&] { return rig.camel.errDisplej(); }, 5000));
    fr.Prikazi();
    QVERIFY(fr.findChild<QCheckBox *>("nemaPapira")->isChecked());
    QVERIFY(fr.findChild<QCheckBox *>("greskaDisplej")->isChecked());
    QVERIFY(fr.findChild<QCheckBox *>("opstaGreska")->isChecked());
}

QTEST_MAIN(TestCamelW)
#include "tst_camelw.moc"

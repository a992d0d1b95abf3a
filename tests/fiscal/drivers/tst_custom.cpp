// The CUSTOM receipt printer driver on a legacy port, heard by the printer simulator over a
// real pseudo terminal: every buffer command byte-exact, the frame and its check, long jobs
// in several frames, the test page, and the test window.
#include "fiscal/drivers/custom.h"
#include "fiscal/drivers/customw.h"
#include "io/legacy/cport.h"
#include "logcapture.h"
#include "sim/customprinterdevice.h"
#include "sim/legacyport.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {
struct Rig
{
    Rig()
    {
        log.setQuiet(true);
        opened = openOnPty(port, printer, QStringLiteral("custom"));
        custom.DodijeliPort(&port);
    }
    bool ready() const { return opened; }

    LogCapture log;
    CustomPrinterDevice printer;
    CPort port;
    Custom custom;
    bool opened = false;
};

const QByteArray kBarcode("\x1D\x7C\x34\x1D\x77\x02\x1D\x68\xA0\x1D\x48\x32\x1D\x6B\x45\x08", 16);
} // namespace

using CustomJob = std::function<void(Custom *)>;
Q_DECLARE_METATYPE(CustomJob)

class TestCustom : public QObject
{
    Q_OBJECT

private slots:
    void frameAndCheck();
    void commands_data();
    void commands();
    void testPage();
    void longJobs_data();
    void longJobs();
    void barcodeOfWrongLength();
    void printerGone();
    void window();
};

void TestCustom::frameAndCheck()
{
    Custom custom;
    custom.Init();
    custom.Tekst(QStringLiteral("AB"));
    QCOMPARE(custom.frames(), QList<QByteArray>({ QByteArray::fromHex("aa5511000102041b40414230bb") }));
    QCOMPARE(CustomPrinterDevice::crc(QByteArray::fromHex("aa5511000102041b404142")), quint16(0xBB30));
}

void TestCustom::commands_data()
{
    QTest::addColumn<CustomJob>("job");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("init") << CustomJob([](Custom *) {}) << QByteArray();
    QTest::newRow("title") << CustomJob([](Custom *c) { c->FontWideBold(); }) << QByteArray("\x1B\x21\x28\x1B\x61\x31");
    QTest::newRow("normal") << CustomJob([](Custom *c) { c->FontNormal(); }) << QByteArray("\x1B\x21\x02\x0A\x0A");
    QTest::newRow("small") << CustomJob([](Custom *c) { c->FontSmall(); }) << QByteArray("\x1B\x21\x01\x0A\x0A");
    QTest::newRow("centre") << CustomJob([](Custom *c) { c->AlignCenter(QStringLiteral("ignored")); })
                            << QByteArray("\x1B\x61\x31");
    QTest::newRow("text") << CustomJob([](Custom *c) { c->Tekst(QString::fromUtf8("Čaj\n")); })
                          << QByteArray("\xC4\x8C"
                                        "aj\n");
    QTest::newRow("barcode") << CustomJob([](Custom *c) { c->BarKod(QStringLiteral("ABC-1234")); }) << kBarcode + "ABC-1234";
    QTest::newRow("cuts") << CustomJob([](Custom *c) {
        c->DjelimicnoRezanje();
        c->PotpunoRezanje();
    }) << QByteArray("\x1B\x6D\x1B\x69");
    QTest::newRow("ram to bank") << CustomJob([](Custom *c) { c->PrebaciRamUBanku(2); }) << QByteArray("\x1B\xFE\x02", 3);
    QTest::newRow("bank to ram") << CustomJob([](Custom *c) { c->PrebaciBankuURam(1); }) << QByteArray("\x1B\xFC\x01", 3);
    QTest::newRow("send ram") << CustomJob([](Custom *c) { c->PosaljiRamBanku(1024); }) << QByteArray("\x1B\xFB\x00\x02", 4);
    QTest::newRow("read bank") << CustomJob([](Custom *c) { c->ProcitajBanku(3, 0x1FFFE); })
                               << QByteArray("\x1B\xFC\x03\x1B\xFB\xFF\xFF", 7);
}

void TestCustom::commands()
{
    QFETCH(CustomJob, job);
    QFETCH(QByteArray, bytes);
    Rig rig;
    QVERIFY(rig.ready());
    rig.custom.Init();
    job(&rig.custom);
    rig.custom.PotvrdiStampu();
    QVERIFY(rig.printer.waitForFrames(1));
    QCOMPARE(rig.printer.badFrames(), 0);
    QCOMPARE(rig.printer.job(), QByteArray("\x1B\x40") + bytes);
    // The buffer stays: a second confirmation prints the job again.
    rig.custom.PotvrdiStampu();
    QVERIFY(rig.printer.waitForFrames(2));
    QCOMPARE(rig.printer.payloads().last(), rig.printer.payloads().first());
}

void TestCustom::testPage()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.custom.Tekst(QStringLiteral("stari posao"));
    rig.custom.TestPrint();
    QVERIFY(rig.printer.waitForFrames(1));
    const QByteArray expected
        = QByteArray("\x1B\x40\x1B\x21\x28\x1B\x61\x31NASLOV\n\x1B\x21\x02\x0A\x0ATekst\n\x1B\x6D") + kBarcode
        + "01234567" + QByteArray("\x1B\x21\x01\x0A\x0ATekst\n\x1B\x69");
    QCOMPARE(rig.printer.payloads(), QList<QByteArray>({ expected }));
}

void TestCustom::longJobs_data()
{
    QTest::addColumn<CustomJob>("job");
    QTest::addColumn<QList<int>>("sizes");
    // Init takes two bytes of every job.
    QTest::newRow("exactly one frame") << CustomJob([](Custom *c) { c->Tekst(QString(253, 'a')); }) << QList<int> { 255 };
    QTest::newRow("escape kept whole") << CustomJob([](Custom *c) {
        c->Tekst(QString(250, 'a'));
        c->FontNormal();
    }) << QList<int> { 252, 5 };
    QTest::newRow("letter kept whole") << CustomJob([](Custom *c) { c->Tekst(QString(252, 'a') + QString::fromUtf8("č")); })
                                       << QList<int> { 254, 2 };
    QTest::newRow("barcode kept whole") << CustomJob([](Custom *c) {
        c->Tekst(QString(240, 'a'));
        c->BarKod(QStringLiteral("12345678"));
    }) << QList<int> { 242, 24 };
    QTest::newRow("many frames") << CustomJob([](Custom *c) { c->Tekst(QString(600, 'x')); }) << QList<int> { 255, 255, 92 };
}

void TestCustom::longJobs()
{
    QFETCH(CustomJob, job);
    QFETCH(QList<int>, sizes);
    Rig rig;
    QVERIFY(rig.ready());
    rig.custom.Init();
    job(&rig.custom);
    rig.custom.PotvrdiStampu();
    QVERIFY(rig.printer.waitForFrames(sizes.size()));
    QCOMPARE(rig.printer.badFrames(), 0);
    QList<int> got;
    for (const QByteArray &p : rig.printer.payloads())
        got << p.size();
    QCOMPARE(got, sizes);
    QCOMPARE(rig.printer.job(), rig.custom.buffer());
}

void TestCustom::barcodeOfWrongLength()
{
    LogCapture log;
    log.setQuiet(true);
    Custom custom;
    custom.Init();
    for (const QString &code : { QStringLiteral("1234"), QStringLiteral("123456789"), QString::fromUtf8("1234567Č") })
        custom.BarKod(code);
    QCOMPARE(custom.buffer(), QByteArray("\x1B\x40"));
    QCOMPARE(log.count(QtCriticalMsg, "Bar kod mora imati tacno 8 znakova"), 3);
}

void TestCustom::printerGone()
{
    Rig rig;
    QVERIFY(rig.ready());
    rig.printer.close();
    rig.custom.TestPrint();
    QVERIFY(!rig.custom.isSending());
    // Without a port nothing is written either.
    Custom loose;
    loose.TestPrint();
    QVERIFY(!loose.isSending());
}

void TestCustom::window()
{
    Rig rig;
    QVERIFY(rig.ready());
    CustomW w;
    w.show();
    auto *test = w.findChild<QToolButton *>(QStringLiteral("Test"));
    auto *answers = w.findChild<QPlainTextEdit *>(QStringLiteral("Odgovor"));
    // No driver: nothing happens.
    QTest::mouseClick(test, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(rig.printer.payloads().isEmpty());
    w.DodijeliCustom(&rig.custom);
    QTest::mouseClick(test, Qt::LeftButton);
    QVERIFY(rig.printer.waitForFrames(1));
    QVERIFY(rig.printer.job().startsWith("\x1B\x40\x1B\x21\x28\x1B\x61\x31NASLOV\n"));
    // The logo buttons do nothing while no job is sent.
    for (const char *name : { "Posalji", "Ucitaj", "Otvori" })
        QTest::mouseClick(w.findChild<QToolButton *>(name), Qt::LeftButton);
    QVERIFY(answers->toPlainText().isEmpty());
    answers->setPlainText(QStringLiteral("x"));
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("toolButton")), Qt::LeftButton);
    QVERIFY(answers->toPlainText().isEmpty());
    QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
}

QTEST_MAIN(TestCustom)
#include "tst_custom.moc"

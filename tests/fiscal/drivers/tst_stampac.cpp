// The legacy receipt printer facade and its frame: text to the CUSTOM printer whatever the
// kind, the CAMEL status and poll, the status byte, the printer tables on both databases,
// the port display and the test windows.
#include "app/registration.h"
#include "bazafixture.h"
#include "core/object.h"
#include "fiscal/drivers/camelw.h"
#include "fiscal/drivers/customw.h"
#include "fiscal/drivers/flink.h"
#include "fiscal/drivers/stampac.h"
#include "fiscal/drivers/stampacfr.h"
#include "logcapture.h"
#include "sim/camelprinterdevice.h"
#include "sim/customprinterdevice.h"
#include "sim/legacyport.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

namespace {
// Runs the query on this thread's connection and returns each record as its columns joined by
// commas. A query that fails gives a one-element list holding the error text, so a comparison in a
// test prints the database's own message.
QStringList rows(const QString &sql)
{
    QSqlQuery query(Baza::instance()->threadConnection());
    QStringList out;
    if (!query.exec(sql))
        return { query.lastError().text() };
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        out << values.join(',');
    }
    return out;
}
} // namespace

// Drives the facade from its calls and checks what comes out at the other end: bytes on simulated
// printers behind a pseudo terminal, log lines, database rows or the frame's widgets. Simulators,
// ports and handed-in drivers are locals declared before the facade that uses them, so they are
// destroyed after it. Waits go through helpers that keep the event loop running, because the
// drivers poll and signal from there.
class TestStampac : public QObject
{
    Q_OBJECT

private slots:
    void classesAreRegisteredByName();
    void statusByte_data();
    void statusByte();
    void textReachesCustom_data();
    void textReachesCustom();
    void camelStatusAndPoll();
    void tables_data() { TestDatabase::addDriverRows(); }
    void tables();
    void frame();
    void windows();
};

void TestStampac::classesAreRegisteredByName()
{
    // Start from an empty map, so that a name found below can have come only from
    // registerObjects().
    Object::metaObjectMap.clear();
    Printer::registerObjects();
    for (const char *name : { "FLink", "Stampac", "StampacFr", "CamelW", "CustomW" })
        QVERIFY2(Object::metaObjectMap.contains(name), name);
    QScopedPointer<QObject> flink(Object::metaObjectMap.value("FLink")->newInstance());
    // The defaults are read by property name, so renaming a property fails here just as changing
    // its default does.
    QCOMPARE(flink->property("exchangeDir").toString(), QStringLiteral("."));
    QCOMPARE(flink->property("fpid").toString(), QStringLiteral("1"));
    QCOMPARE(flink->property("answerTimeout").toInt(), 60000);
    QCOMPARE(flink->property("receiptTimeout").toInt(), 120000);
    QCOMPARE(flink->property("displaySize").toInt(), 20);
    QCOMPARE(flink->property("version").toString(), QStringLiteral("9.5.28.204"));
    QVERIFY(!flink->property("verifyItems").toBool());
    QScopedPointer<QObject> facade(Object::metaObjectMap.value("Stampac")->newInstance());
    QVERIFY(facade->setProperty("kind", 1));
    QVERIFY(facade->setProperty("password", "12345"));
    // Kind 1, set through the property system alone, is enough to give the facade a CAMEL driver.
    QVERIFY(qobject_cast<Stampac *>(facade.data())->camel());
}

void TestStampac::statusByte_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("error");
    QTest::newRow("general error") << 0x40 << true;
    QTest::newRow("clear") << 0x00 << false;
    // 0xBF is each bit except 0x40, so this row shows that no other bit raises the general error.
    QTest::newRow("other bits") << 0xBF << false;
}

void TestStampac::statusByte()
{
    QFETCH(int, status);
    QFETCH(bool, error);
    for (const bool nearEnd : { false, true }) {
        Stampac s;
        // The flags start opposite to the expected result: busy and out-of-paper must be cleared
        // by the call, and opstaGreska starts as !error, so a value left untouched fails.
        s.setZauzet(true);
        s.setNemaPapira(true);
        // The near-end flag is not taken from the status byte. Both start values are tried and
        // each has to survive the call.
        s.setMaloPapira(nearEnd);
        s.setOpstaGreska(!error);
        s.StatusStampaca(quint8(status));
        QCOMPARE(s.opstaGreska(), error);
        QVERIFY(!s.zauzet());
        QVERIFY(!s.nemaPapira());
        QCOMPARE(s.maloPapira(), nearEnd);
    }
}

// kind is set on the facade, and handed tells whether the test passes in a Custom driver of its
// own. The last row is the one case that must print nothing: a CAMEL facade without a CUSTOM
// driver.
void TestStampac::textReachesCustom_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("handed");
    QTest::newRow("none, handed") << int(Stampac::VrstaNull) << true;
    QTest::newRow("CAMEL, handed") << int(Stampac::VrstaCamel) << true;
    QTest::newRow("CUSTOM, own driver") << int(Stampac::VrstaCustom) << false;
    QTest::newRow("CAMEL, no driver") << int(Stampac::VrstaCamel) << false;
}

void TestStampac::textReachesCustom()
{
    LogCapture log;
    log.setQuiet(true);
    QFETCH(int, kind);
    QFETCH(bool, handed);
    CustomPrinterDevice printer;
    CPort port;
    QVERIFY(openOnPty(port, printer, QStringLiteral("custom")));
    // The port has to be registered under this path before setPortPath(), which looks it up by
    // name.
    Object::registerObject(QStringLiteral("/Portovi/7"), &port);
    Custom custom;
    custom.DodijeliPort(&port);
    Stampac s;
    s.setKind(kind);
    s.setPortPath(QStringLiteral("/Portovi/7"));
    QCOMPARE(s.port(), &port);
    if (handed)
        s.setCustom(&custom);
    s.Init();
    s.FontNaslov();
    s.Tekst(QStringLiteral("A"));
    s.FontNormal();
    s.FontSmall();
    s.BarKod(QStringLiteral("12345678"));
    s.DjelimicnoRezanje();
    s.PotpunoRezanje();
    s.PotvrdiStampu();
    // Without a CUSTOM driver each of the nine calls from Init() to PotvrdiStampu() is dropped
    // with one warning, so adding a call above changes the count.
    if (kind == Stampac::VrstaCamel && !handed) {
        // Nothing can be waited for here, so bytes sent by mistake get 100 ms to arrive before the
        // check.
        QTest::qWait(100);
        QVERIFY(printer.payloads().isEmpty());
        QCOMPARE(log.count(QtWarningMsg, "Stampac nema CUSTOM drajver"), 9);
        return;
    }
    QVERIFY(printer.waitForFrames(1));
    // The job holds the bytes in call order, from the reset of Init() to the two cuts. The 0x08 in
    // front of the barcode digits matches their count of eight. The literals are split after \x31
    // and \x08 because a hex escape would otherwise swallow the characters that follow it.
    QCOMPARE(printer.job(),
             QByteArray("\x1B\x40\x1B\x21\x28\x1B\x61\x31"
                        "A\x1B\x21\x02\x0A\x0A\x1B\x21\x01\x0A\x0A"
                        "\x1D\x7C\x34\x1D\x77\x02\x1D\x68\xA0\x1D\x48\x32\x1D\x6B\x45\x08"
                        "12345678"
                        "\x1B\x6D\x1B\x69"));
}

void TestStampac::camelStatusAndPoll()
{
    LogCapture log;
    log.setQuiet(true);
    CamelPrinterDevice printer;
    CPort port;
    QVERIFY(openOnPty(port, printer, QStringLiteral("camel")));
    Object::registerObject(QStringLiteral("/Portovi/8"), &port);
    Stampac s(Stampac::VrstaCamel);
    s.setPassword(QStringLiteral("12345"));
    s.setPortPath(QStringLiteral("/Portovi/8"));
    Camel *camel = s.camel();
    QVERIFY(camel);
    // The port set by path on the facade must reach the driver it owns.
    QCOMPARE(camel->port(), &port);
    // The facade polls its own driver: the start-up STATUS2 query goes out by itself.
    QVERIFY(printer.waitForCommands(1));
    QCOMPARE(printer.commands().first(), QByteArray(1, '\x11'));
    // A batch of commands runs through without anyone else polling.
    QSignalSpy busy(camel, &Camel::StampacZauzet);
    camel->askInfo1();
    camel->askInfo2();
    camel->askStatus1();
    camel->PotvrdiRacun();
    // The batch is over when the latest StampacZauzet signal carries false. Checking the last one
    // matters, since the signal also reports the start of work.
    QVERIFY(QTest::qWaitFor([&] { return !busy.isEmpty() && !busy.last().first().toBool(); }, 5000));
    // mid(1) skips the start-up query. Four calls leave three commands, in the order they were
    // asked for: PotvrdiRacun() adds no bytes of its own.
    QCOMPARE(printer.commands().mid(1), QList<QByteArray>({ "S1", "S2", QByteArray(1, '\x05') }));
    // Status: the line test of the CAMEL driver for a CAMEL printer only.
    QSignalSpy answers(camel, &Camel::StigaoPaket);
    s.GetStatus();
    QVERIFY(camel->dsrReady());
    Stampac custom(Stampac::VrstaCustom);
    custom.GetStatus();
    QVERIFY(!custom.camel());
    // Without a port the line test says so and the driver's batch ends at its first poll.
    Stampac loose(Stampac::VrstaCamel);
    loose.GetStatus();
    QVERIFY(log.contains(QtCriticalMsg, "Stampac nema port!"));
    QVERIFY(QTest::qWaitFor([&] { return !loose.camel()->isBusy(); }, 2000));
    // The password never reaches the log.
    for (const LogCapture::Entry &e : log.entries())
        QVERIFY2(!e.text.contains("12345"), qPrintable(e.text));
}

// Runs once for each database driver row. The first NapraviTabele() must create and fill both
// tables, the second must leave them as they are.
void TestStampac::tables()
{
    LogCapture log;
    log.setQuiet(true);
    QFETCH(TestDatabase::Driver, driver);
    KELVORA_TEST_DATABASE(database, driver);
    BazaFixture baza(database);
    Stampac s;
    s.NapraviTabele();
    const QStringList kinds = rows("SELECT ID, Vrsta FROM StampaciVrste ORDER BY ID");
    const QStringList printers = rows("SELECT ID, VrstaID, PortID, Stampac FROM Stampaci ORDER BY ID");
    QCOMPARE(kinds, QStringList({ "0,NULL", "1,CAMEL", "2,DATECS", "3,CUSTOM", "4,EPSON" }));
    // The second column is the ID of a row in StampaciVrste: "2,2,0,Fiskalni" is printer 2 of kind
    // 2, DATECS, with port 0.
    QCOMPARE(printers,
             QStringList({ "0,3,0,UStampac1", "1,3,0,VPort1", "2,2,0,Fiskalni", "3,3,0,UStampac2", "4,3,2,VPort2" }));
    // Cleared so that the count below covers the second call alone, which warns twice and neither
    // duplicates nor changes a row.
    log.clear();
    s.NapraviTabele();
    QCOMPARE(log.texts(QtWarningMsg).size(), 2);
    QCOMPARE(rows("SELECT ID, Vrsta FROM StampaciVrste ORDER BY ID"), kinds);
    QCOMPARE(rows("SELECT ID, VrstaID, PortID, Stampac FROM Stampaci ORDER BY ID"), printers);
}

void TestStampac::frame()
{
    LogCapture log;
    log.setQuiet(true);
    CamelPrinterDevice printer;
    CPort port;
    QVERIFY(openOnPty(port, printer, QStringLiteral("camel")));
    StampacFr fr;
    // A CAMEL driver before any facade: its port is shown all the same.
    Camel loose;
    loose.setPort(&port);
    fr.setCamel(&loose);
    QVERIFY(fr.portDisplay());
    QCOMPARE(fr.portDisplay()->port(), &port);

    Stampac noPort;
    // A facade without a port takes the display away, even though the CAMEL driver set before it
    // had one.
    fr.setStampac(&noPort);
    QVERIFY(!fr.portDisplay());
    Stampac s(Stampac::VrstaCamel);
    s.setPort(&port);
    fr.setStampac(&s);
    QVERIFY(fr.portDisplay());
    QCOMPARE(fr.portDisplay()->port(), &port);

    // The flags follow the CAMEL driver's paper and general error.
    printer.setPaperOut(true);
    s.camel()->askStatus1();
    s.camel()->PotvrdiRacun();
    // The paper state comes with the printer's answer, so the frame may be refreshed only after
    // the driver has seen it.
    QVERIFY(QTest::qWaitFor([&] { return s.camel()->errPapir(); }, 5000));
    // Set on the facade on purpose: Prikazi() must show the driver's state, so the busy box is
    // expected to be unchecked all the same.
    s.setZauzet(true);
    fr.Prikazi();
    QVERIFY(fr.findChild<QCheckBox *>("nemaPapira")->isChecked());
    QVERIFY(fr.findChild<QCheckBox *>("opstaGreska")->isChecked());
    QVERIFY(!fr.findChild<QCheckBox *>("zauzet")->isChecked());
    QVERIFY(!fr.findChild<QCheckBox *>("maloPapira")->isChecked());
}

void TestStampac::windows()
{
    LogCapture log;
    log.setQuiet(true);
    // Declared before the facades and therefore destroyed after them, so the frame has to cope
    // with a facade that goes away first.
    StampacFr fr;
    auto *details = fr.findChild<QToolButton *>("Detalji");
    // Without a facade, and for a kind without a window, nothing opens.
    QTest::mouseClick(details, Qt::LeftButton);
    Stampac datecs(Stampac::VrstaDatecs);
    fr.setStampac(&datecs);
    QTest::mouseClick(details, Qt::LeftButton);
    QVERIFY(!fr.camelWindow() && !fr.customWindow());

    Stampac camel(Stampac::VrstaCamel);
    fr.setStampac(&camel);
    QTest::mouseClick(details, Qt::LeftButton);
    // A QPointer turns null when the window is deleted, which is how the close below is observed.
    QPointer<CamelW> window = fr.camelWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->camel(), camel.camel());
    QTest::mouseClick(details, Qt::LeftButton);
    // A second click reuses the open window instead of making another.
    QCOMPARE(fr.camelWindow(), window.data());
    // A new CAMEL facade hands the open window its driver.
    Stampac other(Stampac::VrstaCamel);
    fr.setStampac(&other);
    QCOMPARE(window->camel(), other.camel());
    window->close();
    // Closing deletes the window through the event loop, not at once, hence the wait. The frame
    // must then forget it too.
    QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    QVERIFY(!fr.camelWindow());

    Custom driver;
    Stampac custom(Stampac::VrstaCustom);
    custom.setCustom(&driver);
    fr.setStampac(&custom);
    QTest::mouseClick(details, Qt::LeftButton);
    QVERIFY(fr.customWindow());
    QCOMPARE(fr.customWindow()->custom(), &driver);
    // Here the window is deleted directly, and the frame must not keep a dangling pointer to it.
    delete fr.customWindow();
    QVERIFY(!fr.customWindow());
}

QTEST_MAIN(TestStampac)
#include "tst_stampac.moc"

// A morning in a car park, on the installed "parking" scenario as the program builds it: the
// card readers and barrier boards of the gates on one RS-485 line, the entry ticket printer
// and the exit's barcode scanner on pseudo terminals. A subscriber's card at the entry
// prints a ticket and raises the barrier; the counter of places follows the cars; at the
// exit the scanned ticket is priced by the hours parked, paid at the pay desk, and the exit
// barrier rises. A full car park lets nobody in, and an unknown card is refused and logged.
#include "app/mainapp.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/receiptitem.h"
#include "io/devices/stock.h"
#include "pos/sales/itemsimplesearchform.h"
#include "pos/sales/parkingcontroller.h"

#include "bazatestdatabase.h"
#include "logcapture.h"
#include "scenarioinstall.h"
#include "sim/ticketprinterdevice.h"
#include "sim/tildelinedevice.h"
#include "tempworkdir.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// The addresses the scenario's questions offer: readers with check characters.
const QByteArray kEntryReader("A1");
const QByteArray kEntryBarrier("A");
const QByteArray kExitReader("B1");
const QByteArray kExitBarrier("B");
// What the barrier boards are told: raise for a car, and lower again; what the readers
// show the driver: go, or no way.
const QByteArray kRaise("nj");
const QByteArray kLower("i0");
const QByteArray kGo("si");
const QByteArray kNoWay("zr");

// Cards of the subscribers as the readers send them: four bytes and their XOR, in hex.
const QByteArray kMarko("0A1B2C3D00");
const QByteArray kAna("1122334444");
const QByteArray kPetar("55667788CC");
const QByteArray kStranger("DEADBEEF22");

// Monday morning; the car park has two places.
const QDateTime kMorning(QDate(2026, 12, 14), QTime(8, 0));
const int kPlaces = 2;

QVariantList firstRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}
} // namespace

class TestCarPark : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TempWorkDir> m_work;
    TildeLineDevice m_line;
    TicketPrinterDevice m_printer;
    PtyDevice m_scanner;
    PtyDevice m_display;
    MainApp *m_app = nullptr;
    std::unique_ptr<LogCapture> m_log;
    Stock *m_stock = nullptr;
    ParkingController *m_desk = nullptr;
    QByteArray m_ticket;

    QString logOf(QtMsgType type) const { return m_log->texts(type).join(QLatin1Char('\n')); }

    // A card held to the entry reader.
    void presentAtEntry(const QByteArray &card)
    {
        m_line.presentCard(kEntryReader, card, true);
    }
    // Waits for the entry reader's next answer to the driver (after `before` answers).
    QByteArray entryReaderAnswer(int before) const
    {
        if (!m_line.waitForFrames(kEntryReader, before + 1, 10000, true))
            return QByteArray();
        return m_line.framesTo(kEntryReader, true).value(before);
    }
    int entryReaderAnswers() const { return m_line.framesTo(kEntryReader, true).size(); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::MariaDB);
        if (!m_db->isValid()) {
            if (!TestDatabase::mariaDbConfigured() && qgetenv("CI") != "true")
                QSKIP(qPrintable(m_db->unavailableReason()));
            QFAIL(qPrintable(m_db->unavailableReason()));
        }
        QVERIFY(m_line.create());
        QVERIFY(m_printer.create());
        QVERIFY(m_scanner.create());
        QVERIFY(m_display.create());
        m_work = std::make_unique<TempWorkDir>();
        SystemClock::setFixed(kMorning);

        // The installation, as a user makes it in the installer wizard: a fresh database,
        // the devices' ports, two places and the server nobody runs; the rest keeps the
        // defaults the scenario offers.
        QVERIFY(ScenarioInstall::prepareDatabase(*m_db));
        const QMap<QString, QString> answers{
            {QStringLiteral("Port RS-485 linije"), m_line.portPath()},
            {QStringLiteral("Port stampaca karata"), m_printer.portPath()},
            {QStringLiteral("Port barkod citaca na izlazu"), m_scanner.portPath()},
            {QStringLiteral("Port displeja"), m_display.portPath()},
            {QStringLiteral("Broj parking mjesta"), QString::number(kPlaces)},
            {QStringLiteral("Url za sinhronizaciju"), QStringLiteral("http://127.0.0.1:9/api")},
            {QStringLiteral("Kontrola pristupa WebSocket port"), QStringLiteral("0")},
        };
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("parking"), QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &offered) { return answers.value(label, offered); },
                     nullptr, &error),
                 qPrintable(error));

        // The operator's part: three subscribers with their cards, each allowed into the
        // car park (area 1) at any time (ids after the scenario's company and store). A subscriber who left by a paid ticket is still
        // listed as present, so the permissions tolerate a repeated entry.
        QVERIFY(BazaTestDatabase::exec(
            "INSERT INTO subject (id, type, name, status) VALUES (12, 'osoba', 'Marko Markovic', 'active'), "
            "(13, 'osoba', 'Ana Anic', 'active'), (14, 'osoba', 'Petar Petrovic', 'active')"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO card (id, subject_id, code, type, name) VALUES (1, 12, '%1', 'mifare', 'Marko'), "
            "(2, 13, '%2', 'mifare', 'Ana'), (3, 14, '%3', 'mifare', 'Petar')")
                                           .arg(QString::fromLatin1(kMarko), QString::fromLatin1(kAna),
                                                QString::fromLatin1(kPetar))));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO subject_graph (id, layer, parent_id, child_id, name, weight) VALUES "
                                       "(1, 'access', 1, 12, '', 1), (2, 'access', 1, 13, '', 1), "
                                       "(3, 'access', 1, 14, '', 1)"));

        // The program builds the car park from its configuration.
        MainApp::setInstallerRunner([] { return false; });
        m_app = new MainApp(nullptr);
        m_app->init();
        QVERIFY2(!m_app->property("error").isValid(), qPrintable(m_app->property("error").toString()));
        const QStringList critical = ScenarioInstall::criticalLines(ScenarioInstall::readLog(m_work->path()));
        QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
        m_log = std::make_unique<LogCapture>();
        m_log->setQuiet(true);
        m_stock = qobject_cast<Stock *>(Object::findObject(QStringLiteral("/stock")));
        m_desk = qobject_cast<ParkingController *>(Object::findObject(QStringLiteral("/parking")));
        QVERIFY(m_stock);
        QVERIFY(m_desk);
        QCOMPARE(m_stock->capacity(), kPlaces);
        QCOMPARE(m_stock->occupied(), 0);
        QVERIFY(m_display.waitForReceived("SLOBODNO 2"));
        // The stays have a document type of their own, not one of the shop's.
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("Tip dokumenta prisustva")), 0);
        // The gates' timers lower the barriers sooner than at a real gate.
        for (const char *timer : {"/g1-timer", "/g2-timer"})
            QVERIFY(Object::findObject(QLatin1String(timer))->setProperty("interval", 300));
    }

    void cleanupTestCase() { SystemClock::reset(); }

    void aCardLetsACarInWithATicket()
    {
        const int answers = entryReaderAnswers();
        presentAtEntry(kMarko);
        QVERIFY2(m_printer.waitForTickets(1), qPrintable(logOf(QtWarningMsg)));
        m_ticket = TicketPrinterDevice::barcode(m_printer.tickets().at(0));
        // "T", the item, the minute of entry and the check letter.
        QCOMPARE(m_ticket, QByteArray("T12612140800L"));
        QVERIFY(m_printer.tickets().at(0).contains("Ulaznica 1\n"));
        QVERIFY(m_printer.tickets().at(0).contains("14.12.2026. 08:00"));

        // Only the printed ticket raises the barrier; the gate's timer lowers it again.
        QVERIFY2(m_line.waitForFrames(kEntryBarrier, 2), qPrintable(logOf(QtWarningMsg)));
        QCOMPARE(m_line.framesTo(kEntryBarrier), (QList<QByteArray>{kRaise, kLower}));
        QVERIFY(m_line.framesTo(kExitBarrier).isEmpty());
        QCOMPARE(entryReaderAnswer(answers), kGo);
        QCOMPARE(m_stock->occupied(), 1);
        QVERIFY(m_display.waitForReceived("SLOBODNO 1"));

        const QVariantList passage = firstRow("SELECT granted, subject_id, card_code, enter_area_id FROM access");
        QCOMPARE(passage, (QVariantList{1, 12, QString::fromLatin1(kMarko), 1}));
    }

    // Two hours and ten minutes later: three started hours of one euro.
    void theTicketIsPricedPaidAndTheCarLeaves()
    {
        QVERIFY(!m_ticket.isEmpty());
        SystemClock::advance((2 * 60 + 10) * 60 * 1000);
        auto *desk = qobject_cast<ItemSimpleSearchForm *>(Object::findObject(QStringLiteral("/gui/tab/2exit")));
        QVERIFY(desk);
        // The cashier sees the price before taking the money: the pay desk keeps the line.
        QVERIFY(!desk->addAtOnce());
        m_scanner.write(m_ticket + "\r");
        QVERIFY(QTest::qWaitFor([&] { return desk->line()->itemId == 1; }, 10000));
        QCOMPARE(desk->line()->quantity(), 3.0);
        QCOMPARE(desk->line()->total(), 3.0);
        QVERIFY(m_line.framesTo(kExitBarrier).isEmpty());

        m_display.takeReceived();
        desk->findChild<QPushButton *>(QStringLiteral("itemAdd"))->click();
        QVERIFY2(m_line.waitForFrames(kExitBarrier, 2), qPrintable(logOf(QtWarningMsg)));
        QCOMPARE(m_line.framesTo(kExitBarrier), (QList<QByteArray>{kRaise, kLower}));
        QCOMPARE(m_stock->occupied(), 0);
        QVERIFY(m_display.waitForReceived("SLOBODNO 2"));

        // The sale: one line of three hours, paid in cash, numbered.
        const int sale = m_desk->lastDocumentId();
        QVERIFY(sale != 0);
        const QVariantList document = firstRow(QStringLiteral("SELECT type_id, status, number > 0 FROM document WHERE id = %1").arg(sale));
        QCOMPARE(document, (QVariantList{1, QStringLiteral("ok"), 1}));
        const QVariantList line = firstRow(QStringLiteral("SELECT item_id, quantity, price FROM document_item WHERE document_id = %1").arg(sale));
        QCOMPARE(line.value(0).toInt(), 1);
        QCOMPARE(line.value(1).toDouble(), 3.0);
        QCOMPARE(line.value(2).toDouble(), 1.0);
        const QVariantList paid = firstRow(QStringLiteral("SELECT payment_type_id, price FROM payment WHERE document_id = %1").arg(sale));
        QCOMPARE(paid.value(0).toInt(), 1);
        QCOMPARE(paid.value(1).toDouble(), 3.0);
    }

    // A printer that is not ready prints nothing, and without a ticket nobody drives in.
    void noTicketKeepsTheBarrierDown()
    {
        const int entryFrames = m_line.framesTo(kEntryBarrier).size();
        m_printer.setReady(false);
        m_log->clear();
        const int answers = entryReaderAnswers();
        presentAtEntry(kAna);
        QVERIFY2(QTest::qWaitFor([&] { return m_log->contains(QtCriticalMsg, "Ulaznica nije odstampana"); }, 10000),
                 qPrintable(logOf(QtCriticalMsg)));
        m_printer.setReady(true);
        QVERIFY(m_desk->pendingRecord().isEmpty());
        QCOMPARE(entryReaderAnswer(answers), kNoWay);
        QCOMPARE(m_printer.tickets().size(), 1);
        QCOMPARE(m_line.framesTo(kEntryBarrier).size(), entryFrames);
        QCOMPARE(m_stock->occupied(), 0);
        // The card is read again a minute later, once the reader has let it go.
        SystemClock::advance(60 * 1000);
    }

    void aFullCarParkLetsNobodyIn()
    {
        const int entryFrames = m_line.framesTo(kEntryBarrier).size();
        presentAtEntry(kAna);
        QVERIFY(m_printer.waitForTickets(2));
        QVERIFY(m_line.waitForFrames(kEntryBarrier, entryFrames + 2));
        SystemClock::advance(60 * 1000);
        presentAtEntry(kPetar);
        QVERIFY(m_printer.waitForTickets(3));
        QVERIFY(m_line.waitForFrames(kEntryBarrier, entryFrames + 4));
        QCOMPARE(m_stock->occupied(), kPlaces);

        // Marko comes back: his card is good, but there is no place.
        SystemClock::advance(60 * 1000);
        m_log->clear();
        const int answers = entryReaderAnswers();
        presentAtEntry(kMarko);
        QVERIFY(QTest::qWaitFor([&] { return m_log->contains(QtWarningMsg, "Parking je popunjen"); }, 10000));
        QCOMPARE(entryReaderAnswer(answers), kNoWay);
        QTest::qWait(500);
        QCOMPARE(m_printer.tickets().size(), 3);
        QCOMPARE(m_line.framesTo(kEntryBarrier).size(), entryFrames + 4);
        QCOMPARE(m_stock->occupied(), kPlaces);
    }

    // A subscriber leaving by card: the exit barrier rises, his stay ends, and the place he
    // frees lets the next car in.
    void aCardAtTheExitMakesRoom()
    {
        const int exitFrames = m_line.framesTo(kExitBarrier).size();
        SystemClock::advance(60 * 1000);
        m_line.presentCard(kExitReader, kPetar, true);
        QVERIFY2(m_line.waitForFrames(kExitBarrier, exitFrames + 2), qPrintable(logOf(QtWarningMsg)));
        QCOMPARE(m_line.framesTo(kExitBarrier).mid(exitFrames), (QList<QByteArray>{kRaise, kLower}));
        QCOMPARE(m_stock->occupied(), kPlaces - 1);
        QCOMPARE(firstRow("SELECT status, type_id FROM document WHERE customer_id = 14"), (QVariantList { "ok", 20 }));

        const int tickets = m_printer.tickets().size();
        const int entryFrames = m_line.framesTo(kEntryBarrier).size();
        presentAtEntry(kMarko);
        QVERIFY(m_printer.waitForTickets(tickets + 1));
        QVERIFY(m_line.waitForFrames(kEntryBarrier, entryFrames + 2));
        QCOMPARE(m_stock->occupied(), kPlaces);
    }

    void anUnknownCardIsRefusedAndLogged()
    {
        const int tickets = m_printer.tickets().size();
        const int entryFrames = m_line.framesTo(kEntryBarrier).size();
        SystemClock::advance(60 * 1000);
        m_log->clear();
        const int answers = entryReaderAnswers();
        presentAtEntry(kStranger);
        const QString refusal = QStringLiteral("Nepoznat subjekat, pristup nije dozvoljen. Kartica: ") + QString::fromLatin1(kStranger);
        QVERIFY2(QTest::qWaitFor([&] { return m_log->contains(QtWarningMsg, refusal); }, 10000), qPrintable(logOf(QtWarningMsg)));
        const QVariantList passage = firstRow(QStringLiteral("SELECT granted, subject_id FROM access WHERE card_code = '%1'")
                                                  .arg(QString::fromLatin1(kStranger)));
        QCOMPARE(passage.value(0).toInt(), 0);
        QVERIFY(passage.value(1).isNull() || passage.value(1).toInt() == 0);
        QCOMPARE(entryReaderAnswer(answers), kNoWay);
        QTest::qWait(500);
        QCOMPARE(m_printer.tickets().size(), tickets);
        QCOMPARE(m_line.framesTo(kEntryBarrier).size(), entryFrames);
    }
};

QTEST_MAIN(TestCarPark)
#include "tst_carpark.moc"

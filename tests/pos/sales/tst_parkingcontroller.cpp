// The ticket desk of a car park's gates: the entry ticket it hands to the printer and what
// the printer's answer does, a full car park, and the payment at the exit; the whole car
// park runs in tests/stories/tst_carpark.
#include "core/object.h"
#include "enginedatabase.h"
#include "fiscal/framework/receiptitem.h"
#include "io/devices/stock.h"
#include "pos/sales/parkingcontroller.h"
#include "pos/sales/parkingticket.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The service charged by the hour in the engine's seeded catalogue.
const int kHourItem = 3;

ReceiptItem *pricedLine(int itemId, double quantity)
{
    auto *line = new ReceiptItem;
    line->loadItem(itemId);
    line->setQuantity(quantity);
    return line;
}
} // namespace

class TestParkingController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanup()
    {
        Object::objectMap.remove(QStringLiteral("/places"));
        SystemClock::setFixed(EngineDatabase::now());
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // The ticket's barcode is one the pay desk reads back: the item and the minute of entry.
    // Until the printer answers no second car gets one; only a printed ticket lets it in.
    void aTicketForEveryCarLetIn()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        ParkingController desk;
        desk.setItemId(kHourItem);
        QList<QSqlRecord> created;
        connect(&desk, &ParkingController::recordCreated, this, [&](const QSqlRecord &r) { created << r; });
        QSignalSpy issued(&desk, &ParkingController::ticketIssued);
        QSignalSpy refused(&desk, &ParkingController::entryRefused);

        desk.createRecord();
        QCOMPARE(created.size(), 1);
        const QSqlRecord ticket = created.first();
        QCOMPARE(ticket.value("id").toInt(), 1);
        QCOMPARE(ticket.value("item_id").toInt(), kHourItem);
        QCOMPARE(ticket.value("issue_date").toString(), QStringLiteral("17.12.2026. 10:00"));
        ParkingTicket read;
        QVERIFY2(read.read(ticket.value("barcode").toString(), EngineDatabase::now().addSecs(90)), qPrintable(read.error));
        QCOMPARE(read.itemIdText, QString::number(kHourItem));
        QCOMPARE(read.entry, EngineDatabase::now());

        desk.createRecord();
        QCOMPARE(created.size(), 1);
        QCOMPARE(refused.size(), 1);
        QVERIFY(issued.isEmpty());

        desk.onTicketCompleted();
        QCOMPARE(issued.size(), 1);
        // The printer completes its drawer and test page too: no car comes in for them.
        desk.onTicketCompleted();
        QCOMPARE(issued.size(), 1);

        // A failed ticket lets nobody in; the next car gets the next number.
        desk.createRecord();
        desk.cancelRecord();
        QVERIFY(log.contains(QtCriticalMsg, "Ulaznica nije odstampana, ulaz ponisten 2"));
        QCOMPARE(refused.size(), 2);
        desk.onTicketCompleted();
        QCOMPARE(issued.size(), 1);
        desk.createRecord();
        QCOMPARE(created.last().value("id").toInt(), 3);
        // A printer that never answers closes the entry only for a while.
        SystemClock::advance(ParkingController::kTicketAnswerSecs * 1000);
        desk.createRecord();
        QCOMPARE(created.size(), 3);
        SystemClock::advance(1000);
        desk.createRecord();
        QCOMPARE(created.size(), 4);
        QVERIFY(log.contains(QtCriticalMsg, "Stampac nije potvrdio ulaznicu, ponistena 3"));
    }

    void aFullCarParkGetsNoTicket()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        Stock places;
        places.setCapacity(1);
        Object::registerObject(QStringLiteral("/places"), &places);
        ParkingController desk;
        desk.setLotId(QStringLiteral("/nowhere"));
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen objekat (lotId)  \"/nowhere\""));
        QCOMPARE(desk.lotId(), QStringLiteral("0"));
        desk.setLotId(QStringLiteral("/places"));
        int created = 0;
        connect(&desk, &ParkingController::recordCreated, this, [&] { ++created; });
        QSignalSpy refused(&desk, &ParkingController::entryRefused);
        QSignalSpy shown(&desk, &ParkingController::vacancyText);

        places.occupy(1);
        QCOMPARE(shown.last().first().toString(), QStringLiteral("SLOBODNO 0"));
        desk.createRecord();
        QCOMPARE(created, 0);
        QCOMPARE(refused.size(), 1);
        QVERIFY(log.contains(QtWarningMsg, "Parking je popunjen"));
        places.vacate(1);
        QCOMPARE(shown.last().first().toString(), QStringLiteral("SLOBODNO 1"));
        desk.createRecord();
        QCOMPARE(created, 1);
    }

    // The priced ticket becomes a paid, numbered sale; a line of anything else opens nothing.
    void thePaidTicketLetsTheCarOut()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        ParkingController desk;
        desk.setItemId(kHourItem);
        QSignalSpy paid(&desk, &ParkingController::ticketPaid);

        desk.pay(pricedLine(1, 1));
        desk.pay(nullptr);
        QVERIFY(paid.isEmpty());
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document").toInt(), 0);
        QVERIFY(log.contains(QtWarningMsg, "Stavka nije parking karta, rampa se ne otvara"));

        desk.pay(pricedLine(kHourItem, 3));
        QCOMPARE(paid.size(), 1);
        const int sale = desk.lastDocumentId();
        QVERIFY(sale != 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(sale)).toString(),
                 QStringLiteral("ok"));
        QVERIFY(EngineDatabase::value(QStringLiteral("SELECT number FROM document WHERE id = %1").arg(sale)).toInt() > 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT quantity FROM document_item WHERE document_id = %1").arg(sale))
                     .toDouble(),
                 3.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT price FROM payment WHERE document_id = %1 AND payment_type_id = 1")
                                           .arg(sale))
                     .toDouble(),
                 30.0);
    }
};

QTEST_MAIN(TestParkingController)
#include "tst_parkingcontroller.moc"

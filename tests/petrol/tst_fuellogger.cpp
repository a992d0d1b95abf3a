// A dispenser's printed text on a pseudo terminal becomes fuel documents: record framing,
// refused quantities and codes, and the limit on text that never makes a record.
#include "petrolstation.h"
#include "io/serialport.h"
#include "petrol/fuellogger.h"
#include "trade/documents/orderdocumentmodel.h"

#include "logcapture.h"
#include "sim/ptydevice.h"

#include <QtTest>

#include <memory>

namespace {
/// The dispenser's line: text written on a pseudo terminal reaches the logger through a
/// serial port. Fuel code "2" is item 1 and "3" item 2.
struct Dispenser
{
    Dispenser()
    {
        log.setQuiet(true);
        // As the scenario's configuration row sets it.
        core.setStoreId(PetrolDatabase::kStoreId);
        ready = device.create();
        port.setAddress(device.portPath());
        port.open();
        logger.setObjectName(QStringLiteral("tocilica"));
        logger.addFuelItem(QStringLiteral("2"), 1);
        logger.addFuelItem(QStringLiteral("3"), 2);
        QObject::connect(&port, &Port::received, &logger, &FuelLogger::read);
    }
    /// Writes `text` and waits until the logger has taken all of it.
    bool print(const QByteArray &text)
    {
        QByteArray seen;
        auto connection = QObject::connect(&port, &Port::received, [&](const QByteArray &bytes) { seen += bytes; });
        device.write(text);
        const bool all = QTest::qWaitFor([&] { return seen.size() >= text.size(); }, 5000);
        QObject::disconnect(connection);
        return all;
    }

    LogCapture log;
    PosCore core;
    PtyDevice device;
    SerialPort port;
    FuelLogger logger;
    bool ready = false;
};

QList<QVariantList> fuelLines()
{
    return BazaTestDatabase::rows(QStringLiteral(
        "SELECT i.item_id, i.quantity, d.status FROM document d JOIN document_item i ON i.document_id = d.id "
        "WHERE d.type_id = 11 ORDER BY d.id"));
}
} // namespace

class TestFuelLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(PetrolDatabase::startTestProgram()); }

    void recordsBecomeFuelDocuments_data() { TestDatabase::addDriverRows(); }
    void recordsBecomeFuelDocuments()
    {
        PETROL_DATABASE();
        Dispenser dispenser;
        QVERIFY(dispenser.ready);
        QCOMPARE(dispenser.logger.fuels(), (QMap<QString, int> { { "2", 1 }, { "3", 2 } }));

        // Without '+' the code runs to the end marker.
        QVERIFY(dispenser.print("\r\nd12.50*2+07!!!\r\nd5*3+!!!d1*3!!!"));
        QCOMPARE(fuelLines(), (QList<QVariantList> { { 1, 12.5, "ok" }, { 2, 5.0, "ok" }, { 2, 1.0, "ok" } }));
        QCOMPARE(dispenser.core.fuelDocumentModel()->rowCount(), 3);
        // Numbered in the store's series, as the shipped order type asks.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT number, supplier_id FROM document WHERE type_id = 11 "
                                                       "ORDER BY id")),
                 (QList<QVariantList> { { 1, PetrolDatabase::kStoreId }, { 2, PetrolDatabase::kStoreId },
                                        { 3, PetrolDatabase::kStoreId } }));
        // Both line ends were text before a record.
        QCOMPARE(dispenser.log.count(QtWarningMsg, QStringLiteral("odbaceni podaci")), 2);
        QCOMPARE(dispenser.logger.state(), 0);
        QVERIFY(dispenser.logger.buffer().isEmpty());
    }

    // What is refused: each row is printed alone and makes no document.
    void refusedRecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("zero") << QByteArray("d0*2+!!!") << "tocilica Neispravna kolicina 0";
        QTest::newRow("negative") << QByteArray("d-4*2+!!!") << "tocilica Neispravna kolicina -4";
        QTest::newRow("decimal comma") << QByteArray("d7,5*2+!!!") << "tocilica Neispravna kolicina 7,5";
        QTest::newRow("nan") << QByteArray("dnan*2+!!!") << "tocilica Neispravna kolicina nan";
        QTest::newRow("inf") << QByteArray("dinf*2+!!!") << "tocilica Neispravna kolicina inf";
        QTest::newRow("overflow") << QByteArray("d1e999*2+!!!") << "tocilica Neispravna kolicina 1e999";
        QTest::newRow("NUL in quantity") << QByteArray("d7\0005*2+!!!", 10) << "tocilica Neispravna kolicina 7";
        QTest::newRow("no star") << QByteArray("d5+!!!") << "tocilica Neispravna kolicina 5+";
        QTest::newRow("unmapped") << QByteArray("d7.5*9+!!!") << "tocilica Nije podesena vrsta goriva 9";
    }
    void refusedRecords()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        PETROL_SQLITE();
        Dispenser dispenser;
        QVERIFY(dispenser.ready);
        QVERIFY(dispenser.print(text));
        QVERIFY2(dispenser.log.contains(QtCriticalMsg, line), qPrintable(dispenser.log.texts(QtCriticalMsg).join('|')));
        QCOMPARE(fuelLines().size(), 0);
    }

    // Records that never end, a 'd' inside a record, text without 'd' beyond the limit, an
    // item gone from the catalogue after its code was mapped.
    void framingAndLostItems()
    {
        PETROL_SQLITE();
        Dispenser dispenser;
        QVERIFY(dispenser.ready);
        QVERIFY(dispenser.print("d5*2+!x!!!"));
        QCOMPARE(dispenser.logger.state(), 0);
        QVERIFY(dispenser.print("d3*2+d4*2+!!!"));
        QCOMPARE(dispenser.log.count(QtWarningMsg, QStringLiteral("\"d5*2+x!!!\"")), 1);
        QCOMPARE(dispenser.log.count(QtWarningMsg, QStringLiteral("\"d3*2+\"")), 1);
        QCOMPARE(fuelLines(), (QList<QVariantList> { { 1, 4.0, "ok" } }));

        dispenser.log.clear();
        QVERIFY(dispenser.print(QByteArray(FuelLogger::kBufferLimit + 10, 'x')));
        QCOMPARE(dispenser.log.count(QtWarningMsg, QStringLiteral("odbaceni podaci")), 1);
        QVERIFY(dispenser.logger.buffer().size() < 20);

        // An item that is not in the catalogue is never mapped; one that leaves it later
        // refuses the record with its code and quantity.
        dispenser.logger.addFuelItem(QStringLiteral("7"), 999);
        QVERIFY(!dispenser.logger.fuels().contains(QStringLiteral("7")));
        Record *coffee = ItemModel::instance()->map.take(1);
        dispenser.logger.processData(QStringLiteral("d6*2+"));
        ItemModel::instance()->map.insert(1, coffee);
        QVERIFY(dispenser.log.contains(QtCriticalMsg, QStringLiteral("Artikal 1 za gorivo 2 ne postoji, kolicina 6")));
        QCOMPARE(fuelLines().size(), 1);
    }
};

QTEST_MAIN(TestFuelLogger)
#include "tst_fuellogger.moc"

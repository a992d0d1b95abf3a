// A petrol station's fuelling from the pump to the receipt, on a database the program made
// itself (its schema, the shipped point-of-sale scenario of the cash desk, its migrations)
// with the station file: the pump controller model on its line reports a fuelling, the
// station makes one numbered fuel document of it in its store, the cashier pays it on the
// fuel sales screen, the fiscal printer prints it, and a new start of the program reads the
// controller again without making the fuelling a second time.
#include "petrolstation.h"

#include "db/baza.h"
#include "petrol/views/petrolform.h"

#include "sim/fakefiscalprinterrig.h"

#include <QTableView>

class TestPetrolStationDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(PetrolDatabase::startTestProgram()); }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        Baza::setDialogRunner(nullptr);
    }

    void fuellingPaidOnceAndPrinted_data() { TestDatabase::addDriverRows(); }
    void fuellingPaidOnceAndPrinted()
    {
        PETROL_DATABASE();
        // No dialog may wait for a person.
        int dialogs = 0;
        Baza::setDialogRunner([&](QDialog *) { return ++dialogs, int(QDialog::Rejected); });
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        QVERIFY(EngineDatabase::openToday());

        PetrolStation station;
        QVERIFY(station.ready);
        // 12.34 l on nozzle 0 (item 1 at 3.5), its totaliser at 45.00.
        station.sim.pump(PetrolStation::kAddress, 0, 1234, 4500, 'b');
        QVERIFY(station.cycle());
        QVERIFY(station.cycle());
        QList<QVariantList> fuel = PetrolStation::fuelDocuments();
        QCOMPARE(fuel.size(), 1);
        const int id = fuel.at(0).at(0).toInt();
        QCOMPARE(fuel.at(0).at(3).toDouble(), 12.34);
        QCOMPARE(fuel.at(0).at(4).toInt(), 1);
        // The shipped order type numbers it in the station's store.
        QCOMPARE(BazaTestDatabase::rows(
                     QStringLiteral("SELECT number, supplier_id FROM document WHERE id = %1").arg(id)),
                 (QList<QVariantList> { { 1, PetrolDatabase::kStoreId } }));

        PetrolForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 1);
        QTableView *table = form.tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 0)).center());
        QVERIFY(form.selectedDocument());
        QCOMPARE(form.selectedDocument()->id(), id);
        const int receiptsBefore = rig.device.receiptNumber;
        QTest::keyClick(&form, Qt::Key_F8);

        // A fiscalised sale now, paid in full once, out of the screen's list.
        const QVariantList sold
            = BazaTestDatabase::rows(
                  QStringLiteral("SELECT type_id, status, fiscal_id FROM document WHERE id = %1").arg(id))
                  .value(0);
        QCOMPARE(sold.mid(0, 2), QVariantList({ 1, "ok" }));
        QVERIFY(sold.at(2).toInt() > 0);
        const double total = EngineDatabase::value(
                                 QStringLiteral("SELECT SUM(total) FROM document_item WHERE document_id = %1").arg(id))
                                 .toDouble();
        QCOMPARE(qRound(total * 100), qRound(12.34 * 3.5 * 100));
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM payment WHERE document_id = %1").arg(id))
                     .toInt(),
                 1);
        QCOMPARE(
            qRound(EngineDatabase::value(QStringLiteral("SELECT price FROM payment WHERE document_id = %1").arg(id))
                       .toDouble()
                   * 100),
            qRound(total * 100));
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 0);

        // The printer printed one receipt of that total.
        QVERIFY(rig.waitUntilIdle());
        QCOMPARE(rig.device.receiptNumber, receiptsBefore + 1);
        QCOMPARE(sold.at(2).toInt(), rig.device.receiptNumber);
        QCOMPARE(qRound(rig.device.dayTotal * 100), qRound(total * 100));

        // A new start reads the controller again: the fuelling is neither listed nor made again.
        station.restart();
        QVERIFY(station.cycle());
        QVERIFY(station.cycle());
        QCOMPARE(PetrolStation::fuelDocumentRows(), 0);
        // The only line of the fuelling is the one sold.
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document_item")).toInt(), 1);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE status = 'ok'")).toInt(), 1);
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 0);
        QCOMPARE(rig.device.receiptNumber, receiptsBefore + 1);
        QCOMPARE(dialogs, 0);
    }
};

QTEST_MAIN(TestPetrolStationDay)
#include "tst_petrolstationday.moc"

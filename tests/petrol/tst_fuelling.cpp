// Fuellings read from a pump controller model on a pseudo terminal become fuel documents of
// the POS engine: the take rule, the persisted read position, the controller's status and
// records that cannot be sold.
#include "petrolstation.h"

namespace {
QByteArray record(char code, quint8 r, quint8 nozzle, quint32 count, quint32 total)
{
    return PumpControllerSim::record(code, r, nozzle, count, total);
}

QByteArray statusOf(quint8 slotCount, quint8 head, quint8 read, const QByteArray &flags = QByteArray(4, 0))
{
    return PetrolStation::statusOf(slotCount, head, read, flags);
}

void answer(T_Loger *logger, const QByteArray &subCommands)
{
    PetrolStation::answer(logger, subCommands);
}
} // namespace

class TestFuelling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(PetrolDatabase::startTestProgram()); }

    // Two fuellings, each one document; the same answer twice makes no second one; after
    // a restart nothing is taken twice and nothing is missed.
    void fuellingsBecomeFuelDocuments_data() { TestDatabase::addDriverRows(); }
    void fuellingsBecomeFuelDocuments()
    {
        PETROL_DATABASE();
        PetrolStation station;
        QVERIFY(station.ready);
        station.sim.pump(PetrolStation::kAddress, 0, 1234, 4500, 'm');
        station.sim.pump(PetrolStation::kAddress, 0, 1234, 4500, 'b');

        station.sim.answerNextTwice(PetrolStation::kAddress);
        QVERIFY(station.cycle());
        QVERIFY(station.sim.waitForAnswers(1));
        QTest::qWait(100);
        QVERIFY(station.cycle());
        QVERIFY(station.cycle());
        QVERIFY2(station.rxIndex() == 2, qPrintable(station.log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(station.logger()->BrojTocenja(), 0);

        const QList<QVariantList> documents = PetrolStation::fuelDocuments();
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents.at(0).at(1).toString(), QStringLiteral("ok"));
        QCOMPARE(documents.at(0).at(3).toDouble(), 1.234);
        QCOMPARE(documents.at(1).at(3).toDouble(), 12.34);
        QCOMPARE(documents.at(1).at(4).toInt(), 1);
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 2);
        QCOMPARE(station.core->fuelDocumentModel(), station.core->orderDocumentModel());
        // The shipped order type numbers its documents: in the station's store, in order.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT number, supplier_id FROM document WHERE type_id = 11 "
                                                       "ORDER BY id")),
                 (QList<QVariantList> { { 1, PetrolDatabase::kStoreId }, { 2, PetrolDatabase::kStoreId } }));

        const T_Pistolj *nozzle = station.logger()->nozzle(0);
        QCOMPARE(nozzle->current.documentId, documents.at(1).at(0).toLongLong());
        QCOMPARE(nozzle->current.total, 45.0);
        QCOMPARE(nozzle->current.previousTotal, 4.5);
        QCOMPARE(nozzle->current.rxAfter, quint8(2));
        QVERIFY(qAbs(nozzle->current.price - 3.5) < 0.001);
        QCOMPARE(nozzle->display->last.documentId, nozzle->current.documentId);

        // A new start: the stored position is where reading goes on, the waiting
        // documents are listed again.
        station.restart();
        QCOMPARE(station.rxIndex(), 2);
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 2);
        QVERIFY(station.cycle());
        QCOMPARE(PetrolStation::fuelDocuments().size(), 2);
        station.sim.pump(PetrolStation::kAddress, 0, 5000, 9500, 'm');
        QVERIFY(station.cycle());
        QCOMPARE(PetrolStation::fuelDocuments().size(), 3);
        QCOMPARE(PetrolStation::fuelDocuments().at(2).at(3).toDouble(), 5.0);
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 3);
        QCOMPARE(station.rxIndex(), 3);
    }

    // Lost and corrupted answers and a controller that moves its read index.
    void misbehavingController()
    {
        PETROL_SQLITE();
        PetrolStation station;
        QVERIFY(station.ready);
        for (quint32 litres = 1; litres <= 5; ++litres)
            station.sim.pump(PetrolStation::kAddress, 0, litres * 1000, litres * 10000, 'm');

        station.sim.loseNextAnswer(PetrolStation::kAddress);
        QVERIFY(station.cycle());
        QVERIFY(!station.logger()->answered());
        station.sim.corruptNextAnswer(PetrolStation::kAddress);
        QVERIFY(station.cycle());
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("CRC:")));
        QCOMPARE(PetrolStation::fuelDocumentRows(), 0);
        QCOMPARE(station.rxIndex(), 0);

        QVERIFY(station.cycle());
        QCOMPARE(station.rxIndex(), 1);
        // The controller reads on two slots further: slots 1 and 2 are skipped as it says.
        station.sim.skipReadIndex(PetrolStation::kAddress, 2);
        QVERIFY(station.cycle());
        QCOMPARE(station.log.count(QtCriticalMsg, QStringLiteral("L1 PRESKOCENO L1 - 3")), 1);
        QCOMPARE(station.rxIndex(), 4);
        QVERIFY(station.cycle());
        QCOMPARE(station.sim.requests().last().at(8), char(4));
        QCOMPARE(station.rxIndex(), 5);
        const QList<QVariantList> documents = PetrolStation::fuelDocuments();
        QCOMPARE(documents.size(), 3);
        QCOMPARE(documents.at(0).at(3).toDouble(), 1.0);
        QCOMPARE(documents.at(1).at(3).toDouble(), 4.0);
        QCOMPARE(documents.at(2).at(3).toDouble(), 5.0);
    }

    // Records that cannot become a sale still move the read position on, with every raw
    // value in a critical line; the fuelling after them is taken.
    void recordsThatSellNothing()
    {
        PETROL_SQLITE();
        PetrolStation station;
        QVERIFY(station.ready);
        station.sim.pump(PetrolStation::kAddress, 7, 100, 200, 'b'); // no nozzle 7
        station.sim.pump(PetrolStation::kAddress, 1, 300, 400, 'b', 9); // factor 0
        station.sim.pump(PetrolStation::kAddress, 2, 500, 600, 'm'); // tank without item
        station.sim.pump(PetrolStation::kAddress, 0, 2000, 3000, 'b');
        for (int i = 0; i < 4; ++i)
            QVERIFY(station.cycle());
        QCOMPARE(station.rxIndex(), 4);
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("Nema pistolja 7 na Logeru 5")));
        QVERIFY(station.log.contains(QtCriticalMsg,
                                     QStringLiteral("(nema pistolja): logger 5 pistolj 7 R 0 I 100 B 0 T 200")));
        QVERIFY(station.log.contains(
            QtCriticalMsg, QStringLiteral("(faktor pistolja nije pozitivan): logger 5 pistolj 1 R 1 I 300 B 9 T 400")));
        QVERIFY(station.log.contains(QtCriticalMsg, QStringLiteral("L1 P2 Nije pronadjeno gorivo 0")));
        QVERIFY(station.log.contains(
            QtCriticalMsg, QStringLiteral("(nema artikla): logger 5 pistolj 2 R 2 I 500 B 0 T 600 kolicina 0.5")));
        const QList<QVariantList> documents = PetrolStation::fuelDocuments();
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.at(0).at(3).toDouble(), 20.0);
    }

    // A document that cannot be saved leaves nothing behind and is asked for again after a
    // wait that doubles with every failure, up to a minute, one line per wait; meanwhile the
    // controller is not asked, and the fuelling after it follows once it is saved.
    void unsavedFuellingIsAskedForAgain()
    {
        PETROL_SQLITE();
        PetrolStation station;
        QVERIFY(station.ready);
        station.sim.pump(PetrolStation::kAddress, 0, 1500, 3000, 'b');
        station.sim.pump(PetrolStation::kAddress, 0, 2500, 5500, 'b');
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TRIGGER no_lines BEFORE INSERT ON document_item BEGIN SELECT RAISE(ABORT, 'no lines'); END")));
        QVERIFY(station.cycle());
        QCOMPARE(station.rxIndex(), 0);
        QCOMPARE(PetrolStation::fuelDocumentRows(), 0);
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 0);

        const QList<int> waits { 2, 4, 8, 16, 32, 60, 60 };
        for (int i = 0; i < waits.size(); ++i) {
            // Within the wait the poll passes the logger by.
            const int asked = station.sim.requests().size();
            SystemClock::setFixed(SystemClock::now().addMSecs(waits.at(i) * 1000 - 100));
            QVERIFY(!station.cycle());
            QCOMPARE(station.sim.requests().size(), asked);
            SystemClock::setFixed(SystemClock::now().addMSecs(100));
            if (i + 1 < waits.size())
                QVERIFY(station.cycle());
        }
        QStringList said;
        for (const QString &text : station.log.texts(QtCriticalMsg)) {
            if (text.contains(QStringLiteral("nije sacuvano")))
                said << text;
        }
        QStringList expected;
        for (int wait : waits)
            expected << QStringLiteral("L1 Tocenje R0 nije sacuvano, trazi se ponovo za %1 s").arg(wait);
        QCOMPARE(said, expected);
        QCOMPARE(station.rxIndex(), 0);

        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER no_lines")));
        QVERIFY(station.cycle());
        QCOMPARE(station.rxIndex(), 1);
        QVERIFY(station.cycle());
        QCOMPARE(station.rxIndex(), 2);
        const QList<QVariantList> documents = PetrolStation::fuelDocuments();
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents.at(0).at(3).toDouble(), 15.0);
        QCOMPARE(documents.at(1).at(3).toDouble(), 25.0);
        QCOMPARE(station.logger()->retryAt(), QDateTime());
    }

    // Without a POS engine there is no store: the documents are still saved, unnumbered,
    // listed by the next engine, and one critical line names the missing setting. The
    // only other document is the empty sale the station's first engine made current when
    // it started (an engine always has a current document), reused by the next engine.
    void fuellingWithoutEngine()
    {
        PETROL_SQLITE();
        PetrolStation station;
        QVERIFY(station.ready);
        const QList<QVariantList> engineSale { { 1, "open", QVariant(), QVariant() } };
        const QString all = QStringLiteral("SELECT type_id, status, number, supplier_id FROM document ORDER BY id");
        QCOMPARE(BazaTestDatabase::rows(all), engineSale);
        station.core.reset();
        QVERIFY(!PosCore::instance());
        station.sim.pump(PetrolStation::kAddress, 0, 700, 800, 'b');
        station.sim.pump(PetrolStation::kAddress, 0, 900, 1700, 'b');
        QVERIFY(station.cycle());
        QVERIFY(station.cycle());
        QCOMPARE(PetrolStation::fuelDocuments().size(), 2);
        const QList<QVariantList> fuellings { { 11, "ok", QVariant(), QVariant() },
                                              { 11, "ok", QVariant(), QVariant() } };
        QCOMPARE(BazaTestDatabase::rows(all), engineSale + fuellings);
        QVERIFY2(station.log.count(QtCriticalMsg, QStringLiteral(
                     "L1 Nema POS modula ni njegovog magacina (storeId), dokumenti tocenja se cuvaju bez broja"))
                     == 1,
                 qPrintable(station.log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(station.log.count(QtCriticalMsg, QStringLiteral("storeId")), 1);
        QVERIFY(station.log.contains(QtWarningMsg, QStringLiteral("L1 P0 Nema POS modula")));
        station.restart();
        QCOMPARE(station.core->fuelDocumentModel()->rowCount(), 2);
        QCOMPARE(BazaTestDatabase::rows(all), engineSale + fuellings);
    }

    // Answers handed straight to the logger: the status, the take rule and its wrap, and
    // sub-commands it only logs or cannot read.
    void answersDecoded()
    {
        PETROL_SQLITE();
        PetrolStation station;
        T_Loger *logger = station.logger();
        T_Pistolj *p0 = logger->nozzle(0);
        T_Pistolj *p1 = logger->nozzle(1);

        // At start-up nothing is taken before a status tells of a record.
        answer(logger, record('m', 0, 0, 1234, 4500));
        QCOMPARE(p0->current.quantity, 1.234);
        QCOMPARE(p0->current.total, 4.5);
        QCOMPARE(p0->current.documentId, 0);
        QCOMPARE(station.rxIndex(), 0);

        // Status: read index 7 where 5 was stored; flags of nozzles 0 and 1.
        logger->rxIndex()->setValue(5);
        answer(logger, statusOf(16, 9, 7, QByteArray::fromHex("05000600")));
        QCOMPARE(station.log.count(QtCriticalMsg, QStringLiteral("L1 PRESKOCENO L5 - 7")), 1);
        QCOMPARE(station.rxIndex(), 7);
        QCOMPARE(logger->head(), quint8(9));
        QCOMPARE(logger->BrojTocenja(), 2);
        QCOMPARE(std::make_tuple(p0->flagA, p0->flagB, p0->flagC), std::make_tuple(true, false, true));
        QCOMPARE(std::make_tuple(p1->flagA, p1->flagB, p1->flagC), std::make_tuple(true, true, false));

        // A record of another number updates the nozzle only.
        answer(logger, record('b', 3, 0, 1234, 4500));
        QCOMPARE(p0->current.quantity, 12.34);
        QCOMPARE(p0->current.recordNumber, quint8(3));
        QCOMPARE(station.rxIndex(), 7);

        // Wrap at the last slot; a fuelling above 1000 is still written.
        answer(logger, statusOf(16, 2, 15));
        QCOMPARE(logger->BrojTocenja(), 3);
        answer(logger, record('m', 15, 0, 1200000, 1300000));
        QCOMPARE(station.rxIndex(), 0);
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("Prevelik racun za automatsku stampu")));
        QCOMPARE(PetrolStation::fuelDocuments().value(0).value(3).toDouble(), 1200.0);

        // The slot count shrinks under the index: the next take wraps to 0; a status of 0
        // slots sends every take to 0.
        answer(logger, statusOf(4, 3, 6) + record('m', 6, 0, 1000, 2000));
        QCOMPARE(station.rxIndex(), 0);
        answer(logger, statusOf(0, 1, 0) + record('m', 0, 0, 1000, 2000));
        QCOMPARE(station.rxIndex(), 0);
        QCOMPARE(PetrolStation::fuelDocuments().size(), 3);

        // Logged only, cut short, unknown: the walk goes on to the record behind them.
        station.log.clear();
        const QByteArray live = QByteArray::fromHex("0c7502000001f4030000012c");
        answer(logger,
               live + QByteArray::fromHex("037209") + QByteArray::fromHex("0274") + QByteArray::fromHex("0478aabb")
                   + QByteArray::fromHex("056d010203") + statusOf(16, 5, 4) + record('m', 4, 0, 3000, 4000));
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("R 2,\t I 500,\tB 3,\t T 300")));
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral(" RESET 9")));
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("Komanda TOTAL jos nije obradjena")));
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("Nepoznata komanda 120 na Logeru 5")));
        QVERIFY(station.log.contains(QtDebugMsg, QStringLiteral("Prekratka komanda 109 duzine 5")));
        QCOMPARE(station.rxIndex(), 5);
        QCOMPARE(PetrolStation::fuelDocuments().size(), 4);
        QCOMPARE(logger->state(), int(T_Loger::Done));
    }
};

QTEST_MAIN(TestFuelling)
#include "tst_fuelling.moc"

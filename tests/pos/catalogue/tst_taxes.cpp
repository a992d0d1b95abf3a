// Taxes, the fiscal map fiscal printers are programmed with, and the tax lookups of items.
#include "cataloguefixture.h"
#include "logcapture.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace {
// Reaches cells beyond the columns, as a view holding an old index would.
class TaxView : public TaxModel
{
public:
    using TaxModel::createIndex;
};

bool addTax(int id, const QString &name, const QString &percent, const QString &group)
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO tax (id, name, percent, tax_group) VALUES (%1, '%2', %3, %4)")
                                      .arg(id)
                                      .arg(name, percent, group));
}
} // namespace

class TestTaxes : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Each row: taxes as "id:percent:group", the expected map as "group=rate", the result.
    void fiscalMap_data()
    {
        QTest::addColumn<QStringList>("taxes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<int>("warnings");
        QTest::newRow("one rate per group") << QStringList { "1:21:0", "2:7:1", "3:0:2" } << "0=21 1=7 2=0" << true << 0;
        QTest::newRow("same text with two decimals")
            << QStringList { "2:20.004:0", "1:20:0" } << "0=20" << true << 0;
        QTest::newRow("two rates in a group") << QStringList { "1:20:0", "2:21:0", "3:7:1" } << "" << false << 1;
        QTest::newRow("a third rate warns again")
            << QStringList { "1:20:0", "2:21:0", "3:22:0" } << "" << false << 2;
        QTest::newRow("negative group is left out") << QStringList { "1:20:-1", "2:10:1" } << "1=10" << true << 0;
    }
    void fiscalMap()
    {
        QFETCH(QStringList, taxes);
        QFETCH(QString, expected);
        QFETCH(bool, mapped);
        QFETCH(int, warnings);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        for (const QString &tax : taxes) {
            const QStringList parts = tax.split(':');
            QVERIFY(addTax(parts[0].toInt(), QStringLiteral("P") + parts[0], parts[1], parts[2]));
        }
        LogCapture log;
        TaxModel *model = TaxModel::instance();
        QCOMPARE(model->objectName(), QStringLiteral("TaxModel"));
        QStringList map;
        for (auto it = model->fiscalMap.cbegin(); it != model->fiscalMap.cend(); ++it)
            map << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        QCOMPARE(map.join(' '), expected);
        QCOMPARE(log.count(QtWarningMsg, "Nije ispravna fiskalna grupa jer sa istom oznakom postoji druga vrijednost poreza"),
                 warnings);
        QCOMPARE(log.contains(QtWarningMsg, "Porezi na racunaru nisu ispravno mapirani sa fiskalnim stopama"), !mapped);
        QCOMPARE(model->generateFiscalMap(), mapped);
        // The first tax's exact rate stays, not its two-decimal text.
        if (taxes.first() == "2:20.004:0")
            QCOMPARE(model->fiscalMap.value(0), 20.0);
    }

    void emptyTableMapsNothing()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        LogCapture log;
        TaxModel *model = TaxModel::instance();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(model->fiscalMap.isEmpty());
        QVERIFY(!log.contains(QtDebugMsg, "Nema mapiranu"));
        QVERIFY(model->generateFiscalMap());
    }

    void columns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("id") << 0 << int(Qt::DisplayRole) << QVariant(4);
        QTest::newRow("name trimmed") << 1 << int(Qt::DisplayRole) << QVariant("PDV");
        QTest::newRow("letter") << 3 << int(Qt::DisplayRole) << QVariant("H");
        QTest::newRow("letter aligned") << 3 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignHCenter | Qt::AlignVCenter));
        QTest::newRow("id aligned") << 0 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        QTest::newRow("beyond the columns aligned") << 7 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        QTest::newRow("beyond the columns") << 7 << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("other role") << 1 << int(Qt::ToolTipRole) << QVariant();
    }
    void columns()
    {
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(addTax(4, " PDV ", "21", "7"));
        TaxView model;
        model.load();
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.data(model.createIndex(0, column), role), expected);
    }

    void lettersOfGroups()
    {
        Tax tax;
        QCOMPARE(tax.fiscalId(), -1);
        TaxModel model;
        model.add(&tax);
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("@"));
        tax.setFiscalId(-2);
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("?"));
        tax.setFiscalId(1);
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("B"));
        model.rows.clear();
        model.map.clear();
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("grupa"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole), QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
    }

    void updateKeepsColumnsTheServerOmits_data() { TestDatabase::addDriverRows(); }
    void updateKeepsColumnsTheServerOmits()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(addTax(1, "PDV", "21", "2"));
        QVERIFY(addTax(2, "Nula", "0", "1"));
        TaxModel *model = TaxModel::instance();

        model->update(CatalogueFixture::json(R"([{"id":1,"name":"PDV 21","percent":21},{"id":3,"name":"Novi","percent":7,"tax_group":3}])"),
                      false);
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, name, tax_group FROM tax ORDER BY id"),
                 (QList<QVariantList> { { 1, "PDV 21", 2 }, { 2, "Nula", 1 }, { 3, "Novi", 3 } }));
        QCOMPARE(static_cast<Tax *>(model->map.value(1))->fiscalId(), 2);
        // The map follows only on request.
        QVERIFY(!model->fiscalMap.contains(3));
        QVERIFY(model->generateFiscalMap());
        QCOMPARE(model->fiscalMap.value(3), 7.0);

        model->update(QJsonArray(), false);
        QCOMPARE(model->rowCount(), 3);
        model->update(QJsonArray(), true);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(BazaTestDatabase::rows("SELECT id FROM tax").isEmpty());
    }

    // Server rows merged from a pool thread are read against the model as its own thread
    // has it by then: a reload queued there before them is not undone by columns taken
    // from the records it replaced.
    void updateFromAnotherThread_data() { TestDatabase::addDriverRows(); }
    void updateFromAnotherThread()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        QVERIFY(addTax(1, "PDV", "21", "2"));
        TaxModel *model = TaxModel::instance();
        QMetaObject::invokeMethod(
            model,
            [model] {
                BazaTestDatabase::exec(QStringLiteral("UPDATE tax SET tax_group = 5 WHERE id = 1"));
                model->load();
            },
            Qt::QueuedConnection);
        QAtomicInt done;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            model->update(CatalogueFixture::json(R"([{"id":1,"name":"PDV 21","percent":21}])"), false);
            done = 1;
        }));
        worker->start();
        // This thread turns to its events only later, as a busy screen would.
        QThread::msleep(300);
        QTRY_VERIFY_WITH_TIMEOUT(done.loadAcquire() == 1, 10000);
        worker->wait();
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT name, tax_group FROM tax WHERE id = 1"),
                 (QList<QVariantList> { { "PDV 21", 5 } }));
    }

    void failedLoadLeavesTheModelEmpty()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(BazaTestDatabase::exec("DROP TABLE tax"));
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(TaxModel::instance()->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, "\"TaxModel\" Greska ucitavanja poreza iz baze"));
    }

    // An item's group comes from its tax; without the tax the raw id or group A stands in.
    void itemTaxGroup()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        CatalogueFixture on(db);
        QVERIFY(on.ready());
        Item item;
        item.setId(9);
        item.setName(QStringLiteral("Kafa"));
        item.setTaxId(2);
        item.setPrice(12.10);
        LogCapture log;
        QCOMPARE(item.taxId(), 2);
        QVERIFY(log.texts(QtWarningMsg).last().endsWith(QStringLiteral("Model poreza prazan, koristim poreze bez "
                                                                        "transliranja 9 \"Kafa\" C")));
        QCOMPARE(item.tax(), nullptr);
        QCOMPARE(item.priceTaxFree(), 12.10);

        CatalogueFixture::dropModels();
        QVERIFY(addTax(1, "PDV", "21", "0"));
        log.clear();
        QCOMPARE(item.taxId(), 0);
        QVERIFY(log.contains(QtWarningMsg, "Nije pronadjena poreska grupa za artikal, koristim podrazumjenvanu 9 \"Kafa\""));

        QVERIFY(addTax(2, "PDV 21", "21", "1"));
        CatalogueFixture::dropModels();
        log.clear();
        QCOMPARE(item.taxId(), 1);
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
        QCOMPARE(item.taxPercent(), 21.0);
        QVERIFY(qAbs(item.priceTaxFree() - 10.0) < 1e-9);
    }
};

QTEST_MAIN(TestTaxes)
#include "tst_taxes.moc"

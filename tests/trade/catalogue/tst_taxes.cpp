// Taxes, the fiscal map fiscal printers are programmed with, and the tax lookups of items.
#include "cataloguefixture.h"
#include "logcapture.h"
#include "shippeddatabase.h"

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

/// A tax the installation does not have.
bool addTax(int id, const QString &name, const QString &percent, const QString &group)
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO tax (id, name, percent, tax_group) VALUES (%1, '%2', %3, %4)")
                                      .arg(id)
                                      .arg(name, percent, group));
}
} // namespace

/// A database of `driver` as the cash desk scenario installs it behind the manager, with the
/// catalogue models unmade. Its taxes: 1 "PDV 21%" 21 % in group 0, 2 "PDV 7%" 7 % in group
/// 1, 3 "PDV 0%" 0 % in group 2.
#define INSTALLED_TAXES(driver)                                                                                        \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));                                                          \
    UnmadeCatalogueModels models

class TestTaxes : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Each row: the changes to the installation's taxes, the expected map as "group=rate",
    // the result.
    void fiscalMap_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<int>("warnings");
        const QString add = QStringLiteral("INSERT INTO tax (id, name, percent, tax_group) VALUES ");
        QTest::newRow("the shipped rates, one per group") << QStringList() << "0=21 1=7 2=0" << true << 0;
        QTest::newRow("same text with two decimals")
            << QStringList { add + "(4, 'PDV 21% b', 21.004, 0)" } << "0=21 1=7 2=0" << true << 0;
        QTest::newRow("two rates in a group") << QStringList { add + "(4, 'PDV 20%', 20, 0)" } << "" << false << 1;
        QTest::newRow("a third rate warns again")
            << QStringList { add + "(4, 'PDV 20%', 20, 0)", add + "(5, 'PDV 22%', 22, 0)" } << "" << false << 2;
        QTest::newRow("negative group is left out")
            << QStringList { "UPDATE tax SET tax_group = -1 WHERE id = 1" } << "1=7 2=0" << true << 0;
    }
    void fiscalMap()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, expected);
        QFETCH(bool, mapped);
        QFETCH(int, warnings);
        INSTALLED_TAXES(TestDatabase::SQLite);
        for (const QString &sql : changes)
            QVERIFY2(BazaTestDatabase::exec(sql), qPrintable(sql));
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
        // The first tax's exact rate stays, not the later one's.
        if (QByteArray(QTest::currentDataTag()) == "same text with two decimals")
            QCOMPARE(model->fiscalMap.value(0), 21.0);
    }

    // An installation whose taxes are all gone.
    void emptyTableMapsNothing()
    {
        INSTALLED_TAXES(TestDatabase::SQLite);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM tax")));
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
        INSTALLED_TAXES(TestDatabase::SQLite);
        QVERIFY(addTax(4, " PDV ", "21", "7"));
        TaxView model;
        model.load();
        QCOMPARE(model.columnCount(), 5);
        // After the installation's three.
        QCOMPARE(model.data(model.createIndex(3, column), role), expected);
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
        INSTALLED_TAXES(driver);
        TaxModel *model = TaxModel::instance();

        // The server renames the 0 % tax without its group, and sends a tax of its own.
        model->update(CatalogueFixture::json(R"([{"id":3,"name":"PDV 0","percent":0},{"id":4,"name":"Novi","percent":10,"tax_group":3}])"),
                      false);
        QCOMPARE(model->errorCount, 0);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, name, tax_group FROM tax ORDER BY id"),
                 (QList<QVariantList> { { 1, "PDV 21%", 0 }, { 2, "PDV 7%", 1 }, { 3, "PDV 0", 2 }, { 4, "Novi", 3 } }));
        QCOMPARE(static_cast<Tax *>(model->map.value(3))->fiscalId(), 2);
        // The map follows only on request.
        QVERIFY(!model->fiscalMap.contains(3));
        QVERIFY(model->generateFiscalMap());
        QCOMPARE(model->fiscalMap.value(3), 10.0);

        model->update(QJsonArray(), false);
        QCOMPARE(model->rowCount(), 4);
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
        INSTALLED_TAXES(driver);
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

    // An item's group comes from its tax; without the tax group A stands in, and without
    // any tax the raw id.
    void itemTaxGroup()
    {
        INSTALLED_TAXES(TestDatabase::SQLite);
        Item item;
        item.setId(9);
        item.setName(QStringLiteral("Kafa"));
        item.setTaxId(2);
        item.setPrice(10.70);
        LogCapture log;
        QCOMPARE(item.taxId(), 1);
        QVERIFY(log.texts(QtWarningMsg).isEmpty());
        QCOMPARE(item.taxPercent(), 7.0);
        QVERIFY(qAbs(item.priceTaxFree() - 10.0) < 1e-9);

        // A tax the installation does not have.
        item.setTaxId(8);
        log.clear();
        QCOMPARE(item.taxId(), 0);
        QVERIFY(log.contains(QtWarningMsg, "Nije pronadjena poreska grupa za artikal, koristim podrazumjenvanu 9 \"Kafa\""));

        // An installation whose taxes are all gone.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM tax")));
        CatalogueFixture::dropModels();
        item.setTaxId(2);
        log.clear();
        QCOMPARE(item.taxId(), 2);
        QVERIFY(log.texts(QtWarningMsg).last().endsWith(QStringLiteral("Model poreza prazan, koristim poreze bez "
                                                                        "transliranja 9 \"Kafa\" C")));
        QCOMPARE(item.tax(), nullptr);
        QCOMPARE(item.priceTaxFree(), 10.70);
    }
};

QTEST_MAIN(TestTaxes)
#include "tst_taxes.moc"

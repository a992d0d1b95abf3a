// The printer tax mapping form on SQLite and MariaDB, bound to the fake fiscal printer:
// mapping a tax to a group, the refusals, and reading and programming the printer's rates.
#include "bazatestdatabase.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalclosuremodel.h"
#include "fiscal/framework/fiscalprintertaxform.h"
#include "logcapture.h"
#include "pos/catalogue/taxmodel.h"
#include "sim/fakefiscalprinterrig.h"
#include "synctables.h"
#include "testdatabase.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QtTest>

namespace {
// Taxes (id, name, percent, group or NULL) in a fresh table, loaded into the catalogue's model.
bool storeTaxes(const QString &values)
{
    if (!BazaTestDatabase::exec("DELETE FROM tax"))
        return false;
    if (!values.isEmpty() && !BazaTestDatabase::exec("INSERT INTO tax (id, name, percent, tax_group) VALUES " + values))
        return false;
    TaxModel::instance()->load();
    return true;
}

void select(FiscalPrinterTaxForm &form, int row)
{
    auto *view = form.findChild<QTableView *>("dbTax");
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void click(FiscalPrinterTaxForm &form, const char *name)
{
    QTest::mouseClick(form.findChild<QAbstractButton *>(name), Qt::LeftButton);
}
} // namespace

class TestFiscalPrinterTaxForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void cleanup() { Baza::setDialogRunner(nullptr); }

    void mappingIsSavedAndShown_data() { TestDatabase::addDriverRows(); }
    void mappingIsSavedAndShown()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ "tax" }));
        QVERIFY(storeTaxes("(1, 'Opšta', 21, 2), (2, 'Bez', 0, -1)"));
        LogCapture log;
        log.setQuiet(true);
        FiscalPrinterTaxForm form;
        auto *group = form.findChild<QLineEdit *>("dbTaxGroup");
        select(form, 0);
        QCOMPARE(group->text(), QStringLiteral("C"));
        select(form, 1);
        QCOMPARE(group->text(), QString(QChar(64)));

        // Refused texts store nothing.
        for (const QString &bad : QStringList({ "", "AB", "I", "1", QString::fromUtf8("Б") })) {
            log.clear();
            group->setText(bad);
            click(form, "dbTaxSave");
            QVERIFY2(log.contains(QtWarningMsg, "Unesite poresku grupu A-H"), qPrintable(bad));
        }
        QCOMPARE(BazaTestDatabase::rows("SELECT tax_group FROM tax WHERE id = 2"), QList<QVariantList>({ { -1 } }));

        group->clear();
        QTest::keyClicks(group, "b");
        click(form, "dbTaxSave");
        QCOMPARE(BazaTestDatabase::rows("SELECT tax_group FROM tax WHERE id = 2").value(0).value(0).toInt(), 1);
        QCOMPARE(TaxModel::instance()->index(1, 3).data().toString(), QStringLiteral("B"));

        form.findChild<QTableView *>("dbTax")->selectionModel()->clear();
        group->setText("A");
        click(form, "dbTaxSave");
        QVERIFY(log.contains(QtWarningMsg, "Odaberite poresku stopu iz liste za bazu podataka"));
    }

    void ratesAreSentOnlyWhenMappedAndConfirmed_data()
    {
        QTest::addColumn<QString>("taxes");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QList<double>>("deviceRates");
        const QList<double> untouched { 21, 7, 0 };
        QTest::newRow("consistent, confirmed") << "(1, 'A', 20, 0), (2, 'B', 10, 1), (3, 'A2', 20, 0)"
                                               << QString::fromUtf8("Pošalji") << QList<double>({ 20, 10 });
        QTest::newRow("consistent, cancelled") << "(1, 'A', 20, 0)" << "Odustani" << untouched;
        QTest::newRow("two rates in one group") << "(1, 'A', 21, 0), (2, 'A7', 7, 0)" << "" << untouched;
        // An empty map would zero every rate in fiscal memory.
        QTest::newRow("nothing mapped") << "(1, 'A', 21, -1)" << "" << untouched;
        QTest::newRow("no taxes") << "" << "" << untouched;
    }
    void ratesAreSentOnlyWhenMappedAndConfirmed()
    {
        QFETCH(QString, taxes);
        QFETCH(QString, answer);
        QFETCH(QList<double>, deviceRates);
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ "tax", "fiscal_closure" }));
        QVERIFY(FiscalClosureModel::instance());
        QVERIFY(storeTaxes(taxes));
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        QVERIFY(rig.waitUntilInitialised());
        LogCapture log;
        log.setQuiet(true);
        FiscalPrinterTaxForm form;
        form.connectPrinter(rig.printer);
        QString shown;
        bool asked = false;
        Baza::setDialogRunner([&](QDialog *dialog) {
            asked = true;
            auto *box = qobject_cast<QMessageBox *>(dialog);
            shown = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == answer)
                    b->click();
            return box->result();
        });
        click(form, "setTaxRate");
        QCOMPARE(asked, !answer.isEmpty());
        QCOMPARE(log.contains(QtWarningMsg, "Fiskalne stope nisu ispravno mapirane"), answer.isEmpty());
        if (answer == QString::fromUtf8("Pošalji")) {
            QVERIFY(shown.contains("A 20.00") && shown.contains("B 10.00"));
            QTRY_COMPARE_WITH_TIMEOUT(rig.device.taxRates, deviceRates, 10000);
        }
        QVERIFY(rig.waitUntilIdle());
        QCOMPARE(rig.device.taxRates, deviceRates);

        // "Učitaj poreze" shows the device's rates in the printer's own table.
        click(form, "getTaxRates");
        auto *fpTax = form.findChild<QTableView *>("fpTax");
        QCOMPARE(fpTax->model(), &rig.printer->taxModel);
        QTRY_COMPARE_WITH_TIMEOUT(fpTax->model()->rowCount(), deviceRates.size(), 10000);
        QCOMPARE(fpTax->model()->index(0, 1).data().toString(), QString::number(deviceRates.at(0), 'f', 2));
    }
};

QTEST_MAIN(TestFiscalPrinterTaxForm)
#include "tst_fiscalprintertaxform.moc"

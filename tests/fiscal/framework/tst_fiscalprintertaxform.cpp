// The printer tax mapping form on SQLite and MariaDB, bound to the fake fiscal printer:
// mapping a tax to a group, the refusals, and reading and programming the printer's rates.
#include "bazatestdatabase.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprintertaxform.h"
#include "gui/cashieractions.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "sim/fakefiscalprinterrig.h"
#include "synctables.h"
#include "testdatabase.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QtTest>

namespace {
// The installation's taxes, as the cash desk scenario ships them: 1 "PDV 21%" 21 % in group
// A (0), 2 "PDV 7%" 7 % in B (1), 3 "PDV 0%" 0 % in C (2).
const QList<double> kShippedRates { 21, 7, 0 };

// Runs the changes a test makes to the installation's taxes and loads them into the
// catalogue's model.
bool changeTaxes(const QStringList &changes)
{
    for (const QString &sql : changes) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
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

    bool m_administrator = true;
    int m_logins = 0;

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    // An administrator is at the till unless a test says otherwise.
    void init()
    {
        CashierActions::setAdministrationLogin([this] { return ++m_logins, m_administrator; });
        m_administrator = true;
        m_logins = 0;
    }
    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        CashierActions::setAdministrationLogin(nullptr);
    }

    void mappingIsSavedAndShown_data() { TestDatabase::addDriverRows(); }
    void mappingIsSavedAndShown()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        // On top: the 0 % rate not yet given a group of the printer.
        QVERIFY(changeTaxes({ "UPDATE tax SET tax_group = -1 WHERE id = 3" }));
        LogCapture log;
        log.setQuiet(true);
        FiscalPrinterTaxForm form;
        auto *group = form.findChild<QLineEdit *>("dbTaxGroup");
        select(form, 1);
        QCOMPARE(group->text(), QStringLiteral("B"));
        select(form, 2);
        QCOMPARE(group->text(), QString(QChar(64)));

        // Refused texts store nothing.
        for (const QString &bad : QStringList({ "", "AB", "I", "1", QString::fromUtf8("Б") })) {
            log.clear();
            group->setText(bad);
            click(form, "dbTaxSave");
            QVERIFY2(log.contains(QtWarningMsg, "Unesite poresku grupu A-H"), qPrintable(bad));
        }
        QCOMPARE(BazaTestDatabase::rows("SELECT tax_group FROM tax WHERE id = 3"), QList<QVariantList>({ { -1 } }));

        // A cashier's mapping asks for the administrator, who does not come: nothing stored.
        group->clear();
        QTest::keyClicks(group, "c");
        m_administrator = false;
        click(form, "dbTaxSave");
        QCOMPARE(m_logins, 1);
        QVERIFY(log.contains(QtWarningMsg, "Mapiranje poreza odbijeno: potrebna je prijava administratora"));
        QCOMPARE(BazaTestDatabase::rows("SELECT tax_group FROM tax WHERE id = 3"), QList<QVariantList>({ { -1 } }));

        m_administrator = true;
        click(form, "dbTaxSave");
        QCOMPARE(m_logins, 2);
        QCOMPARE(BazaTestDatabase::rows("SELECT tax_group FROM tax WHERE id = 3").value(0).value(0).toInt(), 2);
        QCOMPARE(TaxModel::instance()->index(2, 3).data().toString(), QStringLiteral("C"));

        form.findChild<QTableView *>("dbTax")->selectionModel()->clear();
        group->setText("A");
        click(form, "dbTaxSave");
        QVERIFY(log.contains(QtWarningMsg, "Odaberite poresku stopu iz liste za bazu podataka"));
    }

    // Each row: what the test changes in the installation's taxes, the answer to the
    // confirmation (none: not asked), the device's rates afterwards. The device starts with
    // the shipped rates, so a row that sends them changes them first.
    void ratesAreSentOnlyWhenMappedAndConfirmed_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QList<double>>("deviceRates");
        QTest::addColumn<bool>("administrator");
        const QList<double> untouched = kShippedRates;
        QTest::newRow("consistent, confirmed")
            << QStringList { "UPDATE tax SET percent = 20 WHERE id = 1", "UPDATE tax SET percent = 10 WHERE id = 2",
                             "INSERT INTO tax (id, name, percent, tax_group) VALUES (4, 'PDV 20% usluge', 20, 0)" }
            << QString::fromUtf8("Pošalji") << QList<double>({ 20, 10, 0 }) << true;
        // Fiscal memory is the administrator's: a cashier is not even asked to confirm.
        QTest::newRow("consistent, no administrator")
            << QStringList { "UPDATE tax SET percent = 20 WHERE id = 1" } << "" << untouched << false;
        QTest::newRow("consistent, cancelled") << QStringList() << "Odustani" << untouched << true;
        QTest::newRow("two rates in one group")
            << QStringList { "INSERT INTO tax (id, name, percent, tax_group) VALUES (4, 'PDV 10%', 10, 0)" } << ""
            << untouched << true;
        // An empty map would zero every rate in fiscal memory.
        QTest::newRow("nothing mapped") << QStringList { "UPDATE tax SET tax_group = -1" } << "" << untouched << true;
        QTest::newRow("no taxes") << QStringList { "DELETE FROM tax" } << "" << untouched << true;
    }
    void ratesAreSentOnlyWhenMappedAndConfirmed()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, answer);
        QFETCH(QList<double>, deviceRates);
        QFETCH(bool, administrator);
        m_administrator = administrator;
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        QVERIFY(FiscalClosureModel::instance());
        QVERIFY(changeTaxes(changes));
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
        QCOMPARE(log.contains(QtWarningMsg, "Fiskalne stope nisu ispravno mapirane"),
                 answer.isEmpty() && administrator);
        QCOMPARE(log.contains(QtWarningMsg, "Slanje poreza odbijeno: potrebna je prijava administratora"),
                 !administrator);
        if (answer == QString::fromUtf8("Pošalji")) {
            QVERIFY2(shown.contains("A 20.00") && shown.contains("B 10.00") && shown.contains("C 0.00"), qPrintable(shown));
            QTRY_COMPARE_WITH_TIMEOUT(rig.device.taxRates, deviceRates, 10000);
        }
        QVERIFY(rig.waitUntilIdle());
        QCOMPARE(rig.device.taxRates, deviceRates);

        // "Učitaj poreze" shows the device's rates in the printer's own table.
        click(form, "getTaxRates");
        auto *fpTax = form.findChild<QTableView *>("fpTax");
        QCOMPARE(fpTax->model(), &rig.printer->taxModel);
        // The table held the device's rates of the start already, as many as it has now.
        QVERIFY(rig.waitUntilIdle());
        QTRY_COMPARE_WITH_TIMEOUT(fpTax->model()->index(0, 1).data().toString(),
                                  QString::number(deviceRates.at(0), 'f', 2), 10000);
        QCOMPARE(fpTax->model()->rowCount(), deviceRates.size());
    }
};

QTEST_MAIN(TestFiscalPrinterTaxForm)
#include "tst_fiscalprintertaxform.moc"

// The three period summaries over a fiscal day of two stores written by SQL.
#include "periodfixture.h"
#include "trade/reports/cashflowmodel.h"
#include "trade/reports/paymentsummodel.h"
#include "trade/reports/taxsummodel.h"

#include <QtTest>

using namespace PeriodFixture;

class TestPeriodSumModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void summaries_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("stop");
        QTest::addColumn<int>("homeId");
        QTest::addColumn<QStringList>("cash");
        QTest::addColumn<QStringList>("payments");
        QTest::addColumn<QStringList>("taxes");
        struct Row
        {
            const char *name;
            QDateTime start, stop;
            int homeId;
            QStringList cash, payments, taxes;
        };
        const Row rows[] = {
            // The newest fiscalised deposit by fiscal id; the uncoded one ignored; a cash
            // payment of 0 is a sale; card and transfer only among the payments.
            { "day, every store",
              day(),
              day(0, 0, 1),
              0,
              { "Uplata|150.00", "Prodaja|30.00", "Povrati|-5.00", "Isplate|-80.00" },
              { QString::fromUtf8("RAČUN|3|Gotovina|15.00"), QString::fromUtf8("RAČUN|1|Kartica|30.00"),
                QString::fromUtf8("RAČUN|1|Virman|40.00"), QString::fromUtf8("RAČUN BEZ PDV-A|1|Gotovina|10.00") },
              { "21.00||15.00|2.60", "7.00||28.00|1.83", "0.00|VAT_EX|39.00|0.00", "0.00|VAT_EX2|10.00|0.00" } },
            { "day, store 1",
              day(),
              day(0, 0, 1),
              PeriodFixture::kStore,
              { "Uplata|150.00", "Prodaja|20.00", "Povrati|-5.00", "Isplate|-80.00" },
              { QString::fromUtf8("RAČUN|2|Gotovina|15.00"), QString::fromUtf8("RAČUN|1|Kartica|30.00") },
              { "21.00||15.00|2.60", "7.00||28.00|1.83" } },
            // The withdrawal without a code is ignored: the lone row stays empty.
            { "day, store 2",
              day(),
              day(0, 0, 1),
              PeriodFixture::kOtherStore,
              { "Prodaja|10.00", "Isplate|null" },
              { QString::fromUtf8("RAČUN|1|Gotovina|0.00"), QString::fromUtf8("RAČUN|1|Virman|40.00"),
                QString::fromUtf8("RAČUN BEZ PDV-A|1|Gotovina|10.00") },
              { "0.00|VAT_EX|39.00|0.00", "0.00|VAT_EX2|10.00|0.00" } },
            { "empty period", day(0, 0, -10), day(0, 0, -9), 0, { "Isplate|null" }, {}, {} },
            // An open stop: the cash flow up to now (the next day 10:00), the others without end.
            { "open stop",
              day(11),
              QDateTime(),
              0,
              { "Prodaja|510.00", "Povrati|-5.00", "Isplate|-80.00" },
              { QString::fromUtf8("RAČUN|4|Gotovina|1495.00"), QString::fromUtf8("RAČUN|1|Virman|40.00"),
                QString::fromUtf8("RAČUN BEZ PDV-A|1|Gotovina|10.00") },
              { "21.00||1495.00|149.13", "0.00|VAT_EX|39.00|0.00", "0.00|VAT_EX2|10.00|0.00" } },
            // An open start; the refund issued exactly at the stop is left out.
            { "open start",
              QDateTime(),
              day(11),
              PeriodFixture::kStore,
              { "Uplata|150.00", "Prodaja|20.00", "Isplate|null" },
              { QString::fromUtf8("RAČUN|1|Gotovina|20.00"), QString::fromUtf8("RAČUN|1|Kartica|30.00") },
              { "21.00||20.00|3.47", "7.00||28.00|1.83" } },
        };
        for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            for (const Row &row : rows) {
                QTest::addRow("%s %s", driver == TestDatabase::SQLite ? "sqlite" : "mariadb", row.name)
                    << driver << row.start << row.stop << row.homeId << row.cash << row.payments << row.taxes;
            }
        }
    }
    void summaries()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, stop);
        QFETCH(int, homeId);
        QFETCH(QStringList, cash);
        QFETCH(QStringList, payments);
        QFETCH(QStringList, taxes);
        ENGINE_DATABASE();
        QVERIFY(insert());

        CashFlowModel cashFlow;
        PaymentSumModel paymentSum;
        TaxSumModel taxSum;
        QCOMPARE(cashFlow.rowCount() + paymentSum.rowCount() + taxSum.rowCount(), 0);
        // Loaded twice: each load re-binds and re-runs the same statement.
        for (int pass = 0; pass < 2; ++pass) {
            cashFlow.load(start, stop, homeId);
            paymentSum.load(start, stop, homeId);
            taxSum.load(start, stop, homeId);
        }
        QStringList cashRows = rows(&cashFlow, { 1 });
        // Deposit first, withdrawals last; the order of the sales rows is free.
        QCOMPARE(cashRows.first().section(QLatin1Char('|'), 0, 0) == QLatin1String("Uplata"),
                 cash.first().startsWith(QLatin1String("Uplata")));
        QVERIFY(cashRows.last().startsWith(QLatin1String("Isplate|")));
        cashRows.sort();
        cash.sort();
        QCOMPARE(cashRows, cash);
        QStringList paymentRows = rows(&paymentSum, { 3 });
        paymentRows.sort();
        payments.sort();
        QCOMPARE(paymentRows, payments);
        QStringList taxRows = rows(&taxSum, { 0, 2, 3 });
        taxRows.sort();
        taxes.sort();
        QCOMPARE(taxRows, taxes);
    }

    void columns()
    {
        ENGINE_SQLITE();
        CashFlowModel cashFlow;
        PaymentSumModel paymentSum;
        TaxSumModel taxSum;
        cashFlow.load(day(), day(0, 0, 1), 0);
        paymentSum.load(day(), day(0, 0, 1), 0);
        taxSum.load(day(), day(0, 0, 1), 0);
        const auto headers = [](const QAbstractItemModel &model) {
            QStringList names;
            for (int c = 0; c < model.columnCount(); ++c)
                names << model.headerData(c, Qt::Horizontal).toString();
            return names;
        };
        QCOMPARE(headers(cashFlow), QStringList({ "Naziv", "Iznos" }));
        QCOMPARE(headers(paymentSum), QStringList({ "Dokument", "Racuna", "Vrsta", "Ukupno" }));
        QCOMPARE(headers(taxSum), QStringList({ "Stopa", "Oslob. PDV", "Osnovica", "Porez" }));
    }

    // The index the period conditions use is made once when missing, on either driver.
    void periodIndex_data() { TestDatabase::addDriverRows(); }
    void periodIndex()
    {
        ENGINE_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        {
            CashFlowModel first;
            TaxSumModel second;
        }
        PaymentSumModel third;
        // SQLite's schema also lacks the fiscal records' index by document.
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Napravljen indeks perioda dokumenata")),
                 BazaTestDatabase::isSqlite() ? 2 : 1);
        const QString sql = BazaTestDatabase::isSqlite()
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = "
                             "'document__issue_date_status_supplier_type'")
            : QStringLiteral("SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics "
                             "WHERE table_schema = DATABASE() AND index_name = "
                             "'document__issue_date_status_supplier_type'");
        QCOMPARE(EngineDatabase::value(sql).toInt(), 1);
    }

    void failedStatement_data() { TestDatabase::addDriverRows(); }
    void failedStatement()
    {
        ENGINE_DATABASE();
        QVERIFY(insert());
        CashFlowModel cashFlow;
        PaymentSumModel paymentSum;
        TaxSumModel taxSum;
        cashFlow.load(day(), day(0, 0, 1), 0);
        QCOMPARE(cashFlow.rowCount(), 4);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document_type RENAME TO document_type_gone")));
        LogCapture log;
        log.setQuiet(true);
        cashFlow.load(day(), day(0, 0, 1), 0);
        paymentSum.load(day(), day(0, 0, 1), 0);
        taxSum.load(day(), day(0, 0, 1), 0);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document_type_gone RENAME TO document_type")));
        QCOMPARE(cashFlow.rowCount() + paymentSum.rowCount() + taxSum.rowCount(), 0);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Greska pretrage toka gotivine za period")), 1);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Greska pretrage modela sume placanja za period")), 1);
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Greska pretrage modela poreza za period")), 1);
    }
};

QTEST_MAIN(TestPeriodSumModels)
#include "tst_periodsummodels.moc"

// Fiscal days: opening with a deposit, withdrawals, the X and Z reports' totals, closing an
// earlier day's open period, and what an empty or damaged table leaves alone.
#include "trade/documents/fiscalclosuremodel.h"

#include "core/systemclock.h"
#include "logcapture.h"
#include "synctables.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QDateTime kMorning(QDate(2026, 12, 17), QTime(8, 0, 0));

QList<QVariantList> periodRows()
{
    return BazaTestDatabase::rows(QStringLiteral(
        "SELECT id, closure, deposit, total, residual, withdrawal FROM fiscal_closure ORDER BY id"));
}

/// A fiscal printer as the model sees one: its X and Z report signals, under its name.
class ReportingPrinter : public QObject
{
    Q_OBJECT

public:
    ReportingPrinter(const QString &name, FiscalClosureModel &model)
    {
        setObjectName(name);
        connect(this, &ReportingPrinter::xReportCompleted, &model, &FiscalClosureModel::updateCurrent);
        connect(this, &ReportingPrinter::zReportCompleted, &model, &FiscalClosureModel::closeCurrent);
    }

signals:
    void xReportCompleted(double total);
    void zReportCompleted(double total, int number);
};

// A model loaded from the table as it is now, as the next start of the program sees it.
struct Loaded
{
    Loaded() { model.load(); }
    FiscalClosure *row(int r) const { return model.at(r); }
    FiscalClosureModel model;
};
} // namespace

// An empty fiscal_closure table on the test database of `driver`.
#define EMPTY_PERIOD_TABLE(driver)                                                                                     \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(SyncTables::create({ QStringLiteral("fiscal_closure") }))

class TestFiscalClosureModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        SystemClock::reset();
        m_log.reset();
    }

    // One day from the deposit to the Z report, and the next period starting where it ended.
    void dayOpensAndClosesWithTheZReport_data() { TestDatabase::addDriverRows(); }
    void dayOpensAndClosesWithTheZReport()
    {
        QFETCH(TestDatabase::Driver, driver);
        EMPTY_PERIOD_TABLE(driver);
        SystemClock::setFixed(kMorning);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        QVERIFY(!model.current());
        QCOMPARE(model.currentId(), 0);

        model.startPeriod(100, kMorning);
        QCOMPARE(model.rowCount(), 1);
        const int first = model.currentId();
        QVERIFY(first > 0);
        QCOMPARE(model.current(), model.at(0));
        QCOMPARE(periodRows(), (QList<QVariantList> { { first, "2026-12-17", 100, 0, QVariant(), QVariant() } }));

        // The same day only replaces the deposit.
        model.startPeriod(50, kMorning.addSecs(3600));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(periodRows().value(0).value(2).toDouble(), 50.0);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Fiskalni period nije otvoren, ažuriram postojeći zapis")));

        // Two tills sell on the period: each adds its sales by their amount in the table, and
        // the model takes the stored sum back.
        QVERIFY(model.current()->addToStored(QStringLiteral("total"), 30));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE fiscal_closure SET total = total + 20")));
        QVERIFY(model.current()->addToStored(QStringLiteral("total"), 5));
        QCOMPARE(model.current()->total(), 55.0);

        // A report's total is its printer's own: kept as that printer's, never written over
        // the period's, which holds every till's sales.
        ReportingPrinter till(QStringLiteral("FP1"), model);
        ReportingPrinter other(QStringLiteral("FP2"), model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        emit till.xReportCompleted(250);
        emit other.xReportCompleted(20);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.printerTotal(QStringLiteral("FP1")), 250.0);
        QCOMPARE(model.printerTotal(QStringLiteral("FP2")), 20.0);
        QCOMPARE(model.data(model.index(0, 3)).toDouble(), 55.0);
        QCOMPARE(periodRows().value(0).value(3).toDouble(), 55.0);

        const QDateTime closing = kMorning.addSecs(10 * 3600).addMSecs(789);
        SystemClock::setFixed(closing);
        emit till.zReportCompleted(500, 17);
        QCOMPARE(model.printerTotal(QStringLiteral("FP1")), 500.0);
        QCOMPARE(model.rowCount(), 2);
        FiscalClosure *closed = model.at(1);
        QCOMPARE(closed->id(), first);
        QCOMPARE(closed->closure(), QStringLiteral("17"));
        QCOMPARE(closed->total(), 55.0);
        QCOMPARE(closed->closedAt(), closing.addMSecs(-789));
        FiscalClosure *next = model.at(0);
        QCOMPARE(model.currentId(), next->id());
        QVERIFY(!next->closedAt().isValid());
        QCOMPARE(next->deposit() + next->residual() + next->total(), 0.0);

        // Whole seconds on both drivers: the stored end of one period equals the next start.
        Loaded stored;
        QCOMPARE(stored.model.rowCount(), 2);
        QCOMPARE(stored.row(1)->closedAt(), closing.addMSecs(-789));
        QCOMPARE(stored.row(0)->startedAt(), stored.row(1)->closedAt());
        QCOMPARE(stored.row(1)->closure(), QStringLiteral("17"));
        QCOMPARE(stored.model.data(stored.model.index(1, 1)).toString(), QStringLiteral("id: %1 (17)\n55.00").arg(first));
    }

    // The next day's deposit closes the day before and carries its cash over.
    void nextDayCarriesTheResidual_data() { TestDatabase::addDriverRows(); }
    void nextDayCarriesTheResidual()
    {
        QFETCH(TestDatabase::Driver, driver);
        EMPTY_PERIOD_TABLE(driver);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO fiscal_closure (id, closure, deposit, total, residual, withdrawal, started_at) "
            "VALUES (4, '2026-12-16', 10, 300, 20, 250, '2026-12-16 08:00:00')")));
        const QDateTime from = kMorning.addDays(1);
        SystemClock::setFixed(from);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.startPeriod(80, from);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.at(1)->closedAt(), from);
        QCOMPARE(model.at(0)->residual(), 70.0);
        QCOMPARE(model.at(0)->deposit(), 80.0);
        QCOMPARE(model.at(0)->closure(), QStringLiteral("2026-12-18"));
        QCOMPARE(Loaded().row(1)->closedAt(), from);
    }

    // An open period of an earlier day is closed by the first look at it and is no current
    // period; once closed it is.
    void earlierOpenDayIsClosedByTheFirstLookup_data() { TestDatabase::addDriverRows(); }
    void earlierOpenDayIsClosedByTheFirstLookup()
    {
        QFETCH(TestDatabase::Driver, driver);
        EMPTY_PERIOD_TABLE(driver);
        SystemClock::setFixed(kMorning);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.startPeriod(100, kMorning);
        const QDateTime later = kMorning.addDays(2);
        SystemClock::setFixed(later);
        QVERIFY(!model.current());
        FiscalClosure *again = model.current();
        QVERIFY(again);
        QCOMPARE(again->closedAt(), later);
        QCOMPARE(Loaded().row(0)->closedAt(), later);
    }

    // The clock set back across midnight: the period that began after "now" is not an
    // earlier day's, stays open and current, and is never closed before it began.
    void clockSetBackLeavesTheNewDayOpen_data() { TestDatabase::addDriverRows(); }
    void clockSetBackLeavesTheNewDayOpen()
    {
        QFETCH(TestDatabase::Driver, driver);
        EMPTY_PERIOD_TABLE(driver);
        const QDateTime midnight(QDate(2026, 12, 18), QTime(0, 0));
        SystemClock::setFixed(midnight);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.startPeriod(100, midnight);
        SystemClock::setFixed(midnight.addSecs(-29));
        FiscalClosure *period = model.current();
        QVERIFY(period);
        QVERIFY(!period->closedAt().isValid());
        QCOMPARE(period->startedAt(), midnight);
        QVERIFY(!Loaded().row(0)->closedAt().isValid());
        // A deposit at the stepped-back clock opens no period and closes none.
        model.startPeriod(50, midnight.addSecs(-20));
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!period->closedAt().isValid());
        QCOMPARE(period->deposit(), 100.0);
        // Once the clock has passed the start again, the day is today's as before.
        SystemClock::setFixed(midnight.addSecs(40));
        QCOMPARE(model.current(), period);
        QVERIFY(!period->closedAt().isValid());
        // A Z report read at a clock set back again closes the period at its start.
        SystemClock::setFixed(midnight.addSecs(-10));
        model.closeCurrent(0, 4);
        QCOMPARE(Loaded().row(1)->closedAt(), midnight);
    }

    // The clock put a day ahead closed the day at a moment that has not come; once it is
    // right again, whichever reader comes first opens the period again, said once, and the
    // others find it open: a deposit changes its deposit, a withdrawal is booked on it.
    void clockAheadThenBackReopensThePeriod_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("reader");
        for (const QString &reader :
             { QStringLiteral("lookup"), QStringLiteral("deposit"), QStringLiteral("withdrawal") }) {
            QTest::addRow("sqlite, %s", qPrintable(reader)) << TestDatabase::SQLite << reader;
            QTest::addRow("mariadb, %s", qPrintable(reader)) << TestDatabase::MariaDB << reader;
        }
    }
    void clockAheadThenBackReopensThePeriod()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, reader);
        EMPTY_PERIOD_TABLE(driver);
        SystemClock::setFixed(kMorning);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.startPeriod(100, kMorning);
        SystemClock::setFixed(kMorning.addDays(1));
        QVERIFY(!model.current());
        const QDateTime back = kMorning.addSecs(600);
        SystemClock::setFixed(back);
        m_log->clear();
        if (reader == QLatin1String("deposit"))
            model.startPeriod(70, back);
        else if (reader == QLatin1String("withdrawal"))
            model.stopPeriod(30, back);
        FiscalClosure *period = model.current();
        QVERIFY(period);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!period->closedAt().isValid());
        QVERIFY(
            BazaTestDatabase::rows(QStringLiteral("SELECT closed_at FROM fiscal_closure")).value(0).value(0).isNull());
        QCOMPARE(period->deposit(), reader == QLatin1String("deposit") ? 70.0 : 100.0);
        QCOMPARE(period->withdrawal(), reader == QLatin1String("withdrawal") ? 30.0 : 0.0);
        QCOMPARE(m_log->count(QtCriticalMsg,
                              QString::fromUtf8("Sat je bio pomjeren unaprijed: fiskalni period %1 "
                                                "zatvoren u 18.12.2026 08:00:00, a sada je "
                                                "17.12.2026 08:10:00; period je ponovo otvoren")
                                  .arg(period->id())),
                 1);
        QCOMPARE(model.current(), period);
        QCOMPARE(m_log->count(QtCriticalMsg, QString::fromUtf8("Sat je bio pomjeren unaprijed")), 1);
        QVERIFY(!Loaded().row(0)->closedAt().isValid());
    }

    void withdrawalsAreBookedOnTheCurrentPeriod_data() { TestDatabase::addDriverRows(); }
    void withdrawalsAreBookedOnTheCurrentPeriod()
    {
        QFETCH(TestDatabase::Driver, driver);
        EMPTY_PERIOD_TABLE(driver);
        SystemClock::setFixed(kMorning);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.startPeriod(100, kMorning);
        model.stopPeriod(30, kMorning);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.at(0)->withdrawal(), 30.0);
        // Another till's withdrawal on the same period counts too.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE fiscal_closure SET withdrawal = withdrawal + 15")));
        model.stopPeriod(5, kMorning);
        QCOMPARE(model.at(0)->withdrawal(), 50.0);
        QCOMPARE(periodRows().value(0).value(5).toDouble(), 50.0);
        QVERIFY(!model.at(0)->closedAt().isValid());

        // On a closed period the withdrawal opens a period where the old one ended.
        model.closeCurrent(200, 3);
        model.startPeriod(40, kMorning); // sets only the deposit of the period the Z opened
        SystemClock::setFixed(kMorning.addDays(1));
        QVERIFY(!model.current());
        const QDateTime closedAt = model.at(0)->closedAt();
        model.stopPeriod(30, kMorning.addDays(1));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.at(0)->startedAt(), closedAt);
        QCOMPARE(model.at(0)->deposit(), 40.0);
        QCOMPARE(model.at(0)->withdrawal(), 30.0);
        QCOMPARE(model.at(0)->closure(), QStringLiteral("2026-12-18"));
        QCOMPARE(Loaded().row(0)->withdrawal(), 30.0);
    }

    // With no period at all the report totals and withdrawals have nowhere to go.
    void emptyTableChangesNothing()
    {
        const auto driver = TestDatabase::SQLite;
        EMPTY_PERIOD_TABLE(driver);
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        model.updateCurrent(10);
        model.closeCurrent(500, 17);
        model.stopPeriod(30, kMorning);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(periodRows().isEmpty());
        QVERIFY(m_log->contains(QtCriticalMsg,
                                QStringLiteral("\"FiscalClosureModel\" Nema fiskalnog perioda, Z izvjestaj nije upisan, "
                                               "ukupno 500 broj 17")));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Nema fiskalnog perioda, iznos X izvjestaja nije upisan")));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Nema fiskalnog perioda, isplata nije upisana")));
    }

    // A row without a start cannot be judged and is left out; the newest rows come first.
    void loadSkipsRowsWithoutAStart()
    {
        const auto driver = TestDatabase::SQLite;
        EMPTY_PERIOD_TABLE(driver);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO fiscal_closure (id, closure, total, started_at) VALUES "
            "(2, '2026-12-15', 12.5, '2026-12-15 08:00:00'), (9, 'x', 0, NULL), (5, '2026-12-16', 1, '2026-12-16 08:00:00')")));
        Loaded loaded;
        FiscalClosureModel &model = loaded.model;
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.currentId(), 5);
        QCOMPARE(model.minId, 2);
        QCOMPARE(model.maxId, 5);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Fiskalni period bez pocetka, preskacem zapis 9")));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("id: 2 (2026-12-15)\n12.50"));
        QCOMPARE(model.data(model.index(1, 4), Qt::EditRole).toDateTime(), QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
        QCOMPARE(model.data(model.index(1, 0), Qt::ToolTipRole), QVariant());
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("iznos"));
        QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));
    }

    void instanceIsRegistered()
    {
        const auto driver = TestDatabase::SQLite;
        EMPTY_PERIOD_TABLE(driver);
        FiscalClosureModel *model = FiscalClosureModel::instance();
        QCOMPARE(FiscalClosureModel::instance(), model);
        QCOMPARE(Object::findObject(QStringLiteral("/fp-closure-model")), model);
        QCOMPARE(model->objectName(), QStringLiteral("FiscalClosureModel"));
    }

private:
    QScopedPointer<LogCapture> m_log;
};

QTEST_MAIN(TestFiscalClosureModel)
#include "tst_fiscalclosuremodel.moc"

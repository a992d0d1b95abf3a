// The fiscal-day deposit and withdrawal dialog over the newest stored fiscal period: its
// figures, the tab it offers, and what its buttons leave in `amount` and `direction`.
#include "bazatestdatabase.h"
#include "logcapture.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "synctables.h"
#include "testdatabase.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {
// Replaces the whole table with at most one period and reloads the model, so a form built
// afterwards shows exactly this row. `row` is pasted into VALUES as it stands, so its eight values
// must keep the column order of the statement, quotes and NULL included. A failing statement
// returns false before the reload.
bool storePeriod(const QString &row)
{
    if (!BazaTestDatabase::exec(QStringLiteral("DELETE FROM fiscal_closure")))
        return false;
    if (!row.isEmpty()
        && !BazaTestDatabase::exec(QStringLiteral("INSERT INTO fiscal_closure (id, closure, deposit, total, residual, "
                                                  "withdrawal, started_at, closed_at) VALUES (%1)").arg(row)))
        return false;
    // The model instance is shared by all data rows of the test; without a reload it would still
    // hold the period of the previous one.
    FiscalClosureModel::instance()->load();
    return true;
}

// The same lookup serves labels and line edits: a label of that name wins, otherwise a line edit
// is read. The name must belong to one of the two, since the second lookup is used without a
// check.
QString text(QWidget *form, const char *name)
{
    if (auto *label = form->findChild<QLabel *>(name))
        return label->text();
    return form->findChild<QLineEdit *>(name)->text();
}
} // namespace

class TestFiscalClosureForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The order matters: `m_on` is built over the database object that `m_db` holds.
        m_db.reset(new TestDatabase(TestDatabase::SQLite));
        QVERIFY(m_db->isValid());
        m_on.reset(new BazaTestDatabase(*m_db));
        QVERIFY(SyncTables::create({ QStringLiteral("fiscal_closure") }));
        QVERIFY(FiscalClosureModel::instance());
    }

    void figuresAndTabFollowThePeriod_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("labels"); // id, closure, started, closed, deposit, withdrawal, residual, total
        QTest::addColumn<QString>("inDeposit");
        QTest::addColumn<QString>("inWithdraw");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("depositInfo");
        QTest::addColumn<QString>("withdrawInfo");
        QTest::addColumn<QString>("red"); // which info label is red
        // Without a period the eight figures are dashes, the deposit starts at 0.00, and neither
        // info label is red.
        QTest::newRow("no period") << QString() << QStringList(QVector<QString>(8, "-").toList()) << "0.00" << "" << 0 << "Iznos depozita" << ""
                                   << "";
        // The values are in column order, the expected labels in the order of the dialog. The
        // offered withdrawal is total plus residual less what was already withdrawn: 120.5 + 50 -
        // 0 = 170.50. The deposit of 30 is not part of it.
        QTest::newRow("open") << "7, '2026-12-17', 30, 120.5, 50, 0, '2026-12-17 08:00:00', NULL"
                              << QStringList({ "7", "2026-12-17", "2026-12-17 08:00:00", "", "30.00", "0.00", "50.00",
                                               "120.50" })
                              << "30.00" << "170.50" << 1 << "Ispravka depozita" << "Ukupan promet" << "depositInfo";
        // The same sum with an earlier withdrawal: 300 + 20 - 250 = 70.00. A closed period opens
        // on the deposit tab, and the red label moves to the withdrawal side.
        QTest::newRow("closed") << "8, '2026-12-16', 10, 300, 20, 250, '2026-12-16 08:00:00', '2026-12-16 22:00:00'"
                                << QStringList({ "8", "2026-12-16", "2026-12-16 08:00:00", "2026-12-16 22:00:00",
                                                 "10.00", "250.00", "20.00", "300.00" })
                                << "10.00" << "70.00" << 0 << "Iznos depozita" << "Dodatan promet" << "withdrawInfo";
    }
    void figuresAndTabFollowThePeriod()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, labels);
        QFETCH(QString, inDeposit);
        QFETCH(QString, inWithdraw);
        QFETCH(int, tab);
        QFETCH(QString, depositInfo);
        QFETCH(QString, withdrawInfo);
        QFETCH(QString, red);
        QVERIFY(storePeriod(row));
        FiscalClosureForm form;
        const char *names[] = { "id", "closure", "started_at", "closed_at", "deposit", "withdrawal", "residual", "total" };
        QStringList shown;
        for (const char *name : names)
            shown << text(&form, name);
        QCOMPARE(shown, labels);
        QCOMPARE(text(&form, "inDeposit"), inDeposit);
        QCOMPARE(text(&form, "inWithdraw"), inWithdraw);
        auto *tabs = form.findChild<QTabWidget *>("tabWidget");
        QCOMPARE(tabs->currentIndex(), tab);
        // The withdrawal tab can be chosen only when there is a period to withdraw from.
        QCOMPARE(tabs->isTabEnabled(1), !row.isEmpty());
        QCOMPARE(text(&form, "depositInfo"), depositInfo);
        QCOMPARE(text(&form, "withdrawInfo"), withdrawInfo);
        // An empty `red` equals neither name, so both labels must then be without red.
        for (const char *info : { "depositInfo", "withdrawInfo" })
            QCOMPARE(form.findChild<QLabel *>(info)->styleSheet().contains("red"), red == info);
        // The form is not shown here, so isVisible() would be false for every child; isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(form.findChild<QAbstractButton *>("back")->isHidden());
    }

    void buttonsRecordAmountAndDirection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("direction");
        QTest::newRow("start") << "start" << "40.25" << 40.25 << 1;
        // Text that is no number is accepted as the amount 0, and the direction is recorded all
        // the same.
        QTest::newRow("start, letters") << "start" << "abc" << 0.0 << 1;
        // The decimal separator is the point: "12,5" counts as 0, neither as 12.5 nor as 12.
        QTest::newRow("start, decimal comma") << "start" << "12,5" << 0.0 << 1;
        // With nothing typed the prefilled figure is taken: 120.5 + 50 = 170.5 for the period
        // stored below.
        QTest::newRow("stop, as offered") << "stop" << "" << 170.5 << -1;
        QTest::newRow("stop, typed") << "stop" << "99.9" << 99.9 << -1;
    }
    void buttonsRecordAmountAndDirection()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(double, amount);
        QFETCH(int, direction);
        QVERIFY(storePeriod("7, '2026-12-17', 30, 120.5, 50, 0, '2026-12-17 08:00:00', NULL"));
        FiscalClosureForm form;
        QSignalSpy directionChanged(&form, &FiscalClosureForm::directionChanged);
        if (!typed.isEmpty()) {
            auto *edit = form.findChild<QLineEdit *>(button == "start" ? "inDeposit" : "inWithdraw");
            // The field already holds the offered figure, and key clicks would add to it instead
            // of replacing it.
            edit->clear();
            QTest::keyClicks(edit, typed);
        }
        QTest::mouseClick(form.findChild<QAbstractButton *>(button), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.amount(), amount);
        QCOMPARE(form.direction(), direction);
        // The direction starts at 0, so a click on either button is exactly one change.
        QCOMPARE(directionChanged.size(), 1);
    }

    void sameAmountIsNoChange()
    {
        FiscalClosureForm form;
        QSignalSpy amountChanged(&form, &FiscalClosureForm::amountChanged);
        // The amount starts at 0. The first call is a change, the second is not, the third falls
        // from 170.5 to 1e-13 and is the second change, and the last one treats 1e-13 and 0 as
        // equal. A purely relative comparison would signal there too.
        form.setAmount(170.5);
        form.setAmount(170.5 + 1e-14);
        form.setAmount(1e-13);
        form.setAmount(0);
        QCOMPARE(amountChanged.size(), 2);
    }

    void closedWindowChangesNothing()
    {
        FiscalClosureForm form;
        form.show();
        // Escape rejects a QDialog, so a caller that reads the form afterwards finds the initial
        // zeros.
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(form.amount(), 0.0);
        QCOMPARE(form.direction(), 0);
    }

    void withoutAnEngineNothingIsBooked()
    {
        LogCapture log;
        log.setQuiet(true);
        FiscalClosureForm form;
        // A direction is set so that there is something to book; the refusal must then come from
        // the absent engine.
        form.setDirection(1);
        QVERIFY(!form.applyToEngine());
        QVERIFY(log.contains(QtCriticalMsg, "uplata/isplata nije proknjizena"));
    }

private:
    // Members are destroyed in reverse order, so `m_on` goes before the database it was built
    // over. Keep this order of declaration.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
};

QTEST_MAIN(TestFiscalClosureForm)
#include "tst_fiscalclosureform.moc"

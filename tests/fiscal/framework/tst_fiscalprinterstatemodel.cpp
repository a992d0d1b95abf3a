// The table of a fiscal printer's status entries.
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fiscalprinterstatemodel.h"
#include "recordingprinter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>


// The model takes its rows from the printer and hears of changes through statusChanged, which the
// tests emit by hand to control when it is told.
class TestFiscalPrinterStateModel : public QObject
{
    Q_OBJECT

private slots:
    void entriesInIdOrderWithCheckBoxes()
    {
        RecordingPrinter fp;
        // The ids are given as 3, 1, 5 on purpose: the rows must come out as 1, 3, 5, so "Otvoren
        // racun" is row 0 and "Kraj papira" row 1.
        fp.defineStatus(3, "Kraj papira", true);
        fp.defineStatus(1, "Otvoren racun", false);
        // This value is the text "true", not a bool. The model must still show it as checked.
        fp.defineStatus(5, "Poruka", "true");
        FiscalPrinterStateModel model(&fp);
        // Checks the model's general consistency now and whenever it signals a change, and reports
        // violations as test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("vrijednost"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("naziv"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());

        QCOMPARE(model.index(0, 1).data().toString(), QString("Otvoren racun"));
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.index(1, 1).data().toString(), QString("Kraj papira"));
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(2, 0).data().toString(), QString("true"));
        QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Only the value column has a check box; the name column gives no check state.
        QVERIFY(!model.index(2, 1).data(Qt::CheckStateRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    }

    void clearingAndRedefining()
    {
        RecordingPrinter fp;
        fp.defineStatus(1, "Otvoren racun", true);
        fp.defineStatus(2, "Kraj papira", true);
        FiscalPrinterStateModel model(&fp);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Clearing drops the values but keeps the entries: both rows and their names stay, the
        // value becomes invalid and the box unchecked.
        fp.clearStatusValues();
        emit fp.statusChanged();
        QCOMPARE(changed.count(), 1);
        // One signal covers rows 0 to 1 of column 0 only, since the names in column 1 have not
        // changed.
        QCOMPARE(changed.first().at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.first().at(1).toModelIndex(), model.index(1, 0));
        for (int row = 0; row < 2; ++row) {
            QVERIFY(!model.index(row, 0).data().isValid());
            QCOMPARE(model.index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        }
        QCOMPARE(model.index(1, 1).data().toString(), QString("Kraj papira"));

        // Id 2 already exists, so its name is replaced in row 1 and no third row appears.
        fp.defineStatus(2, "Nema papira", false);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 1).data().toString(), QString("Nema papira"));
    }

    // A view made before the first status answer must learn of the rows it brings.
    void newEntriesResetTheModel()
    {
        RecordingPrinter fp;
        FiscalPrinterStateModel model(&fp);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        emit fp.statusChanged();
        // With no rows before or after, there is nothing to reset and no valid index to report.
        QCOMPARE(reset.count() + changed.count(), 0);

        fp.defineStatus(4, "Fiskalna memorija puna", false);
        emit fp.statusChanged();
        // Going from 0 to 1 row needs a reset, since dataChanged cannot announce new rows. The
        // next signal finds the same row count and gives only dataChanged, whose total of 1 shows
        // the reset came without it.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        emit fp.statusChanged();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void withoutPrinter()
    {
        // A null printer is allowed: the model is empty, and notifying it must do no harm.
        FiscalPrinterStateModel model(nullptr);
        QCOMPARE(model.rowCount(), 0);
        model.notifyStatusChanged();
        QVERIFY(!model.data(QModelIndex()).isValid());
    }
};

// The model is tested without widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestFiscalPrinterStateModel)
#include "tst_fiscalprinterstatemodel.moc"
